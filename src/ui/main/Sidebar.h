#pragma once

#include "ui/main/LibraryServices.h"
#include "ui/main/MainSection.h"
#include "ui/main/ModelBanner.h"
#include "ui/main/SidebarBadge.h"
#include "design/Motion.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qelo::design {
class Tag;
}

namespace qelo::ui {

class MainNavigation;

// One sidebar row: the section's icon and title with its badge, or in the rail the icon alone with a dot for
// the badge. The selected row sits on the selection fill, which the sidebar paints beneath the rows.
class SidebarItem : public QAbstractButton
{
    Q_OBJECT

public:
    SidebarItem(MainSection section, QWidget *parent = nullptr);

    MainSection section() const { return m_section; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    std::optional<SidebarBadge> badge() const { return m_badge; }
    void setBadge(const std::optional<SidebarBadge> &badge);
    bool isRail() const { return m_rail; }
    void setRail(bool rail);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTag();

    MainSection m_section;
    bool m_selected = false;
    bool m_rail = false;
    bool m_hovering = false;
    std::optional<SidebarBadge> m_badge;
    design::Tag *m_tag;
};

// The main window's column of sections: the brand, the six section rows, the speech-model banner and the
// settings row. Badges and the banner follow the recorders, the queue, the permission state and the speech
// engine.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    Sidebar(const LibraryServices &services, MainNavigation &navigation, QWidget *parent = nullptr);

    bool isRail() const { return m_rail; }
    void setRail(bool rail);
    SidebarItem *item(MainSection section) const { return m_items.value(int(section)); }
    ModelBanner banner() const { return m_banner; }
    // The banner's download button, while it is shown.
    QAbstractButton *downloadButton() const { return m_download; }
    // Where the selection fill is painted: on the selected row, or on its way there from the row selected
    // before while an animated change of section slides it.
    QRectF highlightRect() const;
    bool isHighlightSliding() const { return m_highlightSlide.running(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildHeader();
    void refreshBadges();
    void refreshBanner();
    void refreshSelection(bool animated = false);

    LibraryServices m_services;
    MainNavigation &m_navigation;
    bool m_rail = false;
    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    QHash<int, SidebarItem *> m_items;
    QWidget *m_bannerArea;
    QVBoxLayout *m_bannerLayout;
    ModelBanner m_banner = ModelBanner::none;
    QAbstractButton *m_download = nullptr;
    std::optional<MainSection> m_highlighted; // the section whose row the fill is on or sliding to
    QRectF m_highlightFrom;                   // where a slide started
    design::AnimatedValue m_highlightSlide;   // 0 at the start of a slide, 1 on the row
};

} // namespace qelo::ui
