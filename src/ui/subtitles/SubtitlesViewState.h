#pragma once

#include "app/SettingsEnums.h"
#include "jobs/TranscriptionJob.h"
#include "store/Record.h"
#include "ui/subtitles/SubtitleImport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace qelo::jobs {
class TranscriptionQueue;
}
namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

namespace qelo::ui::subtitles {

// The Subtitles page's state and decisions: which project is open, the two import options, the drop import,
// the automatic opening of a finished import and the hand-over of a project from elsewhere. The page's
// widgets show it; tests drive it without a window. Main thread.
class SubtitlesViewState : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        store::StoreContext *store = nullptr;
        jobs::TranscriptionQueue *queue = nullptr;
        // The user defaults that keep the import options.
        QSettings *defaults = nullptr;
        // Whether the speech engine of the selected model is ready.
        std::function<bool()> speechReady;
    };

    explicit SubtitlesViewState(Services services, QObject *parent = nullptr);
    ~SubtitlesViewState() override;

    const Services &services() const { return m_services; }

    // The project shown in the editor; none shows the list. A project the store does not hold (deleted, or not
    // yet there) shows the list while `open` keeps naming it.
    std::optional<store::RecordId> open() const { return m_open; }
    void setOpen(const std::optional<store::RecordId> &project);
    store::Transcript *openProject() const;

    // The stored subtitle projects, newest first.
    QList<store::Transcript *> projects() const;
    // The subtitle jobs still listed: running, waiting and failed ones.
    QList<jobs::TranscriptionJob> activeJobs() const;

    app::SpokenLanguage language() const { return m_language; }
    std::optional<app::TranslationTarget> translateTo() const { return m_translateTo; }
    // Each change is written to the user defaults at once.
    void setLanguage(app::SpokenLanguage language);
    void setTranslateTo(std::optional<app::TranslationTarget> target);

    bool speechReady() const;

    // Files from a drop or the file chooser: one subtitle job per media file, with the cues of its subtitle
    // file when one pairs with it. Nothing is queued when some file needs recognition and no engine is ready.
    // The subtitle files are read on a worker first (`reading`); drops made meanwhile wait their turn.
    void handleDrop(const QList<QUrl> &urls);
    // How far the reading of dropped subtitle files has come (0 to 1); none while nothing is read.
    std::optional<double> reading() const { return m_reading; }
    // What the user should know about the last drop (a subtitle file that is not UTF-8 text); empty when
    // nothing. It stays until the next drop.
    QString notice() const { return m_notice; }
    // Opens the handed-over project, if any, and empties the slot.
    void takePendingProject();

signals:
    void openChanged();
    void projectsChanged();
    void jobsChanged();
    void optionsChanged();
    void readingChanged();
    void noticeChanged();

private:
    void jobsUpdated();
    void openFinishedImport();
    void readNextDrop();
    void finishDrop(const QList<QUrl> &urls, const QHash<QString, SubtitleFileCues> &read);
    void setReading(std::optional<double> reading);

    Services m_services;
    std::optional<store::RecordId> m_open;
    app::SpokenLanguage m_language;
    std::optional<app::TranslationTarget> m_translateTo;
    QList<jobs::TranscriptionJob::Stage> m_stages;
    QList<QList<QUrl>> m_drops;
    std::optional<double> m_reading;
    QString m_notice;
    std::shared_ptr<std::stop_source> m_readStop;
};

} // namespace qelo::ui::subtitles
