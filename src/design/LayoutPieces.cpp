/*
 * Builds the pieces a page is laid out from: labels, dividing lines, headings, setting rows, empty
 * pages and a drop area. The painted pieces look up their theme colours while painting, so they
 * suit the appearance they are in at that moment. The composite pieces place their children
 * through layouts and take further widgets after construction. The drop area paints its own
 * content, and heightForWidth adds up the same vertical steps as its paintEvent, so a change to
 * one needs the same change in the other.
 */
#include "design/LayoutPieces.h"

#include "design/FocusHalo.h"
#include "design/Indicators.h"
#include "design/Painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelo::design {

RoleLabel::RoleLabel(const DynamicColor &role, const QFont &font, QWidget *parent)
    : QLabel(parent)
    , m_role(role)
{
    setFont(font);
    // Without this, QLabel would guess the format and could read text such as "<b>" as markup.
    setTextFormat(Qt::PlainText);
}

void RoleLabel::setRole(const DynamicColor &role)
{
    m_role = role;
    update();
}

void RoleLabel::paintEvent(QPaintEvent *event)
{
    QPalette p = palette();
    const QColor color = m_role.in(this);
    // setPalette asks for another repaint, so it is called just when the colour differs; otherwise
    // each paint would cause the next. It has to come before QLabel paints, which takes the text
    // colour from the palette.
    if (p.color(QPalette::WindowText) != color) {
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

Hairline::Hairline(bool strong, QWidget *parent)
    : Hairline(Qt::Horizontal, strong, parent)
{
}

Hairline::Hairline(Qt::Orientation orientation, bool strong, QWidget *parent)
    : QWidget(parent)
    , m_strong(strong)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), (m_strong ? Theme::rule : Theme::line).in(this));
}

// A heading that ends in an ellipsis when it is given less width than its text needs. `text` is a
// bare field: whoever changes it later must also call updateGeometry() and update(), as
// SectionHeader::setTitle does.
class ElidedTitle : public QWidget
{
public:
    explicit ElidedTitle(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString text;

    // Shared by measuring, shortening and painting, which must agree because the letter spacing
    // changes the width.
    static QFont titleFont()
    {
        QFont font = Theme::font(Face::condensedSemiBold, 28);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
        return font;
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(titleFont());
        return QSize(qCeil(fm.horizontalAdvance(text)), qCeil(fm.height() - 2.24));
    }
    // A minimum width of 0 lets a layout squeeze the title below its natural width, which is when
    // the ellipsis appears.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(titleFont());
        painter.setPen(Theme::ink.in(this));
        const QString shown = QFontMetricsF(titleFont()).elidedText(text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

SectionHeader::SectionHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedTitle(this))
    , m_row(new QHBoxLayout(this))
{
    m_title->text = title;
    m_row->setContentsMargins(0, 20, 0, 0);
    m_row->setSpacing(12);
    // The stretch gives the title the spare width, so widgets from addTrailing line up at the
    // right edge in the order they are added.
    m_row->addWidget(m_title, 1);
    setMinimumHeight(36 + 20);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void SectionHeader::setTitle(const QString &title)
{
    m_title->text = title;
    m_title->updateGeometry();
    m_title->update();
    setAccessibleName(title);
}

QString SectionHeader::title() const
{
    return m_title->text;
}

void SectionHeader::addTrailing(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

namespace {
QFont groupFont()
{
    QFont font = Theme::font(Face::semiCondensedMedium, 12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}
} // namespace

GroupLabel::GroupLabel(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize GroupLabel::sizeHint() const
{
    const QFontMetricsF fm(groupFont());
    // Measured in capitals because the font draws the title that way, while m_title keeps the
    // caller's spelling. A font height of 15 gives 15 + 28 + 4 = 47; paintEvent then draws in the
    // 15 pixels that start at 28 and leaves 4 below.
    return QSize(qCeil(fm.horizontalAdvance(m_title.toUpper())) + 1, qCeil(fm.height()) + 28 + 4);
}

void GroupLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(groupFont());
    painter.setPen(Theme::inkTertiary.in(this));
    painter.drawText(QRectF(0, 28, width(), height() - 32), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

// Title, tag and detail are made without a parent and become children of rowBox once their layouts
// are joined to its layout. The control goes in last, which puts it to the right of the text.
SettingRow::SettingRow(const QString &title, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_title(new RoleLabel(Theme::ink, Theme::font(Face::regular, 15)))
    , m_tag(new Tag({}, Tag::Tone::muted, false))
    , m_detail(new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13)))
    , m_row(new QHBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *rowBox = new QWidget(this);
    rowBox->setMinimumHeight(36 + 20);
    m_row->setParent(nullptr);
    rowBox->setLayout(m_row);
    m_row->setContentsMargins(0, 10, 0, 10);
    m_row->setSpacing(16);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title->setText(title);
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_tag);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    m_detail->setWordWrap(true);
    text->addWidget(m_detail);
    // An explicit hide() still holds when the parent is shown, so both stay out of sight and take
    // no room until setTag or setDetail passes a value.
    m_tag->hide();
    m_detail->hide();

    m_row->addLayout(text, 1);
    m_row->addSpacing(0);
    column->addWidget(rowBox);
    column->addWidget(new Hairline(false, this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setControl(control);
}

void SettingRow::setTag(const std::optional<QString> &tag)
{
    // No value hides the tag, but an empty string still shows one, 16 pixels wide from its two
    // insets.
    m_tag->setText(tag.value_or(QString()));
    m_tag->setVisible(tag.has_value());
}

void SettingRow::setDetail(const std::optional<QString> &detail)
{
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
}

// The row owns its control: the previous one is removed and deleted, so a caller must not use it
// or pass it in again. Null leaves the row with its text alone.
void SettingRow::setControl(QWidget *control)
{
    if (m_control) {
        m_row->removeWidget(m_control);
        // Deferred, so that a control can be replaced from a handler of one of its own signals.
        m_control->deleteLater();
    }
    m_control = control;
    if (control)
        m_row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
}

// The square with a glyph at the top of an EmptyState; 12 pixels on either side of a 20-pixel
// glyph make up its 44. `colors` has to be set before the first paint, as calling an empty
// std::function throws.
class Badge : public QWidget
{
public:
    Badge(Icon icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(44, 44); }
    std::function<EmptyState::BadgeColors(Appearance)> colors;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const auto c = colors(Theme::appearance(this));
        fillRounded(painter, QRectF(rect()), 8, c.fill);
        paintIcon(painter, m_icon, QRectF(12, 12, 20, 20), c.glyph);
    }

private:
    Icon m_icon;
};

EmptyState::BadgeColors EmptyState::badgeColors(Tone tone, Appearance a)
{
    switch (tone) {
    case Tone::blue:
        return {Theme::accentWash.resolve(a), Theme::link.resolve(a)};
    case Tone::risk:
        return {Theme::riskWash.resolve(a), Theme::risk.resolve(a)};
    case Tone::none:
        break;
    }
    return {Theme::fill.resolve(a), Theme::inkTertiary.resolve(a)};
}

EmptyState::EmptyState(Icon icon, const QString &line, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_badge(new Badge(icon, this))
    , m_actions(new QHBoxLayout)
{
    // The tone is fixed at construction, but the lambda runs at each paint, so the colours match
    // the appearance of that moment.
    m_badge->colors = [tone](Appearance a) { return badgeColors(tone, a); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(m_badge, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto *message = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 15), this);
    message->setText(line);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    message->setMaximumWidth(360);
    // A line that fits in 360 pixels never wraps, however narrow a layout would make the label.
    message->setMinimumWidth(std::min(360, int(std::ceil(QFontMetricsF(message->font()).horizontalAdvance(line))) + 1));
    message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Stretches either side keep the message centred while it wraps within its 360 pixels.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(message, 100);
    messageRow->addStretch(1);
    outer->addLayout(messageRow);
    outer->addSpacing(20);
    m_actions->setSpacing(8);
    outer->addLayout(m_actions);
    // Centres the buttons as a group, so they stay side by side instead of spreading over the
    // page.
    m_actions->setAlignment(Qt::AlignHCenter);
    outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void EmptyState::addAction(QWidget *button)
{
    m_actions->addWidget(button);
}

// The reverse of the zone's own fill, which goes from surface to accentWash when targeted. With
// the same colour on both, the badge would vanish into the zone.
EmptyState::BadgeColors DropZone::badgeColors(bool targeted, Appearance a)
{
    return {targeted ? Theme::surface.resolve(a) : Theme::accentWash.resolve(a), Theme::link.resolve(a)};
}

namespace {
constexpr double zoneRadius = 12;
constexpr double zoneTop = 28;
constexpr double zoneSide = 20;
constexpr double sentenceGap = 14;
constexpr double hintGap = 4;

QFont lineFont(bool targeted)
{
    return Theme::font(targeted ? Face::medium : Face::regular, 14);
}

// Height of wrapped, centred text in `width`.
double wrappedHeight(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF fm(font);
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
}
} // namespace

// Puts a space between the parts where the script needs one: "Drop files or" and "browse" become
// "Drop files or browse". A line that already ends in a space gets no second one, and neither does
// a join with a Chinese or Japanese character on either side.
QString DropZone::sentence(const QString &line, const QString &link)
{
    if (line.isEmpty() || link.isEmpty() || line.back().isSpace())
        return line + link;
    // Chinese and Japanese, and their punctuation, run on without spaces.
    const auto runsOn = [](QChar character) { return character.unicode() >= 0x2E80; };
    return runsOn(line.back()) || runsOn(link.front()) ? line + link : line + u' ' + link;
}

// m_line is the joined sentence with the link cut off its end, so it keeps any joining space, as
// in "Drop files or ". The halo's radius of 16 is the zone's 12 plus the default spread of 4,
// which keeps the two outlines parallel.
DropZone::DropZone(const QString &line, const QString &link, const std::optional<QString> &hint, QWidget *parent)
    : QAbstractButton(parent)
    , m_line(sentence(line, link).chopped(link.size()))
    , m_link(link)
    , m_hint(hint)
    , m_target(this)
    , m_glow(new FocusHalo(this, 16))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(line + link);
}

void DropZone::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    // m_target glides and drives the fills of zone and badge, while border, fonts and text colours
    // follow m_targeted at once.
    m_target.animateTo(targeted ? 1 : 0, Theme::quick);
    m_glow->setColor(Theme::focusRing.in(this));
    m_glow->setLit(targeted);
    update();
}

int DropZone::heightForWidth(int width) const
{
    // Widths of 40 or less would leave nothing between the side insets, so the text width stops at
    // 1.
    const double textWidth = qMax(1.0, width - 2 * zoneSide);
    double height = zoneTop + 44 + sentenceGap + wrappedHeight(m_line + m_link, Theme::font(Face::medium, 14), textWidth);
    if (m_hint)
        height += hintGap + wrappedHeight(*m_hint, Theme::font(Face::regular, 13), textWidth);
    return qCeil(height + zoneTop);
}

QSize DropZone::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

// Leaves out the rounded corners: with a radius of 12, the point (0, 0) lies about 17 from the
// corner's centre and does not press the button.
bool DropZone::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), zoneRadius, zoneRadius);
    return shape.contains(QPointF(pos));
}

void DropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    const double t = m_target.value();
    const QRectF zone(rect());
    fillRounded(painter, zone, zoneRadius, mix(Theme::surface.resolve(a), Theme::accentWash.resolve(a), t));
    if (m_targeted) {
        strokeInside(painter, zone, zoneRadius, 1, Theme::accent.resolve(a));
    } else {
        painter.save();
        QPen pen(Theme::lineStrong.resolve(a), 1);
        // Dash lengths count in pen widths, here 1 pixel. The flat cap below matters: the default
        // square cap adds half a width at both ends and would turn 4 on, 3 off into 5 on, 2 off.
        pen.setDashPattern({4, 3});
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the whole 1-pixel line lies inside the widget.
        painter.drawRoundedRect(zone.adjusted(0.5, 0.5, -0.5, -0.5), zoneRadius - 0.5, zoneRadius - 0.5);
        painter.restore();
    }

    const auto badge = badgeColors(m_targeted, a);
    const QRectF badgeRect(zone.center().x() - 22, zoneTop, 44, 44);
    fillRounded(painter, badgeRect, 8, mix(badgeColors(false, a).fill, badgeColors(true, a).fill, t));
    paintIcon(painter, Icon::upload, badgeRect.adjusted(12, 12, -12, -12), badge.glyph);

    // The sentence: `line` then `link`, wrapped and centred as one text.
    const double textWidth = zone.width() - 2 * zoneSide;
    // A text document lets two fonts and colours wrap as one paragraph. Its margin is set to 0
    // because the default one would narrow the lines and add height that heightForWidth does not
    // count.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setTextWidth(textWidth);
    document.setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    QTextCursor cursor(&document);
    QTextCharFormat lineFormat;
    lineFormat.setFont(lineFont(m_targeted));
    lineFormat.setForeground(m_targeted ? Theme::accentInk.resolve(a) : Theme::ink.resolve(a));
    cursor.insertText(m_line, lineFormat);
    QTextCharFormat linkFormat;
    linkFormat.setFont(Theme::font(Face::medium, 14));
    linkFormat.setForeground(Theme::link.resolve(a));
    cursor.insertText(m_link, linkFormat);
    // The badge ends at 28 + 44 = 72, so the sentence starts at 86.
    const double sentenceTop = badgeRect.bottom() + sentenceGap;
    painter.save();
    painter.translate(zoneSide, sentenceTop);
    document.drawContents(&painter);
    painter.restore();

    if (m_hint) {
        const QFont hintFont = Theme::font(Face::regular, 13);
        painter.setFont(hintFont);
        painter.setPen(Theme::inkTertiary.resolve(a));
        // Goes by the height the document took at this width, so the hint stays clear of a
        // sentence that wraps.
        const double top = sentenceTop + document.size().height() + hintGap;
        painter.drawText(QRectF(zoneSide, top, textWidth, wrappedHeight(*m_hint, hintFont, textWidth) + 1),
                         Qt::AlignHCenter | Qt::TextWordWrap, *m_hint);
    }
}

} // namespace qelo::design
