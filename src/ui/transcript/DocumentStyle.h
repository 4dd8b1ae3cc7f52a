#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QLineEdit;

class QTextDocument;
class QWidget;

namespace qelo::ui {

// The document's own text attributes, kept as user properties of the character formats (string values).
enum DocumentProperty {
    qelField = QTextFormat::UserProperty + 1, // the key of the editable field a character belongs to
    qelFieldStart,                            // on the tab just before a field: that field's key
    qelSegment,                               // on every character of a segment's paragraphs: its id text
    qelAction,                                // on a clickable run: "seek:<id>" or "speaker:<speaker id>"
};

// The format of the character at `position`; an empty format for a paragraph end.
QTextCharFormat characterFormatAt(const QTextDocument &document, int position);

// The colours of the transcript and notes documents, for the current colour scheme.
enum class DocumentColor { ink, soft, muted, accent };
QColor documentColor(DocumentColor role);
bool prefersDarkColors();
// Whether animations are to be skipped (the desktop's reduce-motion / animations-off setting).
bool prefersReducedMotion();

// Gives a plain text input (the title, the summary editor) the document colours: ink text, a muted
// placeholder, no background of its own. Called again when the colour scheme changes.
void useDocumentColors(QWidget *input);
// The same for a title field, whose placeholder (the shown title of an untitled transcript) reads as the title
// itself, in ink, not as a greyed hint.
void useTitleColors(QLineEdit *title);

// The time-stamp face with tabular digits.
QFont timeFont(int size);
QTextCharFormat timeAttributes(DocumentColor color, int size);
// Wrapped lines and the text column start 64 px in, with a tab stop there; 7 px between lines and
// `spacingBefore` above the paragraph.
QTextBlockFormat documentParagraphStyle(qreal spacingBefore);
// The format of an editable field's characters.
QTextCharFormat fieldAttributes(const QString &fieldKey, bool translation);

// Field keys: the segment id text followed by "|text" or "|translation".
QString textFieldKey(const QString &segmentId);
QString translationFieldKey(const QString &segmentId);
bool isTranslationKey(QStringView fieldKey);

} // namespace qelo::ui
