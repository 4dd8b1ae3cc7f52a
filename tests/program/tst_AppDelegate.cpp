/*
 * Launches the program's delegate over fakes and checks what a user would notice: the tray icon,
 * which windows open and when, the settings jump after a relaunch, alerts, the update command and
 * the capsule. A Fixture supplies settings and services from a temporary folder; launch() builds
 * the delegate and its scenes, and a test calls applicationDidFinishLaunching itself when it needs
 * the rest of start-up. Windows, pending section requests, the appearance and told notices belong
 * to the whole process, so tests must clear what they leave there. Much of start-up is queued,
 * which is why many checks wait on the event loop.
 */
#include "program/AppDelegate.h"

#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/SetAside.h"
#include "dictation/Clock.h"
#include "dictation/HotkeyField.h"
#include "dictation/HotkeyManager.h"
#include "dictation/Microphone.h"
#include "dictation/RecordingIndicator.h"
#include "hub/HubCache.h"
#include "platform/Clipboard.h"
#include "platform/FakeKeyboardTap.h"
#include "platform/FakePermissionProbe.h"
#include "platform/InputSynthesizer.h"
#include "program/TrayIcon.h"
#include "services/Permissions.h"
#include "services/Updates.h"
#include "speech/LocalSpeechEngine.h"
#include "store/ModelContainer.h"
#include "store/Transcript.h"
#include "design/Theme.h"
#include "ui/main/LibraryPage.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/settings/SettingsEnvironment.h"
#include "ui/settings/SettingsView.h"
#include "ui/subtitles/SubtitlesView.h"
#include "ui/transcript/TranscriptDetailView.h"

#include "LocalSpeechFakes.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qelo;
using namespace Qt::StringLiterals;
using program::Activity;
using program::AppDelegate;
using program::TrayImage;
using DictationPhase = dictation::DictationController::Phase;
using RecorderPhase = jobs::MeetingRecorder::Phase;

namespace {

// Settings and user defaults in a temporary folder, and a delegate over them whose services use an in-memory
// store, an empty models folder (unless a local model is installed) and fakes for the desktop.
struct Fixture
{
    // The order of the members matters: the defaults file lies in this folder and the settings
    // refer to the defaults, so each is built after what it needs and destroyed before it.
    QTemporaryDir home;
    QSettings defaults{home.filePath(u"settings.ini"_s), QSettings::IniFormat};
    app::AppSettings settings{defaults};
    services::Permissions permissions{std::make_unique<platform::FakePermissionProbe>()};
    // Records the order of start-up: launch() adds "services" when the factory runs and
    // "constructed" once the delegate's constructor has returned.
    QStringList steps;
    // Borrowed: the services own the microphone, so this is null until the dictation devices are
    // made and must not be used after the delegate is gone.
    dictation::FakeMicrophone *microphone = nullptr;
    // Shared with the loader, so the test can hold and release the calls of the very recognizer
    // the services use.
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();

    QString models() const { return home.filePath(u"Models"_s); }

    // A local speech model as a finished download leaves it, selected; it opens as the scripted recognizer.
    void installLocalModel(const QString &repository, const QString &id)
    {
        const hub::HubCache cache(hub::HubCache::rootIn(models()));
        // A failing QVERIFY returns from this helper alone; the calling test is marked as failed
        // but goes on.
        QVERIFY(QDir().mkpath(QFileInfo(cache.refFile(repository, u"main"_s)).path()));
        QFile ref(cache.refFile(repository, u"main"_s));
        QVERIFY(ref.open(QIODevice::WriteOnly));
        // The ref's content is the name of the snapshot folder, so it has to equal the "0123abcd"
        // created below.
        ref.write("0123abcd");
        ref.close();
        // The snapshot stays empty: the loader given in launch() reads no model files.
        QVERIFY(QDir().mkpath(cache.snapshotFolder(repository, u"0123abcd"_s)));
        // A marker file for the repository goes with the snapshot. It lies in a folder of its own
        // that the engine names, so both paths are asked of the engine and not spelled out here.
        const QString markers = speech::LocalSpeechEngine::markerFolder(models());
        QVERIFY(QDir().mkpath(markers));
        QFile marker(QDir(markers).filePath(speech::LocalSpeechEngine::markerName(repository)));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write(repository.toUtf8());
        settings.setWhisperModel(id);
    }

    // The factory captures this fixture and the delegate refers to its settings, so the fixture
    // must outlive the delegate. Tests declare it first, which gives that order of destruction.
    // Start-up beyond the scenes is left to the test.
    std::unique_ptr<AppDelegate> launch()
    {
        auto delegate = std::make_unique<AppDelegate>(settings, defaults, [this] {
            steps << u"services"_s;
            // The speech loader ignores the model kind, the path and the stop token and returns
            // the fixture's recognizer. Defaults and permissions are passed by address and remain
            // the fixture's.
            services::AppServices::Environment environment{
                .modelsDirectory = models(),
                .defaults = &defaults,
                .storeOnDisk = false,
                .whisperFactory = {},
                .localSpeechLoader = [recognizer = recognizer](speech::ModelKind, const QString &, std::stop_token)
                    -> std::expected<std::shared_ptr<speech::SpeechRecognizer>, QString> { return recognizer; },
                .dictationDevices =
                    [this] {
                        dictation::DictationDevices devices;
                        devices.keyboard = std::make_unique<platform::FakeKeyboardTap>();
                        auto mic = std::make_unique<dictation::FakeMicrophone>();
                        // Taken before the move on the next line, after which the local pointer is
                        // empty.
                        microphone = mic.get();
                        devices.microphone = std::move(mic);
                        devices.input = std::make_unique<platform::FakeInputSynthesizer>();
                        devices.clipboard = std::make_unique<platform::FakeClipboard>();
                        devices.clock = std::make_unique<dictation::ManualClock>();
                        return devices;
                    },
                .recordingsDirectory = home.filePath(u"Recordings"_s),
                .makeSystemTap = {},
                .permissions = &permissions};
            return std::make_unique<services::AppServices>(settings, std::move(*store::makeModelContainer(true)),
                                                           std::move(environment));
        });
        steps << u"constructed"_s;
        delegate->buildScenes();
        return delegate;
    }
};

// Finds a window by its scene id, which is its object name. Hidden windows do not count, so a null
// result means "not on screen" and says nothing about whether the window exists.
QWidget *visibleWindow(const QString &id)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == id)
            return window;
    }
    return nullptr;
}

// Hides the windows and does not delete them, as they may still have an owner.
void closeAllWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
}

} // namespace

// Tests that need a delegate launch one of their own, so settings and records do not pass from one
// to the next; cleanup deals with part of what the process shares.
class tst_AppDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every data row, after failed ones too. A section
    // request left pending would otherwise be taken up by the next test's main window.
    void cleanup()
    {
        closeAllWindows();
        auto &notifications = app::AppNotifications::shared();
        notifications.pendingMainSection.reset();
        notifications.pendingSettingsSection.reset();
    }

    // The appearance setting turns the program's windows, Qt's own drawing included, on a desktop that takes no
    // colour scheme from a program; changing the setting while running does the same.
    void theAppearanceSettingTurnsTheProgram()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        // A guard, because a failing QCOMPARE returns at once, and the appearance belongs to the
        // process and would colour the tests that follow.
        const auto restore = qScopeGuard([] { program::applyAppearance(app::AppearanceMode::system); });
        fixture.settings.setAppearance(app::AppearanceMode::dark);
        // Compared without waiting: the change has to be complete when the setter returns, in the
        // theme and in Qt's palette alike.
        QCOMPARE(design::Theme::programAppearance(), design::Appearance::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Base), design::Theme::surface.dark);
        fixture.settings.setAppearance(app::AppearanceMode::light);
        QCOMPARE(design::Theme::programAppearance(), design::Appearance::light);
        QCOMPARE(QApplication::palette().color(QPalette::Base), design::Theme::surface.light);
    }

    void trayIconTable_data()
    {
        QTest::addColumn<Activity>("activity");
        QTest::addColumn<TrayImage>("image");
        // The three flags are, in order, dictation recording, dictation transcribing and meeting
        // recording. The last row fixes the precedence: with transcribing and a meeting recording
        // both set, the recording image wins.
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

        // Checks the table a second time through a real tray icon, since the image there also has
        // to be applied. Its three callbacks do nothing because no action is triggered.
        program::TrayIcon tray({[] {}, [] {}, [] {}});
        tray.setActivity(activity);
        QCOMPARE(tray.image(), image);
        QVERIFY(!tray.icon().icon().isNull());
        // Trays that only show menus get the same actions from the menu.
        QVERIFY(tray.icon().contextMenu());
        // Counts everything in the menu, a separator included, in a tray without the update
        // command.
        QCOMPARE(tray.icon().contextMenu()->actions().size(), 4);
    }

    void trayActivityFollowsDictationAndTheMeetingRecorder_data()
    {
        QTest::addColumn<DictationPhase>("dictation");
        QTest::addColumn<RecorderPhase>("meeting");
        QTest::addColumn<Activity>("activity");
        // A recording phase carries its starting time; one value serves all rows, as the expected
        // activity does not depend on it.
        const QDateTime now = QDateTime::currentDateTime();
        QTest::newRow("both idle") << DictationPhase::idle() << RecorderPhase::idle() << Activity{};
        QTest::newRow("dictation recording") << DictationPhase::recording(now) << RecorderPhase::idle()
                                             << Activity{true, false, false};
        // Besides dictation transcribing, this row shows that a meeting recorder which is
        // finishing sets no flag. The next one shows the same for a dictation that is done.
        QTest::newRow("dictation transcribing") << DictationPhase::transcribing() << RecorderPhase::finishing()
                                                << Activity{false, true, false};
        QTest::newRow("meeting recording") << DictationPhase::done() << RecorderPhase::recording(now)
                                           << Activity{false, false, true};
        QTest::newRow("failures show nothing") << DictationPhase::failed(u"x"_s) << RecorderPhase::failed(u"y"_s)
                                               << Activity{};
    }

    void trayActivityFollowsDictationAndTheMeetingRecorder()
    {
        QFETCH(DictationPhase, dictation);
        QFETCH(RecorderPhase, meeting);
        QFETCH(Activity, activity);
        QCOMPARE(program::activityFor(dictation, meeting), activity);
    }

    void theTrayIconShowsWhatDictationDoes()
    {
        Fixture fixture;
        fixture.installLocalModel(u"ggml-org/Qwen3-ASR-0.6B-GGUF"_s, u"mlx:ggml-org/Qwen3-ASR-0.6B-GGUF"_s);
        // Keeps the transcription from completing, so the transcribing state lasts long enough to
        // be checked.
        fixture.recognizer->holdCalls = true;
        const auto delegate = fixture.launch();
        dictation::DictationController &dictation = delegate->services().dictation();
        // The model loads in the background and dictation needs it ready, hence the wait of up to
        // 20 seconds before recording starts.
        QTRY_COMPARE_WITH_TIMEOUT(delegate->services().speechState().kind, speech::LoadState::Kind::ready, 20000);
        QCOMPARE(delegate->trayIcon()->image(), TrayImage::brandMark);

        dictation.startRecording();
        // From here on the image is compared right after each step, without running the event
        // loop: the icon has to follow the phase directly.
        QCOMPARE(delegate->trayIcon()->image(), TrayImage::recording);
        fixture.microphone->deliver(std::vector<float>(16000, 0.1f));
        dictation.stopAndTranscribe();
        QCOMPARE(dictation.phase(), DictationPhase::transcribing());
        QCOMPARE(delegate->trayIcon()->image(), TrayImage::transcribing);
        dictation.cancel();
        // The icon returns to the brand mark although the recognizer's call is still held.
        // Releasing it afterwards lets that call end.
        QCOMPARE(delegate->trayIcon()->image(), TrayImage::brandMark);
        fixture.recognizer->release();
    }

    void startUpBuildsTheServicesFirstAndOpensNothingDirectly()
    {
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(false);
        const auto delegate = fixture.launch();
        // The services must exist before the delegate's constructor returns. The whole list is
        // compared, so building them twice would fail as well.
        QCOMPARE(fixture.steps, (QStringList{u"services"_s, u"constructed"_s}));
        QVERIFY(delegate->trayIcon());
        // With no model in the folder, a launch has nothing to load.
        QCOMPARE(delegate->services().speechState(), speech::LoadState::unloaded());

        delegate->applicationDidFinishLaunching();
        // The onboarding window opens on the next turn of the event loop, never from inside the launch.
        QVERIFY(!visibleWindow(u"onboarding"_s));
        // Waiting runs the event loop, which is what lets the queued opening happen.
        QTRY_VERIFY(visibleWindow(u"onboarding"_s));
        QCOMPARE(visibleWindow(u"onboarding"_s)->windowTitle(), u"歡迎使用 QELO"_s);
        // It stands in the middle of the screen, not where the window system would drop it.
        const QWidget *onboarding = visibleWindow(u"onboarding"_s);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The expected corner is computed from the window's size without its frame, while the
        // corner compared is that of the frame.
        QCOMPARE(onboarding->frameGeometry().topLeft(), program::centredPosition(onboarding->size(), available));
        // Checks the middle without going through centredPosition; the 4 pixels allow for rounding
        // and a thin frame.
        QVERIFY(qAbs(onboarding->frameGeometry().center().x() - available.center().x()) <= 4);
    }

    void aWindowLargerThanTheScreenKeepsItsCornerOnIt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // On a screen that starts at x 1000 and measures 600 by 600, a 400 by 300 window goes to x
        // 1000 + (600 - 400) / 2 = 1100 and y (600 - 300) / 2 = 150. A width of 1200 would give
        // 1000 - 300 = 700, off the screen, so 1000 is expected; a height of 900 would give -150,
        // so 0 is.
        QTest::newRow("fits") << QSize(400, 300) << QPoint(1100, 150);
        QTest::newRow("too wide") << QSize(1200, 300) << QPoint(1000, 150);
        QTest::newRow("too tall") << QSize(400, 900) << QPoint(1100, 0);
    }

    void aWindowLargerThanTheScreenKeepsItsCornerOnIt()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        // A second screen to the right of a first one 1000 wide, 600 high.
        QCOMPARE(program::centredPosition(size, QRect(1000, 0, 600, 600)), expected);
    }

    // Files set aside because they could not be read are told in a window once the program is up, each one
    // once: what was found while starting, then what is found later in a window of its own.
    void filesSetAsideAreToldOnce()
    {
        (void)app::takeToldNotices();
        // The line above empties the process-wide list first, so a notice from an earlier test
        // cannot turn up in this one's alert.
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(true);
        const auto delegate = fixture.launch();
        // Told before the launch finishes, so it stands for a file found damaged during start-up.
        app::tellOnce(u"第一個檔案已移到「/tmp/a.damaged」。"_s);
        delegate->applicationDidFinishLaunching();
        // What the alert on screen says.
        const auto alertText = [&] {
            // Asks for the current alert on every call and returns an empty list while none is
            // visible, so the waiting checks below can poll it.
            QWidget *alert = delegate->toldAlert();
            QStringList texts;
            if (alert && alert->isVisible())
                for (const QLabel *label : alert->findChildren<QLabel *>())
                    texts << label->text();
            return texts;
        };
        QTRY_VERIFY(alertText().contains(u"第一個檔案已移到「/tmp/a.damaged」。"_s));
        // The alert has taken the notice off the list, which is why it will not be told again.
        QVERIFY(app::takeToldNotices().isEmpty());
        // Guarded pointers turn null when the alerts are deleted; the last check of this test
        // relies on that.
        QPointer<QWidget> first = delegate->toldAlert();

        app::tellOnce(u"第二個檔案已移到「/tmp/b.damaged」。"_s);
        QTRY_VERIFY(alertText().contains(u"第二個檔案已移到「/tmp/b.damaged」。"_s));
        QPointer<QWidget> second = delegate->toldAlert();
        QVERIFY(second != first);
        QVERIFY(!alertText().join(u'\n').contains(u"第一個"_s));
        // Closed, they go.
        first->close();
        second->close();
        // Deletion may be left to the event loop, so this waits for it. Closing must destroy the
        // alerts and not just hide them.
        QTRY_VERIFY(!first && !second);
    }

    void onboardingLeavesTheRelaunchRequestAlone()
    {
        // Onboarding has not been completed in fresh settings, so it takes precedence over the
        // request. The key has to survive, so that a later launch can still act on it.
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
        // Declared outside the block below, so it counts the signals of both launches.
        QSignalSpy shown(&app::AppNotifications::shared(), &app::AppNotifications::showSection);
        {
            const auto delegate = fixture.launch();
            QElapsedTimer clock;
            clock.start();
            delegate->applicationDidFinishLaunching();
            // The request is removed during the launch and not when the jump happens, so it is
            // used up even if the program ends before the delay is over.
            QVERIFY(!fixture.defaults.contains(QLatin1StringView(app::reopenSettingsOnLaunchKey)));
            QVERIFY(!visibleWindow(u"main"_s));
            QVERIFY(shown.wait(2000));
            // The 10 ms of slack are there because a timer may fire slightly early by this clock.
            QVERIFY(clock.elapsed() >= AppDelegate::settingsJumpDelay.count() - 10);
            // The main window took the request: the settings section at the general page.
            auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
            QVERIFY(main);
            QCOMPARE(main->navigation().section(), app::MainSection::settings);
            QCOMPARE(main->navigation().settingsSection(), app::SettingsSection::general);
            // Both pending values must be gone, or a main window opened later would jump to the
            // settings again.
            QVERIFY(!app::AppNotifications::shared().pendingMainSection);
            QVERIFY(!app::AppNotifications::shared().pendingSettingsSection);
            QVERIFY(!visibleWindow(u"onboarding"_s));
        }
        closeAllWindows();
        // The next launch finds no request: it shows nothing of its own.
        const auto again = fixture.launch();
        again->applicationDidFinishLaunching();
        // Twice the delay, so a jump wrongly scheduled by this launch would have happened by now.
        // The count of 1 is the first launch's signal.
        QTest::qWait(AppDelegate::settingsJumpDelay.count() * 2);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!visibleWindow(u"main"_s));
    }

    void reopeningShowsTheMainWindowOnlyWhenNothingIsVisible()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        // The argument says whether a window is already visible. The call reports the request as
        // handled either way, but opens the main window just for false.
        QVERIFY(delegate->applicationShouldHandleReopen(true));
        QVERIFY(!visibleWindow(u"main"_s));
        QVERIFY(delegate->applicationShouldHandleReopen(false));
        QWidget *main = visibleWindow(u"main"_s);
        QVERIFY(main);
        QCOMPARE(main->windowTitle(), u"QELO"_s);
        // A hidden main window is shown again, the same window.
        main->hide();
        delegate->scenes().openAppWindow(u"main"_s);
        // Compares pointers: opening by id has to reuse the hidden window, with whatever it was
        // showing, and not build another.
        QCOMPARE(visibleWindow(u"main"_s), main);
    }

    // A second launch while onboarding runs brings onboarding forward, not the main window behind it.
    void reopeningBringsOnboardingForward()
    {
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(false);
        const auto delegate = fixture.launch();
        delegate->applicationDidFinishLaunching();
        QTRY_VERIFY(visibleWindow(u"onboarding"_s));
        delegate->scenes().openAppWindow(u"main"_s);
        // The main window must really have become active, or the last check would pass without
        // onboarding having been brought forward.
        QTRY_COMPARE(QApplication::activeWindow(), visibleWindow(u"main"_s));
        QVERIFY(delegate->hasVisibleWindows());
        // Windows are visible, so this passes true; while onboarding is up, that case raises it
        // instead of leaving things as they are.
        QVERIFY(delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows()));
        QTRY_COMPARE(QApplication::activeWindow(), visibleWindow(u"onboarding"_s));
    }

    // Ctrl+comma in the main window opens its settings section.
    void ctrlCommaOpensTheSettings()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        delegate->scenes().openAppWindow(u"main"_s);
        auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
        QVERIFY(main);
        // A keyboard shortcut acts in the active window, so the key is sent after the window
        // system has activated this one.
        QVERIFY(QTest::qWaitForWindowActive(main));
        // Makes sure the window does not already stand at the settings, which would make the last
        // check empty.
        QCOMPARE(main->navigation().section(), app::MainSection::record);
        QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(main->navigation().section(), app::MainSection::settings);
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
        // The fixture's services have no feed address, so the command must be absent from the menu
        // at first.
        QVERIFY(!texts(delegate->trayIcon()->menu()).contains(u"檢查更新…"_s));

        // The reserved .invalid domain never resolves, so a check for updates could not reach a
        // server.
        services::Updates withFeed(u"https://example.invalid/feed.json"_s, u"0.1.0"_s, fixture.defaults);
        delegate->addUpdateCommand(withFeed);
        const QList<QAction *> actions = delegate->trayIcon()->menu().actions();
        // Found by its text and not by its place, so other entries can be added or moved.
        const auto check = std::ranges::find_if(actions, [](QAction *action) { return action->text() == u"檢查更新…"_s; });
        QVERIFY(check != actions.end());
        QVERIFY((*check)->isEnabled());
    }

    void theMainWindowShowsTheProgramsPages()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        delegate->scenes().openAppWindow(u"main"_s);
        auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
        QVERIFY(main);
        ui::MainNavigation &navigation = main->navigation();

        // A selected memo shows in the transcript detail view.
        auto *memo = new store::Transcript(store::TranscriptKind::memo, u"週會備忘"_s);
        memo->setText(u"下週三前交報告。"_s);
        store::StoreContext &store = delegate->services().modelContainer();
        store.insert(memo);
        // The result is checked because a record that was not stored would make the failure below
        // look like one of the page.
        QVERIFY(store.save().has_value());
        navigation.selectSection(app::MainSection::record);
        // The page belongs to the section now selected, so it is asked for again after each change
        // of section.
        auto *recordings = qobject_cast<ui::LibraryPage *>(main->page());
        QVERIFY(recordings);
        recordings->showDetail(memo);
        QVERIFY(qobject_cast<ui::TranscriptDetailView *>(recordings->detailWidget()));

        navigation.selectSection(app::MainSection::subtitles);
        QVERIFY(qobject_cast<ui::subtitles::SubtitlesView *>(main->page()));

        // The settings view and the window's navigation keep the same page, whichever side changes it.
        navigation.setSettingsSection(app::SettingsSection::models);
        // The settings page was chosen while another section was open, so the view has to start on
        // it. The two changes after that go from the navigation to the open view and from the view
        // back to the navigation.
        navigation.selectSection(app::MainSection::settings);
        auto *settings = qobject_cast<ui::settings::SettingsView *>(main->page());
        QVERIFY(settings);
        QCOMPARE(settings->section(), app::SettingsSection::models);
        navigation.setSettingsSection(app::SettingsSection::permissions);
        QCOMPARE(settings->section(), app::SettingsSection::permissions);
        settings->setSection(app::SettingsSection::about);
        QCOMPARE(navigation.settingsSection(), app::SettingsSection::about);
    }

    void theCapsuleFollowsDictationFromTheLaunchOn()
    {
        Fixture fixture;
        fixture.settings.setHasCompletedOnboarding(true);
        const auto delegate = fixture.launch();
        // Building the delegate and its scenes must not create the capsule;
        // applicationDidFinishLaunching does.
        QVERIFY(!delegate->indicator());
        delegate->applicationDidFinishLaunching();
        dictation::RecordingIndicator *indicator = delegate->indicator();
        QVERIFY(indicator);
        // The capsule stays on screen by default: its panel comes up after the launch.
        QVERIFY(indicator->shouldShowCapsule());
        // The panel may already be up, and its signal would then have passed, so the wait is made
        // just when it is not showing.
        if (!indicator->isShowing())
            QVERIFY(QSignalSpy(indicator, &dictation::RecordingIndicator::shown).wait(2000));
        QVERIFY(indicator->panel());
        QVERIFY(indicator->panel()->isVisible());
    }

    void theSettingsPagesReachTheRealDictationAndRecorders()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        const ui::settings::ServiceLinks &links = delegate->settingsEnvironment().links;
        QVERIFY(links.dictation && links.meeting && links.memo);
        // Meetings and memos are recorded by separate recorders, so a page must not get one link
        // for both.
        QVERIFY(links.meeting != links.memo);
        // Another environment over the same services shares the links.
        const ui::settings::SettingsEnvironment again =
            ui::settings::standardSettingsEnvironment(delegate->services());
        // The same objects, not equal copies, so two settings views over the same services act on
        // one link.
        QCOMPARE(again.links.dictation, links.dictation);
        QCOMPARE(again.links.memo, links.memo);

        // Read directly from the dictation controller, so the checks below show that a call on the
        // link arrives at the real hotkey manager.
        dictation::HotkeyManager &hotkeys = delegate->services().dictation().hotkeys();
        QCOMPARE(links.dictation->phase(), ui::settings::DictationPhase::idle);
        QCOMPARE(links.dictation->hotkeyTapInstalled(), hotkeys.hasTap());
        links.dictation->setHotkeySuspended(true);
        QVERIFY(hotkeys.isSuspended());
        links.dictation->setHotkeySuspended(false);
        QVERIFY(!hotkeys.isSuspended());
        // The links report phases in the settings' own types, distinct from the controller's and
        // the recorder's aliases at the top.
        QCOMPARE(links.meeting->phase(), ui::settings::RecorderPhase::idle);

        // The dictation page records the hotkey in the dictation's own field.
        std::unique_ptr<QWidget> page(
            ui::settings::makeSettingsPage(app::SettingsSection::dictation, delegate->settingsEnvironment()));
        // The field is looked up by type and object name, so a plain text field under the same
        // name would not pass.
        QVERIFY(page->findChild<dictation::HotkeyField *>(u"hotkey"_s));
    }

    void settingsWithoutAPageLeavesThePageAlone()
    {
        Fixture fixture;
        const auto delegate = fixture.launch();
        // A leftover request, put there to show that opening the settings without a page drops it:
        // the page stays general, where a new window starts, and nothing remains pending.
        app::AppNotifications::shared().pendingSettingsSection = app::SettingsSection::models;
        delegate->scenes().openSettings(std::nullopt);
        auto *main = qobject_cast<ui::MainWindow *>(visibleWindow(u"main"_s));
        QVERIFY(main);
        QCOMPARE(main->navigation().section(), app::MainSection::settings);
        QCOMPARE(main->navigation().settingsSection(), app::SettingsSection::general);
        QCOMPARE(app::AppNotifications::shared().pendingSettingsSection, std::nullopt);
    }
};

// Supplies main with a QApplication, which the windows and the tray icon need. The moc include
// below is required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
