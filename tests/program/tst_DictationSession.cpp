// Dictation in the real program, as a user does it: the hotkey held and let go on a private X server while the
// test microphone of a private sound server hears a spoken phrase; what the speech engine recognised, after the
// text pipeline, lands in another program's focused text field and in the history.
#include "HubModel.h"
#include "SessionTools.h"
#include "SpokenDictation.h"

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/Hotkey.h"
#include "speech/WhisperModelManager.h"
#include "store/ModelContainer.h"
#include "store/Transcript.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace qelo;
using namespace Qt::StringLiterals;
using spokendictation::Reader;

namespace {

const QString whisperModel = u"large-v3-turbo-q5_0"_s;
const QString phrase = u"Please write this sentence into the text field."_s;
// Control + Alt + D, in the hotkey model's key numbering.
constexpr quint16 keyD = 2;
constexpr quint64 comboModifiers = app::ModifierFlag::control | app::ModifierFlag::option;
// X keycodes of the server's evdev keymap.
constexpr unsigned leftControl = 37, leftAlt = 64, rightAlt = 108, escape = 9, keyXCode = 53;

bool runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class tst_DictationSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_fixtures;
    std::unique_ptr<LoopbackHub> m_hub;
    QProcess m_windowManager;
    Display *m_display = nullptr;
    QString m_speech;

    QString dataHome() const { return m_home.filePath(u"data"_s); }
    QString settingsFile() const { return m_home.filePath(u"config/QELO/QELO.json"_s); }

    void key(unsigned keycode, bool down)
    {
        XTestFakeKeyEvent(m_display, keycode, down, CurrentTime);
        XFlush(m_display);
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_DATA_HOME"_s, dataHome());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        environment.insert(u"HF_ENDPOINT"_s, m_hub->url().toString());
        // The program says when its speech model is ready and its hotkey installed.
        environment.insert(u"QT_LOGGING_RULES"_s, u"qelo.services.debug=true"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    void writeSettings(const QJsonObject &chosen)
    {
        QJsonObject settings{
            {u"hasCompletedOnboarding"_s, true},
            {u"whisperModel"_s, whisperModel},
            {u"spokenLanguage"_s, u"english"_s},
            {u"soundStyle"_s, u"off"_s},
        };
        for (auto it = chosen.begin(); it != chosen.end(); ++it)
            settings.insert(it.key(), it.value());
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    // Starts another program's text field and waits until it has the focus.
    static bool startField(QProcess &field, Reader &typed)
    {
        field.start(QStringLiteral(QELO_DESKTOP_HELPER), {u"field"_s});
        return field.waitForStarted()
               && typed.waitFor([](const QString &line) { return line == u"ready"_s; }, 20000);
    }

    std::pair<QString, QString> expectedDictation(const QString &modelFile) const
    {
        return spokendictation::expectedDictation(whisperModel, modelFile, settingsFile(), phrase);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "runs against the private sound server");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        QVERIFY(m_home.isValid() && m_fixtures.isValid());

        // The speech model: random weights in whisper.cpp's file format, served by a hub on this machine and
        // downloaded into the program's models folder the way the program downloads it.
        m_hub = std::make_unique<LoopbackHub>();
        const QString failure =
            hubmodel::download(*m_hub, whisperModel, m_fixtures.filePath(u"ggml-random.bin"_s), dataHome());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));


        // Settings: onboarding done, the model, English, Control + Alt + D held to talk, no feedback sounds.
        writeSettings({{u"hotkey"_s, app::toJson(app::Hotkey::combo(keyD, comboModifiers))},
                       {u"dictationMode"_s, u"both"_s}});

        m_speech = m_fixtures.filePath(u"phrase.wav"_s);
        QVERIFY2(runProgram(u"espeak-ng"_s, {u"-w"_s, m_speech, phrase}), "espeak-ng must be installed");

        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox must be installed");
    }

    void cleanupTestCase()
    {
        m_windowManager.kill();
        m_windowManager.waitForFinished();
        if (m_display)
            XCloseDisplay(m_display);
    }

    void heldHotkeyDictatesIntoTheFocusedField()
    {
        const auto [expected, recognised] = expectedDictation(m_fixtures.filePath(u"ggml-random.bin"_s));
        QVERIFY2(!recognised.isEmpty(),
                 "the tiny model recognises nothing, or something that depends on the audio: the test could not "
                 "tell a pasted text from none. Write the model with another seed.");
        QVERIFY2(!expected.isEmpty(), "the text pipeline turned the recognised text into nothing");

        // On two processors, as the test's own recognition runs: the speech engine sizes its threads to the
        // processors it may use, and a busy test machine makes many spinning threads very slow.
        QProcess qelo;
        qelo.setProcessEnvironment(programEnvironment());
        qelo.start(u"taskset"_s, {u"--cpu-list"_s, u"0,1"_s, QStringLiteral(QELO_BINARY)});
        QVERIFY2(qelo.waitForStarted(), qPrintable(qelo.errorString()));
        Reader log(qelo, QProcess::StandardError);
        const auto failure = [&](const char *what) {
            return QByteArray(what) + "\n--- the program said:\n" + log.all().toUtf8();
        };
        QVERIFY2(log.waitFor([](const QString &line) { return line.contains(u"speech model ready"_s); }, 60000),
                 failure("the speech model never became ready"));
        QVERIFY2(log.waitFor([](const QString &line) { return line.contains(u"dictation hotkey installed"_s); },
                             30000),
                 failure("the dictation hotkey was never installed"));

        // Another program's text field, focused.
        QProcess field;
        Reader typed(field, QProcess::StandardOutput);
        QVERIFY2(startField(field, typed), "the text field never got the focus");

        // Hold Control + Alt + D while the phrase plays into the test microphone, then let go.
        const auto xD = app::xKeycodeForKeyCode(keyD);
        QVERIFY(xD);
        key(leftControl, true);
        key(leftAlt, true);
        key(*xD, true);
        QVERIFY2(runProgram(u"paplay"_s, {m_speech}), "paplay must be installed");
        key(*xD, false);
        key(leftAlt, false);
        key(leftControl, false);

        const QString pasted = u"text:"_s + expected;
        const bool arrived = typed.waitFor([&](const QString &line) { return line == pasted; }, 120000);
        // The dictation is kept in the history once the paste is done and the user's clipboard is back.
        if (arrived)
            QVERIFY2(log.waitFor([](const QString &line) { return line.startsWith(u"qelo.services: dictation done"_s); },
                                 30000),
                     failure("the dictation never finished"));

        // Quitting saves the store; then the history is read as the next launch would.
        qelo.terminate();
        QVERIFY(qelo.waitForFinished(30000));
        log.read();
        field.kill();
        field.waitForFinished();
        const bool endedCleanly = qelo.exitStatus() == QProcess::NormalExit && qelo.exitCode() == 0;

        const app::AppFolders folders(dataHome());
        auto store = store::makeModelContainer(folders);
        QVERIFY(store);
        const auto transcripts = (*store)->transcripts();
        QVERIFY(transcripts);
        QList<store::Transcript *> dictations;
        for (store::Transcript *transcript : *transcripts) {
            if (transcript->kind() == store::TranscriptKind::dictation)
                dictations << transcript;
        }
        if (!arrived) {
            QByteArray what = "expected \"" + expected.toUtf8() + "\" in the text field; it showed:\n"
                              + typed.lines().join(u'\n').toUtf8();
            what += dictations.isEmpty() ? "\nand no dictation was stored" : "\nbut a dictation was stored";
            QFAIL(failure(what.constData()).constData());
        }
        QVERIFY2(endedCleanly, failure("the program did not end cleanly"));
        QCOMPARE(dictations.size(), 1);
        const store::Transcript &record = *dictations.first();
        QCOMPARE(record.text(), expected);
        QCOMPARE(record.rawText(), recognised);
        QVERIFY(record.duration() > 0.3);
    }

    void escapeCancelsWithTheDefaultHotkey_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("hold") << u"holdToTalk"_s;
        QTest::newRow("both") << u"both"_s;
    }

    // Right Alt, the default hotkey, held while Escape is pressed: the window manager binds Alt+Escape (openbox
    // lowers the focused window and moves the focus), and the program must take it first.
    void escapeCancelsWithTheDefaultHotkey()
    {
        QFETCH(QString, mode);
        writeSettings({{u"dictationMode"_s, mode}});
        QProcess qelo;
        qelo.setProcessEnvironment(programEnvironment());
        qelo.start(QStringLiteral(QELO_BINARY));
        QVERIFY2(qelo.waitForStarted(), qPrintable(qelo.errorString()));
        Reader log(qelo, QProcess::StandardError);
        const auto failure = [&](const char *what) {
            return QByteArray(what) + "\n--- the program said:\n" + log.all().toUtf8();
        };
        const auto said = [&](const QString &text, int milliseconds = 60000) {
            return log.waitFor([&](const QString &line) { return line.contains(text); }, milliseconds);
        };
        QVERIFY2(said(u"speech model ready"_s), failure("the speech model never became ready"));
        QVERIFY2(said(u"dictation hotkey installed"_s), failure("the dictation hotkey was never installed"));

        QProcess field;
        Reader typed(field, QProcess::StandardOutput);
        QVERIFY2(startField(field, typed), "the text field never got the focus");
        const QString focused = sessiontools::activeWindowName();
        QCOMPARE(focused, u"desktop helper"_s);

        key(rightAlt, true);
        QVERIFY2(said(u"dictation recording"_s), failure("holding Right Alt started no recording"));
        key(escape, true);
        key(escape, false);
        const bool cancelled = said(u"dictation idle"_s, 10000);
        key(rightAlt, false);
        QVERIFY2(cancelled, failure("Escape did not cancel the recording"));
        // A key typed afterwards: once the field shows it, every earlier key has reached it or never will.
        key(keyXCode, true);
        key(keyXCode, false);
        QVERIFY2(typed.waitFor([](const QString &line) { return line == u"text:x"_s; }, 20000),
                 qPrintable(typed.lines().join(u'\n')));
        QCOMPARE(sessiontools::activeWindowName(), focused);
        QVERIFY2(!typed.lines().contains(u"key:%1"_s.arg(int(Qt::Key_Escape))), "Escape reached the field");
        log.read();
        QVERIFY2(!log.all().contains(u"dictation transcribing"_s), failure("the recording was transcribed"));

        qelo.terminate();
        QVERIFY(qelo.waitForFinished(30000));
        field.kill();
        field.waitForFinished();
    }

    // With the program not running, a desktop's own shortcut bound to `qelo --dictation start` and `stop` starts
    // it in the background: the text field keeps the focus, the capsule says what the program waits for (never
    // that no model is downloaded) until the recording starts, and the text lands in the field.
    void aCommandStartsTheProgramAndDictates()
    {
        const auto [expected, recognised] = expectedDictation(m_fixtures.filePath(u"ggml-random.bin"_s));
        QVERIFY2(!expected.isEmpty() && !recognised.isEmpty(), "the tiny model recognises nothing usable");
        writeSettings({});

        QProcess field;
        Reader typed(field, QProcess::StandardOutput);
        QVERIFY2(startField(field, typed), "the text field never got the focus");
        const auto focused = [this] {
            Window window = 0;
            int revert = 0;
            XGetInputFocus(m_display, &window, &revert);
            return window;
        };
        const Window fieldWindow = focused();

        const QString runtime = m_home.filePath(u"run"_s);
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = programEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        const QString logPath = m_fixtures.filePath(u"command-program.log"_s);
        const auto command = [&](const QString &action) {
            QProcess process;
            process.setProcessEnvironment(environment);
            // The program started by the command writes its log where the command's went.
            process.setStandardErrorFile(logPath, QIODevice::Append);
            // On two processors, as in the hotkey's test; the program inherits them.
            process.start(u"taskset"_s, {u"--cpu-list"_s, u"0,1"_s, QStringLiteral(QELO_BINARY), u"--dictation"_s, action});
            return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                   && process.exitCode() == 0;
        };
        QFile logFile(logPath);
        QString log;
        const auto logShows = [&](const QString &text, int milliseconds) {
            return QTest::qWaitFor(
                [&] {
                    if (!logFile.isOpen())
                        logFile.open(QIODevice::ReadOnly);
                    log += QString::fromUtf8(logFile.readAll());
                    return log.contains(text);
                },
                milliseconds);
        };
        const auto failure = [&](const char *what) { return QByteArray(what) + "\n--- the program said:\n" + log.toUtf8(); };

        QVERIFY(command(u"start"_s));
        QVERIFY2(logShows(u"dictation recording"_s, 60000), failure("the recording never started"));
        QVERIFY2(!log.contains(u"dictation failed"_s), failure("the dictation failed before it recorded"));
        QCOMPARE(focused(), fieldWindow);

        QVERIFY2(runProgram(u"paplay"_s, {m_speech}), "paplay must be installed");
        QVERIFY(command(u"stop"_s));
        const QString pasted = u"text:"_s + expected;
        QVERIFY2(typed.waitFor([&](const QString &line) { return line == pasted; }, 120000),
                 failure(("expected \"" + expected.toUtf8() + "\" in the text field; it showed:\n"
                          + typed.lines().join(u'\n').toUtf8())
                             .constData()));
        QVERIFY2(logShows(u"dictation done"_s, 30000), failure("the dictation never finished"));

        // The program is the command's child, not the test's: ended by the process id its lock names.
        const QStringList locks = QDir(runtime).entryList({u"QELO-*.lock"_s}, QDir::Files);
        QCOMPARE(locks.size(), 1);
        QLockFile lock(QDir(runtime).filePath(locks.first()));
        qint64 pid = 0;
        QVERIFY(lock.getLockInfo(&pid, nullptr, nullptr));
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(u"/proc/%1"_s.arg(pid)); }, 30000));
        field.kill();
        field.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(tst_DictationSession)
#include "tst_DictationSession.moc"
