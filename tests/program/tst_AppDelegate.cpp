#include "program/AppDelegate.h"

#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "program/TrayIcon.h"
#include "services/Updates.h"
#include "store/ModelContainer.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qelo;
using namespace Qt::StringLiterals;
using program::Activity;
using program::AppDelegate;
using program::TrayImage;

namespace {

// Settings and user defaults in a temporary folder, and a delegate over them whose services use an in-memory
// store and an empty models folder.
struct Fixture
{
    QTemporaryDir home;
    QSettings defaults{home.filePath(u"settings.ini"_s), QSettings::IniFormat};
    app::AppSettings settings{defaults};
    QStringList steps;

    std::unique_ptr<AppDelegate> launch()
    {
        auto delegate = std::make_unique<AppDelegate>(settings, defaults, [this] {
            steps << u"services"_s;
            services::AppServices::Environment environment{.modelsDirectory = home.filePath(u"Models"_s),
                                                           .defaults = &defaults,
                                                           .storeOnDisk = false,
                                                           .whisperFactory = {},
                                                           .localSpeechLoader = {}};
            return std::make_unique<services::AppServices>(settings, std::move(*store::makeModelContainer(true)),
                                                           std::move(environment));
        });
        steps << u"constructed"_s;
        delegate->buildScenes();
        return delegate;
    }
};

QWidget *visibleWindow(const QString &id)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == id)
            return window;
    }
    return nullptr;
}

void closeAllWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
}

} // namespace

class tst_AppDelegate : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        closeAllWindows();
        auto &notifications = app::AppNotifications::shared();
        notifications.pendingMainSection.reset();
        notifications.pendingSettingsSection.reset();
    }

    void trayIconTable_data()
    {
        QTest::addColumn<Activity>("activity");
        QTest::addColumn<TrayImage>("image");
        QTest::newRow("idle") << Activity{} << TrayImage::brandMark;
        QTest::newRow("dictation recording") << Activity{true, false, false} << TrayImage::recording;
        QTest::newRow("meeting recording") << Activity{false, false, true} << TrayImage::recording;
        QTest::newRow("transcribing") << Activity{false, true, false} << TrayImage::transcribing;
        QTest::newRow("meeting recording while dictation transcribes") << Activity{false, true, true}
                                                                        << TrayImage::recording;
    }

    void trayIconTable()
    {
        QFETCH(Activity, activity);
        QFETCH(TrayImage, image);
        QCOMPARE(program::trayImageFor(activity), image);

        program::TrayIcon tray({[] {}, [] {}, [] {}});
        tray.setActivity(activity);
        QCOMPARE(tray.image(), image);
        QVERIFY(!tray.icon().icon().isNull());
        // Trays that only show menus get the same actions from the menu.
        QVERIFY(tray.icon().contextMenu());
        QCOMPARE(tray.icon().contextMenu()->actions().size(), 4);
    }

    void startUpBuildsTheServicesFirstAndOpensNothingDirectly()
    {
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(false);
        const auto delegate = fixture.launch();
        QCOMPARE(fixture.steps, (QStringList{u"services"_s, u"constructed"_s}));
        QVERIFY(delegate->trayIcon());
        QCOMPARE(delegate->services().speechState(), speech::LoadState::unloaded());

        delegate->applicationDidFinishLaunching();
        // The onboarding window opens on the next turn of the event loop, never from inside the launch.
        QVERIFY(!visibleWindow(u"onboarding"_s));
        QTRY_VERIFY(visibleWindow(u"onboarding"_s));
        QCOMPARE(visibleWindow(u"onboarding"_s)->windowTitle(), u"歡迎使用 QELO"_s);
    }

    void onboardingLeavesTheRelaunchRequestAlone()
    {
        Fixture fixture;
        fixture.defaults.setValue(QLatin1StringView(app::reopenSettingsOnLaunchKey), true);
        const auto delegate = fixture.launch();
        QSignalSpy shown(&app::AppNotifications::shared(), &app::AppNotifications::showSection);
        delegate->applicationDidFinishLaunching();
        QTRY_VERIFY(visibleWindow(u"onboarding"_s));
        QVERIFY(fixture.defaults.value(QLatin1StringView(app::reopenSettingsOnLaunchKey)).toBool());
        QVERIFY(!visibleWindow(u"main"_s));
        QCOMPARE(shown.size(), 0);
    }

    void aRelaunchJumpsToTheGeneralSettingsOnceAfterADelay()
    {
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(true);
        fixture.defaults.setValue(QLatin1StringView(app::reopenSettingsOnLaunchKey), true);
        QSignalSpy shown(&app::AppNotifications::shared(), &app::AppNotifications::showSection);
        {
            const auto delegate = fixture.launch();
            QElapsedTimer clock;
            clock.start();
            delegate->applicationDidFinishLaunching();
            QVERIFY(!fixture.defaults.contains(QLatin1StringView(app::reopenSettingsOnLaunchKey)));
            QVERIFY(!visibleWindow(u"main"_s));
            QVERIFY(shown.wait(2000));
            QVERIFY(clock.elapsed() >= AppDelegate::settingsJumpDelay.count() - 10);
            // The main window took the request: the settings section at the general page.
            auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
            QVERIFY(main);
            QCOMPARE(main->navigation().section(), app::MainSection::settings);
            QCOMPARE(main->navigation().settingsSection(), app::SettingsSection::general);
            QVERIFY(!app::AppNotifications::shared().pendingMainSection);
            QVERIFY(!app::AppNotifications::shared().pendingSettingsSection);
            QVERIFY(!visibleWindow(u"onboarding"_s));
        }
        closeAllWindows();
        // The next launch finds no request: it shows nothing of its own.
        const auto again = fixture.launch();
        again->applicationDidFinishLaunching();
        QTest::qWait(AppDelegate::settingsJumpDelay.count() * 2);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!visibleWindow(u"main"_s));
    }

    void reopeningShowsTheMainWindowOnlyWhenNothingIsVisible()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        QVERIFY(delegate->applicationShouldHandleReopen(true));
        QVERIFY(!visibleWindow(u"main"_s));
        QVERIFY(delegate->applicationShouldHandleReopen(false));
        QWidget *main = visibleWindow(u"main"_s);
        QVERIFY(main);
        QCOMPARE(main->windowTitle(), u"QELO"_s);
        // A hidden main window is shown again, the same window.
        main->hide();
        delegate->scenes().openAppWindow(u"main"_s);
        QCOMPARE(visibleWindow(u"main"_s), main);
    }

    void theUpdateCommandShowsOnlyWithAFeed()
    {
        const auto texts = [](const QMenu &menu) {
            QStringList found;
            for (const QAction *action : menu.actions())
                found << action->text();
            return found;
        };
        Fixture fixture;
        const auto delegate = fixture.launch();
        QVERIFY(!texts(delegate->trayIcon()->menu()).contains(u"檢查更新…"_s));

        services::Updates withFeed(u"https://example.invalid/appcast.xml"_s);
        delegate->addUpdateCommand(withFeed);
        const QList<QAction *> actions = delegate->trayIcon()->menu().actions();
        const auto check = std::ranges::find_if(actions, [](QAction *action) { return action->text() == u"檢查更新…"_s; });
        QVERIFY(check != actions.end());
        QVERIFY(!(*check)->isEnabled());
    }

    void settingsWithoutAPageLeavesThePageAlone()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        app::AppNotifications::shared().pendingSettingsSection = app::SettingsSection::models;
        delegate->scenes().openSettings(std::nullopt);
        auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
        QVERIFY(main);
        QCOMPARE(main->navigation().section(), app::MainSection::settings);
        QCOMPARE(main->navigation().settingsSection(), app::SettingsSection::general);
        QCOMPARE(app::AppNotifications::shared().pendingSettingsSection, std::nullopt);
    }
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
