/*
 * Paints and updates the navigation column in its wide and rail forms. Clicks go to the navigation
 * object, whose sectionChanged signal comes back to mark the row and move the fill, so the rows
 * never select themselves. Recorder, queue and permission signals lead to one recomputation of the
 * badges, and the speech engine's signal to the banner. A change of width lays the same row
 * widgets out again but rebuilds the header and banner, whose contents differ between the two
 * forms.
 */
#include "ui/main/Sidebar.h"

#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "services/Permissions.h"
#include "design/BrandMark.h"
#include "design/Icon.h"
#include "design/Indicators.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/Navigation.h"
#include "ui/main/PageText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui {

using design::Face;
namespace Theme = design::Theme;

namespace {

constexpr int sidebarWidth = 232;
constexpr int railWidth = 64;

double highlightRadius(bool rail)
{
    return rail ? 8 : 6;
}

// Moves the edges separately, so that a change of size is blended along with the position. A top
// edge going from 40 to 116 stands at 78 when progress is 0.5.
QRectF between(const QRectF &from, const QRectF &to, double progress)
{
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
                  QPointF(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())));
}

design::Icon sectionIcon(MainSection section)
{
    return design::allIcons()[iconIndex(section)];
}

} // namespace

SidebarItem::SidebarItem(MainSection section, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_tag(new design::Tag(QStringLiteral("REC"), design::Tag::Tone::risk, true, this))
{
    m_tag->hide();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title(section));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? tr("已選取") : QString());
    update();
}

void SidebarItem::setBadge(const std::optional<SidebarBadge> &badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    placeTag();
    update();
}

void SidebarItem::setRail(bool rail)
{
    // An item starts out wide, so the sidebar's first setRail(false) ends here; until the rail has
    // been used, the height of 36 comes from sizeHint and the fixed vertical policy.
    if (rail == m_rail)
        return;
    m_rail = rail;
    setToolTip(rail ? title(m_section) : QString());
    setSizePolicy(rail ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rail ? 40 : 36);
    // setFixedWidth pins both the minimum and the maximum, so going back to the wide form has to
    // release both or the row would stay 40 wide.
    if (rail)
        setFixedWidth(40);
    else
        setMaximumWidth(QWIDGETSIZE_MAX), setMinimumWidth(0);
    placeTag();
    updateGeometry();
    update();
}

QSize SidebarItem::sizeHint() const
{
    // The 24 taken off is the sidebar's left and right margin of 12 each, which leaves 208.
    return m_rail ? QSize(40, 40) : QSize(sidebarWidth - 24, 36);
}

void SidebarItem::placeTag()
{
    // The tag is a child widget and not part of the painting, so it has to be placed again
    // whenever the badge, the form or the size changes. In a row of 208 by 36, a tag of 40 by 18
    // lands at x 158 and y 9.
    const bool shown = !m_rail && m_badge && m_badge->kind == SidebarBadge::Kind::recording;
    m_tag->setVisible(shown);
    if (shown) {
        const QSize size = m_tag->sizeHint();
        m_tag->setGeometry(width() - 10 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void SidebarItem::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeTag();
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A selected row paints no background of its own, since that would cover the fill the parent
    // has drawn beneath it.
    if (!m_selected && m_hovering)
        design::fillRounded(painter, box, highlightRadius(m_rail), Theme::hover.in(this));

    const QColor iconColor = m_selected ? Theme::link.in(this) : m_hovering ? Theme::ink.in(this)
                                                                            : Theme::inkTertiary.in(this);
    if (m_rail) {
        design::paintIcon(painter, sectionIcon(m_section), QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)),
                          iconColor);
        // The rail has no room for a number or a tag, so a badge shrinks to a dot whose colour
        // still tells a count from the other kinds. In a box 40 wide it spans x 28 to 34.
        if (m_badge) {
            const QColor dot = m_badge->kind == SidebarBadge::Kind::count ? Theme::accent.in(this)
                                                                          : Theme::risk.in(this);
            painter.fillRect(QRectF(box.right() - 6 - 6, box.top() + 6, 6, 6), dot);
        }
        return;
    }
    design::paintIcon(painter, sectionIcon(m_section), QRectF(10, (height() - 16) / 2.0, 16, 16), iconColor);
    const QColor titleColor = m_selected ? Theme::accentInk.in(this) : m_hovering ? Theme::ink.in(this)
                                                                                 : Theme::inkSecondary.in(this);
    painter.setFont(Theme::font(m_selected ? Face::medium : Face::regular, 15));
    painter.setPen(titleColor);
    // The right edge left for the title, moved inwards by whatever the badge takes. In a row of
    // 208 it starts at 198; a number 16 wide moves it to 178, and the title, which begins at 36,
    // is cut to 142.
    double right = width() - 10;
    if (m_badge) {
        switch (m_badge->kind) {
        case SidebarBadge::Kind::count: {
            const QFont font = Theme::font(Face::condensedSemiBold, 15);
            const QString number = QString::number(m_badge->count);
            const double w = QFontMetricsF(font).horizontalAdvance(number);
            // The number has its own font and pen; restoring brings back those of the title, which
            // is drawn and measured with the painter's font below.
            painter.save();
            painter.setFont(font);
            painter.setPen(Theme::inkTertiary.in(this));
            painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, number);
            painter.restore();
            right -= w + 4;
            break;
        }
        // The tag paints itself, so the title just stops short of where placeTag put it.
        case SidebarBadge::Kind::recording: right = m_tag->x() - 4; break;
        case SidebarBadge::Kind::attention:
            painter.fillRect(QRectF(right - 6, (height() - 6) / 2.0, 6, 6), Theme::risk.in(this));
            right -= 6 + 4;
            break;
        }
    }
    const QRectF titleRect(10 + 16 + 10, 0, right - (10 + 16 + 10), height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(title(m_section), Qt::ElideRight, titleRect.width()));
}

void SidebarItem::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

Sidebar::Sidebar(const LibraryServices &services, MainNavigation &navigation, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_navigation(navigation)
    , m_highlightSlide(this, 1)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(2);
    // The rows and the banner area are made without a parent; they get this widget as theirs when
    // setRail adds them to the layout.
    for (MainSection section : allMainSections) {
        auto *row = new SidebarItem(section);
        m_items.insert(int(section), row);
        connect(row, &QAbstractButton::clicked, this, [this, section] {
            // Settings go through a call of their own and not through selectSection.
            if (section == MainSection::settings)
                m_navigation.showSettings();
            else
                m_navigation.selectSection(section);
        });
    }
    m_bannerArea = new QWidget;
    m_bannerLayout = new QVBoxLayout(m_bannerArea);
    m_bannerLayout->setContentsMargins(0, 0, 0, 8);

    connect(&navigation, &MainNavigation::sectionChanged, this,
            [this](MainSection, bool animated) { refreshSelection(animated); });
    if (services.jobs)
        connect(services.jobs, &jobs::TranscriptionQueue::jobsChanged, this, &Sidebar::refreshBadges);
    for (jobs::MeetingRecorder *recorder : {services.memo, services.meeting}) {
        if (recorder)
            connect(recorder, &jobs::MeetingRecorder::phaseChanged, this, &Sidebar::refreshBadges);
    }
    if (services.permissions)
        connect(services.permissions, &services::Permissions::accessibilityChanged, this, &Sidebar::refreshBadges);
    if (services.speech)
        connect(services.speech, &SpeechStatus::changed, this, &Sidebar::refreshBanner);

    m_rail = true; // so that the first setRail lays the column out
    setRail(false);
    // The banner was already brought up to date by setRail, which leaves the selection and the
    // badges to be filled in.
    refreshSelection();
    refreshBadges();
}

void Sidebar::setRail(bool rail)
{
    if (rail == m_rail)
        return;
    m_rail = rail;
    setFixedWidth(rail ? railWidth : sidebarWidth);
    // Deleting a layout item does not delete its widget, so the rows and the banner area survive
    // and are added again below in their new form.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->setContentsMargins(rail ? 10 : 12, 0, rail ? 10 : 12, 12);
    rebuildHeader();
    const Qt::Alignment alignment = rail ? Qt::AlignHCenter : Qt::Alignment();
    m_layout->addWidget(m_header, 0, rail ? Qt::AlignHCenter : Qt::AlignLeft);
    for (MainSection section : allMainSections) {
        // The settings row is added after the stretch, which pushes it and the banner to the
        // bottom.
        if (section == MainSection::settings)
            continue;
        m_items.value(int(section))->setRail(rail);
        m_layout->addWidget(m_items.value(int(section)), 0, alignment);
    }
    m_layout->addStretch(1);
    m_layout->addWidget(m_bannerArea, 0, alignment);
    m_items.value(int(MainSection::settings))->setRail(rail);
    m_layout->addWidget(m_items.value(int(MainSection::settings)), 0, alignment);
    // Forgetting the banner makes refreshBanner build it anew; otherwise an unchanged state would
    // return early and leave the contents of the other form in place.
    m_banner = ModelBanner::none;
    m_bannerArea->hide();
    refreshBanner();
}

void Sidebar::rebuildHeader()
{
    // The old header is hidden at once because deleteLater keeps it alive until control returns to
    // the event loop, and it would show beside the new one until then.
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new QWidget(this);
    auto *layout = new QHBoxLayout(m_header);
    layout->setContentsMargins(m_rail ? 0 : 10, 46, m_rail ? 0 : 10, 22);
    if (m_rail)
        layout->addWidget(new design::QelLogo(26));
    else
        layout->addWidget(new design::QelLockup(26, 22));
}

// A click in the sidebar slides the fill from the row it was on to the new one; any other change of section
// (and every change under reduced motion) moves it at once.
void Sidebar::refreshSelection(bool animated)
{
    // Read before m_highlighted changes. If a slide is under way this is the point it has reached,
    // so a second click carries on from there and does not jump.
    const QRectF from = highlightRect();
    m_highlighted = m_navigation.section();
    for (SidebarItem *row : std::as_const(m_items))
        row->setSelected(row->section() == m_navigation.section());
    // With no row highlighted yet, as on the first call, there is nowhere to slide from and the
    // fill goes straight to its row.
    if (animated && !from.isEmpty()) {
        m_highlightFrom = from;
        m_highlightSlide.jumpTo(0);
        m_highlightSlide.animateTo(1, Theme::standard);
    } else {
        m_highlightSlide.jumpTo(1);
    }
    update();
}

QRectF Sidebar::highlightRect() const
{
    const SidebarItem *row = m_highlighted ? m_items.value(int(*m_highlighted)) : nullptr;
    if (!row || row->isHidden())
        return {};
    const QRectF to(row->geometry());
    const double progress = m_highlightSlide.value();
    // Once the slide is over, the row's present geometry is used and the start is ignored, so the
    // fill follows the row when the layout changes.
    return progress >= 1 || m_highlightFrom.isEmpty() ? to : between(m_highlightFrom, to, progress);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    const QRectF highlight = highlightRect();
    if (highlight.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    design::fillRounded(painter, highlight, highlightRadius(m_rail), Theme::accentWash.in(this));
}

void Sidebar::refreshBadges()
{
    // Gathered afresh from every source at each signal, so no badge depends on which signal came.
    // A missing service leaves its default; without the permission service, access counts as not
    // granted and the settings row asks for attention. Rows whose badge is unchanged ignore the
    // call.
    SidebarInputs inputs;
    if (m_services.memo)
        inputs.memoPhase = recorderPhase(m_services.memo->phase());
    if (m_services.meeting)
        inputs.meetingPhase = recorderPhase(m_services.meeting->phase());
    if (m_services.jobs)
        inputs.jobs = libraryJobs(m_services.jobs->jobs());
    inputs.accessibilityGranted =
        m_services.permissions && m_services.permissions->accessibility() == services::Permissions::State::granted;
    for (SidebarItem *row : std::as_const(m_items))
        row->setBadge(sidebarBadge(row->section(), inputs));
}

void Sidebar::refreshBanner()
{
    const ModelBanner banner =
        modelBanner(m_services.speech ? m_services.speech->state() : speech::LoadState::unloaded());
    // The area's visibility is compared too, because an unchanged banner can still be wrongly
    // shown or hidden.
    if (banner == m_banner && m_bannerArea->isVisible() == (banner != ModelBanner::none))
        return;
    m_banner = banner;
    // takeAt hands over the layout item but not its widget, so each is disposed of separately: the
    // widget is hidden now and destroyed later, the item deleted at once.
    while (QLayoutItem *item = m_bannerLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old button is about to be destroyed, so downloadButton must not hand it out any longer.
    m_download = nullptr;
    m_bannerArea->setVisible(banner != ModelBanner::none);
    if (banner == ModelBanner::loading) {
        auto *row = new QWidget;
        row->setFixedHeight(32);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(m_rail ? 0 : 10, 0, m_rail ? 0 : 10, 0);
        layout->setSpacing(8);
        layout->addWidget(new design::BusyDots(5));
        if (!m_rail)
            layout->addWidget(new PageText(tr("載入模型中"), Face::regular, 13, Theme::inkTertiary), 1);
        m_bannerLayout->addWidget(row);
    } else if (banner == ModelBanner::download) {
        // In the rail the button has no text, so the tooltip and accessible name below are what
        // still say its purpose.
        auto *button = new design::QelButton(m_rail ? QString() : tr("下載語音模型"), design::ButtonKind::secondary,
                                             design::QelSize::sm);
        button->setLeadingIcon(design::Icon::download);
        button->setToolTip(tr("下載語音模型"));
        button->setAccessibleName(tr("下載語音模型"));
        connect(button, &QAbstractButton::clicked, &m_navigation, &MainNavigation::openModelSettings);
        m_bannerLayout->addWidget(button, 0, m_rail ? Qt::AlignHCenter : Qt::AlignLeft);
        m_download = button;
    }
}

} // namespace qelo::ui
