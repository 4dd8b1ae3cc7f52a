/*
 * Holds what the Subtitles page shows and turns dropped files into transcription jobs. Drops wait
 * in a list and are handled one at a time: the subtitle files matched to media are read on a
 * worker, then the import is planned and queued on the object's own thread. Changes in the queue,
 * the store and the app's notifications are passed on as signals, and a finished import can open
 * its project by itself. Each of the services may be absent, in which case the part that needs it
 * answers empty or does nothing.
 */
#include "ui/subtitles/SubtitlesViewState.h"

#include "app/AppNotifications.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "ui/subtitles/SubtitleProjects.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrentRun>

#include <algorithm>

namespace qelo::ui::subtitles {

namespace {

const QString subtitleKind = QStringLiteral("subtitle");

QList<jobs::TranscriptionJob::Stage> stagesOf(const jobs::TranscriptionQueue *queue)
{
    // One stage per job in queue order, so adding, removing or reordering jobs can change the list
    // too, not just a job that moves on.
    QList<jobs::TranscriptionJob::Stage> stages;
    if (queue) {
        for (const jobs::TranscriptionJob &job : queue->jobs())
            stages << job.stage;
    }
    return stages;
}

} // namespace

// Without stored defaults the options start as automatic detection and no translation. The stages
// are recorded at once, so jobs already in the queue do not look like a change on the first
// update.
SubtitlesViewState::SubtitlesViewState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_language(m_services.defaults ? readImportLanguage(*m_services.defaults) : app::SpokenLanguage::autoDetect)
    , m_translateTo(m_services.defaults ? readImportTarget(*m_services.defaults) : std::nullopt)
    , m_stages(stagesOf(m_services.queue))
{
    if (m_services.queue)
        connect(m_services.queue, &jobs::TranscriptionQueue::jobsChanged, this, &SubtitlesViewState::jobsUpdated);
    if (m_services.store) {
        connect(m_services.store, &store::StoreContext::changed, this, [this](const QList<store::Entity> &entities) {
            if (entities.contains(store::Entity::transcript))
                emit projectsChanged();
        });
    }
    connect(&app::AppNotifications::shared(), &app::AppNotifications::showSection, this,
            &SubtitlesViewState::takePendingProject);
}

void SubtitlesViewState::setOpen(const std::optional<store::RecordId> &project)
{
    if (project == m_open)
        return;
    m_open = project;
    emit openChanged();
}

store::Transcript *SubtitlesViewState::openProject() const
{
    if (!m_open || !m_services.store)
        return nullptr;
    // The id may name a transcript of another kind, which must not open in the subtitle editor, so
    // it is treated as if nothing were open.
    store::Transcript *project = m_services.store->transcript(*m_open);
    return project && project->kindRaw() == subtitleKind ? project : nullptr;
}

QList<store::Transcript *> SubtitlesViewState::projects() const
{
    if (!m_services.store)
        return {};
    store::TranscriptQuery query;
    query.kindRaw = subtitleKind;
    query.newestFirst = true;
    // A query that fails gives an empty list, which the page shows like having no projects.
    return m_services.store->transcripts(query).value_or(QList<store::Transcript *>());
}

QList<jobs::TranscriptionJob> SubtitlesViewState::activeJobs() const
{
    return m_services.queue ? activeSubtitleJobs(m_services.queue->jobs()) : QList<jobs::TranscriptionJob>();
}

void SubtitlesViewState::setLanguage(app::SpokenLanguage language)
{
    if (language == m_language)
        return;
    // The choice is kept and stored before the signal, so listeners read the new value. Without
    // defaults it lasts only as long as this object.
    m_language = language;
    if (m_services.defaults)
        storeImportLanguage(*m_services.defaults, language);
    emit optionsChanged();
}

void SubtitlesViewState::setTranslateTo(std::optional<app::TranslationTarget> target)
{
    if (target == m_translateTo)
        return;
    m_translateTo = target;
    if (m_services.defaults)
        storeImportTarget(*m_services.defaults, target);
    emit optionsChanged();
}

bool SubtitlesViewState::speechReady() const
{
    return m_services.speechReady && m_services.speechReady();
}

SubtitlesViewState::~SubtitlesViewState()
{
    // The worker is asked to stop but not waited for. It can outlive this object because it works
    // on its own copies and holds its own stop token.
    if (m_readStop)
        m_readStop->request_stop();
}

void SubtitlesViewState::handleDrop(const QList<QUrl> &urls)
{
    if (!m_services.queue)
        return;
    m_drops.append(urls);
    // The test is whether a value is present, so a reading at 0 also counts as busy and the new
    // drop waits its turn.
    if (!m_reading)
        readNextDrop();
}

// Reads the subtitle files the next waiting drop pairs with its media, on a worker, then plans it.
void SubtitlesViewState::readNextDrop()
{
    if (m_drops.isEmpty())
        return setReading(std::nullopt);
    const QList<QUrl> urls = m_drops.takeFirst();
    QStringList paths;
    for (const std::optional<QUrl> &match : matchSubtitles(sortDroppedFiles(urls))) {
        // Several media files can match the same subtitle file, which is then read only once.
        if (match && !paths.contains(match->toLocalFile()))
            paths.append(match->toLocalFile());
    }
    // With nothing to read the drop is planned right away, and the next one follows.
    if (paths.isEmpty()) {
        finishDrop(urls, {});
        return readNextDrop();
    }
    setReading(0);
    m_readStop = std::make_shared<std::stop_source>();
    QPointer<SubtitlesViewState> self(this);
    // Runs on the worker, so it only posts the value to the application object and touches the
    // state on the main thread. There the state may be gone or the reading over, and both are
    // checked. Taking the larger value keeps the bar from moving backwards.
    const auto report = [self](double fraction) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, fraction] {
            if (self && self->m_reading)
                self->setReading(std::max(*self->m_reading, fraction));
        }, Qt::QueuedConnection);
    };
    auto read = [paths, report, stop = m_readStop->get_token()] {
        QHash<QString, SubtitleFileCues> results;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // Each file has an equal share of the bar: halfway through the second of four files
            // gives (1 + 0.5) / 4 = 0.375.
            const auto share = [&](double fraction) { report((double(i) + fraction) / double(paths.size())); };
            results.insert(paths.at(i), readSubtitleFile(paths.at(i), share, stop));
        }
        return results;
    };
    // As a child of this object the watcher goes away with it, and the handler is then not called.
    // It is connected before setFuture() so that a quick worker cannot finish unnoticed.
    auto *watcher = new QFutureWatcher<QHash<QString, SubtitleFileCues>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, urls] {
        watcher->deleteLater();
        m_readStop.reset();
        finishDrop(urls, watcher->result());
        readNextDrop();
    });
    watcher->setFuture(QtConcurrent::run(std::move(read)));
}

void SubtitlesViewState::finishDrop(const QList<QUrl> &urls, const QHash<QString, SubtitleFileCues> &read)
{
    QStringList notices;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (const std::optional<QString> notice = readingNotice(QFileInfo(it.key()).fileName(), *it))
            notices.append(*notice);
    }
    // A QHash has no fixed order. Sorting keeps the same notices from looking like a change, and a
    // drop without notices clears the old text.
    notices.sort();
    if (notices.join(u'\n') != m_notice) {
        m_notice = notices.join(u'\n');
        emit noticeChanged();
    }
    // Answers nothing for a file that was not read or did not yield cues, so only usable cues
    // reach the plan.
    const auto cuesOf = [&read](const QString &path) -> std::optional<QList<store::TranscriptSegment>> {
        const auto found = read.constFind(path);
        if (found == read.cend() || found->outcome != SubtitleFileCues::Outcome::cues)
            return std::nullopt;
        return found->cues;
    };
    const std::optional<ImportPlan> plan = planImport(urls, speechReady(), cuesOf);
    // The language and target are those set when the reading ends, so a change made during a long
    // read still applies.
    if (plan && m_services.queue)
        m_services.queue->enqueueImported(plan->media, m_language, m_translateTo, plan->cues);
}

void SubtitlesViewState::setReading(std::optional<double> reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    emit readingChanged();
}

void SubtitlesViewState::takePendingProject()
{
    // The qualified name selects the free function; the bare name would find this method itself.
    if (const std::optional<store::RecordId> project = subtitles::takePendingProject())
        setOpen(project);
}

void SubtitlesViewState::jobsUpdated()
{
    QList<jobs::TranscriptionJob::Stage> stages = stagesOf(m_services.queue);
    const bool stagesChanged = stages != m_stages;
    // Stored before openFinishedImport(), which changes the queue, so an update raised from there
    // compares with the current stages. Updates that leave the stages alone, such as mere
    // progress, skip the search for a finished import.
    m_stages = std::move(stages);
    if (stagesChanged)
        openFinishedImport();
    emit jobsChanged();
}

void SubtitlesViewState::openFinishedImport()
{
    // A project the user already has open is not replaced.
    if (m_open || !m_services.queue)
        return;
    if (const std::optional<store::RecordId> project = finishedImport(m_services.queue->jobs())) {
        // Opening first sets m_open, so an update caused by clearing the queue returns at the
        // check above. Finished jobs stay in the queue when there is no project to open.
        setOpen(project);
        m_services.queue->clearDone();
    }
}

} // namespace qelo::ui::subtitles
