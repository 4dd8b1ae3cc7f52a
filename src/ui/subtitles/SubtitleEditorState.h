#pragma once

#include "ui/subtitles/EditorPlayer.h"
#include "app/SettingsEnums.h"
#include "subtitles/SubtitleFormat.h"
#include "subtitles/TranscriptSubtitles.h"
#include "ui/subtitles/CueFind.h"
#include "ui/subtitles/CueNavigation.h"
#include "ui/subtitles/EditorFocus.h"
#include "ui/subtitles/EditorToolbarState.h"
#include "ui/subtitles/OverlayLines.h"
#include "ui/subtitles/SubtitleImport.h"
#include "ui/subtitles/TimelineInteraction.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qelo::app {
class AppSettings;
}
namespace qelo::store {
class Transcript;
}
namespace qelo::subtitles {
class SubtitleEditor;
class TimelineModel;
} // namespace qelo::subtitles

namespace qelo::ui::subtitles {



// What the editor screen needs from the rest of the program. The screen's factory fills these from the
// service container; tests give their own.
struct EditorServices
{
    // Saves the store without waiting for the write (a long track is megabytes); a failure keeps the changes
    // pending for the next save.
    std::function<void()> save;
    // Translates lines on a worker thread; one optional result per line. Must return soon after `stop`.
    std::function<QList<std::optional<QString>>(const QStringList &lines, const std::optional<QString> &source,
                                                app::TranslationTarget target,
                                                const std::function<void(double)> &progress, std::stop_token stop)>
        translateLines;
    // True while the speech engine of the selected model is ready.
    std::function<bool()> speechReady;
    // Queues the project for transcription again in `language`, with translation when asked.
    std::function<void(app::SpokenLanguage language, bool translate)> retranscribe;
    // The waveform peaks of a media file; the default reads or computes them beside the media. The work ends
    // soon after `stop`.
    std::function<QFuture<QByteArray>(const QString &mediaPath, std::stop_token stop)> loadPeaks;
    // Seconds on a monotonic clock, for the editor's undo steps and the saves; the steady clock by default.
    std::function<double()> clock;
};

// The state and the operations of one opening of the subtitle editor: the editing model, the player, the
// timeline viewport, the peaks, the find, translation, shift and re-transcription fields, and the keyboard
// focus. The screen's views read it and call it; tests drive it without a window.
class SubtitleEditorState : public QObject
{
    Q_OBJECT

public:
    // Edits are saved this long after the last one, at the latest `longestUnsavedSeconds` after the first one
    // not yet saved (whatever the rhythm of the typing), and on closing.
    static constexpr int saveDelayMs = 800;
    static constexpr double longestUnsavedSeconds = 2.0;

    SubtitleEditorState(store::Transcript &project, app::AppSettings &settings, EditorPlayer *player,
                        EditorServices services, QObject *parent = nullptr);
    ~SubtitleEditorState() override;

    store::Transcript &project() const { return m_project; }
    app::AppSettings &settings() const { return m_settings; }
    qelo::subtitles::SubtitleEditor &editor() const { return *m_editor; }
    EditorPlayer &player() const { return *m_player; }
    qelo::subtitles::TimelineModel &timeline() const { return *m_timeline; }
    const QByteArray &peaks() const { return m_peaks; }
    std::optional<QUuid> playingID() const { return m_playingID; }
    std::optional<QString> busy() const { return m_busy; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool translationRunning() const { return m_translationStop != nullptr; }
    bool peaksLoading() const { return m_peaksLoading; }

    // Life cycle: the screen appears (media, target, zoom, first selection, peaks) and goes away.
    void appear();
    void disappear();
    void closeEditor();

    // The header.
    QString statsText() const;
    std::optional<SubtitleLines> videoLines() const;
    // The track shown and exported: the original while no translation is left.
    SubtitleTrack track() const;
    void clearError();

    // Keyboard focus and the selection that follows it.
    std::optional<EditorFocus> focus() const { return m_focus; }
    bool isEditingField() const { return m_focus.has_value(); }
    void setFocus(const std::optional<EditorFocus> &focus);
    // Ends editing on purpose (Return in a title or time field, closing the find bar, a click on another row):
    // the focus state becomes none and the keyboard focus leaves the fields.
    void clearFocus();
    void focusCueText(const QUuid &id);

    // The find bar.
    bool showFind() const { return m_showFind; }
    QString findText() const { return m_findText; }
    QString replaceText() const { return m_replaceText; }
    SubtitleTrack findTrack() const { return m_findTrack; }
    void toggleFind();
    void setFindText(const QString &text);
    void setReplaceText(const QString &text);
    void setFindTrack(SubtitleTrack track);
    // The cues the find text matches; kept up to date cue by cue as edits come in.
    QSet<QUuid> matches() const;
    FindFilter listFilter() const;
    void replaceAllMatches();

    // The cue commands. `cursorOfField` gives the insertion point of the focused field for a cue's text.
    void addCueAtPlayhead();
    void splitSelectedCue(const std::function<std::optional<qsizetype>(const QString &)> &cursorOfField = {});
    void mergeSelectedCue();
    void deleteSelectedCue();
    void setSelectedCueEdge(bool start);
    void undo();
    void redo();

    // The list and the keys.
    void activateCue(const QUuid &id);
    void stepSelection(int step);
    void seekBackFive();
    void seekForwardFive();
    void togglePlayback();

    // The timeline's requests; seeks are exact and need loaded media.
    void handleTimelineRequest(const TimelineRequest &request);
    void seekExactly(double seconds);

    // Toolbar and file commands.
    QString shiftText() const { return m_shiftText; }
    void setShiftText(const QString &text) { m_shiftText = text; }
    void applyShift();
    // Replaces the cues with a subtitle file's, read on a worker while the busy display shows how far it has
    // come. A file that is not UTF-8 text or holds no cue is reported and changes nothing. Nothing starts while
    // other work keeps the screen busy.
    void importSubtitleFile(const QString &path);
    bool importRunning() const { return m_importStop != nullptr; }
    void cancelImport();
    QString proposedExportName(qelo::subtitles::SubtitleFormat format) const;
    std::optional<QString> sourceFolder() const;
    void exportSubtitles(qelo::subtitles::SubtitleFormat format, const QString &path);
    void setTitle(const QString &title);
    std::optional<QString> mediaPath() const;
    ToolbarState toolbarState() const;
    void retranscribe(app::SpokenLanguage language);

    // Whole-track translation.
    app::TranslationTarget translateTarget() const { return m_translateTarget; }
    void setTranslateTarget(app::TranslationTarget target) { m_translateTarget = target; }
    void startTranslation();
    void cancelTranslation();
    void reportTranslationProgress(double fraction);

signals:
    void playingChanged();
    void busyChanged();
    void errorChanged();
    void focusChanged(std::optional<qelo::ui::subtitles::EditorFocus> previous);
    void keyboardFocusReleased();
    void findChanged();
    void peaksChanged();
    void titleChanged();
    void closeRequested();
    // The cue list scrolls: to centre a playing row, or by the least amount to show a selected one.
    void centreRowRequested(const QUuid &id);
    void revealRowRequested(const QUuid &id);
    // Every edit and the debounced save that follows it.
    void saved();

private:
    void updatePlayingCue();
    void onSelectionChanged();
    void scheduleSave();
    void saveNow();
    void stopPeaks();
    void noteCueChanged(qsizetype row);
    void finishTranslation(quint64 generation, const QList<QUuid> &ids, const QList<std::optional<QString>> &results,
                           app::TranslationTarget target);
    void setBusy(const std::optional<QString> &busy);
    void finishImport(quint64 generation, const QString &fileName, const SubtitleFileCues &read);
    void setError(const QString &message);

    store::Transcript &m_project;
    app::AppSettings &m_settings;
    std::unique_ptr<qelo::subtitles::TranscriptSubtitleRecord> m_record;
    std::unique_ptr<qelo::subtitles::SubtitleEditor> m_editor;
    QPointer<EditorPlayer> m_player;
    std::unique_ptr<qelo::subtitles::TimelineModel> m_timeline;
    EditorServices m_services;

    QByteArray m_peaks;
    QFuture<QByteArray> m_peaksFuture;
    std::stop_source m_peaksStop;
    bool m_peaksLoading = false;
    quint64 m_peaksGeneration = 0;

    std::optional<QUuid> m_playingID;
    PlayingCueTracker m_playingTracker;
    std::optional<QString> m_busy;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<std::stop_source> m_translationStop;
    quint64 m_translationGeneration = 0;
    std::shared_ptr<std::stop_source> m_importStop;
    quint64 m_importGeneration = 0;

    bool m_showFind = false;
    QString m_findText;
    QString m_replaceText;
    SubtitleTrack m_findTrack = SubtitleTrack::original;
    // The matches of the find text, none while they must be searched for again.
    mutable std::optional<QSet<QUuid>> m_matches;
    app::TranslationTarget m_translateTarget = app::TranslationTarget::english;
    QString m_shiftText = QStringLiteral("0.5");
    std::optional<EditorFocus> m_focus;
    QTimer m_saveTimer;
    // When the oldest edit that is not saved yet was made; none when everything is saved.
    std::optional<double> m_firstUnsaved;
};

} // namespace qelo::ui::subtitles
