/*
 * Keeps a transcript's fields, derives titles, speaker names and the audio path from them, and
 * turns the whole into a row of nineteen columns and back. Plain setters emit their signal only
 * when update() answers true. Segments live in two forms, encoded bytes and a decoded list:
 * reading decodes the bytes once, and setting a list only marks the bytes stale. Whatever touches
 * the bytes must first call encodeSetSegments() or check the stale flag, as columnValues() does,
 * or it sees the previous list.
 */
#include "store/Transcript.h"

#include "app/AppFolders.h"
#include "common/CjkText.h"
#include "common/Graphemes.h"
#include "store/Columns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace qelo::store {

namespace {

constexpr qsizetype titleLength = 40;

// CR LF counts as two breaks with an empty line between them, which firstNonEmptyLine() passes
// over.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' || c == u'\u2028'
           || c == u'\u2029';
}

// Answers a view into the given text, valid only as long as that text is. A line of spaces counts
// as non-empty here.
QStringView firstNonEmptyLine(QStringView text)
{
    qsizetype start = 0;
    // Runs one step past the last character, so that the end of the text closes a line as a break
    // does. For "\r\nab" the two breaks move start to 2, and at i = 4 the slice of length 2 gives
    // "ab".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i].unicode()))
            continue;
        if (i > start)
            return text.sliced(start, i - start);
        start = i + 1;
    }
    return {};
}

// The speaker id from its first numeric character on; the whole id when it has none.
QString speakerNumber(const QString &speakerId)
{
    for (qsizetype i = 0; i < speakerId.size();) {
        // Reads a whole code point, so that a numeric character outside the BMP is recognised;
        // stepping by two then avoids starting inside a surrogate pair. "speaker_3" gives "3".
        const char32_t scalar = QStringView(speakerId).mid(i).toUcs4().value(0);
        if (QChar::isNumber(scalar))
            return speakerId.mid(i);
        i += QChar::requiresSurrogates(scalar) ? 2 : 1;
    }
    return speakerId;
}

bool isPlainFileName(const QString &name)
{
    // A NUL is refused too, since a path passed on as a C string would end there.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

} // namespace

Transcript::Transcript()
    : Record(staticEntity)
{
}

Transcript::Transcript(TranscriptKind kind, const QString &title)
    : Transcript()
{
    setKindRaw(rawValue(kind));
    setTitle(title);
}

void Transcript::setId(const QUuid &value)
{
    if (update(m_id, value))
        emit idChanged();
}

void Transcript::setCreatedAt(const QDateTime &value)
{
    if (update(m_createdAt, value))
        emit createdAtChanged();
}

void Transcript::setKindRaw(const QString &value)
{
    if (update(m_kindRaw, value))
        emit kindRawChanged();
}

void Transcript::setTitle(const QString &value)
{
    if (update(m_title, value))
        emit titleChanged();
}

void Transcript::setSourceName(const std::optional<QString> &value)
{
    if (update(m_sourceName, value))
        emit sourceNameChanged();
}

void Transcript::setSourcePath(const std::optional<QString> &value)
{
    if (update(m_sourcePath, value))
        emit sourcePathChanged();
}

void Transcript::setAudioFileName(const std::optional<QString> &value)
{
    if (update(m_audioFileName, value))
        emit audioFileNameChanged();
}

void Transcript::setDuration(double value)
{
    // Finiteness is tested first, so a refused value neither reaches update() nor emits the
    // signal.
    if (std::isfinite(value) && update(m_duration, value))
        emit durationChanged();
}

void Transcript::setDetectedLanguage(const std::optional<QString> &value)
{
    if (update(m_detectedLanguage, value))
        emit detectedLanguageChanged();
}

void Transcript::setRawText(const QString &value)
{
    if (update(m_rawText, value))
        emit rawTextChanged();
}

void Transcript::setText(const QString &value)
{
    if (update(m_text, value))
        emit textChanged();
}

void Transcript::setTranslatedText(const std::optional<QString> &value)
{
    if (update(m_translatedText, value))
        emit translatedTextChanged();
}

void Transcript::setSummary(const std::optional<QString> &value)
{
    if (update(m_summary, value))
        emit summaryChanged();
}

void Transcript::setSummaryTemplateName(const std::optional<QString> &value)
{
    if (update(m_summaryTemplateName, value))
        emit summaryTemplateNameChanged();
}

void Transcript::setAppName(const std::optional<QString> &value)
{
    if (update(m_appName, value))
        emit appNameChanged();
}

// Const, yet it may write the mutable fields, so two threads must not call it on one record at
// once.
std::optional<QByteArray> Transcript::segmentsData() const
{
    encodeSetSegments();
    return m_segmentsData;
}

void Transcript::setSegmentsData(const std::optional<QByteArray> &value)
{
    // A list still waiting is encoded first, so that update() compares with the current segments.
    // This also clears the stale flag; left set, it would make the next encoding read the list
    // that is reset below.
    encodeSetSegments();
    if (!update(m_segmentsData, value))
        return;
    m_segmentList.reset();
    emit segmentsDataChanged();
}

void Transcript::setSpeakerNamesData(const std::optional<QByteArray> &value)
{
    if (update(m_speakerNamesData, value))
        emit speakerNamesDataChanged();
}

void Transcript::setSubtitleStyleData(const std::optional<QByteArray> &value)
{
    if (update(m_subtitleStyleData, value))
        emit subtitleStyleDataChanged();
}

void Transcript::setTranslationLanguage(const std::optional<QString> &value)
{
    if (update(m_translationLanguage, value))
        emit translationLanguageChanged();
}

TranscriptKind Transcript::kind() const
{
    // An unknown name is only read as dictation: m_kindRaw keeps it, and so does the row when
    // written.
    return transcriptKindFromRaw(m_kindRaw).value_or(TranscriptKind::dictation);
}

QString Transcript::displayTitle() const
{
    if (!m_title.isEmpty())
        return m_title;
    const QString line = common::trimmedSpacesAndTabs(firstNonEmptyLine(m_text));
    if (line.isEmpty())
        return displayName(kind());
    return common::graphemePrefix(line, titleLength);
}

std::optional<QString> Transcript::audioURL() const
{
    if (!m_audioFileName || !isPlainFileName(*m_audioFileName))
        return std::nullopt;
    // The path is built without checking that the file exists.
    return QDir(app::recordingsDirectory()).filePath(*m_audioFileName);
}

bool Transcript::removeAudioFile() const
{
    const auto path = audioURL();
    // Tested from left to right: no usable name or no such file already counts as success,
    // otherwise the deletion decides. The stored file name is left in place either way.
    return !path || !QFileInfo::exists(*path) || QFile::remove(*path);
}

QList<TranscriptSegment> Transcript::segments() const
{
    // The list is asked before the data, because the data is out of date while the stale flag is
    // set.
    if (m_segmentList)
        return *m_segmentList;
    if (!m_segmentsData)
        return {};
    // Read once per load and kept: views ask again on every playback tick and progress report. Data that does
    // not read stays unread, so that any list written replaces it.
    std::optional<QList<TranscriptSegment>> decoded = decodeSegments(*m_segmentsData);
    if (!decoded)
        return {};
    m_segmentList = std::move(decoded);
    return *m_segmentList;
}

// True means that the record now holds the list, even if nothing had to change. An empty list set
// where no data is stored is still a change, as absent data never equals a list.
bool Transcript::setSegments(const QList<TranscriptSegment> &segments)
{
    if (!std::ranges::all_of(segments, hasOnlyFiniteTimes))
        return false;
    if (holdsSegments(segments))
        return true;
    m_segmentList = segments;
    // From here until encodeSetSegments() runs, m_segmentsData still holds the previous bytes.
    m_segmentsDataStale = true;
    // update() is not used on this path, so the record is marked by hand, before listeners hear of
    // the change.
    markChanged();
    emit segmentsDataChanged();
    return true;
}

// Whether the stored segments already are this list. Stored data that does not read back never is, so that
// writing any list replaces it.
bool Transcript::holdsSegments(const QList<TranscriptSegment> &segments) const
{
    if (m_segmentList)
        return *m_segmentList == segments;
    if (!m_segmentsData)
        return false;
    // Data that does not decode gives an empty optional, which is unequal to any list. The decoded
    // list is not kept here.
    return decodeSegments(*m_segmentsData) == segments;
}

// Relies on the stale flag being set only while m_segmentList holds a value. Code that resets the
// list must encode it or clear the flag first.
void Transcript::encodeSetSegments() const
{
    if (!m_segmentsDataStale)
        return;
    // Cannot fail: setSegments takes only lists that encode.
    m_segmentsData = encodeSegments(*m_segmentList);
    m_segmentsDataStale = false;
}

QMap<QString, QString> Transcript::speakerNames() const
{
    if (!m_speakerNamesData)
        return {};
    // Decoded anew on each call, unlike the segments; unreadable data reads as no names.
    return decodeSpeakerNames(*m_speakerNamesData).value_or(QMap<QString, QString>());
}

void Transcript::setSpeakerNames(const QMap<QString, QString> &names)
{
    setSpeakerNamesData(encodeSpeakerNames(names));
}

QString Transcript::speakerName(const QString &speakerId) const
{
    // A missing id and a name stored as empty both give an empty string here, and both fall back
    // to the numbered name: "speaker_2" becomes "說話者 2" where no translation applies.
    const QString stored = speakerNames().value(speakerId);
    if (!stored.isEmpty())
        return stored;
    return QCoreApplication::translate("Transcript", "說話者 %1").arg(speakerNumber(speakerId));
}

QStringList Transcript::speakerIDs() const
{
    QStringList ids;
    for (const TranscriptSegment &segment : segments()) {
        // Segments without a speaker are skipped. Speakers B, A, none, B give the list B, A.
        if (segment.speaker && !ids.contains(*segment.speaker))
            ids.append(*segment.speaker);
    }
    return ids;
}

QVariantList Transcript::columnValues() const
{
    using columns::value;
    // A list set since the last encoding is encoded where the row is written, which may be a worker. The list is
    // shared, not copied, and only read there.
    const QVariant segments = m_segmentsDataStale
        ? QVariant::fromValue(columns::ValueMadeLater{
              [list = *m_segmentList] { return value(encodeSegments(list)); }})
        : value(m_segmentsData);
    // The order is that of the offsets in loadColumns(), from id at 0 to translationLanguage at
    // 18, with segments at 15. A change to one needs the same change in the other.
    return {value(m_id),
            value(m_createdAt),
            value(m_kindRaw),
            value(m_title),
            value(m_sourceName),
            value(m_sourcePath),
            value(m_audioFileName),
            value(m_duration),
            value(m_detectedLanguage),
            value(m_rawText),
            value(m_text),
            value(m_translatedText),
            value(m_summary),
            value(m_summaryTemplateName),
            value(m_appName),
            segments,
            value(m_speakerNamesData),
            value(m_subtitleStyleData),
            value(m_translationLanguage)};
}

// Fills the fields directly, without update() or signals, so loading does not announce itself as
// an edit.
void Transcript::loadColumns(const QSqlQuery &query, int first)
{
    m_id = columns::uuid(query, first);
    m_createdAt = columns::date(query, first + 1);
    m_kindRaw = columns::text(query, first + 2);
    m_title = columns::text(query, first + 3);
    m_sourceName = columns::optionalText(query, first + 4);
    m_sourcePath = columns::optionalText(query, first + 5);
    m_audioFileName = columns::optionalText(query, first + 6);
    m_duration = columns::real(query, first + 7);
    m_detectedLanguage = columns::optionalText(query, first + 8);
    m_rawText = columns::text(query, first + 9);
    m_text = columns::text(query, first + 10);
    m_translatedText = columns::optionalText(query, first + 11);
    m_summary = columns::optionalText(query, first + 12);
    m_summaryTemplateName = columns::optionalText(query, first + 13);
    m_appName = columns::optionalText(query, first + 14);
    m_segmentsData = columns::optionalData(query, first + 15);
    m_segmentList.reset();
    // Cleared together with the list: the loaded bytes are now the current ones, and a list set
    // before but not yet encoded is dropped.
    m_segmentsDataStale = false;
    m_speakerNamesData = columns::optionalData(query, first + 16);
    m_subtitleStyleData = columns::optionalData(query, first + 17);
    m_translationLanguage = columns::optionalText(query, first + 18);
}

} // namespace qelo::store
