/*
 * Reads, writes and interprets the stored choice of interface language. A stored list passes
 * through interfaceLanguageOverride into preferredLocalization, which reduces it, or the desktop's
 * languages when there is none, to "en" or "zh-Hant". The result recorded through
 * setRunningLocalization is what later choices are compared with, so it has to be set before
 * interfaceLanguageNeedsRelaunch is asked.
 */
#include "app/InterfaceLanguageChoice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QSettings>

#include <algorithm>

namespace qelo::app {

using namespace Qt::StringLiterals;

namespace {

// Built on first use and empty until setRunningLocalization is called. No lock guards it.
QString &runningLocalizationStorage()
{
    static QString localization;
    return localization;
}

} // namespace

void adoptFormerInterfaceLanguageKey(QSettings &settings)
{
    const QLatin1StringView former(formerInterfaceLanguagesKey);
    if (!settings.contains(former))
        return;
    const QLatin1StringView current(interfaceLanguagesKey);
    // A list under the current key wins; the former one is then dropped without being read.
    if (!settings.contains(current))
        settings.setValue(current, settings.value(former));
    settings.remove(former);
    settings.sync();
}

std::optional<QStringList> interfaceLanguageOverride(const QSettings &settings)
{
    const QVariant stored = settings.value(QLatin1StringView(interfaceLanguagesKey));
    // A list read from a JSON file arrives as a QVariantList, while one set by this process can
    // still be a QStringList, so both types count. A single plain string does not.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList languages;
    for (const QVariant &entry : stored.toList()) {
        // One entry of another type rejects the whole list instead of being skipped.
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        languages << entry.toString();
    }
    return languages;
}

InterfaceLanguage currentInterfaceLanguage(const QSettings &settings)
{
    const auto languages = interfaceLanguageOverride(settings);
    if (!languages || languages->isEmpty())
        return InterfaceLanguage::system;
    // The prefix test lets regional forms such as "en-GB" count as English.
    return languages->first().startsWith(u"en") ? InterfaceLanguage::english : InterfaceLanguage::traditionalChinese;
}

void applyInterfaceLanguage(InterfaceLanguage language, QSettings &settings)
{
    const QLatin1StringView key(interfaceLanguagesKey);
    if (language == InterfaceLanguage::system)
        settings.remove(key);
    else
        settings.setValue(key, QStringList{rawValue(language)});
    settings.sync();
}

QString preferredLocalization(const std::optional<QStringList> &preferences)
{
    // A stored but empty list is still a list: the desktop is not consulted, the loop finds
    // nothing and the result is "zh-Hant".
    const QStringList languages = preferences.value_or(QLocale::system().uiLanguages());
    // The first entry in a supported language decides: "fr-FR", "en-US" passes over French and
    // gives "en".
    for (const QString &language : languages) {
        const QString identifier = language.toLower();
        if (identifier.startsWith(u"en"))
            return u"en"_s;
        if (identifier.startsWith(u"zh") || identifier.startsWith(u"yue"))
            return u"zh-Hant"_s;
    }
    // A desktop in neither language reads English more readily than Chinese; a stored list, and the C locale
    // (which names no language at all), keep Chinese.
    const bool namesALanguage = std::ranges::any_of(languages, [](const QString &language) {
        return !language.isEmpty() && language.compare(u"C", Qt::CaseInsensitive) != 0 &&
               language.compare(u"POSIX", Qt::CaseInsensitive) != 0;
    });
    // With no match, a desktop list of just "de-DE" gives "en", while the same entry in a stored
    // list gives "zh-Hant".
    return preferences || !namesALanguage ? u"zh-Hant"_s : u"en"_s;
}

QLocale interfaceLocale(const QString &localization, const QLocale &desktop)
{
    const bool english = localization == u"en";
    const QLocale::Language language = english ? QLocale::English : QLocale::Chinese;
    // Chinese must also match in script: a Simplified Chinese desktop in China falls through and
    // gets Traditional Chinese with China as its region.
    if (desktop.language() == language && (english || desktop.script() == QLocale::TraditionalHanScript))
        return desktop;
    // Qt takes the language's own usual region when it has no data for this pairing.
    return english ? QLocale(QLocale::English, desktop.territory())
                   : QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, desktop.territory());
}

void setRunningLocalization(const QString &localization)
{
    runningLocalizationStorage() = localization;
}

QString runningLocalization()
{
    return runningLocalizationStorage();
}

// Compares the resulting translations, not the lists, so switching from system to English on an
// English desktop needs no relaunch.
bool interfaceLanguageNeedsRelaunch(const QSettings &settings)
{
    return preferredLocalization(interfaceLanguageOverride(settings)) != runningLocalization();
}

bool relaunchApp(QSettings &settings)
{
    settings.setValue(QLatin1StringView(reopenSettingsOnLaunchKey), true);
    // Written out before the start, because the new process reads the mark from the file.
    settings.sync();
    // The new instance waits for this one to let go of the single-instance lock before it opens anything.
    const bool started =
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QString::fromLatin1(relaunchArgument)});
    if (!started) {
        // Nothing would bring the program back: stay, and do not reopen the settings at some later start.
        settings.remove(QLatin1StringView(reopenSettingsOnLaunchKey));
        settings.sync();
        return false;
    }
    // quit() only asks the event loop to end, so the caller still receives the answer and runs on
    // for a moment.
    if (QCoreApplication::instance())
        QCoreApplication::quit();
    return true;
}

} // namespace qelo::app
