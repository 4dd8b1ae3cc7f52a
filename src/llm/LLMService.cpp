/*
 * Turns the two settings into a provider or a null pointer. The choice is read through m_choice,
 * which either copies a mutex-guarded snapshot kept current by the settings' signals or calls the
 * function given to the second constructor. The selected model must be in the downloaded set
 * before a handle to it is made, and the handle loads nothing until it is asked to generate.
 */
#include "llm/LLMService.h"

#include "app/AppSettings.h"

#include <QCoreApplication>

namespace qelo::llm {

LLMService::LLMService(app::AppSettings &settings, LocalModelProvider &localModels, QObject *parent)
    : QObject(parent), m_localModels(localModels), m_settingsChoice{settings.llmBackend(), settings.localModel()}
{
    // The settings object lives on the main thread; a copy kept up to date here can be read from workers.
    m_choice = [this] {
        // Returns a copy under the lock, so a worker never reads the string while a signal handler
        // replaces it.
        std::lock_guard lock(m_settingsMutex);
        return m_settingsChoice;
    };
    connect(&settings, &app::AppSettings::llmBackendChanged, this, [this](LLMBackend backend) {
        std::lock_guard lock(m_settingsMutex);
        m_settingsChoice.backend = backend;
    });
    connect(&settings, &app::AppSettings::localModelChanged, this, [this](const QString &model) {
        std::lock_guard lock(m_settingsMutex);
        m_settingsChoice.localModel = model;
    });
}

LLMService::LLMService(std::function<Choice()> choice, LocalModelProvider &localModels, QObject *parent)
    : QObject(parent), m_choice(std::move(choice)), m_localModels(localModels)
{
}

std::shared_ptr<LLMProvider> LLMService::downloadedSelection(const Choice &choice) const
{
    if (!m_localModels.downloadedIDs().contains(choice.localModel))
        return nullptr;
    return std::make_shared<LocalModelHandle>(choice.localModel, &m_localModels);
}

std::shared_ptr<LLMProvider> LLMService::activeProvider() const
{
    const Choice choice = m_choice();
    const std::shared_ptr<LLMProvider> onDevice = onDeviceProvider();
    if (choice.backend != LLMBackend::localModel && onDevice && onDevice->isAvailable())
        return onDevice;
    // As the on-device provider is null, the automatic setting falls through to the local model,
    // while onDevice ends here with null.
    if (choice.backend == LLMBackend::onDevice)
        return nullptr;
    return downloadedSelection(choice);
}

std::shared_ptr<LLMProvider> LLMService::preferredProvider() const
{
    const Choice choice = m_choice();
    if (choice.backend != LLMBackend::onDevice)
        if (auto local = downloadedSelection(choice))
            return local;
    return activeProvider();
}

std::optional<QString> LLMService::onDeviceStatus() const
{
    return QCoreApplication::translate("LLMService", "這部電腦沒有系統內建的裝置端語言模型，請改用本地模型。");
}

} // namespace qelo::llm
