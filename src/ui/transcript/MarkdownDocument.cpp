/*
 * Renders Markdown line by line into a QTextDocument, one paragraph for each source line, blank
 * ones included. The leading characters of the trimmed line choose its font, margins and list
 * marker; the rest goes through inlineBold, which inserts it at the cursor. Colours are baked into
 * the formats, so MarkdownDocument keeps the source text and renders it again when the colour
 * scheme changes.
 */
#include "ui/transcript/MarkdownDocument.h"

#include "ui/transcript/DocumentStyle.h"

#include "design/Theme.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qelo::ui {

namespace {

bool isHorizontalSpace(QChar c)
{
    // A tab is a control character, not a space separator, so it needs its own test; the category
    // covers wider spaces such as the no-break space.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    return line.mid(start, end - start).toString();
}

// Two spaces, or one tab, make one level.
int indentLevel(QStringView line)
{
    int count = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            count += 1;
        else if (c == QLatin1Char('\t'))
            count += 2;
        else
            break;
    }
    // Half a level is dropped: three spaces give 3 / 2 = 1, and a tab and two spaces give 4 / 2 =
    // 2.
    return count / 2;
}

QTextCharFormat withFont(QTextCharFormat format, const QFont &font)
{
    format.setFont(font);
    return format;
}

} // namespace

void inlineBold(QTextCursor &cursor, const QString &text, const QTextCharFormat &attributes)
{
    const QStringList pieces = text.split(QStringLiteral("**"));
    // "a **b** c" splits into three pieces, and the odd one is bold. A single "**" gives two
    // pieces, which both stay plain.
    const bool bold = pieces.size() > 2;
    // pixelSize() is -1 for a font sized in points, so the line's font must be sized in pixels for
    // its bold pieces to match.
    const int size = attributes.font().pixelSize();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Empty pieces still count in the index: "**b**" splits into "", "b", "", which keeps "b"
        // at the odd place.
        if (pieces[i].isEmpty())
            continue;
        if (bold && i % 2 == 1)
            cursor.insertText(pieces[i], withFont(attributes, design::Theme::font(design::Face::medium, size)));
        else
            cursor.insertText(pieces[i], attributes);
    }
}

void renderMarkdown(QTextDocument &document, const QString &markdown)
{
    QTextCursor cursor(&document);
    // Groups the clearing and all insertions into one edit, so the document is not laid out again
    // after every step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    // One empty paragraph always remains, and the first line fills it; empty Markdown therefore
    // leaves a single empty paragraph.
    cursor.removeSelectedText();
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    const QColor ink = documentColor(DocumentColor::ink);
    const QColor muted = documentColor(DocumentColor::muted);
    const QColor accent = documentColor(DocumentColor::accent);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines[index];
        const QString trimmed = trimmedHorizontally(line);
        const int level = indentLevel(line);
        const qreal indent = level * 18.0;

        QTextCharFormat attributes;
        attributes.setFont(design::Theme::font(design::Face::regular, 14));
        attributes.setForeground(ink);
        QTextBlockFormat paragraph;
        paragraph.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
        paragraph.setTopMargin(4);

        QString text = trimmed;
        QString marker;
        QTextCharFormat markerAttributes;
        // Tested before the single "#", which would match these lines too and make them large
        // headings.
        if (trimmed.startsWith(QLatin1String("### "))) {
            text = trimmed.mid(4);
            attributes.setFont(design::Theme::font(design::Face::medium, 14));
            paragraph.setTopMargin(10);
        } else if (trimmed.startsWith(QLatin1Char('#'))) {
            // Any other number of hashes gives the same large heading, with or without a space
            // after them: "## Plan" and "##Plan" both show "Plan".
            qsizetype hashes = 0;
            while (hashes < trimmed.size() && trimmed[hashes] == QLatin1Char('#'))
                ++hashes;
            text = trimmedHorizontally(QStringView(trimmed).mid(hashes));
            attributes.setFont(design::Theme::font(design::Face::condensedSemiBold, 21));
            paragraph.setTopMargin(index == 0 ? 0 : 18);
            paragraph.setBottomMargin(2);
        } else if (trimmed.startsWith(QLatin1String("- [ ] ")) || trimmed.startsWith(QLatin1String("- [x] "))) {
            // Tasks are tested before bullets because "- [ ] " also starts with "- ". An item
            // without text has lost its last space to trimming, so "- [ ]" falls through and shows
            // as a bullet reading "[ ]".
            text = trimmed.mid(6);
            marker = trimmed.startsWith(QLatin1String("- [x]")) ? QStringLiteral("☑\t") : QStringLiteral("☐\t");
            markerAttributes.setFont(design::Theme::font(design::Face::regular, 13));
            markerAttributes.setForeground(muted);
        } else if (trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1String("* "))
                   || trimmed.startsWith(QStringLiteral("• "))) {
            text = trimmed.mid(2);
            marker = QStringLiteral("•\t");
            markerAttributes.setFont(design::Theme::font(design::Face::regular, 14));
            markerAttributes.setForeground(level == 0 ? accent : muted);
        }

        if (marker.isEmpty()) {
            paragraph.setLeftMargin(indent);
        } else {
            // The first line starts at the indent; the text after the marker's tab and the wrapped lines
            // line up 18 px further in.
            paragraph.setLeftMargin(indent + 18);
            // With four leading spaces the level is 2 and the indent 36: the margin is 54, and the
            // marker starts at 54 - 18 = 36.
            paragraph.setTextIndent(-18);
            paragraph.setTabPositions({QTextOption::Tab(18, QTextOption::LeftTab)});
        }
        cursor.setBlockFormat(paragraph);
        if (!marker.isEmpty())
            cursor.insertText(marker, markerAttributes);
        inlineBold(cursor, text, attributes);
        // A new paragraph is opened between lines but not after the last, which would leave an
        // empty one at the end.
        if (index + 1 < lines.size())
            cursor.insertBlock(QTextBlockFormat(), attributes);
    }
    cursor.endEditBlock();
}

MarkdownDocument::MarkdownDocument(QWidget *parent)
    : DocumentTextView(false, parent)
{
    // Replaces the vertical inset of 14 set by the base constructor with 4.
    setTextInsets(24, 4);
}

void MarkdownDocument::setMarkdown(const QString &markdown)
{
    // m_rendered lets the first call through even when the text is empty and so equals the initial
    // m_markdown.
    if (m_rendered && markdown == m_markdown)
        return;
    m_rendered = true;
    m_markdown = markdown;
    renderMarkdown(*document(), markdown);
    updateContainerWidth();
}

void MarkdownDocument::restyle()
{
    // Renders directly, since setMarkdown would return early for unchanged text and leave the old
    // colours.
    renderMarkdown(*document(), m_markdown);
}

} // namespace qelo::ui
