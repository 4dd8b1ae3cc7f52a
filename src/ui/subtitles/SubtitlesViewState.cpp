#include "ui/subtitles/SubtitlesViewState.h"

#include "app/AppNotifications.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "ui/subtitles/SubtitleImport.h"
#include "ui/subtitles/SubtitleProjects.h"

#include <QSettings>

namespace qelo::ui::subtitles {

namespace {

const QString subtitleKind = QStringLiteral("subtitle");

QList<jobs::TranscriptionJob::Stage> stagesOf(const jobs::TranscriptionQueue *queue)
{
    QList<jobs::TranscriptionJob::Stage> stages;
    if (queue) {
        for (const jobs::TranscriptionJob &job : queue->jobs())
            stages << job.stage;
    }
    return stages;
}

} // namespace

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

void SubtitlesViewState::handleDrop(const QList<QUrl> &urls)
{
    if (!m_services.queue)
        return;
    const std::optional<ImportPlan> plan = planImport(urls, speechReady());
    if (!plan)
        return;
    m_services.queue->enqueueImported(plan->media, m_language, m_translateTo, plan->cues);
}

void SubtitlesViewState::takePendingProject()
{
    if (const std::optional<store::RecordId> project = subtitles::takePendingProject())
        setOpen(project);
}

void SubtitlesViewState::jobsUpdated()
{
    QList<jobs::TranscriptionJob::Stage> stages = stagesOf(m_services.queue);
    const bool stagesChanged = stages != m_stages;
    m_stages = std::move(stages);
    if (stagesChanged)
        openFinishedImport();
    emit jobsChanged();
}

void SubtitlesViewState::openFinishedImport()
{
    if (m_open || !m_services.queue)
        return;
    if (const std::optional<store::RecordId> project = finishedImport(m_services.queue->jobs())) {
        setOpen(project);
        m_services.queue->clearFinished();
    }
}

} // namespace qelo::ui::subtitles
