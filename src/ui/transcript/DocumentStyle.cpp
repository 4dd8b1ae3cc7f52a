#include "ui/transcript/DocumentStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

namespace qelo::ui {

namespace {

struct FaceSpec
{
    QString family;
    QFont::Weight weight;
};

FaceSpec faceSpec(const QString &name)
{
    if (name == QLatin1String("Barlow-Regular"))
        return {QStringLiteral("Barlow"), QFont::Normal};
    if (name == QLatin1String("Barlow-Medium"))
        return {QStringLiteral("Barlow"), QFont::Medium};
    if (name == QLatin1String("BarlowCondensed-SemiBold"))
        return {QStringLiteral("Barlow Condensed"), QFont::DemiBold};
    if (name == QLatin1String("BarlowSemiCondensed-Medium"))
        return {QStringLiteral("Barlow Semi Condensed"), QFont::Medium};
    return {name, QFont::Normal};
}

} // namespace

QTextCharFormat characterFormatAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (position - block.position() >= block.length() - 1)
        return {};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return {};
}

// The application's palette follows the chosen appearance (or the desktop's colour scheme).
bool prefersDarkColors()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool prefersReducedMotion()
{
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

QColor documentColor(DocumentColor role)
{
    const bool dark = prefersDarkColors();
    switch (role) {
    case DocumentColor::ink:
        return dark ? QColor(241, 243, 245) : QColor(14, 15, 17);
    case DocumentColor::soft:
        return dark ? QColor(180, 186, 194) : QColor(74, 79, 87);
    case DocumentColor::muted:
        return dark ? QColor(139, 146, 156) : QColor(103, 108, 117);
    case DocumentColor::accent:
        return dark ? QColor(59, 199, 237) : QColor(25, 109, 182);
    }
    return {};
}

QFont documentFont(const QString &name, int size)
{
    const FaceSpec face = faceSpec(name);
    QFont font;
    // The Chinese fallback follows the weight of the Latin face.
    font.setFamilies({face.family, QStringLiteral("Noto Sans CJK HK"), QStringLiteral("Noto Sans CJK TC")});
    font.setWeight(face.weight);
    font.setPixelSize(size);
    return font;
}

QFont timeFont(int size)
{
    QFont font = documentFont(QStringLiteral("BarlowSemiCondensed-Medium"), size);
    font.setFeature(QFont::Tag("tnum"), 1);
    return font;
}

QTextCharFormat timeAttributes(DocumentColor color, int size)
{
    QTextCharFormat format;
    format.setFont(timeFont(size));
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
    format.setTextIndent(-64);
    format.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    format.setTopMargin(spacingBefore);
    return format;
}

QTextCharFormat fieldAttributes(const QString &fieldKey, bool translation)
{
    QTextCharFormat format;
    format.setFont(documentFont(QStringLiteral("Barlow-Regular"), translation ? 13 : 15));
    format.setForeground(documentColor(translation ? DocumentColor::soft : DocumentColor::ink));
    format.setProperty(qelField, fieldKey);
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
