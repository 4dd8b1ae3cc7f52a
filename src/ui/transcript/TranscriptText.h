#pragma once

#include "store/TranscriptSegment.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QTextDocument;

namespace qelo::ui {

// The paragraphs (block numbers, first and last) that hold each segment, by segment id text; the first
// segment wins when two share an id.
using SegmentBlocks = QHash<QString, std::pair<int, int>>;

// Replaces the whole document with the segments: an optional speaker heading, then per segment a paragraph
// with its clickable time stamp, a tab and its editable text, and its translation, when it has one, on the
// next paragraph. `speakerNames` gives the name to show for a speaker id; an id without one shows itself.
SegmentBlocks buildTranscriptText(QTextDocument &document, const QList<store::TranscriptSegment> &segments,
                                  const QMap<QString, QString> &speakerNames);

// Equal for equal ids, texts, translations, speakers, start times and names; end times and word timings
// play no part.
size_t documentSignature(const QList<store::TranscriptSegment> &segments, const QMap<QString, QString> &speakerNames);

// The key of the field that an edit of [from, to) falls in: for a caret, the field of the character before
// it (or the field its tab opens); for a range, the one field all its characters belong to. None when the
// edit touches a time stamp, a tab, a paragraph end, a heading or two fields.
std::optional<QString> fieldKeyForEdit(const QTextDocument &document, int from, int to);

// The text of every field in the paragraphs [firstBlock, lastBlock] (all of them by default), by field key; an
// empty field reads as an empty text.
QHash<QString, QString> fieldTexts(const QTextDocument &document, int firstBlock = 0, int lastBlock = -1);

// A pasted or composed text on one line: split at line breaks, empty pieces dropped, joined with spaces.
QString joinedLines(const QString &text);
bool containsLineBreak(QStringView text);

} // namespace qelo::ui
