/*
 * Carries page requests from elsewhere in the program to the main window, and holds the section
 * and settings page that window shows. A request waits in the shared AppNotifications until
 * applyPendingNavigation() takes it and passes it through the same setters that clicks use. Those
 * setters drop a repeat of the current value and store a new one before emitting, so a listener
 * that reads the state back finds it up to date.
 */
#include "ui/main/Navigation.h"

#include <QLoggingCategory>

// Which section the main window shows, for anyone following the program from outside
// (QT_LOGGING_RULES="qelo.navigation.debug=true").
Q_LOGGING_CATEGORY(lcNavigation, "qelo.navigation", QtInfoMsg)

namespace qelo::ui {

void requestSettings(std::optional<SettingsSection> page)
{
    app::AppNotifications &pending = app::AppNotifications::shared();
    pending.pendingMainSection = MainSection::settings;
    // An empty page also replaces a page still waiting from an earlier request.
    pending.pendingSettingsSection = page;
}

void requestSection(MainSection section)
{
    app::AppNotifications::shared().pendingMainSection = section;
}

MainNavigation::MainNavigation(QObject *parent)
    : QObject(parent)
{
}

void MainNavigation::selectSection(MainSection section)
{
    setSection(section, true);
}

void MainNavigation::showSettings()
{
    setSection(MainSection::settings, true);
}

void MainNavigation::openModelSettings()
{
    // The page goes first, so listeners to sectionChanged already find the models page selected.
    setSettingsSection(SettingsSection::models);
    setSection(MainSection::settings, true);
}

void MainNavigation::setSettingsSection(SettingsSection page)
{
    if (page == m_settingsSection)
        return;
    m_settingsSection = page;
    emit settingsSectionChanged(page);
}

void MainNavigation::applyPendingNavigation()
{
    app::AppNotifications &pending = app::AppNotifications::shared();
    if (const auto section = pending.takePendingMainSection())
        setSection(*section, false);
    if (const auto page = pending.takePendingSettingsSection())
        setSettingsSection(*page);
}

void MainNavigation::setSection(MainSection section, bool animated)
{
    if (section == m_section)
        return;
    m_section = section;
    // Indexed by the enum's integer value, so the order must follow MainSection and a new section
    // needs its name here.
    static constexpr const char *names[] = {"record",  "files",      "subtitles", "meetings",
                                            "history", "vocabulary", "settings"};
    qCDebug(lcNavigation, "main section: %s", names[int(section)]);
    emit sectionChanged(section, animated);
}

} // namespace qelo::ui
