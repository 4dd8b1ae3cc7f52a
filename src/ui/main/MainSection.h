#pragma once

#include "app/AppNotifications.h"
#include "app/SettingsEnums.h"

#include <QString>

#include <array>
#include <optional>

namespace qelo::ui {

// The main window's sections, in sidebar order.
using MainSection = app::MainSection;

inline constexpr std::array allMainSections{MainSection::record,   MainSection::files,      MainSection::subtitles,
                                            MainSection::meetings, MainSection::history,    MainSection::vocabulary,
                                            MainSection::settings};

// The settings pages, in the settings column's order.
using SettingsSection = app::SettingsSection;

inline constexpr std::array allSettingsSections{SettingsSection::general,   SettingsSection::dictation,
                                                SettingsSection::text,      SettingsSection::models,
                                                SettingsSection::templates, SettingsSection::permissions,
                                                SettingsSection::about};

// The case name, which is also the section's identity.
QString rawValue(MainSection section);
// Exactly the seven case names; anything else is none.
std::optional<MainSection> mainSectionFromRaw(QStringView raw);
// The localized title shown in the sidebar.
QString title(MainSection section);
// The section's position in the icon table: the seven section icons follow each other from the microphone on.
int iconIndex(MainSection section);

QString rawValue(SettingsSection section);
std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw);

} // namespace qelo::ui

// The raw values are the case names.
template <>
struct qelo::app::SettingsEnum<qelo::ui::MainSection>
{
    using enum qelo::ui::MainSection;
    static constexpr EnumCase<qelo::ui::MainSection> cases[] = {
        {record, "record"},     {files, "files"},     {subtitles, "subtitles"}, {meetings, "meetings"},
        {history, "history"}, {vocabulary, "vocabulary"}, {settings, "settings"}};
    static constexpr bool jsonCodable = false;
};

template <>
struct qelo::app::SettingsEnum<qelo::ui::SettingsSection>
{
    using enum qelo::ui::SettingsSection;
    static constexpr EnumCase<qelo::ui::SettingsSection> cases[] = {
        {general, "general"},     {dictation, "dictation"},     {text, "text"}, {models, "models"},
        {templates, "templates"}, {permissions, "permissions"}, {about, "about"}};
    static constexpr bool jsonCodable = false;
};
