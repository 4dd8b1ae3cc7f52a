/*
 * Controls for picking one of several options: a drop-down field, a segmented track and a tab row.
 * The shared base holds the options and the selected value; user input goes through choose to
 * setSelection, which stores the value, lets the subclass move its marker through
 * selectionUpdated, and then signals. The segments and tabs work out their rectangles afresh from
 * the options each time, and layout, hit testing and painting use the same function, so they
 * agree. Only the marker's position is kept, as animated values.
 */
#include "design/ChoiceControls.h"

#include "design/FocusHalo.h"
#include "design/Painting.h"
#include "design/ControlAccessibility.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace qelo::design {

ChoiceControl::ChoiceControl(QWidget *parent)
    : QWidget(parent)
{
    installControlAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The selected value is kept even if the new options lack it; selectedIndex is then −1 until a
// matching option or value is set. No signal is sent, and the marker moves without animation.
void ChoiceControl::setOptions(const ChoiceOptions &options)
{
    m_options = options;
    updateGeometry();
    selectionUpdated(false);
    update();
}

void ChoiceControl::setSelection(const QVariant &value, bool animated)
{
    // Setting the same value again sends no signal, so two controls that update each other come to
    // rest.
    if (value == m_selection)
        return;
    // Stored before selectionUpdated, which looks the index up from it. The signal comes last, so
    // receivers see the finished state. A value outside the options is accepted and signalled too.
    m_selection = value;
    selectionUpdated(animated);
    update();
    emit selectionChanged(value);
}

// The first match wins if two options share a value.
int ChoiceControl::selectedIndex() const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == m_selection)
            return i;
    }
    return -1;
}

void ChoiceControl::selectionUpdated(bool) {}

// Indexes out of range are ignored. Choices by the user arrive here, hence the animation.
void ChoiceControl::choose(int index)
{
    if (index >= 0 && index < m_options.size())
        setSelection(m_options[index].value, true);
}

// --- QelSelect

QelSelect::QelSelect(const ChoiceOptions &options, bool small, QWidget *parent)
    : ChoiceControl(parent)
    , m_small(small)
    , m_drop(this)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QString());
    // Set here, not through the base constructor, because a virtual call made there would not
    // reach this class's selectionUpdated.
    setOptions(options);
}

QString QelSelect::currentTitle() const
{
    const int index = selectedIndex();
    return index < 0 ? QString() : options()[index].title;
}

QSize QelSelect::sizeHint() const
{
    return selectFieldSize(currentTitle(), m_small);
}

void QelSelect::selectionUpdated(bool)
{
    // The field is as wide as the current title needs, so a new choice can change its size.
    updateGeometry();
}

// The menu is built for each opening, so it shows the current options and goes away with its
// actions on return. With nothing selected no entry is checked.
void QelSelect::openMenu()
{
    if (!isEnabled())
        return;
    QMenu menu(this);
    auto *group = new QActionGroup(&menu);
    group->setExclusive(true);
    const int chosen = selectedIndex();
    for (int i = 0; i < options().size(); ++i) {
        QAction *action = menu.addAction(options()[i].title);
        action->setCheckable(true);
        action->setChecked(i == chosen);
        // The index travels with the action, so options with equal titles stay distinct.
        action->setData(i);
        group->addAction(action);
    }
    // exec waits until the menu closes and returns null when it is dismissed, which leaves the
    // selection alone. Picking the current entry again changes nothing either.
    if (QAction *picked = menu.exec(mapToGlobal(QPoint(0, height() + 2))))
        choose(picked->data().toInt());
}

void QelSelect::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        openMenu();
}

void QelSelect::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down)
        openMenu();
    else
        ChoiceControl::keyPressEvent(event);
}

void QelSelect::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_drop.animateTo(1, Theme::nudge);
    ChoiceControl::enterEvent(event);
}

void QelSelect::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_drop.animateTo(0, Theme::nudge);
    ChoiceControl::leaveEvent(event);
}

void QelSelect::focusInEvent(QFocusEvent *event)
{
    ChoiceControl::focusInEvent(event);
    refreshHalo();
}

void QelSelect::focusOutEvent(QFocusEvent *event)
{
    ChoiceControl::focusOutEvent(event);
    refreshHalo();
}

// The halo is made on first focus and then kept and switched on or off, so a field that never had
// focus has none. The colour is read again each time to follow the appearance.
void QelSelect::refreshHalo()
{
    if (!hasFocus() && !m_halo)
        return;
    if (!m_halo)
        m_halo = new FocusHalo(this, 10);
    m_halo->setColor(Theme::focusRing.in(this));
    m_halo->setLit(hasFocus());
    update();
}

void QelSelect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const FieldState s{isEnabled(), false, hasFocus(), m_hovering};
    paintSelectField(painter, QRectF(rect()), currentTitle(), m_small, s, m_drop.value(), Theme::appearance(this));
}

// --- Segmented

namespace {
constexpr double segmentGap = 2;
constexpr double trackInset = 2;
constexpr int segmentFont = 13;

QList<double> titleWidths(const ChoiceOptions &options, const QFont &font)
{
    const QFontMetricsF fm(font);
    QList<double> widths;
    // Rounded up to whole pixels so a title is not narrower than its text.
    for (const auto &option : options)
        widths.append(std::ceil(fm.horizontalAdvance(option.title)));
    return widths;
}
} // namespace

Segmented::Segmented(const ChoiceOptions &options, bool small, QWidget *parent)
    : ChoiceControl(parent)
    , m_small(small)
    , m_thumbLeft(this)
    , m_thumbWidth(this)
{
    setFocusPolicy(Qt::TabFocus);
    setOptions(options);
}

// Titles 20 and 30 wide at normal size give segments at x = 2, 48 wide, and at x = 2 + 48 + 2 =
// 52, 58 wide. sizeHint then adds the right inset for a width of 112.
QList<QRectF> Segmented::segmentRects() const
{
    const double inset = m_small ? 12 : 14;
    const double height = m_small ? 28 : 32;
    QList<QRectF> rects;
    double x = trackInset;
    for (double width : titleWidths(options(), Theme::font(Face::medium, segmentFont))) {
        rects.append(QRectF(x, trackInset, width + 2 * inset, height));
        x += width + 2 * inset + segmentGap;
    }
    return rects;
}

QSize Segmented::sizeHint() const
{
    const auto rects = segmentRects();
    const double height = (m_small ? 28 : 32) + 2 * trackInset;
    const double width = rects.isEmpty() ? 2 * trackInset : rects.last().right() + trackInset;
    return QSize(qCeil(width), qCeil(height));
}

QRectF Segmented::thumbRect() const
{
    // With nothing selected the animated values still hold the last place, so the index decides
    // whether there is a thumb.
    if (selectedIndex() < 0)
        return {};
    return QRectF(m_thumbLeft.value(), trackInset, m_thumbWidth.value(), m_small ? 28 : 32);
}

void Segmented::selectionUpdated(bool animated)
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    const QRectF target = segmentRects()[index];
    // A width of 0 means the thumb has not been placed yet; it then jumps, as it would otherwise
    // grow out of the left edge.
    if (animated && m_thumbWidth.value() > 0) {
        m_thumbLeft.animateTo(target.left(), Theme::standard);
        m_thumbWidth.animateTo(target.width(), Theme::standard);
    } else {
        m_thumbLeft.jumpTo(target.left());
        m_thumbWidth.jumpTo(target.width());
    }
}

void Segmented::resizeEvent(QResizeEvent *event)
{
    ChoiceControl::resizeEvent(event);
    selectionUpdated(false);
}

void Segmented::mousePressEvent(QMouseEvent *event)
{
    const auto rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        // A press in a gap or on the track's inset hits no segment and changes nothing.
        if (rects[i].contains(event->position())) {
            choose(i);
            return;
        }
    }
}

void Segmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    // The track uses the natural size, not the widget's, so it still fits the segments if the
    // widget is made larger.
    fillRounded(painter, QRectF(QPointF(0, 0), QSizeF(sizeHint())), 8, Theme::fill.resolve(a));
    const QRectF thumb = thumbRect();
    if (!thumb.isEmpty()) {
        // A faint shadow 1 px lower and half a pixel larger on each side, with the radius enlarged
        // to match; the thumb drawn next covers the rest of it.
        fillRounded(painter, thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 6.5, QColor(0, 0, 0, 15));
        fillRounded(painter, thumb, 6, Theme::raised.resolve(a));
        strokeInside(painter, thumb, 6, 1, Theme::raisedEdge.resolve(a));
    }
    painter.setFont(Theme::font(Face::medium, segmentFont));
    const auto rects = segmentRects();
    const int chosen = selectedIndex();
    for (int i = 0; i < rects.size(); ++i) {
        // Text colour follows the selection at once, while the thumb may still be sliding.
        painter.setPen(i == chosen ? Theme::ink.resolve(a) : Theme::inkTertiary.resolve(a));
        painter.drawText(rects[i], Qt::AlignCenter, options()[i].title);
    }
}

// --- TabBar

namespace {
constexpr double tabSpacing = 4;
constexpr double tabInset = 10;
constexpr double tabHeight = 32;
constexpr int tabFont = 14;
} // namespace

TabBar::TabBar(const ChoiceOptions &options, QWidget *parent)
    : ChoiceControl(parent)
    , m_washLeft(this)
    , m_washWidth(this)
{
    // Without tracking, moves arrive only while a button is held and hovering would not show.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setOptions(options);
}

QList<QRectF> TabBar::tabRects() const
{
    // The chosen tab is set in the medium face; each tab is as wide as its own face needs.
    const QFontMetricsF regular(Theme::font(Face::regular, tabFont));
    const QFontMetricsF medium(Theme::font(Face::medium, tabFont));
    const int chosen = selectedIndex();
    QList<QRectF> rects;
    double x = 0;
    for (int i = 0; i < options().size(); ++i) {
        // The choice affects the widths, so selecting a tab can shift those after it. A title 30
        // wide gives a tab of 50, and the next one starts at 54.
        const double width = std::ceil((i == chosen ? medium : regular).horizontalAdvance(options()[i].title));
        rects.append(QRectF(x, 0, width + 2 * tabInset, tabHeight));
        x += width + 2 * tabInset + tabSpacing;
    }
    return rects;
}

QSize TabBar::sizeHint() const
{
    const auto rects = tabRects();
    return QSize(rects.isEmpty() ? 0 : qCeil(rects.last().right()), int(tabHeight));
}

QRectF TabBar::washRect() const
{
    if (selectedIndex() < 0)
        return {};
    return QRectF(m_washLeft.value(), 0, m_washWidth.value(), tabHeight);
}

void TabBar::selectionUpdated(bool animated)
{
    // Done before the index check, because losing the selection also changes a tab's face and
    // width.
    updateGeometry();
    const int index = selectedIndex();
    if (index < 0)
        return;
    // The target is taken from the new layout, in which the chosen tab already has its medium
    // width.
    const QRectF target = tabRects()[index];
    if (animated && m_washWidth.value() > 0) {
        m_washLeft.animateTo(target.left(), Theme::standard);
        m_washWidth.animateTo(target.width(), Theme::standard);
    } else {
        m_washLeft.jumpTo(target.left());
        m_washWidth.jumpTo(target.width());
    }
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    ChoiceControl::resizeEvent(event);
    selectionUpdated(false);
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    const auto rects = tabRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position())) {
            choose(i);
            return;
        }
    }
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    int hovered = -1;
    const auto rects = tabRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position()))
            hovered = i;
    }
    // Repaints only when the pointer crosses to another tab or into a gap, where the index is −1.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void TabBar::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    ChoiceControl::leaveEvent(event);
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    const auto rects = tabRects();
    const int chosen = selectedIndex();
    // The hovered index may be left over from a longer list of options, so it is checked against
    // the current tabs. The chosen tab gets no hover fill, as it has the wash.
    if (m_hovered >= 0 && m_hovered < rects.size() && m_hovered != chosen)
        fillRounded(painter, rects[m_hovered], 6, Theme::hover.resolve(a));
    const QRectF wash = washRect();
    if (!wash.isEmpty())
        fillRounded(painter, wash, 6, Theme::accentWash.resolve(a));
    for (int i = 0; i < rects.size(); ++i) {
        const bool selected = i == chosen;
        // Must be the face tabRects measured with, or the title would not fit its tab.
        painter.setFont(Theme::font(selected ? Face::medium : Face::regular, tabFont));
        painter.setPen(selected ? Theme::accentInk.resolve(a)
                                : (i == m_hovered ? Theme::ink.resolve(a) : Theme::inkSecondary.resolve(a)));
        painter.drawText(rects[i], Qt::AlignCenter, options()[i].title);
    }
}

} // namespace qelo::design
