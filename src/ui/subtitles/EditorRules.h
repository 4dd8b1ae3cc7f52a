#pragma once

#include "app/SettingsEnums.h"
#include "store/TranscriptSegment.h"
#include "subtitles/CueList.h"
#include "subtitles/SubtitleFormat.h"
#include "subtitles/SubtitleTrack.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The decisions of the subtitle editor screen, as plain functions its views call and tests drive.
namespace qelo::ui::subtitles {

using qelo::subtitles::SubtitleLines;
using qelo::subtitles::SubtitleTrack;

// The text fields of the editor screen that can hold the keyboard focus. The first four carry a cue's id.
struct EditorFocus
{
    enum class Kind { text, translation, start, end, title, find, replace };

    Kind kind = Kind::title;
    QUuid id;

    static EditorFocus text(const QUuid &cue) { return {Kind::text, cue}; }
    static EditorFocus translation(const QUuid &cue) { return {Kind::translation, cue}; }
    static EditorFocus start(const QUuid &cue) { return {Kind::start, cue}; }
    static EditorFocus end(const QUuid &cue) { return {Kind::end, cue}; }
    static EditorFocus title() { return {Kind::title, {}}; }
    static EditorFocus find() { return {Kind::find, {}}; }
    static EditorFocus replace() { return {Kind::replace, {}}; }

    bool isCueField() const { return kind <= Kind::end; }

    friend bool operator==(const EditorFocus &a, const EditorFocus &b)
    {
        return a.kind == b.kind && (!a.isCueField() || a.id == b.id);
    }
};

size_t qHash(const EditorFocus &focus, size_t seed = 0);

// The cue a change of focus selects: the cue of a cue field, unless it is already selected.
std::optional<QUuid> selectionForFocus(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection);

// The header's statistics line: "1:35 · 42 句 · 譯文：英文".
QString statsText(double duration, qsizetype cueCount, bool hasTranslation,
                  const std::optional<QString> &translationLanguage);

// The track the overlay and the exports use: the original while no cue has a translation, whatever the
// stored style says.
SubtitleTrack effectiveTrack(SubtitleTrack stored, bool hasTranslation);

// The lines over the video: the playing cue's, else the selected cue's while paused, else none.
std::optional<SubtitleLines> videoLines(const std::optional<store::TranscriptSegment> &playingCue,
                                        const std::optional<store::TranscriptSegment> &selectedCue,
                                        bool isPlaying, SubtitleTrack track);

// The time-shift field's seconds: "+" signs removed, then a whole C-locale decimal; none for anything else,
// for 0 and for values that are not finite.
std::optional<double> parseShift(const QString &text);

// The proposed export file name: base, track suffix, extension. Never holds "/", NUL or control characters.
QString exportBaseName(const std::optional<QString> &sourceName, const QString &displayTitle);
QString exportFileName(const QString &baseName, SubtitleTrack track, const std::optional<QString> &translationLanguage,
                       qelo::subtitles::SubtitleFormat format);
// The folder of the project's source file, or none.
std::optional<QString> sourceFolder(const std::optional<QString> &sourcePath);

// The translation target offered when the screen opens: the project's language, else the settings'.
app::TranslationTarget initialTranslateTarget(const std::optional<QString> &translationLanguage,
                                              app::TranslationTarget settingsTarget);

// Which toolbar items show and answer.
struct ToolbarState
{
    bool trackPicker = false;
    bool translateEnabled = false;
    bool exportEnabled = false;
    bool shiftEnabled = false;
    bool removeTranslationShown = false;
    bool retranscribeShown = false;
    bool retranscribeEnabled = false;
    bool importEnabled = false;

    friend bool operator==(const ToolbarState &, const ToolbarState &) = default;
};
ToolbarState toolbarState(bool hasCues, bool hasTranslation, bool busy, bool hasMedia, bool speechReady);

// The find bar's count text ("" while the query is empty) and the list filter.
QString findCountText(const QString &findText, qsizetype matches);
// What the cue list says when a search leaves it empty; none while no search filters it.
std::optional<QString> emptyFindText(bool filtering, const QString &findText);
struct FindFilter
{
    bool active = false;
    QSet<QUuid> matches;
};
FindFilter findFilter(bool showFind, const QString &findText, const QSet<QUuid> &matches);
// Indices of the rows the list shows, in cue order; each keeps its number in the full list.
QList<qsizetype> visibleRows(const qelo::subtitles::CueList &cues, const FindFilter &filter);

// Which cue commands answer now.
struct CommandBarState
{
    bool split = false;
    bool merge = false;
    bool remove = false;
    bool setStart = false;
    bool setEnd = false;
    bool undo = false;
    bool redo = false;

    friend bool operator==(const CommandBarState &, const CommandBarState &) = default;
};
CommandBarState commandBarState(bool hasSelection, bool canUndo, bool canRedo);
// Keys that act only while no field is being edited: Space, arrows, Ctrl+Backspace, Ctrl+Z, Ctrl+Shift+Z. While
// one is, they reach the field and the screen's shortcuts for them rest.
bool keyReachesField(int key, Qt::KeyboardModifiers modifiers, bool editingField);

// Keys that act on the cues even while a field is edited: Ctrl+I, Ctrl+K, Ctrl+J, Ctrl+[, Ctrl+] and Ctrl+F.
// Fields let these pass instead of using them themselves.
bool isCueCommandKey(int key, Qt::KeyboardModifiers modifiers);

// Where a split cuts the text: the insertion point of the selected cue's own text field, else none.
std::optional<qsizetype> splitCursor(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection,
                                     bool selectionExists, const std::optional<qsizetype> &fieldCursor);
// The character (grapheme) count before a UTF-16 position of the field's text, when it is the cue's text.
std::optional<qsizetype> textCursorOffset(const QString &cueText, const QString &fieldText, qsizetype utf16Position);

// Up and Down: the index to select, or none at either end; without a selection, the first cue.
std::optional<qsizetype> stepSelectionTarget(std::optional<qsizetype> index, int step, qsizetype count);
// Left and Right: five seconds back or forward, within the media.
double seekFiveTarget(double currentTime, double duration, double delta);

// Playback keeps the playing row centred only while playing and no field is edited; a new selection is
// revealed unless a field is edited.
bool shouldFollowPlayingCue(std::optional<QUuid> playing, bool isPlaying, bool editingField);
bool shouldRevealSelection(std::optional<QUuid> selection, bool editingField);

// How long after an edit at `now` to save, in milliseconds: `quietMs` after the last edit, but never later than
// `longestUnsavedSeconds` after the first edit not yet saved (`firstUnsaved`), so that steady typing is saved too.
int nextSaveDelayMs(double now, double firstUnsaved, int quietMs, double longestUnsavedSeconds);

// Reports the cue under the playhead once at first and then only when it changes.
class PlayingCueTracker
{
public:
    // True when `cue` must be reported.
    bool update(std::optional<QUuid> cue);

private:
    bool m_reported = false;
    std::optional<QUuid> m_last;
};

struct CueWarning
{
    QString title;
    QString message;

    friend bool operator==(const CueWarning &, const CueWarning &) = default;
};
// "太快" when the text is read faster than its limit, else "太長" when a line is longer than its limit.
std::optional<CueWarning> cueWarning(const QString &text, double start, double end, int maxChars);
// The titles of the warnings cueWarning gives: too fast, too long.
QStringList cueWarningTitles();

// "翻譯中 42%": the fraction held within 0…1 (not-a-number reads as 0) before the percentage is formed.
QString translationProgressText(double fraction);
// The busy display while a subtitle file is read: "讀取字幕檔 42%".
QString importProgressText(double fraction);
// Cue id → translated text, for the non-empty results of the lines sent.
QHash<QUuid, QString> translationMap(const QList<QUuid> &ids, const QList<std::optional<QString>> &results);

} // namespace qelo::ui::subtitles
