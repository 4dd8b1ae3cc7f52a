/*
 * Converts sections to and from their stored names, and gives main sections a translated title and
 * an icon position. The name functions defer to the app templates, which the SettingsEnum tables
 * in the header serve.
 */
#include "ui/main/MainSection.h"

#include <QCoreApplication>

namespace qelo::ui {

namespace {

// The first section icon's position in the icon table.
constexpr int firstSectionIcon = 19;

} // namespace

QString rawValue(MainSection section)
{
    // Qualified with app:: because a bare call could pick this same function and recurse.
    return app::rawValue(section);
}

std::optional<MainSection> mainSectionFromRaw(QStringView raw)
{
    return app::fromRawValue<MainSection>(raw);
}

// Translated at each call, so a title kept by a caller does not follow a language change.
QString title(MainSection section)
{
    switch (section) {
    case MainSection::record: return QCoreApplication::translate("MainSection", "錄音");
    case MainSection::files: return QCoreApplication::translate("MainSection", "轉錄檔案");
    case MainSection::subtitles: return QCoreApplication::translate("MainSection", "字幕");
    case MainSection::meetings: return QCoreApplication::translate("MainSection", "會議");
    case MainSection::history: return QCoreApplication::translate("MainSection", "紀錄");
    case MainSection::vocabulary: return QCoreApplication::translate("MainSection", "詞彙");
    case MainSection::settings: return QCoreApplication::translate("MainSection", "設定");
    }
    return {};
}

int iconIndex(MainSection section)
{
    // Value 0 gives 19 and value 6 gives 25, so the enum's order must match the icon table's.
    return firstSectionIcon + int(section);
}

QString rawValue(SettingsSection section)
{
    return app::rawValue(section);
}

std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw)
{
    return app::fromRawValue<SettingsSection>(raw);
}

} // namespace qelo::ui
