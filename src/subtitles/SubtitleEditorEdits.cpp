// The edits that change what cues say and when they show, without adding or removing cues.
#include "subtitles/SubtitleEditor.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qelo::subtitles {

namespace {

// Names the kind of edit and the cue, so that quick repeats of one edit on one cue can be told
// from other edits. `setStart`, `setEnd` and `moveCue` share the "time-" prefix and so count as
// one field of a cue.
QString changeKey(QStringView field, const QUuid &id)
{
    return field + store::canonicalUuidText(id);
}

// Every occurrence of `query`, matched without regard to case, replaced in one left-to-right pass; the
// replacement is never searched again, so a replacement that contains the query cannot loop.
QString replacedIgnoringCase(QString text, const QString &query, const QString &replacement)
{
    if (query.isEmpty())
        return text;
    return text.replace(query, replacement, Qt::CaseInsensitive);
}

// Whether the cue's field holds `needle` (already lower case), compared in lower case.
bool holdsLowered(const store::TranscriptSegment &cue, const QString &needle, SubtitleTrack track, const QLocale &locale)
{
    // The bilingual track searches the original text, just as `replaceAll` replaces there. A
    // missing translation reads as an empty string, which holds no needle that is not empty.
    const QString field = track == SubtitleTrack::translation ? cue.translation.value_or(QString()) : cue.text;
    return locale.toLower(field).contains(needle);
}

bool isTimeChange(double from, double to)
{
    // From 1.0 to 1.0004 is no change, from 1.0 to 1.001 is one. Callers stop on no change, so a
    // tiny nudge leaves the words and the undo history alone.
    return std::abs(to - from) > SubtitleEditor::smallestTimeChange;
}

} // namespace

void SubtitleEditor::setText(const QUuid &id, const QString &text)
{
    const std::optional<qsizetype> position = positionOf(id);
    // Setting the same text again must stop here, or it would drop the cue's words for nothing.
    if (!position || m_cues[*position].text == text)
        return;
    recordChange(changeKey(u"text-", id), [&](CueList &cues) {
        store::TranscriptSegment &cue = cues.edit(*position);
        cue.text = text;
        // The words belong to the old text. Timing edits drop them too, while translation edits
        // leave them in place.
        cue.words.reset();
    });
}

void SubtitleEditor::setTranslation(const QUuid &id, const QString &text)
{
    const std::optional<qsizetype> position = positionOf(id);
    // A missing translation and an empty one count as equal here, so clearing a field that has
    // none changes nothing.
    if (!position || m_cues[*position].translation.value_or(QString()) == text)
        return;
    recordChange(changeKey(u"translation-", id), [&](CueList &cues) {
        store::TranscriptSegment &cue = cues.edit(*position);
        // An emptied field is stored as no translation, not as an empty string.
        cue.translation = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
}

void SubtitleEditor::applyTranslations(const QHash<QUuid, QString> &translations, app::TranslationTarget target)
{
    // All translations go in through one change. Cues missing from the map keep what they have,
    // and `edit` is called only for cues that were found, so chunks without one can stay shared
    // with the snapshots.
    recordChange(std::nullopt, [&](CueList &cues) {
        for (qsizetype i = 0; i < cues.size(); ++i) {
            const auto found = translations.constFind(cues[i].id);
            if (found != translations.cend())
                cues.edit(i).translation = *found;
        }
    });
    // The language and the style are set outside the change: a snapshot holds only cues and
    // selection, so undo has no earlier value of these two to bring back.
    setTranslationLanguage(m_record, target);
    if (m_style.track == SubtitleTrack::original)
        setStyle({SubtitleTrack::bilingual});
}

void SubtitleEditor::clearTranslations()
{
    recordChange(std::nullopt, [](CueList &cues) {
        for (qsizetype i = 0; i < cues.size(); ++i) {
            // The test spares cues without a translation an `edit`, which would copy their chunk.
            if (cues[i].translation)
                cues.edit(i).translation.reset();
        }
    });
    if (m_style.track != SubtitleTrack::original)
        setStyle({SubtitleTrack::original});
}

bool SubtitleEditor::cueMatches(const store::TranscriptSegment &cue, const QString &query, SubtitleTrack track)
{
    const QLocale locale;
    return !query.isEmpty() && holdsLowered(cue, locale.toLower(query), track, locale);
}

QSet<QUuid> SubtitleEditor::matchingCues(const QString &query, SubtitleTrack track) const
{
    QSet<QUuid> ids;
    // An empty needle is contained in any string, so without this return the whole track would
    // match.
    if (query.isEmpty())
        return ids;
    const QLocale locale;
    // Lowered once for the whole track, where `cueMatches` lowers the query at each call.
    const QString needle = locale.toLower(query);
    for (const store::TranscriptSegment &cue : m_cues) {
        if (holdsLowered(cue, needle, track, locale))
            ids.insert(cue.id);
    }
    return ids;
}

void SubtitleEditor::replaceAll(const QString &query, const QString &replacement, const QSet<QUuid> &ids,
                                SubtitleTrack track)
{
    // One change covers all the chosen cues, so a single undo takes the whole replacement back.
    recordChange(std::nullopt, [&](CueList &cues) {
        for (qsizetype i = 0; i < cues.size(); ++i) {
            if (!ids.contains(cues[i].id))
                continue;
            store::TranscriptSegment &cue = cues.edit(i);
            if (track == SubtitleTrack::translation) {
                cue.translation = replacedIgnoringCase(cue.translation.value_or(QString()), query, replacement);
            } else {
                cue.text = replacedIgnoringCase(cue.text, query, replacement);
                cue.words.reset();
            }
        }
    });
}

std::optional<std::pair<double, double>> SubtitleEditor::timeBounds(qsizetype position) const
{
    if (position < 0 || position >= m_cues.size())
        return std::nullopt;
    const store::TranscriptSegment &cue = m_cues[position];
    // Cues may already overlap, so the bounds always take in the cue's present times. If the
    // previous cue ends at 5.0 and this one starts at 4.8, the lower bound is 4.8, and the cue is
    // not forced to move.
    const double lower = position == 0 ? 0.0 : std::min(m_cues[position - 1].end, cue.start);
    const double upper = position == m_cues.size() - 1 ? std::max(duration(), cue.end)
                                                        : std::max(m_cues[position + 1].start, cue.end);
    return std::pair{lower, upper};
}

void SubtitleEditor::setStart(const QUuid &id, double seconds)
{
    const std::optional<qsizetype> position = positionOf(id);
    // Without the finite check, NaN would fail the comparisons inside `std::max` and `std::min`
    // and put the start at the latest allowed time.
    if (!position || !std::isfinite(seconds))
        return;
    const store::TranscriptSegment &cue = m_cues[*position];
    // The minimum length is applied last and so wins over the neighbour's bound. For a cue from
    // 2.0 to 4.0 with lower bound 1.5, a wanted 1.0 gives 1.5 and a wanted 3.9 gives 3.8.
    const double start = std::min(cue.end - minimumCueLength, std::max(seconds, timeBounds(*position)->first));
    if (!isTimeChange(cue.start, start))
        return;
    recordChange(changeKey(u"time-", id), [&](CueList &cues) {
        store::TranscriptSegment &edited = cues.edit(*position);
        edited.start = start;
        edited.words.reset();
    });
}

void SubtitleEditor::setEnd(const QUuid &id, double seconds)
{
    const std::optional<qsizetype> position = positionOf(id);
    if (!position || !std::isfinite(seconds))
        return;
    const store::TranscriptSegment &cue = m_cues[*position];
    // Mirrors `setStart`: for a cue from 2.0 to 4.0 with upper bound 5.0, a wanted 6.0 gives 5.0
    // and a wanted 2.1 gives 2.2.
    const double end = std::max(cue.start + minimumCueLength, std::min(seconds, timeBounds(*position)->second));
    if (!isTimeChange(cue.end, end))
        return;
    recordChange(changeKey(u"time-", id), [&](CueList &cues) {
        store::TranscriptSegment &edited = cues.edit(*position);
        edited.end = end;
        edited.words.reset();
    });
}

void SubtitleEditor::moveCue(const QUuid &id, double newStart)
{
    const std::optional<qsizetype> position = positionOf(id);
    if (!position || !std::isfinite(newStart))
        return;
    const store::TranscriptSegment &cue = m_cues[*position];
    const double length = cue.end - cue.start;
    const auto [lower, upper] = *timeBounds(*position);
    // The length is kept, so the latest start is the upper bound less the length. A cue from 2.0
    // to 4.0 with bounds 1.0 and 5.0 that is sent to 4.0 stops at 3.0 and ends at 5.0.
    const double start = std::min(std::max(lower, upper - length), std::max(newStart, lower));
    if (!isTimeChange(cue.start, start))
        return;
    recordChange(changeKey(u"time-", id), [&](CueList &cues) {
        store::TranscriptSegment &edited = cues.edit(*position);
        edited.start = start;
        edited.end = start + length;
        edited.words.reset();
    });
}

void SubtitleEditor::shiftAll(double offset)
{
    // A shift whose result would not be a finite time is refused as a whole.
    const bool staysFinite = std::ranges::all_of(m_cues, [offset](const store::TranscriptSegment &cue) {
        return std::isfinite(cue.start + offset) && std::isfinite(cue.end + offset)
               && std::isfinite(std::max(cue.start + offset, 0.0) + minimumCueLength);
    });
    // With no cues `all_of` holds for any offset, so the offset needs its own check.
    if (!std::isfinite(offset) || !staysFinite)
        return;
    recordChange(std::nullopt, [offset](CueList &cues) {
        for (qsizetype i = 0; i < cues.size(); ++i) {
            store::TranscriptSegment &cue = cues.edit(i);
            // Shifted by -2, a cue from 1.0 to 3.0 becomes 0 to 1.0, and one from 0.5 to 1.5
            // becomes 0 to 0.2: the start stops at zero and the end keeps the minimum length.
            const double start = std::max(cue.start + offset, 0.0);
            cue.end = std::max(cue.end + offset, start + minimumCueLength);
            cue.start = start;
            cue.words.reset();
        }
    });
}

void SubtitleEditor::replaceCues(const QList<store::TranscriptSegment> &cues)
{
    // A single time that is not finite refuses the whole list, and the present cues stay.
    if (!std::ranges::all_of(cues, [](const store::TranscriptSegment &cue) {
            return std::isfinite(cue.start) && std::isfinite(cue.end);
        }))
        return;
    recordChange(std::nullopt, [&](CueList &work) { work = CueList::fromList(cues); });
}

} // namespace qelo::subtitles
