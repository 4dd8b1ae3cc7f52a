#include "llm/LLMService.h"

#include "app/AppSettings.h"

#include <QCoreApplication>

namespace qelo::llm {

LLMService::LLMService(app::AppSettings &settings, MLXProvider &mlx, QObject *parent)
    : QObject(parent), m_mlx(mlx), m_settingsChoice{settings.llmBackend(), settings.mlxModel()}
{
    // The settings object lives on the main thread; a copy kept up to date here can be read from workers.
    m_choice = [this] {
        std::lock_guard lock(m_settingsMutex);
        return m_settingsChoice;
    };
    connect(&settings, &app::AppSettings::llmBackendChanged, this, [this](LLMBackend backend) {
        std::lock_guard lock(m_settingsMutex);
        m_settingsChoice.backend = backend;
    });
    connect(&settings, &app::AppSettings::mlxModelChanged, this, [this](const QString &model) {
        std::lock_guard lock(m_settingsMutex);
        m_settingsChoice.mlxModel = model;
    });
}

LLMService::LLMService(std::function<Choice()> choice, MLXProvider &mlx, QObject *parent)
    : QObject(parent), m_choice(std::move(choice)), m_mlx(mlx)
{
}

std::shared_ptr<LLMProvider> LLMService::downloadedSelection(const Choice &choice) const
{
    if (!m_mlx.downloadedIDs().contains(choice.mlxModel))
        return nullptr;
    return std::make_shared<MLXModelHandle>(choice.mlxModel, &m_mlx);
}

std::shared_ptr<LLMProvider> LLMService::activeProvider() const
{
    const Choice choice = m_choice();
    const std::shared_ptr<LLMProvider> onDevice = apple();
    if (choice.backend != LLMBackend::mlx && onDevice && onDevice->isAvailable())
        return onDevice;
    if (choice.backend == LLMBackend::appleIntelligence)
        return nullptr;
    return downloadedSelection(choice);
}

std::shared_ptr<LLMProvider> LLMService::preferredProvider() const
{
    const Choice choice = m_choice();
    if (choice.backend != LLMBackend::appleIntelligence)
        if (auto local = downloadedSelection(choice))
            return local;
    return activeProvider();
}

std::optional<QString> LLMService::appleIntelligenceStatus() const
{
    return QCoreApplication::translate("LLMService", "這部電腦沒有系統內建的裝置端語言模型，請改用本地模型。");
}

} // namespace qelo::llm
