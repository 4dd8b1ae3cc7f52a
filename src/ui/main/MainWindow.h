#pragma once

#include "ui/main/LibraryServices.h"
#include "ui/main/MainSection.h"

#include <QMainWindow>
#include <QPointer>

namespace qelo::ui {

class MainNavigation;
class Sidebar;

// The program's main window: the sidebar of sections (a narrow rail below 1160 wide) and, on the canvas
// beside it, the card that shows the page of the selected section. Each page is built anew when its section
// is selected. A page asked for from elsewhere in the program is applied when the window is shown, when any
// window of the program becomes active, and on the application's show-section notice.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1280, 800};
    static constexpr QSize minimumSize{834, 600};

    explicit MainWindow(LibraryServices services, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainNavigation &navigation() const { return *m_navigation; }
    Sidebar *sidebar() const { return m_sidebar; }
    // The page shown in the card; none before the window is first shown.
    QWidget *page() const { return m_page; }
    bool isRail() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // An animated change cross-fades from the page shown before.
    void showSection(MainSection section, bool animated = false);
    QWidget *makePage(MainSection section);

    LibraryServices m_services;
    MainNavigation *m_navigation;
    Sidebar *m_sidebar;
    QWidget *m_card;
    QPointer<QWidget> m_page;
};

} // namespace qelo::ui
