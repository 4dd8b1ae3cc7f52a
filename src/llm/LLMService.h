#pragma once

#include "llm/LLMProvider.h"
#include "llm/LocalModelProvider.h"
#include "llm/SettingsValues.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qelo::app {
class AppSettings;
}

namespace qelo::llm {

// Decides which language model answers a request, from the backend setting and the selected local model.
// The platform's own on-device model does not exist on this system, so only local models ever answer.
class LLMService : public QObject
{
    Q_OBJECT

public:
    struct Choice
    {
        LLMBackend backend = LLMBackend::automatic;
        QString localModel;
    };

    // Follows the backend and model settings; the providers may then be asked for from any thread.
    LLMService(app::AppSettings &settings, LocalModelProvider &localModels, QObject *parent = nullptr);
    // `choice` reads the two settings at the moment a provider is wanted.
    LLMService(std::function<Choice()> choice, LocalModelProvider &localModels, QObject *parent = nullptr);

    LocalModelProvider &localModels() const { return m_localModels; }
    // The on-device provider; never present here.
    std::shared_ptr<LLMProvider> onDeviceProvider() const { return nullptr; }

    // For polish, rewrite and translation: the selected local model when it is downloaded and the backend
    // allows it.
    std::shared_ptr<LLMProvider> activeProvider() const;
    // For summaries: the downloaded local model is preferred unless the backend asks for the on-device model.
    std::shared_ptr<LLMProvider> preferredProvider() const;
    // Why the on-device model cannot be used; none when it can.
    std::optional<QString> onDeviceStatus() const;

private:
    std::shared_ptr<LLMProvider> downloadedSelection(const Choice &choice) const;

    std::function<Choice()> m_choice;
    LocalModelProvider &m_localModels;
    mutable std::mutex m_settingsMutex;
    Choice m_settingsChoice;
};

} // namespace qelo::llm
