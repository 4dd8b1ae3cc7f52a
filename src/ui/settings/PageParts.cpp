/*
 * Builds the small widgets and layouts that pages are assembled from, and paints keycaps and
 * cards. The label, row and switch builders return widgets without a parent, so the caller's
 * layout has to take them over. A switch from settingSwitch writes on each toggled signal, so a
 * value that changed elsewhere is shown through setSilently, or it would be written again.
 */
#include "ui/settings/PageParts.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace qelo::ui::settings::parts {

using namespace design;

namespace {

// Text on a rounded key with a border, as keys are drawn on this desktop's keyboards.
class Keycap : public RoleLabel
{
public:
    // Keys taller than 24 get a side padding of 10, others 8, so a height of exactly 24 gives 8.
    Keycap(const QString &text, double fontSize, int height)
        : RoleLabel(Theme::ink, Theme::font(Face::medium, fontSize))
    {
        setText(text);
        setFixedHeight(height);
        setContentsMargins(height > 24 ? 10 : 8, 0, height > 24 ? 10 : 8, 0);
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner braces end this painter before RoleLabel::paintEvent runs, since only one
            // painter may be active on a widget.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // The border is 1 wide and centred on the path; without the half-pixel inset its outer
            // half would be cut off.
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.fillPath(shape, Theme::fill.in(this));
            painter.setPen(QPen(Theme::lineStrong.in(this), 1));
            painter.drawPath(shape);
        }
        RoleLabel::paintEvent(event);
    }
};

} // namespace

QVBoxLayout *column(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *row(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

QelSwitch *settingSwitch(bool value, std::function<void(bool)> write)
{
    auto *toggle = new QelSwitch;
    // Set before connecting, so the starting value is not written back. write must hold a
    // function, as calling an empty one throws.
    toggle->setChecked(value);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [write = std::move(write)](bool on) { write(on); });
    return toggle;
}

RoleLabel *titleText(const QString &text)
{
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
    // The font makes the capitals, so the label's text keeps its own case and a caller can switch
    // them off.
    font.setCapitalization(QFont::AllUppercase);
    auto *label = new RoleLabel(Theme::inkTertiary, font);
    label->setText(text);
    return label;
}

RoleLabel *keycap(const QString &text, double fontSize, int height)
{
    return new Keycap(text, fontSize, height);
}

void addPageHeader(QVBoxLayout *page, QWidget *header)
{
    page->addWidget(header);
    page->addSpacing(12);
}

void clearLayout(QLayout *layout)
{
    // takeAt returns null once the layout is empty. Deleting an item leaves its widget alive, so
    // the widget is dealt with separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // The widget may be the sender of the signal being handled, so it must survive until
            // that call has returned.
            widget->deleteLater();
        }
        delete item;
    }
}

void paintCard(QWidget *widget, const QColor &fill, const QColor &border, double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

void setSilently(QAbstractButton *button, bool checked)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

} // namespace qelo::ui::settings::parts
