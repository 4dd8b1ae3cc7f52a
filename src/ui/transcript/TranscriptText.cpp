/*
 * Turns transcript segments into the paragraphs of one text document and reads the edited text
 * back out of it. While building, each run of characters is marked with properties: the segment it
 * belongs to, the field it is part of, the field a tab opens, or the action a click stands for.
 * The reading functions go by these marks and not by remembered positions, so the marks set while
 * building and the ones looked up later have to stay in step. The signature function hashes the
 * same input, and the line break helpers bring text down to a single line.
 */
#include "ui/transcript/TranscriptText.h"

#include "common/TimeText.h"
#include "ui/transcript/DocumentStyle.h"

#include "design/Theme.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace qelo::ui {

using store::TranscriptSegment;

namespace {

QTextCharFormat segmentFormat(const QString &id)
{
    QTextCharFormat format;
    format.setProperty(qelSegment, id);
    return format;
}

} // namespace

SegmentBlocks buildTranscriptText(QTextDocument &document, const QList<TranscriptSegment> &segments,
                                  const QMap<QString, QString> &speakerNames)
{
    SegmentBlocks blocks;
    blocks.reserve(segments.size());
    // The new text goes into an emptied document as one change that covers all of it: a view then lays it out
    // lazily, the visible part first and the rest in steps from the event loop, instead of all at once. Emptying
    // drops the frame's margins, which are the view's and are kept.
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    document.clear();
    document.rootFrame()->setFrameFormat(frame);
    // Clearing leaves one empty paragraph that no insertBlock has formatted, so it gets its style
    // here. The first segment or heading is written into it.
    cursor.setBlockFormat(documentParagraphStyle(12));
    cursor.setBlockCharFormat({});

    const QTextCharFormat headingTab = [] {
        QTextCharFormat format;
        format.setFont(timeFont(11));
        return format;
    }();
    const QTextCharFormat headingName = timeAttributes(DocumentColor::soft, 11);
    const QTextCharFormat stampBase = timeAttributes(DocumentColor::muted, 11);
    QTextCharFormat textTab;
    textTab.setFont(design::Theme::font(design::Face::regular, 15));
    QTextCharFormat translationTab;
    translationTab.setFont(design::Theme::font(design::Face::regular, 13));
    const QTextCharFormat textBase = fieldAttributes(QString(), false);
    const QTextCharFormat translationBase = fieldAttributes(QString(), true);
    // The format is taken by value, so the shared base formats stay unmarked and can serve each
    // segment.
    const auto field = [](QTextCharFormat format, const QString &key, const QString &id) {
        format.setProperty(qelField, key);
        format.setProperty(qelSegment, id);
        return format;
    };
    const QTextBlockFormat firstHeadingStyle = documentParagraphStyle(4);
    const QTextBlockFormat headingStyle = documentParagraphStyle(22);
    const QTextBlockFormat segmentStyle = documentParagraphStyle(12);
    const QTextBlockFormat translationStyle = documentParagraphStyle(3);

    // Each "\n" of the text ends a paragraph; the next paragraph takes `style`.
    const auto endParagraph = [&](const QTextBlockFormat &next, const QTextCharFormat &end) {
        // insertBlock gives both formats to the paragraph it opens, not to the one it closes.
        cursor.insertBlock(next, end);
    };

    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment &segment = segments[i];
        const QString id = store::canonicalUuidText(segment.id);
        // Only the segment directly before is compared. Speakers A, A, none, A give a heading at
        // the first and the fourth segment, because the gap without a speaker ends the turn.
        const bool opensTurn = segment.speaker
                               && (i == 0 || !segments[i - 1].speaker || *segments[i - 1].speaker != *segment.speaker);
        if (opensTurn) {
            const QString &speaker = *segment.speaker;
            // The paragraph for the heading is already there, opened by the previous segment in
            // the segment style, so it is restyled instead of inserted.
            cursor.setBlockFormat(i == 0 ? firstHeadingStyle : headingStyle);
            cursor.insertText(QStringLiteral("\t"), headingTab);
            QTextCharFormat name = headingName;
            // The action holds the speaker id and not the shown name, so two speakers with the
            // same name stay apart.
            name.setProperty(qelAction, QStringLiteral("speaker:") + speaker);
            // A heading sets the name in capitals; the name itself keeps its case (the rename field shows it).
            cursor.insertText(speakerNames.value(speaker, speaker).toUpper(), name);
            endParagraph(segmentStyle, {});
        }
        // Read after the heading is written, so that the heading stays outside the segment's
        // range. For a first segment with heading and translation, the heading is block 0 and the
        // range is 1 to 2.
        const int firstBlock = cursor.blockNumber();

        const QTextCharFormat inSegment = segmentFormat(id);
        // The stamp is marked with its segment but with no field, which is why fieldKeyForEdit
        // refuses an edit that touches it.
        QTextCharFormat stamp = stampBase;
        stamp.setProperty(qelSegment, id);
        stamp.setProperty(qelAction, QStringLiteral("seek:") + id);
        cursor.insertText(common::clockText(segment.start), stamp);

        const QString textKey = textFieldKey(id);
        QTextCharFormat tab = textTab;
        tab.setProperty(qelSegment, id);
        // The tab names the field it opens. This is the only trace of a field whose text is empty:
        // without it a caret there would find no field, and fieldTexts would not list it.
        tab.setProperty(qelFieldStart, textKey);
        cursor.insertText(QStringLiteral("\t"), tab);
        if (!segment.text.isEmpty())
            cursor.insertText(segment.text, field(textBase, textKey, id));

        // A translation that is present but empty still gets its paragraph and tab, so it can be
        // typed into.
        if (segment.translation) {
            endParagraph(translationStyle, inSegment);
            const QString translationKey = translationFieldKey(id);
            QTextCharFormat translationStart = translationTab;
            translationStart.setProperty(qelSegment, id);
            translationStart.setProperty(qelFieldStart, translationKey);
            cursor.insertText(QStringLiteral("\t"), translationStart);
            if (!segment.translation->isEmpty())
                cursor.insertText(*segment.translation, field(translationBase, translationKey, id));
        }
        // Has to be read before the next paragraph is opened, or the range would take in a
        // paragraph of the following segment.
        const int lastBlock = cursor.blockNumber();
        // This also runs after the last segment, so a filled document ends with an empty paragraph
        // that lies in no segment's range.
        endParagraph(segmentStyle, inSegment);
        if (!blocks.contains(id))
            blocks.insert(id, {firstBlock, lastBlock});
    }
    cursor.endEditBlock();
    return blocks;
}

// Each result seeds the next hash, so the order of the segments counts. Whether an optional is set
// is hashed beside its value, which keeps a missing translation apart from an empty one. QMap
// iterates in key order, so equal name maps add the same hashes.
size_t documentSignature(const QList<TranscriptSegment> &segments, const QMap<QString, QString> &speakerNames)
{
    size_t seed = 0;
    for (const TranscriptSegment &segment : segments) {
        seed = qHashMulti(seed, segment.id, segment.text, segment.translation.has_value(),
                          segment.translation.value_or(QString()), segment.speaker.has_value(),
                          segment.speaker.value_or(QString()), segment.start);
    }
    for (auto it = speakerNames.cbegin(); it != speakerNames.cend(); ++it)
        seed = qHashMulti(seed, it.key(), true, it.value());
    return seed;
}

std::optional<QString> fieldKeyForEdit(const QTextDocument &document, int from, int to)
{
    // characterCount includes the final paragraph end, so this is the last caret position: 0 in an
    // empty document.
    const int length = document.characterCount() - 1;
    if (from > to)
        std::swap(from, to);
    if (from < 0 || to > length)
        return std::nullopt;
    if (from == to) {
        if (from <= 0)
            return std::nullopt;
        const QTextCharFormat before = characterFormatAt(document, from - 1);
        QString key = before.property(qelField).toString();
        // Directly after the tab no text of the field precedes the caret, so the tab's own mark
        // decides. With a stamp of five characters at the document's start, the tab is character
        // 5: a caret at 6 finds the field, one at 5 sees the stamp and finds none.
        if (key.isEmpty())
            key = before.property(qelFieldStart).toString();
        if (key.isEmpty())
            return std::nullopt;
        return key;
    }
    QString key;
    QTextBlock block = document.findBlock(from);
    // A range that reaches past its paragraph's end includes that paragraph end, which belongs to no field.
    if (to > block.position() + block.length() - 1)
        return std::nullopt;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position();
        const int end = start + fragment.length();
        if (end <= from || start >= to)
            continue;
        const QString value = fragment.charFormat().property(qelField).toString();
        // One field can be split into several fragments, so equal keys go on. A fragment without a
        // field, or with another one, rejects the whole range.
        if (value.isEmpty() || (!key.isEmpty() && value != key))
            return std::nullopt;
        key = value;
    }
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QHash<QString, QString> fieldTexts(const QTextDocument &document, int firstBlock, int lastBlock)
{
    QHash<QString, QString> texts;
    for (QTextBlock block = document.findBlockByNumber(firstBlock);
         block.isValid() && (lastBlock < 0 || block.blockNumber() <= lastBlock); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString start = format.stringProperty(qelFieldStart);
            // Enters the field as empty first; the text fragments that follow are appended to it.
            // The tab itself carries no qelField, so it does not end up in the text.
            if (!start.isEmpty())
                texts.insert(start, QString());
            const QString field = format.stringProperty(qelField);
            if (!field.isEmpty())
                texts[field] += fragment.text();
        }
    }
    return texts;
}

bool containsLineBreak(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Line feed, vertical tab, form feed and carriage return are 10 to 13; the others are next
        // line, line separator and paragraph separator.
        if ((u >= 10 && u <= 13) || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString joinedLines(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the end so that the last piece is added too. For "a\r\nb" the break at 1
    // yields "a", the one at 2 only an empty piece that is dropped, and the end at 4 yields "b",
    // giving "a b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || containsLineBreak(QStringView(text).mid(i, 1))) {
            if (i > start)
                pieces << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return pieces.join(QLatin1Char(' '));
}

} // namespace qelo::ui
