#include "services/Permissions.h"

#include "app/AppNotifications.h"
#include "platform/FakePermissionProbe.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using platform::FakePermissionProbe;
using services::Permissions;
using State = Permissions::State;
using Microphone = platform::PermissionProbe::Microphone;

Q_DECLARE_METATYPE(qelo::platform::HotkeyRoad)
Q_DECLARE_METATYPE(qelo::platform::TypingRoad)
Q_DECLARE_METATYPE(qelo::platform::DisplayServer)

namespace {

// The permissions over a fake probe that the test keeps a hand on.
struct Fixture
{
    FakePermissionProbe *probe = new FakePermissionProbe;
    std::unique_ptr<Permissions> permissions;

    explicit Fixture(Microphone microphone = Microphone::granted, bool input = true)
    {
        probe->microphoneAnswer = microphone;
        probe->inputAnswer = input;
        permissions = std::make_unique<Permissions>(std::unique_ptr<platform::PermissionProbe>(probe));
    }
};

} // namespace

class tst_Permissions : public QObject
{
    Q_OBJECT

private slots:
    void statesFollowTheProbe_data()
    {
        QTest::addColumn<Microphone>("microphone");
        QTest::addColumn<bool>("input");
        QTest::addColumn<State>("expectedMicrophone");
        QTest::addColumn<State>("expectedAccessibility");
        QTest::newRow("device opens, X11") << Microphone::granted << true << State::granted << State::granted;
        QTest::newRow("no device, no XTest") << Microphone::denied << false << State::denied << State::denied;
        QTest::newRow("not asked yet") << Microphone::notDetermined << true << State::notDetermined
                                       << State::granted;
    }

    void statesFollowTheProbe()
    {
        QFETCH(Microphone, microphone);
        QFETCH(bool, input);
        QFETCH(State, expectedMicrophone);
        QFETCH(State, expectedAccessibility);
        Fixture fixture(microphone, input);
        QCOMPARE(fixture.permissions->microphone(), expectedMicrophone);
        QCOMPARE(fixture.permissions->accessibility(), expectedAccessibility);
    }

    // What dictation notes of its roads overrides the probe, which only knows the X server.
    void roadsDecideAccessibility_data()
    {
        using platform::HotkeyRoad;
        using platform::TypingRoad;
        using platform::DisplayServer;
        QTest::addColumn<HotkeyRoad>("hotkey");
        QTest::addColumn<TypingRoad>("typing");
        QTest::addColumn<DisplayServer>("session");
        QTest::addColumn<State>("accessibility");
        QTest::addColumn<QStringList>("adviceMentions");
        QTest::newRow("X11: both") << HotkeyRoad::x11 << TypingRoad::x11 << DisplayServer::x11 << State::granted
                                   << QStringList{};
        QTest::newRow("Wayland: both portals") << HotkeyRoad::portal << TypingRoad::portal << DisplayServer::wayland
                                               << State::granted << QStringList{};
        QTest::newRow("Wayland: a shortcut the desktop gave no key")
            << HotkeyRoad::portalWithoutKey << TypingRoad::portal << DisplayServer::wayland << State::denied
            << QStringList{"再檢查", "指定"};
        QTest::newRow("Wayland: command only, portal typing")
            << HotkeyRoad::commandOnly << TypingRoad::portal << DisplayServer::wayland << State::denied
            << QStringList{Permissions::dictationCommand(QStringLiteral("toggle"))};
        QTest::newRow("Wayland: portal hotkey, copy only")
            << HotkeyRoad::portal << TypingRoad::copyOnly << DisplayServer::wayland << State::denied
            << QStringList{"再檢查", "X11"};
        QTest::newRow("Wayland: neither") << HotkeyRoad::commandOnly << TypingRoad::copyOnly << DisplayServer::wayland
                                          << State::denied << QStringList{Permissions::dictationCommand(QStringLiteral("toggle")), "再檢查"};
    }

    void roadsDecideAccessibility()
    {
        QFETCH(platform::HotkeyRoad, hotkey);
        QFETCH(platform::TypingRoad, typing);
        QFETCH(platform::DisplayServer, session);
        QFETCH(State, accessibility);
        QFETCH(QStringList, adviceMentions);

        Fixture fixture(Microphone::granted, false);
        QSignalSpy roads(fixture.permissions.get(), &Permissions::roadsChanged);
        fixture.permissions->noteRoads(hotkey, typing);
        fixture.permissions->noteRoads(hotkey, typing);
        QCOMPARE(roads.size(), 1);
        QCOMPARE(fixture.permissions->accessibility(), accessibility);
        QCOMPARE(fixture.permissions->hotkeyRoad(), hotkey);
        QCOMPARE(fixture.permissions->typingRoad(), typing);
        const QString advice = Permissions::advice(hotkey, typing, session);
        QCOMPARE(advice.isEmpty(), adviceMentions.isEmpty());
        for (const QString &mention : adviceMentions)
            QVERIFY2(advice.contains(mention), qPrintable(advice));
        QCOMPARE(Permissions::roadsText(hotkey, typing).count(u'\n'), 1);
    }

    void checkingAgainAsksTheDesktopAgain()
    {
        Fixture fixture(Microphone::granted, false);
        int retries = 0;
        fixture.permissions->setRetryAccess([&retries] { ++retries; });
        fixture.permissions->requestAccessibility();
        QCOMPARE(retries, 1);
        QVERIFY(fixture.permissions->isPolling());
    }

    // Opening a sound device sets up the whole media stack: nothing does it before the state is asked for.
    void theMicrophoneIsLookedAtOnlyOnceAsked()
    {
        Fixture fixture;
        fixture.permissions->refresh();
        QCOMPARE(fixture.probe->microphoneChecks, 0);
        QCOMPARE(fixture.permissions->microphone(), State::granted);
        QCOMPARE(fixture.probe->microphoneChecks, 1);
        fixture.permissions->microphone();
        QCOMPARE(fixture.probe->microphoneChecks, 1);
        // Opening the device lights the desktop's microphone indicator, so a refresh (the poll, the settings
        // page's timer) does not look again; devices that change do.
        fixture.permissions->refresh();
        QCOMPARE(fixture.probe->microphoneChecks, 1);
        QVERIFY(fixture.probe->microphonesChanged);
        fixture.probe->microphonesChanged();
        QCOMPARE(fixture.probe->microphoneChecks, 2);
    }

    void aRefreshWithTheSameAnswersNotifiesNobody()
    {
        Fixture fixture;
        fixture.permissions->microphone();
        QSignalSpy microphone(fixture.permissions.get(), &Permissions::microphoneChanged);
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        fixture.permissions->refresh();
        QCOMPARE(microphone.size(), 0);
        QCOMPARE(accessibility.size(), 0);
        fixture.probe->microphoneAnswer = Microphone::denied;
        fixture.probe->microphonesChanged();
        QCOMPARE(microphone.size(), 1);
        QCOMPARE(accessibility.size(), 0);
    }

    void requestingADeniedMicrophoneOpensTheSoundSettings()
    {
        Fixture fixture(Microphone::denied);
        QCOMPARE(fixture.permissions->microphone(), State::denied);
        const int checks = fixture.probe->microphoneChecks;
        fixture.permissions->requestMicrophone();
        QCOMPARE(fixture.probe->soundSettingsOpened, 1);
        QCOMPARE(fixture.probe->microphoneChecks, checks);

        fixture.probe->microphoneAnswer = Microphone::granted;
        fixture.probe->soundSettingsOpened = 0;
        fixture.probe->microphonesChanged();
        fixture.permissions->requestMicrophone();
        QCOMPARE(fixture.probe->soundSettingsOpened, 0);
        QCOMPARE(fixture.permissions->microphone(), State::granted);
    }

    void withoutASoundSettingsToolTheExplanationShowsInPlace()
    {
        Fixture fixture;
        fixture.probe->soundSettingsInstalled = false;
        QCOMPARE(fixture.permissions->openPrivacySettings(Permissions::Pane::microphone),
                 std::optional(Permissions::explanation(Permissions::Pane::microphone)));
        fixture.probe->soundSettingsInstalled = true;
        QCOMPARE(fixture.permissions->openPrivacySettings(Permissions::Pane::microphone), std::nullopt);
        // Input synthesis has no settings tool: the session decides it.
        QVERIFY(fixture.permissions->openPrivacySettings(Permissions::Pane::accessibility).has_value());
    }

    void theDictationHotkeyFailingShowsAsNoAccessibility()
    {
        Fixture fixture;
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        fixture.permissions->noteHotkeyInstall(false, QStringLiteral("grab refused"));
        QCOMPARE(fixture.permissions->accessibility(), State::denied);
        QCOMPARE(fixture.permissions->hotkeyProblem(), std::optional(QStringLiteral("grab refused")));
        fixture.permissions->refresh();
        QCOMPARE(fixture.permissions->accessibility(), State::denied);
        fixture.permissions->noteHotkeyInstall(true);
        QCOMPARE(fixture.permissions->accessibility(), State::granted);
        QCOMPARE(fixture.permissions->hotkeyProblem(), std::nullopt);
        QCOMPARE(accessibility.size(), 2);
    }

    void thePollPostsOnceWhenInputBecomesPossible()
    {
        Fixture fixture(Microphone::granted, false);
        QSignalSpy granted(&app::AppNotifications::shared(), &app::AppNotifications::accessibilityGranted);
        fixture.permissions->pollAccessibility();
        // A second call restarts the poll rather than adding one.
        fixture.permissions->pollAccessibility();
        const int checks = fixture.probe->inputChecks;
        QTRY_VERIFY(fixture.probe->inputChecks > checks);
        QCOMPARE(granted.size(), 0);
        fixture.probe->inputAnswer = true;
        QVERIFY(granted.wait(2000));
        QVERIFY(!fixture.permissions->isPolling());
        QCOMPARE(fixture.permissions->accessibility(), State::granted);
        QCOMPARE(granted.size(), 1);
    }

    // Becoming active looks at the session again, but not at the microphone, whose devices tell when they change.
    void becomingActiveRefreshes()
    {
        Fixture fixture(Microphone::granted, false);
        fixture.permissions->microphone();
        const int microphoneChecks = fixture.probe->microphoneChecks;
        fixture.probe->inputAnswer = true;
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(accessibility.size(), 1);
        QCOMPARE(fixture.probe->microphoneChecks, microphoneChecks);
    }
};

QTEST_MAIN(tst_Permissions)
#include "tst_Permissions.moc"
