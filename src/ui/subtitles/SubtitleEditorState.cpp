/*
 * Joins the editing model, the player and the background jobs of one subtitle project, and passes
 * their changes on to the views as signals. An edit goes to the editor model, whose signals come
 * back here to arm the save timer, correct the cached find matches and look up the playing cue
 * again. The model holds its cues back from the project until saveNow() writes them there and asks
 * for the store to be saved. Import, translation and peaks run in the background, and a generation
 * number lets the result of a cancelled or replaced run be dropped.
 */
#include "ui/subtitles/SubtitleEditorState.h"
#include "ui/subtitles/CueTranslation.h"
#include "ui/subtitles/SaveTiming.h"
#include "ui/subtitles/SubtitleExportName.h"
#include "ui/subtitles/TimeShift.h"

#include "app/AppSettings.h"
#include "store/Transcript.h"
#include "subtitles/MonotonicClock.h"
#include "subtitles/SubtitleEditor.h"
#include "subtitles/TimelineModel.h"
#include "subtitles/WaveformPeaks.h"
#include "ui/subtitles/EditorPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QThreadPool>

namespace qelo::ui::subtitles {

using qelo::subtitles::SubtitleEditor;

// The record is built before the editor, which works on it. The members are declared in that order
// too, so the editor is destroyed first.
SubtitleEditorState::SubtitleEditorState(store::Transcript &project, app::AppSettings &settings, EditorPlayer *player,
                                         EditorServices services, QObject *parent)
    : QObject(parent),
      m_project(project),
      m_settings(settings),
      m_record(std::make_unique<qelo::subtitles::TranscriptSubtitleRecord>(project)),
      m_player(player),
      m_timeline(std::make_unique<qelo::subtitles::TimelineModel>()),
      m_services(std::move(services))
{
    // The clock has to be filled in before the editor is built with it, and scheduleSave() calls
    // it without a check.
    if (!m_services.clock)
        m_services.clock = qelo::subtitles::monotonicSeconds;
    m_editor = std::make_unique<SubtitleEditor>(*m_record, m_services.clock);
    if (!m_services.loadPeaks)
        m_services.loadPeaks = qelo::subtitles::loadPeaks;
    // The project takes the cues when it is saved, soon after each edit; not at every key.
    m_editor->deferRecordWrites();
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &SubtitleEditorState::saveNow);
    // Besides needing a save, changed cues can put another cue, or none, under a playhead that has
    // not moved.
    connect(m_editor.get(), &SubtitleEditor::cuesChanged, this, [this] {
        scheduleSave();
        updatePlayingCue();
    });
    // The matches follow the cues an edit changed, added or removed; a cue that moves keeps its match.
    connect(m_editor.get(), &SubtitleEditor::cueChanged, this, &SubtitleEditorState::noteCueChanged);
    connect(m_editor.get(), &SubtitleEditor::cueInserted, this, &SubtitleEditorState::noteCueChanged);
    // A removed cue is dropped by its id, because noteCueChanged() needs a row that still holds
    // the cue.
    connect(m_editor.get(), &SubtitleEditor::cueRemoved, this, [this](qsizetype, const QUuid &id) {
        if (m_matches)
            m_matches->remove(id);
    });
    connect(m_editor.get(), &SubtitleEditor::styleChanged, this, &SubtitleEditorState::scheduleSave);
    connect(m_editor.get(), &SubtitleEditor::selectionChanged, this, &SubtitleEditorState::onSelectionChanged);
    connect(m_player, &EditorPlayer::currentTimeChanged, this, &SubtitleEditorState::updatePlayingCue);
}

// Stops the background work before the members go. The timer is active only while an edit waits
// for its save, so a project that disappear() has just saved is not written a second time.
SubtitleEditorState::~SubtitleEditorState()
{
    cancelTranslation();
    cancelImport();
    stopPeaks();
    if (m_saveTimer.isActive())
        saveNow();
}

// Can run again on the same object: an existing selection is kept and a peaks load under way is
// replaced. Without media the method ends before the peaks.
void SubtitleEditorState::appear()
{
    m_player->loadMedia(mediaPath(), m_project.duration());
    m_translateTarget = initialTranslateTarget(m_project.translationLanguage(), m_settings.translationTarget());
    m_timeline->setScale(qelo::subtitles::TimelineModel::initialScale);
    if (!m_editor->selection() && !m_editor->cues().isEmpty())
        m_editor->setSelection(m_editor->cues().first().id);
    updatePlayingCue();

    const std::optional<QString> media = mediaPath();
    if (!media)
        return;
    stopPeaks();
    // A stop request cannot be taken back, so the new load needs its own stop source; the old one
    // would tell it to stop at once.
    m_peaksStop = std::stop_source();
    m_peaksFuture = m_services.loadPeaks(*media, m_peaksStop.get_token());
    m_peaksLoading = true;
    // The handler below keeps this number. stopPeaks() raises the member, so a finished signal
    // from an older load no longer matches.
    const quint64 generation = ++m_peaksGeneration;
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    // Connected before setFuture(), so that a future which has already finished is not missed.
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // By now the loading flag and the peaks may belong to a newer load, so an outdated one
        // leaves both alone.
        if (generation != m_peaksGeneration || watcher->isCanceled())
            return;
        m_peaksLoading = false;
        // A future can finish without a result, and result() needs one; empty peaks stand for that
        // case.
        m_peaks = watcher->future().resultCount() > 0 ? watcher->result() : QByteArray();
        emit peaksChanged();
    });
    watcher->setFuture(m_peaksFuture);
}

// Cancels the jobs first, so that a late import or translation cannot change the cues after this
// last save. Unlike the destructor, it saves even when no edit is waiting.
void SubtitleEditorState::disappear()
{
    cancelTranslation();
    cancelImport();
    stopPeaks();
    m_player->unloadMedia();
    saveNow();
}

// The decode stops, and peaks that arrive after this are not wanted.
void SubtitleEditorState::stopPeaks()
{
    // The token tells the work itself to end, cancel() marks the future, and the raised generation
    // covers a finished signal that is already on its way.
    m_peaksStop.request_stop();
    m_peaksFuture.cancel();
    ++m_peaksGeneration;
    m_peaksLoading = false;
}

// Saves first, so that whoever closes the screen on the signal finds the edits already in the
// project.
void SubtitleEditorState::closeEditor()
{
    saveNow();
    emit closeRequested();
}

QString SubtitleEditorState::statsText() const
{
    return subtitles::statsText(m_editor->duration(), m_editor->cues().size(), m_editor->hasTranslation(),
                                m_project.translationLanguage());
}

std::optional<SubtitleLines> SubtitleEditorState::videoLines() const
{
    // The playing id can outlast its cue until the next updatePlayingCue(), so it is looked up
    // again here; without a row, `playing` stays empty.
    std::optional<store::TranscriptSegment> playing;
    if (const std::optional<qsizetype> index = m_editor->indexOfCue(m_playingID))
        playing = m_editor->cues().at(*index);
    return subtitles::videoLines(playing, m_editor->selectedCue(), m_player->isPlaying(), track());
}

SubtitleTrack SubtitleEditorState::track() const
{
    return effectiveTrack(m_editor->style().track, m_editor->hasTranslation());
}

void SubtitleEditorState::clearError()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit errorChanged();
}

// Signals even when the text is the same as before, so a failure that repeats is announced again.
void SubtitleEditorState::setError(const QString &message)
{
    m_errorMessage = message;
    emit errorChanged();
}

void SubtitleEditorState::setFocus(const std::optional<EditorFocus> &focus)
{
    if (m_focus == focus)
        return;
    const std::optional<EditorFocus> previous = m_focus;
    // Set before the selection changes, because onSelectionChanged() asks isEditingField() and has
    // to see the new focus.
    m_focus = focus;
    if (const std::optional<QUuid> select = selectionForFocus(focus, m_editor->selection())) {
        m_editor->setSelection(*select);
        // During playback the playhead is left to run; when paused it jumps to the start of the
        // cue being edited.
        if (!m_player->isPlaying()) {
            if (const auto cue = m_editor->selectedCue())
                m_player->seek(cue->start, false);
        }
    }
    emit focusChanged(previous);
}

// setFocus() returns early when the focus is already none, but the second signal still goes out,
// so the fields are told to let go of the keyboard in that case too.
void SubtitleEditorState::clearFocus()
{
    setFocus(std::nullopt);
    emit keyboardFocusReleased();
}

void SubtitleEditorState::focusCueText(const QUuid &id)
{
    setFocus(EditorFocus::text(id));
}

void SubtitleEditorState::toggleFind()
{
    m_showFind = !m_showFind;
    // Sent before the focus moves, so that a view can show the find field before the field is
    // asked to take the focus.
    emit findChanged();
    if (m_showFind)
        setFocus(EditorFocus::find());
    else
        clearFocus();
}

void SubtitleEditorState::setFindText(const QString &text)
{
    if (m_findText == text)
        return;
    m_findText = text;
    // Emptied before the signal, so that a view calling matches() in response gets a new search.
    m_matches.reset();
    emit findChanged();
}

void SubtitleEditorState::setReplaceText(const QString &text)
{
    if (m_replaceText == text)
        return;
    m_replaceText = text;
    emit findChanged();
}

void SubtitleEditorState::setFindTrack(SubtitleTrack track)
{
    if (m_findTrack == track)
        return;
    m_findTrack = track;
    m_matches.reset();
    emit findChanged();
}

// Searches the whole track when the cache is empty and keeps the answer, which noteCueChanged()
// then corrects cue by cue. A new find text or find track empties it again.
QSet<QUuid> SubtitleEditorState::matches() const
{
    if (!m_matches)
        m_matches = m_editor->matchingCues(m_findText, m_findTrack);
    return *m_matches;
}

// With no cached search there is nothing to correct, as the next matches() reads the current cues.
// Otherwise the one cue is tested again, and `row` must be a valid row of the list.
void SubtitleEditorState::noteCueChanged(qsizetype row)
{
    if (!m_matches)
        return;
    const store::TranscriptSegment &cue = m_editor->cues().at(row);
    if (SubtitleEditor::cueMatches(cue, m_findText, m_findTrack))
        m_matches->insert(cue.id);
    else
        m_matches->remove(cue.id);
}

// While the find bar is closed the matches are not asked for, which spares a search on edits that
// nobody filters.
FindFilter SubtitleEditorState::listFilter() const
{
    return findFilter(m_showFind, m_findText, m_showFind ? matches() : QSet<QUuid>());
}

void SubtitleEditorState::replaceAllMatches()
{
    // A copy, because the replacements change cues, and noteCueChanged() then alters m_matches
    // while the editor is still working through the set.
    const QSet<QUuid> found = matches();
    if (found.isEmpty())
        return;
    m_editor->replaceAll(m_findText, m_replaceText, found, m_findTrack);
}

void SubtitleEditorState::addCueAtPlayhead()
{
    const QUuid id = m_editor->insertCue(m_player->currentTime());
    // The list makes the new row first; its field takes the focus on the next turn.
    QTimer::singleShot(0, this, [this, id] {
        // The cue can be gone by the next turn, for instance after an undo, and the focus must not
        // go to a missing one.
        if (m_editor->indexOfCue(id))
            focusCueText(id);
    });
}

// Splits at the playhead time and hands the editor a text position when splitCursor() finds one,
// which it decides from the focus, the selection and the insertion point of the field.
void SubtitleEditorState::splitSelectedCue(const std::function<std::optional<qsizetype>(const QString &)> &cursorOfField)
{
    const std::optional<QUuid> selection = m_editor->selection();
    if (!selection)
        return;
    const std::optional<store::TranscriptSegment> cue = m_editor->selectedCue();
    std::optional<qsizetype> fieldCursor;
    if (cue && cursorOfField)
        fieldCursor = cursorOfField(cue->text);
    const std::optional<qsizetype> cursor = splitCursor(m_focus, selection, cue.has_value(), fieldCursor);
    const std::optional<QUuid> second = m_editor->splitCue(*selection, m_player->currentTime(), cursor);
    // Only a split made while a field was being edited moves the focus to the second cue;
    // otherwise no field opens. It waits a turn, as in addCueAtPlayhead().
    if (second && m_focus) {
        QTimer::singleShot(0, this, [this, id = *second] {
            if (m_editor->indexOfCue(id))
                focusCueText(id);
        });
    }
}

void SubtitleEditorState::mergeSelectedCue()
{
    if (const auto selection = m_editor->selection())
        m_editor->mergeWithNext(*selection);
}

void SubtitleEditorState::deleteSelectedCue()
{
    if (const auto selection = m_editor->selection())
        m_editor->deleteCue(*selection);
}

void SubtitleEditorState::setSelectedCueEdge(bool start)
{
    const auto selection = m_editor->selection();
    if (!selection)
        return;
    if (start)
        m_editor->setStart(*selection, m_player->currentTime());
    else
        m_editor->setEnd(*selection, m_player->currentTime());
}

void SubtitleEditorState::undo()
{
    m_editor->undo();
}

void SubtitleEditorState::redo()
{
    m_editor->redo();
}

// An id that is no longer in the list is ignored. The playhead moves even during playback, unlike
// in setFocus().
void SubtitleEditorState::activateCue(const QUuid &id)
{
    const std::optional<qsizetype> index = m_editor->indexOfCue(id);
    if (!index)
        return;
    m_editor->setSelection(id);
    m_player->seek(m_editor->cues().at(*index).start, false);
}

// Moves the selection and the playhead together. When stepSelectionTarget() gives no row, both
// stay as they are.
void SubtitleEditorState::stepSelection(int step)
{
    const std::optional<qsizetype> target
        = stepSelectionTarget(m_editor->indexOfCue(m_editor->selection()), step, m_editor->cues().size());
    if (!target)
        return;
    const store::TranscriptSegment &cue = m_editor->cues().at(*target);
    m_editor->setSelection(cue.id);
    m_player->seek(cue.start, false);
}

void SubtitleEditorState::seekBackFive()
{
    m_player->seek(seekFiveTarget(m_player->currentTime(), m_player->duration(), -5), false);
}

void SubtitleEditorState::seekForwardFive()
{
    m_player->seek(seekFiveTarget(m_player->currentTime(), m_player->duration(), 5), false);
}

void SubtitleEditorState::togglePlayback()
{
    m_player->togglePlayback();
}

// A select request changes the selection and leaves the playhead alone, unlike activateCue().
// Edits go straight to the editor, whose signals then lead to the save.
void SubtitleEditorState::handleTimelineRequest(const TimelineRequest &request)
{
    switch (request.kind) {
    case TimelineRequest::Kind::seek:
        seekExactly(request.time);
        break;
    case TimelineRequest::Kind::select:
        m_editor->setSelection(request.id);
        break;
    case TimelineRequest::Kind::setStart:
        m_editor->setStart(request.id, request.time);
        break;
    case TimelineRequest::Kind::setEnd:
        m_editor->setEnd(request.id, request.time);
        break;
    case TimelineRequest::Kind::move:
        m_editor->moveCue(request.id, request.time);
        break;
    }
}

void SubtitleEditorState::seekExactly(double seconds)
{
    if (!m_player->hasPlayer())
        return;
    m_player->seek(seconds, false);
}

// Text that parseShift() cannot read does nothing. The text is kept afterwards, so applying again
// shifts the cues once more.
void SubtitleEditorState::applyShift()
{
    const std::optional<double> seconds = parseShift(m_shiftText);
    if (seconds && !m_editor->cues().isEmpty())
        m_editor->shiftAll(*seconds);
}

void SubtitleEditorState::importSubtitleFile(const QString &path)
{
    if (m_busy)
        return;
    // Each start and each cancel raises the number. The first import runs as 1, cancelling it
    // makes the member 2 and the next import runs as 3, so a late result carrying 1 is dropped.
    const quint64 generation = ++m_importGeneration;
    m_importStop = std::make_shared<std::stop_source>();
    setBusy(importProgressText(0));
    QPointer<SubtitleEditorState> self(this);
    const auto progress = [self, generation](double fraction) {
        // Posted to the application object, so the pointer and the generation are tested in its
        // thread and not on the worker. A report that comes after the end finds no stop source and
        // leaves the busy text alone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, fraction] {
            if (self && self->m_importGeneration == generation && self->m_importStop)
                self->setBusy(importProgressText(fraction));
        }, Qt::QueuedConnection);
    };
    // The worker gets copies and a token of its own. The token stays valid after cancelImport()
    // has let go of the stop source.
    QThreadPool::globalInstance()->start([self, path, progress, generation, stop = m_importStop->get_token()] {
        SubtitleFileCues read = readSubtitleFile(path, progress, stop);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, path, read = std::move(read)] {
            if (self)
                self->finishImport(generation, QFileInfo(path).fileName(), read);
        }, Qt::QueuedConnection);
    });
}

// Returns when no import runs, so that calling it cannot clear the busy text of a translation. The
// raised generation also shuts out a file that was read in full before the stop request arrived.
void SubtitleEditorState::cancelImport()
{
    if (!m_importStop)
        return;
    m_importStop->request_stop();
    m_importStop.reset();
    ++m_importGeneration;
    setBusy(std::nullopt);
}

void SubtitleEditorState::finishImport(quint64 generation, const QString &fileName, const SubtitleFileCues &read)
{
    if (generation != m_importGeneration || !m_importStop)
        return;
    m_importStop.reset();
    setBusy(std::nullopt);
    using Outcome = SubtitleFileCues::Outcome;
    switch (read.outcome) {
    case Outcome::cues:
        m_editor->replaceCues(read.cues);
        // first() needs a list that is not empty, so this outcome must bring at least one cue.
        m_editor->setSelection(m_editor->cues().first().id);
        // Skipped cues do not undo the import; the others are in place before the message appears.
        if (read.skipped > 0)
            setError(skippedCuesMessage(fileName, read.skipped));
        break;
    case Outcome::notUtf8:
        setError(notUtf8Message(fileName));
        break;
    case Outcome::noCues:
        setError(tr("這個檔案沒有可讀取的字幕。"));
        break;
    case Outcome::unreadable:
    case Outcome::stopped:
        break;
    }
}

QString SubtitleEditorState::proposedExportName(qelo::subtitles::SubtitleFormat format) const
{
    return exportFileName(exportBaseName(m_project.sourceName(), m_project.displayTitle()), track(),
                          m_project.translationLanguage(), format);
}

std::optional<QString> SubtitleEditorState::sourceFolder() const
{
    return subtitles::sourceFolder(m_project.sourcePath());
}

// Renders the editor's current cues, so edits still waiting for their save are exported too.
void SubtitleEditorState::exportSubtitles(qelo::subtitles::SubtitleFormat format, const QString &path)
{
    const QString text = qelo::subtitles::renderSubtitles(m_editor->cues().toList(), format, track());
    // QSaveFile writes to a temporary file and replaces the target in commit(). If a step fails,
    // the rest are not tried and an existing file at `path` keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        setError(file.errorString());
}

// The title goes to the project at once, while cues wait in the editor, but both share the same
// save timer and limit.
void SubtitleEditorState::setTitle(const QString &title)
{
    if (m_project.title() == title)
        return;
    m_project.setTitle(title);
    scheduleSave();
    emit titleChanged();
}

std::optional<QString> SubtitleEditorState::mediaPath() const
{
    return m_project.audioURL();
}

// A speech check that was not supplied counts as not ready.
ToolbarState SubtitleEditorState::toolbarState() const
{
    return subtitles::toolbarState(!m_editor->cues().isEmpty(), m_editor->hasTranslation(), m_busy.has_value(),
                                   mediaPath().has_value(), m_services.speechReady && m_services.speechReady());
}

void SubtitleEditorState::retranscribe(app::SpokenLanguage language)
{
    if (!mediaPath())
        return;
    // Writes the edits to the project before it is queued, because the editor may still be holding
    // them back.
    saveNow();
    if (m_services.retranscribe)
        m_services.retranscribe(language, m_editor->hasTranslation());
    emit closeRequested();
}

// Works on a copy of the lines, so the cues can be edited meanwhile. A run already under way is
// cancelled and replaced.
void SubtitleEditorState::startTranslation()
{
    if (m_editor->cues().isEmpty() || !m_services.translateLines)
        return;
    cancelTranslation();
    // The two lists run in parallel: the result at position 3 belongs to the id at position 3,
    // even if that cue has moved by the time it arrives.
    QList<QUuid> ids;
    QStringList lines;
    for (const store::TranscriptSegment &cue : m_editor->cues()) {
        ids.append(cue.id);
        lines.append(cue.text);
    }
    // Taken once, so that choosing another target during the run does not label these results with
    // the wrong language.
    const app::TranslationTarget target = m_translateTarget;
    const std::optional<QString> source = m_project.detectedLanguage();
    const quint64 generation = ++m_translationGeneration;
    m_translationStop = std::make_shared<std::stop_source>();
    setBusy(tr("翻譯中"));

    QPointer<SubtitleEditorState> self(this);
    auto translate = m_services.translateLines;
    std::stop_token stop = m_translationStop->get_token();
    QThreadPool::globalInstance()->start([self, translate, lines, source, target, stop, generation, ids] {
        auto progress = [self, stop](double fraction) {
            if (stop.stop_requested())
                return;
            QMetaObject::invokeMethod(self.data(), [self, fraction] {
                if (self)
                    self->reportTranslationProgress(fraction);
            }, Qt::QueuedConnection);
        };
        QList<std::optional<QString>> results = translate(lines, source, target, progress, stop);
        // A stopped run posts no results. Those posted just before the stop are caught by the
        // generation test in finishTranslation().
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(self.data(), [self, generation, ids, results = std::move(results), target] {
            if (self)
                self->finishTranslation(generation, ids, results, target);
        }, Qt::QueuedConnection);
    });
}

// Does nothing when no translation runs, which leaves the busy text of an import alone.
void SubtitleEditorState::cancelTranslation()
{
    if (!m_translationStop)
        return;
    m_translationStop->request_stop();
    m_translationStop.reset();
    ++m_translationGeneration;
    setBusy(std::nullopt);
}

void SubtitleEditorState::reportTranslationProgress(double fraction)
{
    // A late report after the run has ended never brings the busy display back.
    if (m_busy)
        setBusy(translationProgressText(fraction));
}

void SubtitleEditorState::finishTranslation(quint64 generation, const QList<QUuid> &ids,
                                            const QList<std::optional<QString>> &results, app::TranslationTarget target)
{
    if (generation != m_translationGeneration || !m_translationStop)
        return;
    m_translationStop.reset();
    const QHash<QUuid, QString> map = translationMap(ids, results);
    // One translated line is enough to apply the results; the error is for a run that gave none,
    // and then the cues stay as they were.
    if (map.isEmpty())
        setError(tr("未能翻譯。請在設定的「模型」頁下載語言模型後再試。"));
    else
        m_editor->applyTranslations(map, target);
    // Cleared last, so that a view reacting to the end of the work already finds the translations
    // or the error in place.
    setBusy(std::nullopt);
}

// Progress reports that round to the same text send one signal, not one per report.
void SubtitleEditorState::setBusy(const std::optional<QString> &busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// Runs on each change of the player's time and of the cues, so the tracker lets it go on only when
// the cue under the playhead is a different one.
void SubtitleEditorState::updatePlayingCue()
{
    const std::optional<store::TranscriptSegment> cue = m_editor->cueAt(m_player->currentTime());
    const std::optional<QUuid> id = cue ? std::optional(cue->id) : std::nullopt;
    if (!m_playingTracker.update(id))
        return;
    m_playingID = id;
    emit playingChanged();
    // The id is dereferenced below, so shouldFollowPlayingCue() has to answer false when no cue is
    // playing.
    if (shouldFollowPlayingCue(id, m_player->isPlaying(), isEditingField()))
        emit centreRowRequested(*id);
}

void SubtitleEditorState::onSelectionChanged()
{
    const std::optional<QUuid> selection = m_editor->selection();
    if (shouldRevealSelection(selection, isEditingField()))
        emit revealRowRequested(*selection);
}

void SubtitleEditorState::scheduleSave()
{
    const double now = m_services.clock();
    if (!m_firstUnsaved)
        m_firstUnsaved = now;
    const int delay = nextSaveDelayMs(now, *m_firstUnsaved, saveDelayMs, longestUnsavedSeconds);
    if (delay == 0)
        saveNow();
    else
        m_saveTimer.start(delay);
}

void SubtitleEditorState::saveNow()
{
    // The timer and the limit are reset before the write, so that the next edit starts a new
    // period of its own.
    m_saveTimer.stop();
    m_firstUnsaved.reset();
    // Must come before the save: the editor defers its writes, and without this the store would
    // save the project's old cues.
    m_editor->writeRecord();
    if (m_services.save)
        m_services.save();
    // Tells that the save has been asked for; as the service does not wait for the write, it is no
    // proof that the data is on disk.
    emit saved();
}

} // namespace qelo::ui::subtitles
