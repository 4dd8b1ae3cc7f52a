#include "ui/main/Navigation.h"

namespace qelo::ui {

PendingNavigation &PendingNavigation::shared()
{
    static PendingNavigation pending;
    return pending;
}

void requestSettings(std::optional<SettingsSection> page)
{
    PendingNavigation &pending = PendingNavigation::shared();
    pending.section = MainSection::settings;
    pending.settingsPage = page;
}

void requestSection(MainSection section)
{
    PendingNavigation::shared().section = section;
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
    PendingNavigation &pending = PendingNavigation::shared();
    if (const auto section = std::exchange(pending.section, std::nullopt))
        setSection(*section, false);
    if (const auto page = std::exchange(pending.settingsPage, std::nullopt))
        setSettingsSection(*page);
}

void MainNavigation::setSection(MainSection section, bool animated)
{
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged(section, animated);
}

} // namespace qelo::ui
