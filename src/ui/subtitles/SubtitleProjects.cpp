/*
 * Turns a stored transcript into a subtitle project of its own and passes a project's id to the
 * Subtitles page. The new record is built completely before it enters the store context, so a
 * failed media copy returns with nothing there to undo, while a failed save has to take back both
 * record and copy. The hand-over runs through one process-wide slot: the opener fills it and
 * signals the main window, and whoever takes the id leaves the slot empty.
 */
#include "ui/subtitles/SubtitleProjects.h"

#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "subtitles/ReadingLimits.h"
#include "subtitles/TranscriptSubtitles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace qelo::ui::subtitles {

std::expected<store::Transcript *, QString> makeSubtitleProject(const store::Transcript &source, int maxChars,
                                                                store::StoreContext &context)
{
    auto project = std::make_unique<store::Transcript>(store::TranscriptKind::subtitle, source.title());
    project->setSourceName(source.sourceName());
    project->setSourcePath(source.sourcePath());
    project->setDuration(source.duration());
    project->setDetectedLanguage(source.detectedLanguage());

    std::optional<QString> mediaCopy;
    if (const std::optional<QString> media = source.audioURL(); media && QFileInfo(*media).isFile()) {
        auto stored = jobs::TranscriptionQueue::storeMediaFile(*media, app::recordingsDirectory());
        if (!stored)
            return std::unexpected(stored.error());
        mediaCopy = QDir(app::recordingsDirectory()).filePath(*stored);
        project->setAudioFileName(*stored);
    }

    // Works on a copy of the list, so the source keeps its translations while the new project
    // starts without them.
    QList<store::TranscriptSegment> segments = source.segments();
    for (store::TranscriptSegment &segment : segments)
        segment.translation.reset();
    const QList<store::TranscriptSegment> cues = qelo::subtitles::subtitleCues(segments, maxChars, 6.0);
    project->setSegments(cues);
    QStringList texts;
    for (const store::TranscriptSegment &cue : cues)
        texts << cue.text;
    // Both texts are rebuilt from the cues, one cue after another with a line break between, so
    // they follow the new cutting and not the source's own text.
    project->setRawText(texts.join(u'\n'));
    project->setText(project->rawText());
    qelo::subtitles::setSubtitleStyle(*project, {qelo::subtitles::SubtitleTrack::original});

    store::Transcript *stored = project.release();
    context.insert(stored);
    if (auto saved = context.save(); !saved) {
        // Nothing of a project that could not be stored stays: the record leaves the context, the copy the disk.
        context.remove(stored);
        if (mediaCopy)
            QFile::remove(*mediaCopy);
        return std::unexpected(store::userMessageLogged(saved.error(), "save the subtitle project"));
    }
    return stored;
}

std::optional<store::RecordId> &pendingProject()
{
    static std::optional<store::RecordId> slot;
    return slot;
}

std::optional<store::RecordId> takePendingProject()
{
    return std::exchange(pendingProject(), std::nullopt);
}

void openSubtitleProject(const store::Transcript &project)
{
    // The slot and the section must be set before the signal: a directly connected receiver runs
    // inside the emit and would otherwise find the old values.
    pendingProject() = project.persistentId();
    app::AppNotifications &notifications = app::AppNotifications::shared();
    notifications.pendingMainSection = app::MainSection::subtitles;
    emit notifications.showSection();
}

} // namespace qelo::ui::subtitles
