/*
 * Checks Permissions over a FakePermissionProbe, so the answers a desktop would give are set by
 * hand and the number of times it is asked can be counted. Microphone and input follow different
 * paths: the first call of microphone() starts a look on another thread whose answer arrives
 * through the event loop, while accessibility() is compared at once. The tests therefore wait with
 * QTRY_COMPARE on the microphone side and compare directly on the other. Signal spies and the
 * probe's counters then show that repeated calls, refreshes and unchanged answers cause no extra
 * looks or notifications.
 */
#include "services/Permissions.h"

#include "app/AppNotifications.h"
#include "platform/FakePermissionProbe.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace qelo;
using namespace Qt::Literals::StringLiterals;
using platform::FakePermissionProbe;
using services::Permissions;
using State = Permissions::State;
using Microphone = platform::PermissionProbe::Microphone;

// The data tables below use these types as columns, and QTest stores and fetches a cell through
// its metatype.
Q_DECLARE_METATYPE(qelo::platform::HotkeyRoad)
Q_DECLARE_METATYPE(qelo::platform::TypingRoad)
Q_DECLARE_METATYPE(qelo::platform::DisplayServer)
Q_DECLARE_METATYPE(std::optional<qelo::platform::PermissionProbe::Microphone>)

namespace {

// The permissions over a fake probe that the test keeps a hand on.
struct Fixture
{
    // A plain pointer, because the constructor hands ownership to permissions. It stays valid
    // exactly as long as permissions keeps the probe, and must not be deleted here.
    FakePermissionProbe *probe = new FakePermissionProbe;
    std::unique_ptr<Permissions> permissions;

    // The answers are set before Permissions is built, so even a question asked during
    // construction gets them. By default both microphone and input are granted; a test names only
    // what it wants refused.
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
    // Each row pairs what the probe says with the state that must come out. Input is a plain bool,
    // so accessibility can only be granted or denied here, while the microphone also has
    // notDetermined.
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
        // This first call starts the look and its return value is not the answer yet, so it is
        // dropped. The comparison below repeats the call while events run, until the look has
        // reported back.
        fixture.permissions->microphone();
        QTRY_COMPARE(fixture.permissions->microphone(), expectedMicrophone);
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
        // An empty list means that there must be no advice at all; otherwise the advice must
        // contain each of the listed pieces.
        QTest::addColumn<QStringList>("adviceMentions");
        QTest::newRow("X11: both") << HotkeyRoad::x11 << TypingRoad::x11 << DisplayServer::x11 << State::granted
                                   << QStringList{};
        QTest::newRow("Wayland: both portals") << HotkeyRoad::portal << TypingRoad::portal << DisplayServer::wayland
                                               << State::granted << QStringList{};
        // Typing works in this row, so the missing key alone has to be enough for denied. The row
        // below it and the copy-only one split the two causes in the same way.
        QTest::newRow("Wayland: a shortcut the desktop gave no key")
            << HotkeyRoad::portalWithoutKey << TypingRoad::portal << DisplayServer::wayland << State::denied
            << QStringList{"再檢查", "指定"};
        QTest::newRow("Wayland: command only, portal typing")
            << HotkeyRoad::commandOnly << TypingRoad::portal << DisplayServer::wayland << State::denied
            << QStringList{Permissions::dictationCommand(QStringLiteral("toggle"))};
        QTest::newRow("Wayland: portal hotkey, copy only")
            << HotkeyRoad::portal << TypingRoad::copyOnly << DisplayServer::wayland << State::denied
            << QStringList{"再檢查", "X11"};
        // With both roads missing, one advice text must cover both: the command to bind for the
        // hotkey and the hint to check again for typing.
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

        // The probe refuses input, so a granted state in the first two rows can come only from the
        // noted roads.
        Fixture fixture(Microphone::granted, false);
        QSignalSpy roads(fixture.permissions.get(), &Permissions::roadsChanged);
        fixture.permissions->noteRoads(hotkey, typing);
        // Noting the same pair twice must count as no change, which is why one signal is expected
        // for two calls.
        fixture.permissions->noteRoads(hotkey, typing);
        QCOMPARE(roads.size(), 1);
        QCOMPARE(fixture.permissions->accessibility(), accessibility);
        QCOMPARE(fixture.permissions->hotkeyRoad(), hotkey);
        QCOMPARE(fixture.permissions->typingRoad(), typing);
        // advice() is given the display server as an argument, so the rows for Wayland and X11
        // give the same result whatever session the tests run in.
        const QString advice = Permissions::advice(hotkey, typing, session);
        QCOMPARE(advice.isEmpty(), adviceMentions.isEmpty());
        for (const QString &mention : adviceMentions)
            QVERIFY2(advice.contains(mention), qPrintable(advice));
        // One newline means two lines of text, whichever roads are passed.
        QCOMPARE(Permissions::roadsText(hotkey, typing).count(u'\n'), 1);
    }

    void checkingAgainAsksTheDesktopAgain()
    {
        // Input is refused, so access is still missing after the request. It must then call the
        // retry function once and leave the poll running to notice a later grant.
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
        // Nobody has called microphone() yet, so this refresh must leave the count at zero.
        fixture.permissions->refresh();
        QCOMPARE(fixture.probe->microphoneChecks.load(), 0);
        fixture.permissions->microphone();
        QTRY_COMPARE(fixture.permissions->microphone(), State::granted);
        // The counter is read with load() because the look that raises it runs on another thread.
        QCOMPARE(fixture.probe->microphoneChecks.load(), 1);
        // Opening the device lights the desktop's microphone indicator, so a refresh (the poll, the settings
        // page's timer) does not look again; devices that change do.
        fixture.permissions->refresh();
        // Permissions has to have put its own callback into the probe; calling an empty one would
        // throw, so it is verified first. Calling it plays the part of a sound device being
        // plugged in or removed.
        QVERIFY(fixture.probe->microphonesChanged);
        fixture.probe->microphonesChanged();
        QTRY_COMPARE(fixture.probe->microphoneChecks.load(), 2);
        // Gives an extra look that is still queued the chance to run before the count is compared
        // again. Two is the first look plus the changed devices; the refresh adds none.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.probe->microphoneChecks.load(), 2);
    }

    // A look at the microphone opens the device, which can keep its caller waiting: it runs on a thread of its
    // own. Until it answers, the state is the one seen last, in the run before (kept in the settings) when this
    // run has seen none; with nothing seen before, it is "checking".
    void theMicrophoneIsLookedAtAwayFromTheCaller_data()
    {
        // No value means that there was no earlier run, so the settings start empty. An earlier
        // run that ended in notDetermined must lead to the same checking state, since it learnt
        // nothing worth showing.
        QTest::addColumn<std::optional<Microphone>>("lastRun");
        QTest::addColumn<Microphone>("answer");
        QTest::addColumn<State>("whileLooking");
        QTest::addColumn<State>("answered");
        QTest::newRow("first run") << std::optional<Microphone>() << Microphone::granted << State::checking
                                   << State::granted;
        QTest::newRow("granted before, refused now") << std::optional(Microphone::granted) << Microphone::denied
                                                     << State::granted << State::denied;
        QTest::newRow("refused before, granted now") << std::optional(Microphone::denied) << Microphone::granted
                                                     << State::denied << State::granted;
        QTest::newRow("nothing learnt before") << std::optional(Microphone::notDetermined) << Microphone::denied
                                               << State::checking << State::denied;
    }

    void theMicrophoneIsLookedAtAwayFromTheCaller()
    {
        QFETCH(std::optional<Microphone>, lastRun);
        QFETCH(Microphone, answer);
        QFETCH(State, whileLooking);
        QFETCH(State, answered);
        QTemporaryDir home;
        QSettings memory(home.filePath(u"settings.ini"_s), QSettings::IniFormat);
        // The earlier run is a whole Permissions object over the same settings. It is destroyed at
        // the end of this block, so what the second object knows of it can only have come through
        // memory.
        if (lastRun) {
            auto *probe = new FakePermissionProbe;
            probe->microphoneAnswer = *lastRun;
            Permissions before(std::unique_ptr<platform::PermissionProbe>(probe), &memory);
            before.microphone();
            QTRY_COMPARE(probe->microphoneChecks.load(), 1);
            // The count above shows that the probe was asked, not that the answer has come back.
            // Leaving checking shows the latter, and it holds for notDetermined too.
            QTRY_VERIFY(before.microphone() != State::checking);
        }

        auto *probe = new FakePermissionProbe;
        probe->microphoneAnswer = answer;
        // Held before Permissions exists, so no look can finish early and the state in between can
        // be compared without a race.
        probe->holdMicrophone();
        Permissions permissions(std::unique_ptr<platform::PermissionProbe>(probe), &memory);
        // A failing QCOMPARE returns from the function at once, and the look would stay held.
        // Being declared after permissions, the guard runs before it is destroyed, while the probe
        // it points to still lives. On the normal path the release is called twice.
        const auto release = qScopeGuard([probe] { probe->releaseMicrophone(); });
        QSignalSpy changes(&permissions, &Permissions::microphoneChanged);
        QCOMPARE(permissions.microphone(), whileLooking);
        // The thread pointer stays null until the look has begun. Waiting for it makes the next
        // state comparison fall while the look is really under way.
        QTRY_VERIFY(probe->microphoneThread.load() != nullptr);
        QVERIFY(probe->microphoneThread.load() != QThread::currentThread());
        QCOMPARE(permissions.microphone(), whileLooking);
        probe->releaseMicrophone();
        QTRY_COMPARE(permissions.microphone(), answered);
        // With nothing remembered, the start of the look is a change as well as its answer, so two
        // signals come. A remembered state stands until the answer replaces it, which makes one:
        // from granted to denied, for instance.
        QCOMPARE(changes.size(), whileLooking == State::checking ? 2 : 1);
    }

    void aRefreshWithTheSameAnswersNotifiesNobody()
    {
        Fixture fixture;
        fixture.permissions->microphone();
        QTRY_COMPARE(fixture.permissions->microphone(), State::granted);
        // The spies are made after the first look has settled, so its own signals are not counted.
        QSignalSpy microphone(fixture.permissions.get(), &Permissions::microphoneChanged);
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        fixture.permissions->refresh();
        fixture.probe->microphonesChanged();
        QTRY_COMPARE(fixture.probe->microphoneChecks.load(), 2);
        // The count goes up on the look's side; the answer still has to reach this thread. Without
        // running the events, a wrong signal could arrive after the comparison and be missed.
        QCoreApplication::processEvents();
        QCOMPARE(microphone.size(), 0);
        QCOMPARE(accessibility.size(), 0);
        fixture.probe->microphoneAnswer = Microphone::denied;
        fixture.probe->microphonesChanged();
        // The same callback with a different answer does notify, which shows that the silence
        // above came from equal answers and not from a dead connection.
        QTRY_COMPARE(microphone.size(), 1);
        QCOMPARE(accessibility.size(), 0);
    }

    void requestingADeniedMicrophoneOpensTheSoundSettings()
    {
        Fixture fixture(Microphone::denied);
        fixture.permissions->microphone();
        QTRY_COMPARE(fixture.permissions->microphone(), State::denied);
        fixture.permissions->requestMicrophone();
        QCOMPARE(fixture.probe->soundSettingsOpened, 1);
        QCoreApplication::processEvents();
        // After a refusal the request leads to the sound settings and does not open the device
        // again, so the count stays at the first look.
        QCOMPARE(fixture.probe->microphoneChecks.load(), 1);

        fixture.probe->microphoneAnswer = Microphone::granted;
        // Reset, so that zero below means that the second request opened nothing.
        fixture.probe->soundSettingsOpened = 0;
        fixture.probe->microphonesChanged();
        QTRY_COMPARE(fixture.permissions->microphone(), State::granted);
        fixture.permissions->requestMicrophone();
        QCOMPARE(fixture.probe->soundSettingsOpened, 0);
        // Three looks: the first one, the changed devices, and the request itself, which looks
        // again when the state is granted.
        QTRY_COMPARE(fixture.probe->microphoneChecks.load(), 3);
    }

    void withoutASoundSettingsToolTheExplanationShowsInPlace()
    {
        Fixture fixture;
        fixture.probe->soundSettingsInstalled = false;
        // The returned optional tells the caller what is left to do: a text to show in place when
        // no tool could be opened, nothing when the tool was.
        QCOMPARE(fixture.permissions->openPrivacySettings(Permissions::Pane::microphone),
                 std::optional(Permissions::explanation(Permissions::Pane::microphone)));
        fixture.probe->soundSettingsInstalled = true;
        QCOMPARE(fixture.permissions->openPrivacySettings(Permissions::Pane::microphone), std::nullopt);
        // Input synthesis has no settings tool: the session decides it.
        QVERIFY(fixture.permissions->openPrivacySettings(Permissions::Pane::accessibility).has_value());
    }

    void theDictationHotkeyFailingShowsAsNoAccessibility()
    {
        // The probe grants input here, so the denied state below can come only from the failed
        // hotkey.
        Fixture fixture;
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        fixture.permissions->noteHotkeyInstall(false, QStringLiteral("grab refused"));
        QCOMPARE(fixture.permissions->accessibility(), State::denied);
        QCOMPARE(fixture.permissions->hotkeyProblem(), std::optional(QStringLiteral("grab refused")));
        // The refresh asks the probe, which still says yes. A noted failure must outlast that and
        // end only with a successful install.
        fixture.permissions->refresh();
        QCOMPARE(fixture.permissions->accessibility(), State::denied);
        fixture.permissions->noteHotkeyInstall(true);
        QCOMPARE(fixture.permissions->accessibility(), State::granted);
        QCOMPARE(fixture.permissions->hotkeyProblem(), std::nullopt);
        // One change to denied and one back to granted; the refresh in between adds none.
        QCOMPARE(accessibility.size(), 2);
    }

    void thePollPostsOnceWhenInputBecomesPossible()
    {
        Fixture fixture(Microphone::granted, false);
        // The notice comes from the shared AppNotifications object and not from Permissions, so
        // the spy watches that one and is in place before the poll starts.
        QSignalSpy granted(&app::AppNotifications::shared(), &app::AppNotifications::accessibilityGranted);
        fixture.permissions->pollAccessibility();
        // A second call restarts the poll rather than adding one.
        fixture.permissions->pollAccessibility();
        // Taken after both calls, so a higher count later proves that the running poll asked, and
        // not the calls that started it.
        const int checks = fixture.probe->inputChecks;
        QTRY_VERIFY(fixture.probe->inputChecks > checks);
        QCOMPARE(granted.size(), 0);
        fixture.probe->inputAnswer = true;
        QVERIFY(granted.wait(2000));
        // The poll ends itself with the grant. Together with the single notice below, this shows
        // that starting it twice left nothing running.
        QVERIFY(!fixture.permissions->isPolling());
        QCOMPARE(fixture.permissions->accessibility(), State::granted);
        QCOMPARE(granted.size(), 1);
    }

    // Becoming active looks at the session again, but not at the microphone, whose devices tell when they change.
    void becomingActiveRefreshes()
    {
        Fixture fixture(Microphone::granted, false);
        // The microphone has to be looked at once first: before that a refresh leaves it alone
        // anyway, and the unchanged count at the end would prove nothing.
        fixture.permissions->microphone();
        QTRY_COMPARE(fixture.probe->microphoneChecks.load(), 1);
        const int microphoneChecks = fixture.probe->microphoneChecks;
        fixture.probe->inputAnswer = true;
        QSignalSpy accessibility(fixture.permissions.get(), &Permissions::accessibilityChanged);
        // Emitting the application's own signal stands in for a window being activated. The change
        // is expected by the time emit returns, so the next line does not wait.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(accessibility.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.probe->microphoneChecks.load(), microphoneChecks);
    }
};

// Builds the application object that qGuiApp refers to and that the waits need for their events.
// The moc file is included below because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(tst_Permissions)
#include "tst_Permissions.moc"
