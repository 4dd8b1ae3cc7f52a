/*
 * Decides what the subtitle editor shows, enables and names, as functions that turn plain values
 * into texts, states and targets. The screen's widgets are not touched here; callers pass in the
 * present state and apply the result, with nullopt usually meaning "show nothing" or "do nothing".
 * Only PlayingCueTracker remembers anything between calls. Language codes are checked against
 * app::TranslationTarget wherever they are used, with a fallback for those it doesn't know.
 */
#include "ui/subtitles/EditorRules.h"

#include "common/TimeText.h"
#include "subtitles/Characters.h"
#include "subtitles/ReadingLimits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qelo::ui::subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

// Slashes become a dash; NUL, other control characters and line breaks are dropped.
QString safeFileNamePart(const QString &part)
{
    QString safe;
    safe.reserve(part.size());
    for (QChar c : part) {
        if (c == u'/' || c == u'\\')
            safe.append(u'-');
        else if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            safe.append(c);
    }
    // Trimming comes last, so a part made only of blanks and dropped characters ends up empty;
    // exportBaseName() has a default for that.
    return safe.trimmed();
}

} // namespace

size_t qHash(const EditorFocus &focus, size_t seed)
{
    return qHashMulti(seed, int(focus.kind), focus.isCueField() ? focus.id : QUuid());
}

std::optional<QUuid> selectionForFocus(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection)
{
    if (!focus || !focus->isCueField() || selection == focus->id)
        return std::nullopt;
    return focus->id;
}

QString statsText(double duration, qsizetype cueCount, bool hasTranslation,
                  const std::optional<QString> &translationLanguage)
{
    QStringList parts{common::clockText(duration),
                      QCoreApplication::translate("SubtitleEditor", "%1 句").arg(cueCount)};
    // A language code that is no known target is left out, and the line then shows just the length
    // and the cue count.
    if (hasTranslation && translationLanguage) {
        if (auto target = app::fromRawValue<app::TranslationTarget>(*translationLanguage))
            parts.append(tr("譯文：") + app::displayName(*target));
    }
    return parts.join(QStringLiteral(" · "));
}

SubtitleTrack effectiveTrack(SubtitleTrack stored, bool hasTranslation)
{
    // The stored choice itself is not changed, so it can apply again once a translation exists.
    return hasTranslation ? stored : SubtitleTrack::original;
}

std::optional<SubtitleLines> videoLines(const std::optional<store::TranscriptSegment> &playingCue,
                                        const std::optional<store::TranscriptSegment> &selectedCue,
                                        bool isPlaying, SubtitleTrack track)
{
    const std::optional<store::TranscriptSegment> &shown = playingCue ? playingCue : selectedCue;
    // The selected cue stands in only while paused. During playback, a gap between cues shows no
    // subtitle.
    if (!shown || (!playingCue && isPlaying))
        return std::nullopt;
    return qelo::subtitles::linesForCue(*shown, track);
}

std::optional<double> parseShift(const QString &text)
{
    QString cleaned = text;
    // Without this, "+1.5" would be refused, since from_chars accepts a minus sign but no plus.
    cleaned.remove(u'+');
    const QByteArray bytes = cleaned.toLatin1();
    if (bytes.isEmpty() || cleaned.size() != bytes.size())
        return std::nullopt;
    // from_chars reads no blanks, no hex and no leading "+"; it does read "inf" and "nan", refused below.
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The whole text must be a number: "1.5s" stops at the "s" and is refused. Zero is refused as
    // well, as it would shift nothing.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value) || value == 0)
        return std::nullopt;
    return value;
}

QString exportBaseName(const std::optional<QString> &sourceName, const QString &displayTitle)
{
    QString base = displayTitle;
    if (sourceName) {
        base = *sourceName;
        const qsizetype dot = base.lastIndexOf(u'.');
        // Only the last extension goes: "talk.final.mp4" becomes "talk.final". A dot in first
        // place is kept, so ".mp4" doesn't become empty. A display title is not cut at all.
        if (dot > 0)
            base.truncate(dot);
    }
    base = safeFileNamePart(base);
    // "." and ".." name directories, so they can't serve as a file name.
    if (base.isEmpty() || base == u"." || base == u"..")
        return QStringLiteral("QELO");
    return base;
}

QString exportFileName(const QString &baseName, SubtitleTrack track, const std::optional<QString> &translationLanguage,
                       qelo::subtitles::SubtitleFormat format)
{
    QString suffix;
    switch (track) {
    case SubtitleTrack::original:
        break;
    case SubtitleTrack::translation: {
        // The language code enters the file name only when it is a known target. With base "talk",
        // an unknown code and the raw value "srt", the name is "talk.translation.srt".
        const bool known = translationLanguage && app::fromRawValue<app::TranslationTarget>(*translationLanguage);
        suffix = u'.' + (known ? *translationLanguage : QStringLiteral("translation"));
        break;
    }
    case SubtitleTrack::bilingual:
        // The word comes from the translation catalogue, so it is cleaned like any other part of
        // the name.
        suffix = u'.' + safeFileNamePart(tr("雙語"));
        break;
    }
    return safeFileNamePart(baseName) + suffix + u'.' + qelo::subtitles::rawValue(format);
}

std::optional<QString> sourceFolder(const std::optional<QString> &sourcePath)
{
    if (!sourcePath || sourcePath->isEmpty())
        return std::nullopt;
    // Works on the text of the path without checking that the folder exists: "/a/b.mp4" gives
    // "/a", and a bare "b.mp4" gives ".".
    return QFileInfo(*sourcePath).path();
}

app::TranslationTarget initialTranslateTarget(const std::optional<QString> &translationLanguage,
                                              app::TranslationTarget settingsTarget)
{
    // The language of the present translation comes before the one in the settings, which also
    // serves when the code isn't recognised.
    if (translationLanguage) {
        if (auto target = app::fromRawValue<app::TranslationTarget>(*translationLanguage))
            return *target;
    }
    return settingsTarget;
}

// Being busy blocks translating and importing, while exporting and shifting need only cues.
// Retranscribing is offered whenever there is media, but stays disabled until speech is ready.
ToolbarState toolbarState(bool hasCues, bool hasTranslation, bool busy, bool hasMedia, bool speechReady)
{
    ToolbarState state;
    state.trackPicker = hasTranslation;
    state.translateEnabled = hasCues && !busy;
    state.exportEnabled = hasCues;
    state.shiftEnabled = hasCues;
    state.removeTranslationShown = hasTranslation;
    state.retranscribeShown = hasMedia;
    state.retranscribeEnabled = hasMedia && speechReady;
    state.importEnabled = !busy;
    return state;
}

QString findCountText(const QString &findText, qsizetype matches)
{
    // With nothing to search for, the count is left blank instead of reading as zero matches.
    if (findText.isEmpty())
        return {};
    return QCoreApplication::translate("SubtitleEditor", "%1 句").arg(matches);
}

std::optional<QString> emptyFindText(bool filtering, const QString &findText)
{
    if (!filtering || findText.isEmpty())
        return std::nullopt;
    return QCoreApplication::translate("SubtitleEditor", "沒有字幕包含「%1」").arg(findText);
}

FindFilter findFilter(bool showFind, const QString &findText, const QSet<QUuid> &matches)
{
    FindFilter filter;
    // An open find bar with no text doesn't filter. The active flag, not an empty match set, tells
    // "show all rows" from "nothing matched".
    filter.active = showFind && !findText.isEmpty();
    if (showFind)
        filter.matches = matches;
    return filter;
}

QList<qsizetype> visibleRows(const qelo::subtitles::CueList &cues, const FindFilter &filter)
{
    // Each entry is an index into cues, in ascending order, so a row's position in the list and
    // its cue index differ while filtering.
    QList<qsizetype> rows;
    rows.reserve(filter.active ? filter.matches.size() : cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        if (!filter.active || filter.matches.contains(cues.at(i).id))
            rows.append(i);
    }
    return rows;
}

CommandBarState commandBarState(bool hasSelection, bool canUndo, bool canRedo)
{
    CommandBarState state;
    state.split = state.merge = state.remove = state.setStart = state.setEnd = hasSelection;
    state.undo = canUndo;
    state.redo = canRedo;
    return state;
}

bool keyReachesField(int key, Qt::KeyboardModifiers modifiers, bool editingField)
{
    if (!editingField)
        return false;
    // The mask leaves out the keypad flag and others that have no bearing here. Space and the
    // arrows go to the field with any modifiers, Backspace and Z only with Ctrl.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Z:
        return mods.testFlag(Qt::ControlModifier);
    default:
        return false;
    }
}

bool isCueCommandKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Meta is part of this mask, so Ctrl+Meta+K is not taken for Ctrl+K.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_I:
    case Qt::Key_K:
    case Qt::Key_J:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_F:
        return true;
    default:
        return false;
    }
}

std::optional<qsizetype> splitCursor(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection,
                                     bool selectionExists, const std::optional<qsizetype> &fieldCursor)
{
    // Focus in the selected cue's translation or time fields gives no cut position, nor does the
    // text field of another cue.
    if (!focus || !selection || !selectionExists || !(*focus == EditorFocus::text(*selection)))
        return std::nullopt;
    return fieldCursor;
}

std::optional<qsizetype> textCursorOffset(const QString &cueText, const QString &fieldText, qsizetype utf16Position)
{
    // A position is meaningful only while field and cue hold the same text; otherwise it could
    // point at a different place in the cue.
    if (fieldText != cueText || utf16Position < 0 || utf16Position > fieldText.size())
        return std::nullopt;
    return qelo::subtitles::characters(fieldText.left(utf16Position)).size();
}

std::optional<qsizetype> stepSelectionTarget(std::optional<qsizetype> index, int step, qsizetype count)
{
    // Without a selection, a step in either direction goes to the first cue. There is no wrapping:
    // from index 4 of 5, a step of 1 gives 5 and so nullopt, as does an empty list.
    const qsizetype target = index ? *index + step : 0;
    if (target < 0 || target >= count)
        return std::nullopt;
    return target;
}

double seekFiveTarget(double currentTime, double duration, double delta)
{
    // The lower limit is applied last, so a duration of zero gives 0. With a length of 60, 58 + 5
    // gives 60, and 3 - 5 gives 0.
    return std::max(std::min(currentTime + delta, duration), 0.0);
}

bool shouldFollowPlayingCue(std::optional<QUuid> playing, bool isPlaying, bool editingField)
{
    // The list stays put while a field is edited, so that it doesn't scroll away from under the
    // user.
    return playing && isPlaying && !editingField;
}

bool shouldRevealSelection(std::optional<QUuid> selection, bool editingField)
{
    return selection && !editingField;
}

int nextSaveDelayMs(double now, double firstUnsaved, int quietMs, double longestUnsavedSeconds)
{
    // Waits for the quiet period, but not past the longest time a change may stay unsaved. With
    // 800 ms of quiet, a 5 s limit and the first change at 8, a call at 10 has 3000 ms left and
    // gives 800; a call at 12.5 has 500 left and gives 500.
    const double left = (firstUnsaved + longestUnsavedSeconds - now) * 1000;
    // Written as a negation so that NaN also means saving at once.
    if (!(left > 0))
        return 0;
    return std::min(quietMs, int(std::floor(left)));
}

bool PlayingCueTracker::update(std::optional<QUuid> cue)
{
    // m_reported lets the first call through even when no cue is playing; after that, only a
    // different cue counts as a change.
    if (m_reported && m_last == cue)
        return false;
    m_reported = true;
    m_last = cue;
    return true;
}

QStringList cueWarningTitles()
{
    // cueWarning() picks these by position, so the order must stay: speed first, line length
    // second.
    return {tr("太快"), tr("太長")};
}

std::optional<CueWarning> cueWarning(const QString &text, double start, double end, int maxChars)
{
    using namespace qelo::subtitles;
    const qsizetype visible = visibleCharacterCount(text);
    const double length = end - start;
    // A cue of zero or negative length gets speed 0, which avoids the division and raises no speed
    // warning. 30 visible characters over 2 s make 15 per second.
    const double speed = length > 0 ? double(visible) / length : 0;
    // Speed is checked first and returns, so a cue that is both too fast and too long shows only
    // the speed warning.
    if (visible > 0 && speed > readingSpeedLimit(text)) {
        return CueWarning{cueWarningTitles().at(0), QCoreApplication::translate("SubtitleEditor",
                                                                    "每秒 %1 字，觀眾可能來不及看。可以延長時間或刪減文字。")
                                          .arg(qint64(std::round(speed)))};
    }
    const qsizetype limit = maxLineLength(text, maxChars);
    qsizetype longest = 0;
    // Lines are measured in characters, not UTF-16 units, and the longest one decides. A line
    // exactly at the limit passes: with a limit of 16, 17 is the first length to warn.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        longest = std::max(longest, characters(line).size());
    if (longest > limit)
        return CueWarning{cueWarningTitles().at(1), QCoreApplication::translate("SubtitleEditor", "超過每行 %1 字。可以分割或刪減。").arg(limit)};
    return std::nullopt;
}

QString translationProgressText(double fraction)
{
    // NaN is caught first, because std::clamp would pass it on and its conversion to int is
    // undefined. The percentage is cut, not rounded: 0.999 shows 99%, and 100% appears only at
    // 1.0.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QCoreApplication::translate("SubtitleEditor", "翻譯中 %1%").arg(int(clamped * 100));
}

QString importProgressText(double fraction)
{
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QCoreApplication::translate("SubtitleEditor", "讀取字幕檔 %1%").arg(int(clamped * 100));
}

QHash<QUuid, QString> translationMap(const QList<QUuid> &ids, const QList<std::optional<QString>> &results)
{
    QHash<QUuid, QString> map;
    // Results belong to ids by position, and the shorter list sets the end. Missing or empty
    // results get no entry, so a caller can tell them from translated cues. Should an id occur
    // twice, its later result wins.
    for (qsizetype i = 0; i < results.size() && i < ids.size(); ++i) {
        if (results[i] && !results[i]->isEmpty())
            map.insert(ids[i], *results[i]);
    }
    return map;
}

} // namespace qelo::ui::subtitles
