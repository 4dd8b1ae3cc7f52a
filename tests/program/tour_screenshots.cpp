// Not a test: a tour of every window of the real program, as a new user takes it, photographed for a developer
// to look at. Each of the four runs (Chinese and English interface, light and dark) starts from an empty home:
// the onboarding and the empty sections first, then the same sections with a user's data, every settings page,
// the Models page during a download from a hub on this machine (a frame every tenth of a second), a memo's and a
// meeting's detail, the subtitle editor over a video, the file dialogs, the tray popover and the capsule.
//   tour_screenshots <output folder>
// Run under an X server (the target "tour-shots" starts a private one). Writes <folder>/<language>-<appearance>.
#include "LoopbackHub.h"
#include "MediaFixtures.h"
#include "SessionTools.h"

#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "audio/FfmpegHandles.h"
#include "design/ChoiceControls.h"
#include "design/LayoutPieces.h"
#include "platform/FileDialogs.h"
#include "program/AppDelegate.h"
#include "program/InterfaceTranslation.h"
#include "services/AppServices.h"
#include "speech/SpeechModelCatalog.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/TranscriptSegment.h"
#include "ui/main/HistoryView.h"
#include "ui/main/LibraryPage.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/OnboardingSteps.h"
#include "ui/settings/SettingsSections.h"
#include "ui/subtitles/EditorBars.h"
#include "ui/subtitles/SubtitleEditorState.h"
#include "ui/subtitles/SubtitleEditorView.h"
#include "ui/subtitles/SubtitleProjects.h"
#include "ui/transcript/TranscriptDetailView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace qelo;
using namespace Qt::StringLiterals;

namespace {

// Runs the event loop for at least the given time instead of merely sleeping, so timers, queued
// signals, layout and painting go on meanwhile. It waits for the clock and not for a condition, so
// a stop that needs longer must ask for more. The 5 ms sleep in each round keeps an idle wait from
// taking a whole processor: 250 ms with nothing to do is at most about 50 rounds.
void settle(int milliseconds = 250)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The stops share one delegate and its main window, and each leaves that window as the next one
// finds it. A stop whose window or record is absent returns early or skips that picture, so a
// missing PNG is the sign of it; the tour itself goes on.
class Tour
{
public:
    Tour(QString folder, QString hubData)
        : m_folder(std::move(folder))
        , m_media(std::move(hubData))
    {
        // QPixmap::save creates no folders, so the output folder has to exist before the first
        // picture.
        QDir().mkpath(m_folder);
    }

    // The order matters. The "empty" pictures need a store without records, so they come before
    // seedData, which in turn fills the pointers that details, historySearch and subtitleEditor
    // read. The download stop comes last because it points the whole process at a hub that lives
    // only as long as that method.
    void run()
    {
        startProgram();
        onboarding();
        sections(u"empty"_s);
        seedData();
        sections(u"data"_s);
        settingsPages();
        details();
        historySearch();
        subtitleEditor();
        fileDialogs();
        popover();
        modelsDuringDownload();
        (void)m_delegate->services().shutdown();
        // The services have been shut down by now and the windows are hidden before the delegate
        // goes, so none is still on screen while the objects behind it are destroyed.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->hide();
        m_delegate.reset();
    }

private:
    // Looked up anew on each call, by id. It is null when no main window is registered under that
    // id, and callers use the result directly, so startProgram has to run first.
    ui::MainWindow *mainWindow() const
    {
        return qobject_cast<ui::MainWindow *>(m_delegate->scenes().window(QString::fromLatin1(program::Scenes::mainId)));
    }

    // Has Qt render the widget itself, so windows in front of it do not show and the window
    // manager's frame is not in the picture. The stop is the file name: using one twice replaces
    // the earlier picture.
    void shoot(const QString &stop, QWidget *window)
    {
        const QString path = QDir(m_folder).filePath(stop + u".png"_s);
        window->grab().save(path);
        QTextStream(stdout) << path << Qt::endl;
    }

    // Window id 0 stands for the whole screen, so unlike shoot this includes frames, the tray and
    // the placement of the windows. The picture is fitted into 960 by 600 with its proportions
    // kept: a 1920 by 1080 screen comes out as 960 by 540.
    void shootScreen(const QString &stop)
    {
        const QString path = QDir(m_folder).filePath(stop + u".png"_s);
        QGuiApplication::primaryScreen()->grabWindow(0).scaled(960, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path);
        QTextStream(stdout) << path << Qt::endl;
    }

    // Builds the delegate over the process's shared settings, which runOnce has already pointed
    // into the temporary home. The scenes must be built before one is opened by id. Onboarding
    // opens from the event loop after the launch call returns, so the long settle has to come
    // before anyone looks for it.
    void startProgram()
    {
        m_delegate = std::make_unique<program::AppDelegate>(
            app::AppSettings::shared(), app::standardSettings(), []() -> std::unique_ptr<services::AppServices> {
                // Creating the services can fail; the factory then gives the delegate a null
                // pointer.
                auto services = services::AppServices::create(app::AppSettings::shared(), false);
                return services ? std::move(*services) : nullptr;
            });
        m_delegate->buildScenes();
        m_delegate->scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
        m_delegate->applicationDidFinishLaunching();
        settle(800);
    }

    // Expects the onboarding window that a launch with empty settings opens, and closes it so that
    // it does not stand over the later stops.
    void onboarding()
    {
        auto *view = qobject_cast<ui::settings::OnboardingView *>(
            m_delegate->scenes().window(QString::fromLatin1(program::Scenes::onboardingId)));
        if (!view)
            return;
        shootScreen(u"screen-onboarding"_s);
        // Each page is photographed before moving on, so picture 0 is the page as it opened.
        // goNext is also called once after the last page has been taken.
        for (int step = 0; step < ui::settings::onboardingSteps; ++step) {
            shoot(u"onboarding-%1"_s.arg(step), view);
            view->goNext();
            settle();
        }
        view->close();
        settle();
    }

    // Runs twice, with "empty" and "data" as the variant, so the same section gives two files to
    // compare, such as main-files-empty.png and main-files-data.png. Settings is left out of the
    // list because settingsPages covers it page by page.
    void sections(const QString &variant)
    {
        static const QList<std::pair<app::MainSection, QString>> all = {
            {app::MainSection::record, u"record"_s},         {app::MainSection::files, u"files"_s},
            {app::MainSection::subtitles, u"subtitles"_s},   {app::MainSection::meetings, u"meetings"_s},
            {app::MainSection::history, u"history"_s},       {app::MainSection::vocabulary, u"vocabulary"_s}};
        for (const auto &[section, name] : all) {
            mainWindow()->navigation().selectSection(section);
            settle();
            shoot(u"main-%1-%2"_s.arg(name, variant), mainWindow());
        }
        // The smallest the window goes.
        const QSize size = mainWindow()->size();
        // The section is selected after the resize, so the history page is shown and laid out at
        // the smallest size. The former size is put back afterwards because the later stops use
        // the same window.
        mainWindow()->resize(ui::MainWindow::minimumSize);
        mainWindow()->navigation().selectSection(app::MainSection::history);
        settle();
        shoot(u"main-history-smallest-"_s + variant, mainWindow());
        mainWindow()->resize(size);
        settle();
    }

    // Fills the store with one record for each kind of picture and keeps guarded pointers to those
    // that later stops open. The records are saved together at the end, and the settle gives the
    // open views time to take them in.
    void seedData()
    {
        store::StoreContext &store = m_delegate->services().modelContainer();
        auto *memo = new store::Transcript(store::TranscriptKind::memo, tr("鯨魚觀察", "Whale watching"));
        memo->setText(tr("藍鯨游過海灣，we saw three of them near the pier.", "A blue whale crossed the bay."));
        // One segment spans the whole text, from second 0 to 3, so the detail view has a timed
        // line to show.
        memo->setSegments({store::TranscriptSegment::make(0, 3, memo->text())});
        memo->setDuration(42);
        store.insert(memo);
        m_memo = memo;
        // A memo as a recording leaves it: no title of its own.
        auto *untitled = new store::Transcript(store::TranscriptKind::memo, QString());
        untitled->setText(tr("明天早上九點打電話給醫生。", "Call the doctor at nine tomorrow."));
        untitled->setDuration(6);
        store.insert(untitled);
        m_untitled = untitled;
        // Thirty dictations that alternate between two mixed-language texts: even numbers get the
        // milk note, odd ones the meeting note.
        for (int i = 0; i < 30; ++i) {
            auto *more = new store::Transcript(store::TranscriptKind::dictation, {});
            more->setText(i % 2 ? u"Meeting moved to Thursday, 會議改到星期四下午三點。"_s : u"記得買牛奶 and eggs."_s);
            // One minute apart, going back in time: number 0 is one minute old and number 29 is
            // thirty. Distinct times give the history a definite order.
            more->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1)));
            store.insert(more);
        }
        auto *meeting = new store::Transcript(store::TranscriptKind::meeting, tr("週會", "Weekly meeting"));
        meeting->setText(u"今日討論新版本的發佈日期。We agreed to ship on Friday."_s);
        meeting->setSegments({store::TranscriptSegment::make(0, 4, meeting->text())});
        meeting->setDuration(240);
        // Markdown with headings in both languages, so the summary has structure to render as well
        // as plain text.
        meeting->setSummary(u"## 摘要\n新版本星期五發佈。\n\n## Summary\nShip on Friday."_s);
        meeting->setSummaryTemplateName(u"會議記錄"_s);
        store.insert(meeting);
        m_meeting = meeting;

        // The project below stores just the file name, so the video has to lie in the recordings
        // folder. The folder is created first because ffmpeg does not create it.
        const QString video = QDir(app::recordingsDirectory()).filePath(u"harbour.mp4"_s);
        QDir().mkpath(app::recordingsDirectory());
        // A test pattern and a 440 Hz tone, both 12 seconds long to match the project's duration;
        // at 25 frames a second that is 300 frames. No media file has to be shipped for it.
        fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=12", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=12", "-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-c:a", "aac",
                          "-shortest", video});
        auto *project = new store::Transcript(store::TranscriptKind::subtitle, tr("海豚之旅", "Dolphin trip"));
        project->setAudioFileName(u"harbour.mp4"_s);
        // The second cue puts a long line in two languages into 0.6 seconds, from 3 to 3.6. The
        // gaps at 2.5 to 3 and 3.6 to 4 have no cue. The third runs from 4 to 7 and so covers 6.5,
        // where subtitleEditor seeks.
        project->setSegments(
            {store::TranscriptSegment::make(0.5, 2.5, u"海豚跳出水面。"_s),
             store::TranscriptSegment::make(3, 3.6, u"浪花飛濺到船上每一個人身上，大家都笑了起來，the children cheered loudly."_s),
             store::TranscriptSegment::make(4, 7, u"The boat turns back to the harbour."_s)});
        project->setDuration(12);
        store.insert(project);
        m_project = project;
        (void)store.save();
        settle();
    }

    // Walks the program's own list of sections, so a page added there is photographed without a
    // change here. The file name comes from the section's raw value.
    void settingsPages()
    {
        for (const app::SettingsSection page : ui::settings::allSettingsSections()) {
            m_delegate->scenes().openSettings(page);
            settle();
            shoot(u"settings-"_s + ui::settings::rawValue(page), mainWindow());
        }
    }

    // Opens three records, each in the section it belongs to, and photographs the detail and then
    // its last tab. The pointers are guarded, so a record that has been deleted is skipped.
    void details()
    {
        for (const auto &[section, transcript, name] :
             {std::tuple{app::MainSection::history, m_memo.data(), u"memo"_s},
              std::tuple{app::MainSection::record, m_untitled.data(), u"memo-untitled"_s},
              std::tuple{app::MainSection::meetings, m_meeting.data(), u"meeting"_s}}) {
            mainWindow()->navigation().selectSection(section);
            settle();
            auto *page = qobject_cast<ui::LibraryPage *>(mainWindow()->page());
            if (!page || !transcript)
                continue;
            page->showDetail(transcript);
            settle();
            shoot(u"detail-"_s + name, mainWindow());
            // The page's own detail: the one of the section before may still be on its way out.
            auto *detail = page->detailWidget() ? page->detailWidget()->findChild<ui::TranscriptDetailView *>() : nullptr;
            // findChild searches descendants and not the widget itself, so a page whose detail
            // widget is the transcript view needs this cast. With no detail widget at all the cast
            // yields null and the tabs are skipped.
            if (!detail)
                detail = qobject_cast<ui::TranscriptDetailView *>(page->detailWidget());
            if (detail && detail->tabBar()) {
                const QList<QRectF> tabs = detail->tabBar()->tabRects();
                // With a single tab the last one is already on show and a second picture would
                // repeat the first.
                if (tabs.size() > 1) {
                    // The click goes to the middle of the tab's rectangle, through the bar's own
                    // mouse handling, so the switch happens as it would for a user.
                    QTest::mouseClick(detail->tabBar(), Qt::LeftButton, {}, tabs.last().center().toPoint());
                    settle();
                    shoot(u"detail-%1-last-tab"_s.arg(name), mainWindow());
                }
            }
        }
    }

    // History narrowed by a search: what it found is marked in the rows and in the open transcript.
    void historySearch()
    {
        mainWindow()->navigation().selectSection(app::MainSection::history);
        settle();
        auto *history = qobject_cast<ui::HistoryView *>(mainWindow()->page());
        if (!history || !m_memo)
            return;
        // The word occurs in the memo that seedData wrote in the same language: 海灣 in the Chinese
        // text, "bay" in the English one. Change the two together, or the memo is filtered out
        // before it is selected.
        history->setSearch(tr("海灣", "bay"));
        settle();
        history->list()->setSelection(m_memo->persistentId());
        settle();
        shoot(u"history-search"_s, mainWindow());
        // Clears the filter so that it does not carry over into later pictures.
        history->setSearch({});
        settle();
    }

    void subtitleEditor()
    {
        if (!m_project)
            return;
        // The project names a real video, so the three seconds are for opening it and showing a
        // first frame.
        ui::subtitles::openSubtitleProject(*m_project);
        settle(3000);
        shoot(u"subtitle-editor-opened"_s, mainWindow());
        auto *editor = mainWindow()->findChild<ui::subtitles::SubtitleEditorView *>();
        if (!editor)
            return;
        // Seeking while paused: the frame at the new position.
        editor->state().seekExactly(6.5);
        settle(1500);
        shoot(u"subtitle-editor-seeked"_s, mainWindow());
        // As in sections, the size is kept and put back, so the find pictures are taken in the
        // window's usual size.
        const QSize size = mainWindow()->size();
        mainWindow()->resize(ui::MainWindow::minimumSize);
        settle(800);
        shoot(u"subtitle-editor-smallest"_s, mainWindow());
        mainWindow()->resize(size);
        settle(800);
        // Find: a word of the second cue, then a word of none.
        editor->state().toggleFind();
        settle();
        // Chinese runs find 浪花 in the second cue, English runs "harbour" in the third. The "zzz"
        // typed next occurs in no cue.
        editor->findBar()->findField()->setText(tr("浪花", "harbour"));
        settle(500);
        shoot(u"subtitle-editor-find"_s, mainWindow());
        editor->findBar()->findField()->setText(u"zzz"_s);
        settle(500);
        shoot(u"subtitle-editor-find-nothing"_s, mainWindow());
        // The second toggle closes the find bar that the first one opened.
        editor->state().toggleFind();
        settle();
    }

    // Each dialog is photographed while it waits for the user, then closed.
    void shootModal(const QString &stop)
    {
        // Has to be called before the dialog is opened: a modal dialog runs an event loop of its
        // own, and the timer fires inside it. Closing the dialog lets the opening call return. If
        // no modal widget is up after 1.5 seconds, nothing is photographed or closed.
        QTimer::singleShot(1500, qApp, [this, stop] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                shoot(stop, dialog);
                dialog->close();
            }
        });
    }

    // The dialog every file choice of the program goes through, as the Files page opens it.
    void fileDialogs()
    {
        shootModal(u"dialog-open"_s);
        // The caption is looked up in the "FilesView" context, so the dialog carries the wording
        // that page uses in the running language.
        platform::chooseFiles(mainWindow(), {.mode = platform::FileDialogRequest::Mode::openMany,
                                             .caption = QCoreApplication::translate("FilesView", "選擇檔案"),
                                             .filter = {},
                                             .folder = std::nullopt,
                                             .proposedName = {}});
        settle();
    }

    // Shows the popover directly, without a click on the tray icon. adjustSize comes first so that
    // it appears at the size of its content.
    void popover()
    {
        QWidget *popover = m_delegate->popover();
        popover->adjustSize();
        popover->show();
        settle(500);
        shoot(u"popover"_s, popover);
        popover->hide();
    }

    // The Models page while the recommended model fails to download and Whisper downloads.
    void modelsDuringDownload()
    {
        // Must outlive both downloads, as it is the server they talk to; it stays up until the
        // last picture has been taken.
        LoopbackHub hub;
        const auto whisper = speech::SpeechModelInfo::find(u"large-v3-turbo-q5_0"_s);
        if (!whisper)
            return;
        // Six MiB (6 << 20 is 6,291,456 bytes) of filler under Whisper's repository and file name.
        // It is the one file on the hub, so a download of another repository finds nothing there,
        // which produces the failed state. The slowed hub then stretches Whisper's download over
        // many frames.
        hub.addFile(whisper->repository, whisper->files.first(), {QByteArray(6 << 20, 'w')});
        hub.setSlow(8 << 10);
        // Set before the first download is requested, so that both go to this machine and not to
        // the public hub.
        qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());
        m_delegate->scenes().openSettings(app::SettingsSection::models);
        settle();
        services::AppServices &services = m_delegate->services();
        services.downloadModel(speech::speechModelCatalog().first());
        settle(1500);
        shoot(u"models-recommended-failed"_s, mainWindow());
        services.downloadModel(*whisper);
        for (int frame = 0; frame < 40; ++frame) {
            settle(100);
            // The number is padded to two digits, so frame 7 becomes models-download-07 and the
            // files sort in the order they were taken, 00 to 39.
            shoot(u"models-download-%1"_s.arg(frame, 2, 10, QChar(u'0')), mainWindow());
        }
        settle(4000);
        shoot(u"models-after-download"_s, mainWindow());
    }

    // Picks sample text by the language the interface actually runs in: "en" gives the English
    // text, anything else the Chinese. The names match those of Qt's translation call, but no
    // translation file is consulted.
    QString tr(const char *chinese, const char *english) const
    {
        return app::runningLocalization() == u"en"_s ? QString::fromUtf8(english) : QString::fromUtf8(chinese);
    }

    QString m_folder;
    QString m_media;
    std::unique_ptr<program::AppDelegate> m_delegate;
    // Guarded pointers: they read as null if a record is deleted during the tour, which the stops
    // check before use.
    QPointer<store::Transcript> m_memo;
    QPointer<store::Transcript> m_untitled;
    QPointer<store::Transcript> m_meeting;
    QPointer<store::Transcript> m_project;
};

// One run in a process of its own: the locale, the settings and the appearance are read once per process.
int runOnce(int argc, char *argv[], const QString &folder, const QString &language, const QString &appearance)
{
    // Declared before the application and the tour, so the folder is removed after both are gone.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The variables must be set before QApplication and the settings exist, as both take their
    // folders from them. With every base folder inside the new home, the developer's own data is
    // neither read nor changed.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_s)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(u"run"_s)));
    qputenv("QELO_COLOR_SCHEME", appearance.toLatin1());
    qputenv("QELO_REDUCE_MOTION", "1");
    QDir().mkpath(home.filePath(u"run"_s));
    // The XDG rules ask that the runtime folder be open to its user alone, which is mode 0700.
    QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.filePath(u"config/QELO"_s));
    QFile settings(home.filePath(u"config/QELO/QELO.json"_s));
    // For Chinese an empty object is enough: the parent process sets LANG to zh_TW, and the
    // program follows it when no language is chosen.
    const QByteArray choice = language == u"en"_s ? R"({"AppleLanguages": ["en"]})" : "{}";
    if (!settings.open(QIODevice::WriteOnly) || settings.write(choice) <= 0)
        return 1;
    // Closed here so that the text is on disk before the settings are first read.
    settings.close();

    // As the program starts: FFmpeg kept to warnings, Qt's dialogs through the desktop's portal where there is one.
    audio::quietFfmpegLog();
    platform::preferPortalFileChooser();
    QApplication application(argc, argv);
    app::identifyApplication(application);
    // The tour closes onboarding and dialogs along the way; closing a window must not end the
    // program.
    application.setQuitOnLastWindowClosed(false);
    program::InterfaceTranslation translation;
    Tour tour(QDir(folder).filePath(language + u'-' + appearance), home.path());
    tour.run();
    return 0;
}

} // namespace

// Plays two parts. With a language and an appearance after the folder it makes one tour; otherwise
// it starts itself four times, once for each combination, and returns the number of runs that
// failed, 0 to 4.
int main(int argc, char *argv[])
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"tour-shots"_s;
    if (argc > 3)
        return runOnce(argc, argv, folder, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // A desktop whose own language is Chinese: the English runs choose English in the settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LANG"_s, u"zh_TW.UTF-8"_s);
    // These take precedence over LANG for all or part of the locale, so a value left from the
    // developer's session would defeat the line above.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"})
        environment.remove(QString::fromLatin1(name));
    // A desktop as a user's: a window manager places the windows, a tray holds the icon.
    QCoreApplication application(argc, argv);
    sessiontools::Desktop desktop;
    // A missing desktop tool is reported as a warning and the tours still run.
    if (const QString missing = desktop.start(u"4x1-0+0"_s); !missing.isEmpty())
        qWarning("%s", qPrintable(missing));
    int failures = 0;
    for (const char *language : {"zh", "en"}) {
        for (const char *appearance : {"light", "dark"}) {
            QProcess run;
            run.setProcessEnvironment(environment);
            // The paths a run prints appear on this process's output as they are written.
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(QString::fromLocal8Bit(argv[0]),
                      {folder, QString::fromLatin1(language), QString::fromLatin1(appearance)});
            // A run gets ten minutes. One that cannot start, takes longer or returns non-zero
            // counts as failed, and the remaining ones still follow.
            if (!run.waitForFinished(600000) || run.exitCode() != 0)
                ++failures;
        }
    }
    desktop.stop();
    return failures;
}
