/*
 * Shows a sidebar of sections beside a scrolling page, and swaps the page when the section
 * changes. A click on a row goes to SettingsView::setSection, which updates the rows, slides the
 * highlight, builds the new page and then announces the change. The highlight is painted by the
 * list behind its rows, while each row paints its own text, icon, hover, dot and focus ring. The
 * selected state is therefore held in the view, the rows and the list, and setSection keeps them
 * together.
 */
#include "ui/settings/SettingsView.h"

#include "services/Permissions.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/Motion.h"
#include "design/Painting.h"
#include "ui/settings/PermissionRows.h"
#include "ui/settings/SettingsSections.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qelo::ui::settings {

using namespace design;

namespace {

QScrollArea *plainScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport; with the horizontal bar off, anything wider
    // would be cut off with no bar to reach it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Area and viewport both stop filling their background, so the surface behind them stays
    // visible.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setBackgroundRole(QPalette::NoRole);
    scroll->viewport()->setBackgroundRole(QPalette::NoRole);
    return scroll;
}

} // namespace

SettingsSectionRow::SettingsSectionRow(SettingsSection section, SettingsEnvironment environment, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_environment(std::move(environment))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    setAccessibleName(displayName(section));
    // The painting code takes the name from displayName(); the text set here serves whatever else
    // reads the button's text.
    setText(displayName(section));
    setFocusPolicy(Qt::TabFocus);
    // Only the permissions row depends on this state, so only it repaints when accessibility
    // changes. qOverload picks the update() that takes no arguments.
    if (m_environment.permissions && section == SettingsSection::permissions) {
        connect(m_environment.permissions, &services::Permissions::accessibilityChanged, this,
                qOverload<>(&QWidget::update));
    }
}

void SettingsSectionRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

bool SettingsSectionRow::showsDot() const
{
    // Without a permissions service the state passed on is notDetermined, which is not a grant.
    const auto accessibility = m_environment.permissions ? m_environment.permissions->accessibility()
                                                         : services::Permissions::State::notDetermined;
    return showsPermissionDot(m_section, accessibility);
}

QSize SettingsSectionRow::sizeHint() const
{
    return {296, 36};
}

void SettingsSectionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selected row's wash is the list's, sliding behind the rows.
    if (m_hovering && !m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, Theme::hover.in(this));
    }
    // Selection is tested before hover, so a selected row keeps its colours under the pointer.
    const QColor iconColor = m_selected ? Theme::link.in(this) : m_hovering ? Theme::ink.in(this)
                                                                          : Theme::inkTertiary.in(this);
    // The qualifier is needed because QAbstractButton has an icon() of its own that would hide the
    // free function. In a row 36 high the 16 pixel icon starts at y = 10.
    paintIcon(painter, settings::icon(m_section), QRectF(10, (height() - 16) / 2.0, 16, 16), iconColor);
    painter.setFont(Theme::font(m_selected ? Face::medium : Face::regular, 15));
    painter.setPen(m_selected ? Theme::accentInk.in(this) : m_hovering ? Theme::ink.in(this)
                                                                       : Theme::inkSecondary.in(this));
    // The text starts 10 after the icon, which ends at 26, and leaves 24 free on the right for the
    // dot. In a row 296 wide it ends at 272 and the dot covers 280 to 286.
    const QRectF textRect(36, 0, width() - 36 - 24, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, displayName(m_section));
    if (showsDot()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::risk.in(this));
        painter.drawEllipse(QRectF(width() - 10 - 6, (height() - 6) / 2.0, 6, 6));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::focus.in(this), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to either side of its path, so the path is moved in by 1 to keep
        // the ring from being clipped at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SettingsSectionRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsSectionRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SectionList::SectionList(QWidget *parent)
    : QWidget(parent)
    , m_top(this)
{
}

// The first selection puts the highlight straight on its row; later ones slide. `row` must not be
// null and must be a direct child of this list, because its y() is used as a position in the list.
void SectionList::select(QWidget *row)
{
    const bool first = !m_selected;
    // The layout may have moved the old row since the last slide, so the start is set to where
    // that row is now. A slide still running is left alone and turns towards the new row from
    // where it stands.
    if (!first && !m_top.running())
        m_top.jumpTo(m_selected->y());
    m_selected = row;
    if (first)
        m_top.jumpTo(row->y());
    else
        m_top.animateTo(row->y(), Theme::standard);
    update();
}

double SectionList::highlightTop() const
{
    // Between slides the wash stands on its row wherever the layout put it.
    if (m_selected && !m_top.running())
        return m_selected->y();
    return m_top.value();
}

void SectionList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laid out anew: the wash stands on its row.
    if (m_selected && !m_top.running())
        m_top.jumpTo(m_selected->y());
}

void SectionList::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Child widgets are painted after their parent, which puts this shape behind the row's text.
    // Only the top comes from the animation; the other sides are those of the newly selected row,
    // even in mid-slide.
    shape.addRoundedRect(QRectF(m_selected->x(), highlightTop(), m_selected->width(), m_selected->height()), 6, 6);
    painter.fillPath(shape, Theme::accentWash.in(this));
}

SettingsView::SettingsView(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *sidebar = new QWidget(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto *sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    auto *header = new SectionHeader(tr("設定"), sidebar);
    header->setContentsMargins(24, 4, 24, 8);
    sideColumn->addWidget(header);
    auto *listScroll = plainScrollArea(sidebar);
    // Created without a parent because the scroll area takes ownership in setWidget() below.
    auto *list = m_list = new SectionList;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(12, 8, 12, 0);
    listColumn->setSpacing(2);
    for (const SettingsSection section : allSettingsSections()) {
        auto *row = new SettingsSectionRow(section, m_environment, list);
        row->setSelected(section == m_section);
        // The row does not select itself; the click only passes its section on, so clicks and
        // calls from code take the same path.
        connect(row, &QAbstractButton::clicked, this, [this, section] { setSection(section); });
        listColumn->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so the rows stay together at the top.
    listColumn->addStretch(1);
    // Has to follow the loop, since row() searches m_rows and would return null before they are
    // filled. The rows have no final positions yet, which is why highlightTop() reads the row's
    // y() afresh.
    list->select(row(m_section));
    listScroll->setWidget(list);
    // QScrollArea::setWidget() switches background filling on, so it is switched off after that
    // call, not before.
    list->setAutoFillBackground(false);
    sideColumn->addWidget(listScroll, 1);
    layout->addWidget(sidebar);

    layout->addWidget(new Hairline(Qt::Vertical, false, this));

    m_scroll = plainScrollArea(this);
    m_scroll->setMinimumWidth(minimumPageWidth);
    layout->addWidget(m_scroll, 1);
    // Builds the first page directly: setSection() would return early for the current section, and
    // no sectionChanged is emitted at construction.
    showPage();
}

SettingsSectionRow *SettingsView::row(SettingsSection section) const
{
    for (SettingsSectionRow *row : m_rows) {
        if (row->section() == section)
            return row;
    }
    return nullptr;
}

void SettingsView::setSection(SettingsSection section)
{
    // Choosing the current section again does nothing, so its page keeps its state and scroll
    // position.
    if (section == m_section)
        return;
    // Set before showPage(), which reads it to decide what to build. The signal comes last, so
    // listeners find the new page already in place.
    m_section = section;
    for (SettingsSectionRow *row : m_rows)
        row->setSelected(row->section() == section);
    m_list->select(row(section));
    showPage();
    emit sectionChanged(section);
}

void SettingsView::showPage()
{
    // A fresh column for every page: its state and scroll position start anew.
    auto *column = new QWidget;
    auto *outer = new QHBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_page = makeSettingsPage(m_section, m_environment);
    // The page arrives without a parent; from here it is deleted together with its column.
    m_page->setParent(column);
    m_page->setContentsMargins(24, 4, 24, 24);
    // The page takes all the width up to this limit, and the stretch after it absorbs the rest, so
    // on a wide window the page stays at the left.
    m_page->setMaximumWidth(maximumPageWidth);
    outer->addWidget(m_page, 1, Qt::AlignTop);
    outer->addStretch(0);
    // takeWidget() hands the old column back to the caller, so it is deleted here, and the old
    // page with it. On the first call it returns null, and deleting null does nothing. Pointers to
    // the previous page are invalid from here on.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(column);
    // The window's own surface shows through.
    column->setAutoFillBackground(false);
    // The scroll bar belongs to the scroll area and outlives the swap, so it could otherwise keep
    // the previous page's offset.
    m_scroll->verticalScrollBar()->setValue(0);
}

} // namespace qelo::ui::settings
