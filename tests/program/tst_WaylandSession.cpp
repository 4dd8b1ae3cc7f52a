// The real program on a Wayland desktop (a headless sway with XWayland), looked at as a user and sway see it: the
// capsule sits where the program puts it, above the desktop's floating windows, without taking the focus; input
// devices that come and go leave it running; a dictation lands in the focused Wayland window, through the real
// desktop portal.
#include "HubModel.h"
#include "RealPortal.h"
#include "SessionTools.h"
#include "SpokenDictation.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>

#include <X11/Xlib.h>

#include <csignal>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize capsulePanel(440, 110);

QByteArray swaymsg(const QStringList &arguments)
{
    QProcess process;
    process.start(u"swaymsg"_s, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// Every node of sway's tree, depth first.
void visit(const QJsonObject &node, const std::function<void(const QJsonObject &)> &each)
{
    each(node);
    for (const auto key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1StringView(key)).toArray())
            visit(child.toObject(), each);
}

QJsonObject swayTree()
{
    return QJsonDocument::fromJson(swaymsg({u"-t"_s, u"get_tree"_s})).object();
}

// The windows sway manages: its Wayland views by application id, its X views by window id.
QStringList managedWindows()
{
    QStringList windows;
    visit(swayTree(), [&](const QJsonObject &node) {
        if (!node.value(u"app_id"_s).toString().isEmpty())
            windows.append(node.value(u"app_id"_s).toString());
        else if (node.value(u"window"_s).isDouble())
            windows.append(QString::number(node.value(u"window"_s).toInteger()));
    });
    return windows;
}

QJsonObject managedWindow(const QString &appId)
{
    QJsonObject found;
    visit(swayTree(), [&](const QJsonObject &node) {
        if (node.value(u"app_id"_s).toString() == appId)
            found = node;
    });
    return found;
}

// What the desktop shows in `area`, as sway composes it.
QImage shown(const QRect &area, const QString &file)
{
    QProcess grim;
    grim.start(u"grim"_s, {u"-g"_s, u"%1,%2 %3x%4"_s.arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()), file});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage(file);
}

// Runs a program to its end; whether it ended well.
bool runs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What a Wayland program pastes as text; nothing when the clipboard holds no text.
std::optional<QByteArray> waylandPaste()
{
    QProcess paste;
    paste.start(u"wl-paste"_s, {u"--no-newline"_s, u"--type"_s, u"text/plain"_s});
    if (!paste.waitForFinished(10000) || paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 60;
    return dark;
}

} // namespace

class tst_WaylandSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    Display *m_display = nullptr;

    // The capsule: the program's shown window of the capsule panel's size, and whether it bypasses the window
    // manager.
    struct XWindow
    {
        Window id = 0;
        QRect geometry;
        bool overrideRedirect = false;
    };
    std::optional<XWindow> capsuleWindow()
    {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<XWindow> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (QSize(attributes.width, attributes.height) != capsulePanel)
                continue;
            found = XWindow{children[i], QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                            bool(attributes.override_redirect)};
        }
        XFree(children);
        return found;
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = sessiontools::isolatedEnvironment(m_home);
        // The program's own runtime folder is private to the test; the compositor's socket is named in full.
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    // Starts the program; the test waits for what it needs of it.
    bool start(QProcess &qelo) const
    {
        qelo.setProcessEnvironment(programEnvironment());
        qelo.setProcessChannelMode(QProcess::ForwardedChannels);
        qelo.start(QStringLiteral(QELO_BINARY));
        return qelo.waitForStarted();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("SWAYSOCK"), "runs inside a headless sway");
        // Named in full, for the programs that run with runtime folders of their own.
        qputenv("WAYLAND_DISPLAY", (qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + qEnvironmentVariable("WAYLAND_DISPLAY")).toUtf8());
        QVERIFY(m_home.isValid());
        QVERIFY(sessiontools::prepareHome(m_home));
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
    }

    void cleanupTestCase()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void capsuleSitsInPlaceAboveFloatingWindowsWithoutTheFocus()
    {
        QProcess qelo;
        QVERIFY(start(qelo));
        const auto stop = qScopeGuard([&] {
            qelo.terminate();
            qelo.waitForFinished(20000);
        });

        // Shown from the start (the capsule is always visible by default), centred at the bottom of the one
        // screen, 44 points above its lower edge.
        QTRY_VERIFY_WITH_TIMEOUT(capsuleWindow(), 30000);
        const XWindow capsule = *capsuleWindow();
        const QPoint centre(1920 / 2, 1080 - 44);
        QCOMPARE(capsule.geometry.center() + QPoint(1, 1), centre);
        QVERIFY(capsule.overrideRedirect);
        QVERIFY2(!managedWindows().contains(QString::number(capsule.id)), "sway must not place the capsule itself");

        // A floating Wayland window opened afterwards over the capsule's place, with the focus.
        QProcess window;
        QProcessEnvironment wayland = QProcessEnvironment::systemEnvironment();
        wayland.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        window.setProcessEnvironment(wayland);
        window.start(QStringLiteral(QELO_DESKTOP_HELPER), {u"field"_s});
        QVERIFY(window.waitForStarted());
        const auto closeWindow = qScopeGuard([&] {
            window.kill();
            window.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!managedWindow(u"desktop_helper"_s).isEmpty(), 20000);
        swaymsg({u"[app_id=desktop_helper] border none, floating enable, resize set 800 300, move absolute position 560 800"_s});
        QTRY_COMPARE(managedWindow(u"desktop_helper"_s).value(u"rect"_s).toObject().value(u"y"_s).toInt(), 800);
        QVERIFY(managedWindow(u"desktop_helper"_s).value(u"focused"_s).toBool());

        // The floating window is light all over, beside the capsule too; where the capsule is, its dark body shows
        // above the window.
        const QString shot = m_home.filePath(u"shot.png"_s);
        // (A Wayland window is drawn a moment after sway places it.)
        QTRY_COMPARE(darkPixels(shown(QRect(600, 850, 100, 100), shot)), 0);
        QTRY_VERIFY(darkPixels(shown(capsule.geometry, shot)) > 500);
        QVERIFY2(capsuleWindow(), "the capsule is still shown");
        QCOMPARE(capsuleWindow()->geometry, capsule.geometry);
        // The focus stayed with the window.
        QVERIFY(managedWindow(u"desktop_helper"_s).value(u"focused"_s).toBool());
        QCOMPARE(qelo.state(), QProcess::Running);
    }

    // Pointers plugged into the desktop's seat after the start: one that is gone again before the program looks
    // (the program held up meanwhile, as a busy program is), others that stay a while; and a second pointer and
    // keyboard pair added to the X server itself.
    void devicesThatComeAndGoLeaveTheProgramRunning()
    {
        QProcess qelo;
        QVERIFY(start(qelo));
        const auto stop = qScopeGuard([&] {
            ::kill(pid_t(qelo.processId()), SIGCONT);
            qelo.terminate();
            qelo.waitForFinished(20000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(capsuleWindow(), 30000);
        const QPoint overCapsule = capsuleWindow()->geometry.center();
        const auto plugIn = [&](int x, bool andOutAtOnce) {
            QProcess pointer;
            pointer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            pointer.start(QStringLiteral(QELO_VIRTUAL_POINTER), {QString::number(x), QString::number(overCapsule.y())});
            if (!pointer.waitForStarted())
                return false;
            if (andOutAtOnce) {
                pointer.closeWriteChannel();
                return pointer.waitForFinished(10000) && pointer.exitCode() == 0
                       && pointer.readAllStandardOutput().trimmed() == "added";
            }
            if (!pointer.waitForReadyRead(10000) || pointer.readLine().trimmed() != "added")
                return false;
            pointer.closeWriteChannel();
            return pointer.waitForFinished(10000) && pointer.exitCode() == 0;
        };
        // XWayland makes the pointer's devices when the seat first has a pointer, and leaves them floating, with
        // no master, when it has none again.
        const auto floating = [] {
            return sessiontools::run(u"xinput"_s, {u"list"_s, u"--short"_s})
                .contains(QRegularExpression(u"xwayland-relative-pointer.*floating slave"_s));
        };

        ::kill(pid_t(qelo.processId()), SIGSTOP);
        QVERIFY(plugIn(overCapsule.x(), true));
        QTRY_VERIFY(floating());
        ::kill(pid_t(qelo.processId()), SIGCONT);
        for (int round = 1; round < 4; ++round)
            QVERIFY(plugIn(overCapsule.x() + round * 10, round % 2 == 0));
        QCOMPARE(sessiontools::run(u"xinput"_s, {u"create-master"_s, u"Second"_s}), QString());
        QTRY_VERIFY(sessiontools::run(u"xinput"_s, {u"list"_s, u"--name-only"_s}).contains(u"Second pointer"_s));

        // The program still answers: a second start hands its message over to it.
        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.start(QStringLiteral(QELO_BINARY));
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(capsuleWindow());
        QCOMPARE(qelo.state(), QProcess::Running);
    }

    // A dictation with a Wayland window focused, as on a desktop whose portal serves the shortcut and the typing
    // (the real portal service; the test's backend types the keys on a keyboard of sway's seat) and whose
    // compositor offers its clipboard to the program: the shortcut held while the phrase is spoken, the text
    // appears in the window, which keeps the focus, and the user's clipboard comes back.
    void dictationLandsInTheFocusedWaylandWindow()
    {
        const QString model = u"large-v3-turbo-q5_0"_s;
        const QString phrase = u"Please write this sentence into the text field."_s;
        QTemporaryDir fixtures;
        LoopbackHub hub;
        const QString dataHome = m_home.filePath(u"data"_s);
        const QString failed = hubmodel::download(hub, model, fixtures.filePath(u"ggml-random.bin"_s), dataHome);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QFile settings(m_home.filePath(u"config/QELO/QELO.json"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{u"hasCompletedOnboarding"_s, true},
                                                 {u"whisperModel"_s, model},
                                                 {u"spokenLanguage"_s, u"english"_s},
                                                 {u"soundStyle"_s, u"off"_s},
                                                 {u"dictationMode"_s, u"holdToTalk"_s}})
                           .toJson());
        settings.close();
        const auto [expected, recognised] =
            spokendictation::expectedDictation(model, fixtures.filePath(u"ggml-random.bin"_s), settings.fileName(), phrase);
        QVERIFY2(!expected.isEmpty() && !recognised.isEmpty(), "the tiny model recognises nothing usable");
        const QString speech = fixtures.filePath(u"phrase.wav"_s);
        QVERIFY2(runs(u"espeak-ng"_s, {u"-w"_s, speech, phrase}), "espeak-ng must be installed");

        // The desktop's portal, whose typing session has no clipboard of its own.
        RealPortal portal;
        if (const QString problem = portal.start({u"--no-clipboard"_s, u"--wayland-keyboard"_s}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        portal.writeMenuEntry(u"qelo"_s);

        QProcess qelo;
        QProcessEnvironment environment = programEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, portal.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_s));
        environment.insert(u"QT_LOGGING_RULES"_s, u"qelo.services.debug=true"_s);
        // Named by the session, as a display manager names it from the session's entry; Qt registers the program
        // with the portal only on a desktop it can name.
        environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"sway"_s);
        // The session's sound server, whose microphone hears what is played.
        environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/pulse/native"_s);
        qelo.setProcessEnvironment(environment);
        qelo.start(QStringLiteral(QELO_BINARY));
        QVERIFY(qelo.waitForStarted());
        const auto stop = qScopeGuard([&] {
            qelo.terminate();
            qelo.waitForFinished(30000);
        });
        spokendictation::Reader log(qelo, QProcess::StandardError);
        const auto failure = [&](const char *what) {
            log.read();
            return QByteArray(what) + "\n--- the program said:\n" + log.all().toUtf8() + "\n--- the portal's desktop side:\n"
                   + portal.events.lines.join(u'\n').toUtf8();
        };
        const auto said = [&](const QString &text, int milliseconds = 60000) {
            return log.waitFor([&](const QString &line) { return line.contains(text); }, milliseconds);
        };
        QVERIFY2(said(u"speech model ready"_s), failure("the speech model never became ready"));
        QVERIFY2(portal.events.waitFor(u"consent"_s, 60000), failure("the program never asked to type"));
        QVERIFY2(said(u"dictation hotkey installed"_s), failure("the shortcut was never bound"));

        // The user's clipboard, and the window to dictate into, focused.
        QVERIFY(runs(u"wl-copy"_s, {u"earlier"_s}));
        QTRY_COMPARE(waylandPaste(), std::optional(QByteArray("earlier")));
        QProcess field;
        QProcessEnvironment wayland = QProcessEnvironment::systemEnvironment();
        wayland.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        field.setProcessEnvironment(wayland);
        spokendictation::Reader typed(field, QProcess::StandardOutput);
        field.start(QStringLiteral(QELO_DESKTOP_HELPER), {u"field"_s});
        const auto closeField = qScopeGuard([&] {
            field.kill();
            field.waitForFinished();
        });
        QVERIFY2(typed.waitFor([](const QString &line) { return line == u"ready"_s; }, 20000),
                 "the Wayland text field never got the focus");
        QTRY_VERIFY(managedWindow(u"desktop_helper"_s).value(u"focused"_s).toBool());

        QVERIFY(portal.control(u"Activate"_s, {u"dictation"_s}).type() == QDBusMessage::ReplyMessage);
        QVERIFY2(said(u"dictation recording"_s), failure("the shortcut started no recording"));
        QVERIFY2(runs(u"paplay"_s, {speech}), "paplay must be installed");
        QVERIFY(portal.control(u"Deactivate"_s, {u"dictation"_s}).type() == QDBusMessage::ReplyMessage);

        const QString pasted = u"text:"_s + expected;
        QVERIFY2(typed.waitFor([&](const QString &line) { return line == pasted; }, 120000),
                 failure(("expected \"" + expected.toUtf8() + "\" in the Wayland window; it showed:\n"
                          + typed.lines().join(u'\n').toUtf8())
                             .constData()));
        QVERIFY2(said(u"dictation done"_s, 30000), failure("the dictation never finished"));
        QTRY_COMPARE(waylandPaste(), std::optional(QByteArray("earlier")));
        QVERIFY(managedWindow(u"desktop_helper"_s).value(u"focused"_s).toBool());
        QVERIFY2(portal.control(u"Held"_s).arguments().value(0).toStringList().isEmpty(), "a key is still held");
    }
};

QTEST_GUILESS_MAIN(tst_WaylandSession)
#include "tst_WaylandSession.moc"
