/*
 * Makes the text labels that settings pages, onboarding and popover share, so that one role and
 * font stand behind each style. Each function returns a new label without a parent; the caller has
 * to put it in a layout or give it a parent, which then owns it. The keycap is the one label with
 * painting of its own.
 */
#include "ui/settings/PageLabels.h"

#include <QPainter>
#include <QPainterPath>

namespace qelo::ui::settings::parts {

using namespace design;

namespace {

// Text on a rounded key with a border, as keys are drawn on this desktop's keyboards.
class Keycap : public RoleLabel
{
public:
    Keycap(const QString &text, double fontSize, int height)
        : RoleLabel(Theme::ink, Theme::font(Face::medium, fontSize))
    {
        setText(text);
        setFixedHeight(height);
        // Taller caps get wider sides: a height of 28 gives 10 on the left and right, a height of
        // 24 gives 8.
        setContentsMargins(height > 24 ? 10 : 8, 0, height > 24 ? 10 : 8, 0);
        setAlignment(Qt::AlignCenter);
        // Fixed in both directions, so a layout with room to spare does not stretch the key beyond
        // its text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before the base class paints the label, because Qt
            // allows one active painter on a widget at a time. The key comes first so that the
            // text lies on top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.fillPath(shape, Theme::fill.in(this));
            painter.setPen(QPen(Theme::lineStrong.in(this), 1));
            painter.drawPath(shape);
        }
        RoleLabel::paintEvent(event);
    }
};

} // namespace

RoleLabel *titleText(const QString &text)
{
    // Word wrap stays off here, unlike in the detail, error and body styles, so a long title does
    // not wrap by itself.
    auto *label = new RoleLabel(Theme::ink, Theme::font(Face::regular, 15));
    label->setText(text);
    return label;
}

RoleLabel *detailText(const QString &text)
{
    auto *label = new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13));
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

RoleLabel *errorText(const QString &text)
{
    auto *label = new RoleLabel(Theme::risk, Theme::font(Face::regular, 13));
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

RoleLabel *bodyText(const QString &text)
{
    auto *label = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 15));
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

RoleLabel *sectionLabel(const QString &text)
{
    QFont font = Theme::font(Face::semiCondensedMedium, 12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
    // The font does the upper-casing, so the label's text() keeps the case it was given.
    font.setCapitalization(QFont::AllUppercase);
    auto *label = new RoleLabel(Theme::inkTertiary, font);
    label->setText(text);
    return label;
}

RoleLabel *keycap(const QString &text, double fontSize, int height)
{
    return new Keycap(text, fontSize, height);
}

} // namespace qelo::ui::settings::parts
