// The program as a person's desktop starts it: run by an unprivileged user (see with-user-session.sh) through
// the same launcher `make run` uses, in that user's session — their runtime folder with the session bus and
// the sound server, their X display, their language. It shows its tray item on the session bus, records a memo
// from the user's microphone, installs its menu and login entries, and writes nothing the user does not own.
#include "HubModel.h"
#include "SessionTools.h"
#include "TrayWatcher.h"

#include "app/AppFolders.h"
#include "platform/LoginItem.h"
#include "store/ModelContainer.h"
#include "store/Transcript.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelo;
using namespace Qt::StringLiterals;

namespace {

const QString whisperModel = u"large-v3-turbo-q5_0"_s;
// Where the Record page's record button is in the main window, from the window's top left corner.
const QPoint recordButtonOffset(290, 119);

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString entryValue(const QString &entry, const QString &key)
{
    const QRegularExpression line(u"^"_s + QRegularExpression::escape(key) + u"=(.*)$"_s,
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// Files and folders under `folder` (itself included) that another user owns.
QStringList notOwnedBy(uid_t uid, const QString &folder)
{
    QStringList paths = {folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    QStringList foreign;
    for (const QString &path : std::as_const(paths)) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid != uid)
            foreign << u"%1 (uid %2)"_s.arg(path).arg(status.st_uid);
    }
    return foreign;
}

// The mount namespace of a process ("self" or its id), as "mnt:[number]".
QByteArray mountNamespace(const QString &process)
{
    char target[64] = {};
    const ssize_t length = ::readlink(QFile::encodeName(u"/proc/"_s + process + u"/ns/mnt"_s).constData(), target,
                                      sizeof(target) - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

// The loudest moment of a recording, in dB below full scale, as FFmpeg measures it.
std::optional<double> peakVolume(const QString &file)
{
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-i"_s, file, u"-af"_s, u"volumedetect"_s, u"-f"_s, u"null"_s, u"-"_s});
    if (!ffmpeg.waitForFinished(60000))
        return std::nullopt;
    const auto match = QRegularExpression(u"max_volume: (-?[0-9.]+) dB"_s).match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

} // namespace

class tst_UserSession : public QObject
{
    Q_OBJECT

    TrayWatcher m_watcher;
    std::unique_ptr<LoopbackHub> m_hub;
    QTemporaryDir m_fixtures;

    static QString home() { return QDir::homePath(); }
    static QString userName()
    {
        const passwd *entry = ::getpwuid(::getuid());
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::getuid());
    }
    static QString dataHome() { return home() + u"/.local/share"_s; }
    // Inside a development root the launcher enters a root of its own; here that is the root this test runs in.
    static bool inDevelopmentRoot() { return QFile::exists(u"/.qelo-packages"_s); }

    // The desktop session's environment with the user's language, as the desktop gives it to what it starts.
    static QProcessEnvironment sessionEnvironment(const QString &language)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LANG"_s, language);
        environment.remove(u"LANGUAGE"_s);
        environment.remove(u"LC_ALL"_s);
        environment.remove(u"LC_MESSAGES"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        // No model hub on the network; the program says when its speech model is ready.
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.insert(u"QT_LOGGING_RULES"_s, u"qelo.services.debug=true"_s);
        if (inDevelopmentRoot()) {
            environment.insert(u"QELO_NATIVE"_s, u"0"_s);
            environment.insert(u"QELO_DEVROOT"_s, u"/"_s);
        }
        return environment;
    }

    // What `make run` runs, with `arguments` after the program.
    static QStringList runCommand(const QStringList &arguments = {})
    {
        return QStringList{QStringLiteral(QELO_LAUNCHER), u"desktop"_s, QStringLiteral(QELO_BINARY)} + arguments;
    }

    // The command line the menu and login entries should hold.
    static QStringList entryCommand()
    {
        if (!inDevelopmentRoot())
            return {QStringLiteral(QELO_BINARY)};
        return {u"env"_s, u"QELO_NATIVE=0"_s, u"QELO_DEVROOT=/"_s, QStringLiteral(QELO_LAUNCHER), u"desktop"_s,
                QStringLiteral(QELO_BINARY)};
    }

    // Waits for a new tray item and answers its bus name.
    QString awaitTrayItem(qsizetype known, QProcess &launch)
    {
        if (!QTest::qWaitFor([&] { return m_watcher.items.size() > known || launch.state() == QProcess::NotRunning; },
                             90000)
            || m_watcher.items.size() <= known)
            return {};
        return m_watcher.items.constLast();
    }

    // Quits the program behind a tray item as the desktop does at logout, and waits for `launch` to end. Answers
    // an empty text when it ended cleanly, else how it did not.
    static QByteArray quit(const QString &item, QProcess &launch)
    {
        const auto pid = QDBusConnection::sessionBus().interface()->servicePid(item);
        if (!pid.isValid())
            return "the tray item has no process: " + pid.error().message().toUtf8();
        if (::kill(pid.value(), SIGTERM) != 0)
            return "the program could not be sent SIGTERM";
        QElapsedTimer quitting;
        quitting.start();
        if (!launch.waitForFinished(120000))
            return "the program was still running 120 s after SIGTERM";
        if (launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0)
            return "the program ended with status " + QByteArray::number(launch.exitCode()) + " "
                   + QByteArray(launch.exitStatus() == QProcess::NormalExit ? "" : "(crashed) ") + "after "
                   + QByteArray::number(quitting.elapsed()) + " ms";
        return {};
    }

    // A call to the tray item as the panel makes it over the session bus, and its answer as gdbus prints it.
    static QString callItem(const QString &item, const QString &path, const QStringList &call)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(u"gdbus"_s, QStringList{u"call"_s, u"--session"_s, u"--dest"_s, item, u"--object-path"_s, path,
                                              u"--method"_s}
                                      + call);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAll());
    }

    static QString itemProperty(const QString &item, const QString &name)
    {
        return callItem(item, u"/StatusNotifierItem"_s,
                        {u"org.freedesktop.DBus.Properties.Get"_s, u"org.kde.StatusNotifierItem"_s, name});
    }

    // The tray item's menu as the panel reads it over the session bus.
    static QString menuLayout(const QString &item)
    {
        const QString menu = itemProperty(item, u"Menu"_s);
        const QString path = QRegularExpression(u"objectpath '([^']+)'"_s).match(menu).captured(1);
        if (path.isEmpty())
            return u"no menu: "_s + menu;
        return callItem(item, path, {u"com.canonical.dbusmenu.GetLayout"_s, u"--"_s, u"0"_s, u"-1"_s, u"[]"_s});
    }

    // Ends whatever a failed check left running; the launcher's sandbox ends the program with it.
    static auto stopWhenDone(QProcess &launch)
    {
        return qScopeGuard([&launch] {
            if (launch.state() != QProcess::NotRunning) {
                launch.kill();
                launch.waitForFinished();
            }
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(::getuid() != 0, "runs as an unprivileged user");
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY2(!runtime.isEmpty() && QFileInfo(runtime).ownerId() == ::getuid(), "the user owns the runtime folder");
        QVERIFY2(QFile::exists(runtime + u"/pulse/native"_s), "the sound server is in the runtime folder");
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");

        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "the session bus answers");
        QVERIFY(bus.registerObject(u"/StatusNotifierWatcher"_s, &m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(u"org.kde.StatusNotifierWatcher"_s));

        // A speech model in the user's models folder, downloaded the way the program downloads it.
        QVERIFY(m_fixtures.isValid());
        m_hub = std::make_unique<LoopbackHub>();
        const QString failure =
            hubmodel::download(*m_hub, whisperModel, m_fixtures.filePath(u"ggml-random.bin"_s), dataHome());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString settings = home() + u"/.config/QELO/QELO.json"_s;
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{u"hasCompletedOnboarding"_s, true},
                                             {u"whisperModel"_s, whisperModel},
                                             {u"spokenLanguage"_s, u"english"_s},
                                             {u"soundStyle"_s, u"off"_s}})
                       .toJson());
    }

    // The desktop's language reaches the program through the launcher: its tray menu, read over the session
    // bus, is in that language. The item belongs to this user.
    void languageOfTheSession_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("openLabel");
        QTest::newRow("English desktop") << u"en_US.UTF-8"_s << u"Open QELO"_s;
        QTest::newRow("Chinese desktop") << u"zh_TW.UTF-8"_s << u"開啟 QELO"_s;
    }
    void languageOfTheSession()
    {
        QFETCH(QString, language);
        QFETCH(QString, openLabel);
        QProcess launch;
        launch.setProcessEnvironment(sessionEnvironment(language));
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList command = runCommand();
        launch.start(command.constFirst(), command.mid(1));
        const auto stop = stopWhenDone(launch);
        const QString item = awaitTrayItem(m_watcher.items.size(), launch);
        QVERIFY2(!item.isEmpty(), "the program showed no tray item on the session bus");
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceUid(item).value(), ::getuid());
        if (inDevelopmentRoot()) {
            const auto pid = QDBusConnection::sessionBus().interface()->servicePid(item).value();
            QVERIFY2(mountNamespace(QString::number(pid)) != mountNamespace(u"self"_s),
                     "the launcher ran the program inside a root of its own");
        }
        const QString layout = menuLayout(item);
        QVERIFY2(layout.contains(u"'label': <'%1'>"_s.arg(openLabel)), qPrintable(layout));
        const QByteArray ended = quit(item, launch);
        QVERIFY2(ended.isEmpty(), ended.constData());
    }

    // A memo recorded on the Record page hears the user's microphone: the session's sound server, found in
    // the runtime folder.
    void recordsAMemoFromTheSessionSoundServer()
    {
        const QString speech = m_fixtures.filePath(u"memo.wav"_s);
        QVERIFY2(sessiontools::run(u"espeak-ng"_s, {u"-w"_s, speech, u"A short memo for the record."_s}).isEmpty()
                     && QFile::exists(speech),
                 "espeak-ng must be installed");
        QProcess launch;
        launch.setProcessEnvironment(sessionEnvironment(u"en_US.UTF-8"_s));
        const QStringList command = runCommand();
        launch.start(command.constFirst(), command.mid(1));
        const auto stop = stopWhenDone(launch);
        QString said;
        const auto saysLine = [&](const QString &text) {
            return QTest::qWaitFor([&] {
                said += QString::fromUtf8(launch.readAllStandardError());
                return said.contains(text) || launch.state() == QProcess::NotRunning;
            }, 90000) && said.contains(text);
        };
        const auto failure = [&](const char *what) { return QByteArray(what) + "\n--- the program said:\n" + said.toUtf8(); };
        const QString item = awaitTrayItem(m_watcher.items.size(), launch);
        QVERIFY2(!item.isEmpty(), failure("the program showed no tray item"));
        QVERIFY2(saysLine(u"speech model ready"_s), failure("the speech model never became ready"));

        // The main window opens at the Record page; its record button starts and stops the memo.
        QRect window;
        QTRY_VERIFY_WITH_TIMEOUT((window = sessiontools::shownWindowFrame(u"^QELO$"_s)).isValid(), 30000);
        const QPoint recordButton = window.topLeft() + recordButtonOffset;
        sessiontools::click(recordButton);
        QVERIFY2(saysLine(u"memo recording"_s), failure("a click on the record button started no memo"));
        // The memo's track grows as the microphone is heard: it is stopped once the track holds the whole speech
        // from the moment it was played, whatever the delay of the sound server and the writer.
        const QDir recordingsFolder(app::AppFolders(dataHome()).recordingsDirectory());
        QString track;
        QVERIFY2(QTest::qWaitFor([&] {
                     track = recordingsFolder.entryList({u"*.wav"_s}, QDir::Files).value(0);
                     return !track.isEmpty();
                 }, 30000),
                 failure("the memo's track never appeared"));
        track = recordingsFolder.filePath(track);
        const qint64 heardBefore = QFileInfo(track).size();
        QProcess play;
        play.start(u"paplay"_s, {speech});
        QVERIFY2(play.waitForFinished(120000) && play.exitCode() == 0, "paplay must be installed");
        // The track is 16 kHz mono, 16-bit.
        const qint64 speechBytes = (QFileInfo(speech).size() - 44) * 16000 / 22050;
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(track).size() >= heardBefore + speechBytes + 16000; }, 60000),
                 failure("the memo's track did not grow by the length of the speech"));
        sessiontools::click(recordButton);
        QVERIFY2(saysLine(u"memo idle"_s), failure("the memo was never finished"));
        QVERIFY2(!said.contains(u"memo failed"_s), failure("the memo failed"));
        const QByteArray ended = quit(item, launch);
        QVERIFY2(ended.isEmpty(), ended.constData());

        const app::AppFolders folders(dataHome());
        auto store = store::makeModelContainer(folders);
        QVERIFY(store);
        const auto transcripts = (*store)->transcripts();
        QVERIFY(transcripts);
        QStringList recordings;
        for (store::Transcript *transcript : *transcripts) {
            if (transcript->kind() == store::TranscriptKind::memo && transcript->audioFileName())
                recordings << folders.recordingsDirectory() + u'/' + *transcript->audioFileName();
        }
        QCOMPARE(recordings.size(), 1);
        const std::optional<double> peak = peakVolume(recordings.constFirst());
        QVERIFY2(peak && *peak > -30, "the memo is silent: the microphone was not the session's");
    }

    // `make install-desktop`: a menu entry and icon, and the login entry the user had turned on, all starting
    // the program the way the launcher did; the menu's command line starts it.
    void desktopEntries()
    {
        const QString autostart = home() + u"/.config/autostart/qelo.desktop"_s;
        QVERIFY(QDir().mkpath(QFileInfo(autostart).path()));
        {
            QFile earlier(autostart);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("[Desktop Entry]\nType=Application\nName=QELO\nExec=/old/place/qelo\n");
        }
        // Also from a terminal without a display.
        QProcessEnvironment withoutDisplay = sessionEnvironment(u"en_US.UTF-8"_s);
        withoutDisplay.remove(u"DISPLAY"_s);
        QProcess install;
        install.setProcessEnvironment(withoutDisplay);
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList command = runCommand({u"--install-desktop"_s});
        install.start(command.constFirst(), command.mid(1));
        QVERIFY(install.waitForFinished(120000));
        QCOMPARE(install.exitCode(), 0);

        const QString menuEntry = dataHome() + u"/applications/qelo.desktop"_s;
        const QString expectedExec = platform::execLine(entryCommand()).value_or(u"?"_s);
        for (const QString &entry : {menuEntry, autostart}) {
            QProcess validate;
            validate.setProcessChannelMode(QProcess::MergedChannels);
            validate.start(u"desktop-file-validate"_s, {entry});
            QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate must be installed");
            const QString said = QString::fromUtf8(validate.readAll());
            QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(entry + u":\n"_s + said));
            QCOMPARE(entryValue(readAll(entry), u"Exec"_s), expectedExec);
        }
        const QImage icon(dataHome() + u"/icons/hicolor/256x256/apps/qelo.png"_s);
        QCOMPARE(icon.size(), QSize(256, 256));

        QProcess started;
        started.setProcessEnvironment(sessionEnvironment(u"en_US.UTF-8"_s));
        started.setProcessChannelMode(QProcess::ForwardedChannels);
        started.start(u"sh"_s, {u"-c"_s, u"exec "_s + entryValue(readAll(menuEntry), u"Exec"_s)});
        const auto stop = stopWhenDone(started);
        const QString item = awaitTrayItem(m_watcher.items.size(), started);
        QVERIFY2(!item.isEmpty(), "the menu entry's command line did not start the program");
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceUid(item).value(), ::getuid());
        const QByteArray ended = quit(item, started);
        QVERIFY2(ended.isEmpty(), ended.constData());
    }

    // The user's files outside the home, as what the launcher starts reaches them: a recording on a drive under
    // /media is read, and a file written to /tmp is in the host's /tmp after the launch ended, not in a folder of
    // the launcher's own that vanished with it.
    void filesOutsideTheHome()
    {
        const QString media = u"/media/"_s + userName();
        if (!QDir().mkpath(media) || !QFileInfo(media).isWritable())
            QSKIP("no folder of the user's in /media to stand for a drive (with-user-session.sh makes one in a "
                  "development root)");
        QTemporaryDir drive(media + u"/stick-XXXXXX"_s);
        QTemporaryDir exports(u"/tmp/exports-XXXXXX"_s);
        QVERIFY(drive.isValid() && exports.isValid());
        const QByteArray recorded = "RIFF a memo kept on a USB stick";
        const QString recording = drive.filePath(u"memo.wav"_s);
        {
            QFile file(recording);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(recorded);
        }
        const QString exported = exports.filePath(u"memo.txt"_s);

        QProcess launch;
        launch.setProcessEnvironment(sessionEnvironment(u"en_US.UTF-8"_s));
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(QStringLiteral(QELO_LAUNCHER),
                     {u"desktop"_s, u"sh"_s, u"-c"_s, u"cat \"$1\" >\"$2\""_s, u"sh"_s, recording, exported});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitCode(), 0);
        QCOMPARE(readAll(exported).toUtf8(), recorded);
    }

    // A tray that starts after the program, the usual order at login: the item registers with the tray's
    // watcher when it appears, and again when it comes back after a restart of the panel.
    void trayItemForAWatcherThatStartsLater()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString watcherName = u"org.kde.StatusNotifierWatcher"_s;
        QVERIFY(bus.unregisterService(watcherName));
        const auto restoreWatcher = qScopeGuard([&] {
            if (!bus.interface()->isServiceRegistered(watcherName))
                bus.registerService(watcherName);
        });
        QProcess launch;
        launch.setProcessEnvironment(sessionEnvironment(u"en_US.UTF-8"_s));
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList command = runCommand();
        launch.start(command.constFirst(), command.mid(1));
        const auto stop = stopWhenDone(launch);
        // The main window shows after the tray icon was made.
        QVERIFY2(QTest::qWaitFor([&] {
                     return sessiontools::shownWindowFrame(u"^QELO$"_s).isValid()
                            || launch.state() == QProcess::NotRunning;
                 }, 90000) && launch.state() == QProcess::Running,
                 "the program showed no main window");

        qsizetype known = m_watcher.items.size();
        QVERIFY(bus.registerService(watcherName));
        const QString item = awaitTrayItem(known, launch);
        QVERIFY2(!item.isEmpty(), "the program's item did not register with the watcher that started after it");
        QCOMPARE(bus.interface()->serviceUid(item).value(), ::getuid());
        const QString layout = menuLayout(item);
        QVERIFY2(layout.contains(u"'label': <'Open QELO'>"_s), qPrintable(layout));
        // The icon's image at one and two pixels per point.
        const QString pixmaps = itemProperty(item, u"IconPixmap"_s);
        QStringList sizes;
        for (const auto &image : QRegularExpression(u"\\((\\d+), (\\d+), "_s).globalMatch(pixmaps))
            sizes << image.captured(1) + u'x' + image.captured(2);
        QVERIFY2(sizes == QStringList({u"22x22"_s, u"44x44"_s}),
                 qPrintable(sizes.join(u' ') + u" in "_s + QString::number(pixmaps.size()) + u": "_s
                            + pixmaps.right(300)));

        QVERIFY(bus.unregisterService(watcherName));
        known = m_watcher.items.size();
        QVERIFY(bus.registerService(watcherName));
        QCOMPARE(awaitTrayItem(known, launch), item);
        const QByteArray ended = quit(item, launch);
        QVERIFY2(ended.isEmpty(), ended.constData());
    }

    // Last: everything the program wrote in the home and runtime folders belongs to the user.
    void everyFileBelongsToTheUser()
    {
        QStringList foreign = notOwnedBy(::getuid(), home());
        foreign += notOwnedBy(::getuid(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u'\n')));
        QVERIFY(QFile::exists(home() + u"/.local/share/QELO/QELO.store"_s));
    }
};

QTEST_GUILESS_MAIN(tst_UserSession)
#include "tst_UserSession.moc"
