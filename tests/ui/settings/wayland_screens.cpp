// Not a test: writes the pages that name the session's hotkey and typing abilities, as a Wayland session shows
// them, light and dark, for a developer to look at.
#include "ScreenShots.h"
#include "SettingsFixture.h"

#include "design/Theme.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/SettingsPages.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyleHints>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>

using namespace qelo;
using namespace settingsfixture;
using namespace Qt::Literals::StringLiterals;
using screenshots::Surface;
using screenshots::save;
using platform::HotkeyRoad;
using platform::TypingRoad;

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, so whatever reads the variable during start-up or
    // later finds a Wayland display named.
    qputenv("WAYLAND_DISPLAY", "wayland-screens");
    QApplication application(argc, argv);
    QTranslator english;
    const bool inEnglish = qgetenv("QELO_SCREENS_LANGUAGE") == "en";
    // The translator is loaded from the program's resources and must be installed before a page is
    // built, because the pages take their strings when they are made.
    if (inEnglish && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    design::Theme::registerBundledFonts();
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    folder.mkpath(u"."_s);
    const QString language = inEnglish ? u"en"_s : u"zh"_s;

    Fixture fixture;
    fixture.build();
    fixture.settleMicrophone();
    struct Case
    {
        const char *name;
        HotkeyRoad hotkey;
        TypingRoad typing;
        QString trigger;
    };
    // Each row pairs one way to get the hotkey with one way to type. Only the rows on
    // HotkeyRoad::portal carry a trigger; the other two leave it empty, as no key is known there.
    const Case cases[] = {{"portals", HotkeyRoad::portal, TypingRoad::portal, u"Ctrl+Alt+D"_s},
                          {"portal-copy", HotkeyRoad::portal, TypingRoad::copyOnly, u"Ctrl+Alt+D"_s},
                          {"portal-nokey", HotkeyRoad::portalWithoutKey, TypingRoad::portal, {}},
                          {"command-copy", HotkeyRoad::commandOnly, TypingRoad::copyOnly, {}}};
    for (const bool dark : {false, true}) {
        QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
        // The style hint and the variable are both changed before followAppearance() runs, and the
        // pages are made after it, so they are built in the scheme that their file name states.
        qputenv("QELO_COLOR_SCHEME", dark ? "dark" : "light");
        design::Theme::followAppearance();
        const QString scheme = dark ? u"dark"_s : u"light"_s;
        for (const Case &shown : cases) {
            // Both fakes are told the same hotkey road before a page is made from the environment.
            // The last argument of setRoad is false only for commandOnly.
            fixture.permissions.noteRoads(shown.hotkey, shown.typing);
            fixture.dictation.setRoad(shown.hotkey, shown.trigger, shown.hotkey != HotkeyRoad::commandOnly);
            // The second case in English and dark gives "portal-copy-en-dark", so its first
            // picture is named "permissions-portal-copy-en-dark".
            const QString suffix = u"%1-%2-%3"_s.arg(QLatin1StringView(shown.name), language, scheme);
            {
                // The block destroys this surface and its page before the next page is made over
                // the same fixture.
                Surface surface(new ui::settings::PermissionSettings(fixture.environment()), 24);
                surface.resize(900, 560);
                save(&surface, folder, u"permissions-"_s + suffix);
            }
            {
                Surface surface(new ui::settings::DictationSettings(fixture.environment()), 24);
                surface.resize(900, 900);
                save(&surface, folder, u"dictation-"_s + suffix);
            }
            // A new view for each case starts from its first step, so a single goNext() lands on
            // the same step every time.
            ui::settings::OnboardingView onboarding(fixture.environment());
            onboarding.goNext();
            save(&onboarding, folder, u"onboarding-"_s + suffix);
        }
    }
    return 0;
}
