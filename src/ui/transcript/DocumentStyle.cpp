/*
 * Builds the character formats, paragraph formats, fonts and palettes of the transcript and notes
 * documents from the design theme. Colours are resolved against the program appearance at the
 * moment of the call and stored as fixed values, so a format or palette built earlier keeps its
 * old colours until it is built again after a scheme change. Field keys written here as character
 * properties tie a run of text to its segment.
 */
#include "ui/transcript/DocumentStyle.h"

#include "design/Motion.h"
#include "design/Theme.h"

#include <QLineEdit>
#include <QPalette>
#include <QTextBlock>
#include <QWidget>
#include <QTextDocument>
#include <QTextOption>

namespace qelo::ui {

QTextCharFormat characterFormatAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    // A block's length counts its paragraph separator: for "abc" starting at 10 the length is 4,
    // so position 13 gives 3 >= 3 and has no character format. A position past the document finds
    // an invalid block of length 0 and leaves here too.
    if (position - block.position() >= block.length() - 1)
        return {};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return {};
}

bool prefersDarkColors()
{
    return design::Theme::programAppearance() == design::Appearance::dark;
}

bool prefersReducedMotion()
{
    return design::Motion::reduced();
}

QColor documentColor(DocumentColor role)
{
    const design::Appearance appearance = design::Theme::programAppearance();
    switch (role) {
    case DocumentColor::ink:
        return design::Theme::ink.resolve(appearance);
    case DocumentColor::soft:
        return design::Theme::inkSecondary.resolve(appearance);
    case DocumentColor::muted:
        return design::Theme::inkTertiary.resolve(appearance);
    case DocumentColor::accent:
        return design::Theme::accentLine.resolve(appearance);
    }
    return {};
}

void useDocumentColors(QWidget *input)
{
    QPalette colors = input->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, documentColor(DocumentColor::ink));
    colors.setColor(QPalette::PlaceholderText, documentColor(DocumentColor::muted));
    input->setPalette(colors);
    input->setAutoFillBackground(false);
}

void useTitleColors(QLineEdit *title)
{
    useDocumentColors(title);
    // Read back after useDocumentColors, which sets a muted placeholder; in the other order that
    // would overwrite the ink set here.
    QPalette colors = title->palette();
    colors.setColor(QPalette::PlaceholderText, documentColor(DocumentColor::ink));
    title->setPalette(colors);
}

QFont timeFont(int size)
{
    QFont font = design::Theme::font(design::Face::semiCondensedMedium, size);
    font.setFeature(QFont::Tag("tnum"), 1);
    return font;
}

QTextCharFormat timeAttributes(DocumentColor color, int size)
{
    QTextCharFormat format;
    format.setFont(timeFont(size));
    // The spacing follows setFont because setFont copies the font's own letter spacing into the
    // format. It is in pixels and grows with the size: 0.6 at size 10.
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(size * 0.06);
    format.setForeground(documentColor(color));
    return format;
}

QTextBlockFormat documentParagraphStyle(qreal spacingBefore)
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setTabPositions({QTextOption::Tab(64, QTextOption::LeftTab)});
    format.setLeftMargin(64);
    // Cancels the left margin for the first line, 64 - 64 = 0, so what stands before the tab hangs
    // to the left of the text column.
    format.setTextIndent(-64);
    format.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    format.setTopMargin(spacingBefore);
    return format;
}

QTextCharFormat fieldAttributes(const QString &fieldKey, bool translation)
{
    QTextCharFormat format;
    format.setFont(design::Theme::font(design::Face::regular, translation ? 13 : 15));
    format.setForeground(documentColor(translation ? DocumentColor::soft : DocumentColor::ink));
    format.setProperty(qelField, fieldKey);
    // The part before the first "|" is the segment id, "s1" for "s1|text", so an id must not
    // contain that character itself.
    format.setProperty(qelSegment, fieldKey.section(QLatin1Char('|'), 0, 0));
    return format;
}

QString textFieldKey(const QString &segmentId)
{
    return segmentId + QLatin1String("|text");
}

QString translationFieldKey(const QString &segmentId)
{
    return segmentId + QLatin1String("|translation");
}

bool isTranslationKey(QStringView fieldKey)
{
    return fieldKey.endsWith(QLatin1String("|translation"));
}

} // namespace qelo::ui
