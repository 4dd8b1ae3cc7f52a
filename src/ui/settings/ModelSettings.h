#pragma once

#include "speech/SpeechModelCatalog.h"
#include "ui/settings/ModelRows.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace qelo::services {
class AppServices;
}

namespace qelo::ui::settings {

// Deleting a speech model through the service container's engines.
class ServicesSpeechModelDeletion : public SpeechModelDeletion
{
public:
    explicit ServicesSpeechModelDeletion(services::AppServices &services)
        : m_services(services)
    {
    }
    void clearSelection() override;
    void unloadWhisper() override;
    bool specialistHolds(const QString &source) const override;
    void unloadSpecialist() override;
    void deleteLocalModel(const QString &source) override;
    void deleteWhisperModel(const QString &source) override;
    void restoreSpeechModel() override;

private:
    services::AppServices &m_services;
};

// The Models page: every speech model of the catalog, the local language models and the speaker models, each
// with what can be done to it now (download with progress, cancel, use, delete), and the models folder. Rows
// are made again from the engines whenever what they show changes; a download's progress alone moves its bar
// in place. The page keeps nothing of its own.
class ModelSettings : public QWidget
{
    Q_OBJECT

public:
    explicit ModelSettings(SettingsEnvironment environment, QWidget *parent = nullptr);

    // Makes the rows again now (they are otherwise remade on the next turn of the event loop after a change).
    void rebuild();
    // What decides the rows' widgets: the state of every model, without the fractions of running downloads.
    QString rowsSignature() const;
    // Whether the language model `id` is the provider that answers now.
    bool languageModelInUse(const QString &id) const;
    // Asks before a downloaded model is deleted; tests replace it.
    std::function<bool(const QString &title, QWidget *parent)> confirmDelete;

private:
    void scheduleRebuild();
    // Remakes the rows when their signature changed, else moves the progress bars.
    void refresh();
    void updateProgress();
    QWidget *speechRow(const speech::SpeechModelInfo &model);
    QWidget *languageRow(const llm::CatalogModel &model);
    QWidget *diarizerRow();
    // The "more" button whose menu deletes the model `title` after asking; an empty slot without `onDelete`.
    QWidget *menuSlot(const QString &title, std::function<void()> onDelete);

    SettingsEnvironment m_environment;
    QVBoxLayout *m_rows = nullptr;
    QMenu *m_menu = nullptr;
    bool m_rebuildPending = false;
    QString m_signature;
};

} // namespace qelo::ui::settings
