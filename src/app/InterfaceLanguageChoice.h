#pragma once

#include "app/SettingsEnums.h"

#include <QLocale>
#include <QStringList>

#include <optional>

class QSettings;

namespace qelo::app {

// The interface language is an override list kept in the settings file; the program reads it at start,
// so a new choice takes effect at the next launch.
inline constexpr auto interfaceLanguagesKey = "interfaceLanguages";
// Where versions before this one kept the same list.
inline constexpr auto formerInterfaceLanguagesKey = "AppleLanguages";
inline constexpr auto reopenSettingsOnLaunchKey = "reopenSettingsOnLaunch";
// Given to the instance a relaunch starts: it waits for the running one to quit.
inline constexpr auto relaunchArgument = "--relaunched";

// Moves a list kept under the former key to the current one (unless the current one is set already), so a
// choice made in an earlier version stays; the former key is removed either way.
void adoptFormerInterfaceLanguageKey(QSettings &settings);
// The user's choice as stored: english when the override starts with "en", traditionalChinese for any other
// first entry, system when there is no usable override (missing, not a list of strings, or empty).
InterfaceLanguage currentInterfaceLanguage(const QSettings &settings);
// Writes the override for the choice, or removes it for system.
void applyInterfaceLanguage(InterfaceLanguage language, QSettings &settings);

// The override list as stored, when it is a list of strings.
std::optional<QStringList> interfaceLanguageOverride(const QSettings &settings);
// Which of the program's interface translations ("zh-Hant", "en") a preference list picks; without a list,
// the desktop's preferred languages decide. When nothing matches: Traditional Chinese for a list or the C locale,
// English for any other desktop language.
QString preferredLocalization(const std::optional<QStringList> &preferences);

// The locale dates, times and numbers are written in: the interface's language, in the desktop's region where
// the two go together (an English interface on a Hong Kong desktop writes English, the Hong Kong way). Without
// it an English interface on a Chinese desktop would show "上午" in every time.
QLocale interfaceLocale(const QString &localization, const QLocale &desktop);

// The translation the running program chose at start; recorded once by the program's start-up.
void setRunningLocalization(const QString &localization);
QString runningLocalization();
// Whether the stored choice would start the program in another language than the running one.
bool interfaceLanguageNeedsRelaunch(const QSettings &settings);

// Marks the settings page to reopen, starts the program again shortly after this one has gone, and quits.
// When the new program cannot be started this one keeps running, unmarked, and the answer is false.
bool relaunchApp(QSettings &settings);

} // namespace qelo::app
