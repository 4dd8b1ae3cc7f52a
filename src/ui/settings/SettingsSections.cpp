/*
 * Holds the fixed facts about each settings section: its place in the order, its raw name, its
 * translated title and its icon. One array sets the order and is also what parsing a raw name
 * walks through, while three switches supply the rest. A new section needs an entry in the array
 * and a case in each switch.
 */
#include "ui/settings/SettingsSections.h"

#include <QCoreApplication>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

namespace {

// A free function has no class to supply a translation context, so it is spelled out; translations
// are looked up under exactly this string.
QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

// A section left out here would be neither listed nor recognised by settingsSectionFromRaw, even
// with its switch cases in place.
constexpr std::array sections = {SettingsSection::general,     SettingsSection::dictation, SettingsSection::text,
                                 SettingsSection::models,      SettingsSection::templates,
                                 SettingsSection::permissions, SettingsSection::about};

} // namespace

std::span<const SettingsSection> allSettingsSections()
{
    // The array has static storage, so the span stays valid for the whole run.
    return sections;
}

QString rawValue(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return u"general"_s;
    case SettingsSection::dictation: return u"dictation"_s;
    case SettingsSection::text: return u"text"_s;
    case SettingsSection::models: return u"models"_s;
    case SettingsSection::templates: return u"templates"_s;
    case SettingsSection::permissions: return u"permissions"_s;
    case SettingsSection::about: return u"about"_s;
    }
    return {};
}

std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw)
{
    // Comparing against rawValue keeps both directions in step without a second table: "text"
    // gives the text section, while "Text" matches nothing.
    for (const SettingsSection section : sections) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString displayName(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return tr("一般");
    case SettingsSection::dictation: return tr("聽寫");
    case SettingsSection::text: return tr("語言");
    case SettingsSection::models: return tr("模型");
    case SettingsSection::templates: return tr("摘要範本");
    case SettingsSection::permissions: return tr("權限");
    case SettingsSection::about: return tr("關於");
    }
    return {};
}

design::Icon icon(SettingsSection section)
{
    using design::Icon;
    switch (section) {
    case SettingsSection::general: return Icon::settings;
    case SettingsSection::dictation: return Icon::mic;
    case SettingsSection::text: return Icon::languages;
    case SettingsSection::models: return Icon::waveform;
    case SettingsSection::templates: return Icon::list;
    case SettingsSection::permissions: return Icon::shield;
    case SettingsSection::about: return Icon::info;
    }
    return Icon::settings;
}

} // namespace qelo::ui::settings
