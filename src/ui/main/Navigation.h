#pragma once

#include "ui/main/MainSection.h"

#include <QObject>

#include <optional>

namespace qelo::ui {

// The process-wide request for a main-window page lives in app::AppNotifications: anything that wants a page
// stores it there (a later request overwrites an earlier one), makes sure the main window is open and, where the
// window may already be showing, announces showSection(); the window applies and clears the request when it is
// shown, when a window of the application becomes active, and on that announcement. Main thread only.

// The settings command: the settings section at the given page (none keeps the page last shown).
void requestSettings(std::optional<SettingsSection> page);
// A shortcut to a section; the settings page slot is left as it is.
void requestSection(MainSection section);

// The main window's state: the shown section and the settings page. It belongs to one window and starts at
// the recordings and the general page.
class MainNavigation : public QObject
{
    Q_OBJECT

public:
    explicit MainNavigation(QObject *parent = nullptr);

    MainSection section() const { return m_section; }
    SettingsSection settingsSection() const { return m_settingsSection; }

    // A sidebar click: animated by the view unless reduced motion is asked for.
    void selectSection(MainSection section);
    // The settings row: the settings section at the page last shown.
    void showSettings();
    // The model banner: the models page, then the settings section.
    void openModelSettings();
    // Chosen inside the settings pane.
    void setSettingsSection(SettingsSection page);

    // Applies the pending request and clears it; the two slots are independent. Not animated.
    void applyPendingNavigation();

signals:
    // `animated` tells the view whether to slide the highlight and cross-fade the page.
    void sectionChanged(qelo::ui::MainSection section, bool animated);
    void settingsSectionChanged(qelo::ui::SettingsSection page);

private:
    void setSection(MainSection section, bool animated);

    MainSection m_section = MainSection::record;
    SettingsSection m_settingsSection = SettingsSection::general;
};

// The main window shows the narrow rail below this width.
inline constexpr int fullSidebarMinimumWidth = 1160;
inline bool usesRail(int windowWidth) { return windowWidth < fullSidebarMinimumWidth; }

} // namespace qelo::ui
