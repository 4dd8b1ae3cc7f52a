// Typing in the subtitle editor of the real program, one key every 300 ms, then `kill -9` at varied moments: what
// was typed up to two seconds before the kill is in the store when it is opened again.
//
// The test starts itself as a second process that runs the program (its delegate, services, store and main
// window, as `qelo` starts them) on the private X server, opens a subtitle project in the editor and types into
// the first cue, telling each key as it goes. The test kills that process with SIGKILL and reads the store.
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/JsonSettingsFormat.h"
#include "program/AppDelegate.h"
#include "program/Scenes.h"
#include "services/AppServices.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/SubtitleEditorView.h"
#include "ui/subtitles/SubtitleProjects.h"
#include "subtitles/SubtitleEditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace qelo;
using namespace Qt::StringLiterals;

namespace {

constexpr auto typistArgument = "--typist";
constexpr int keyIntervalMs = 300;
// The store must hold every key typed this long before the kill: two seconds, and a little for the report of a
// key to reach the test on a busy machine.
constexpr int keptWithinMs = 2500;

const QString projectTitle = u"打字測試"_s;

QProcessEnvironment environmentFor(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
    environment.insert(u"QELO_REDUCE_MOTION"_s, u"1"_s);
    return environment;
}

// The typist: the program with a subtitle project open in its editor, typing into the first cue until killed.
// Each key is told on standard output as "typed <text of the cue>".
int runTypist(int argc, char **argv)
{
    QApplication application(argc, argv);
    app::identifyApplication(application);
    application.setQuitOnLastWindowClosed(false);
    program::AppDelegate delegate(app::AppSettings::shared(), app::standardSettings(),
                                  []() -> std::unique_ptr<services::AppServices> {
                                      auto services = services::AppServices::create(app::AppSettings::shared(), false);
                                      return services ? std::move(*services) : nullptr;
                                  });
    store::StoreContext &store = delegate.services().modelContainer();
    auto *project = new store::Transcript(store::TranscriptKind::subtitle, projectTitle);
    project->setSegments({store::TranscriptSegment::make(0, 2, u"開始"_s),
                          store::TranscriptSegment::make(3, 5, u"第二句"_s)});
    project->setDuration(8);
    store.insert(project);
    if (!store.save())
        return 2;
    delegate.buildScenes();
    delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
    delegate.applicationDidFinishLaunching();
    ui::subtitles::openSubtitleProject(*project);

    QWidget *window = delegate.scenes().window(QString::fromLatin1(program::Scenes::mainId));
    ui::subtitles::SubtitleEditorView *editor = nullptr;
    if (!QTest::qWaitFor([&] { return window && (editor = window->findChild<ui::subtitles::SubtitleEditorView *>()); },
                         30000))
        return 3;
    const QUuid first = editor->state().editor().cues().first().id;
    editor->state().focusCueText(first);
    QTimer keys;
    int typed = 0;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        QWidget *field = editor->cueList()->rowEditor()->textField();
        if (!field->isVisible())
            return editor->state().focusCueText(first);
        QTest::keyClick(field, char('a' + typed++ % 26));
        const std::optional<qsizetype> row = editor->state().editor().indexOfCue(first);
        std::printf("typed %s\n", qPrintable(editor->state().editor().cues().at(*row).text));
        std::fflush(stdout);
    });
    keys.start(keyIntervalMs);
    return application.exec();
}

// The text of the first cue of the stored project, as a new start of the program reads it.
std::optional<QString> storedText(const QTemporaryDir &home)
{
    auto store = store::StoreContext::open(home.filePath(u"data/QELO/QELO.store"_s));
    if (!store)
        return std::nullopt;
    store::TranscriptQuery query;
    query.kindRaw = u"subtitle"_s;
    const auto projects = (*store)->transcripts(query);
    if (!projects || projects->size() != 1 || projects->first()->segments().isEmpty())
        return std::nullopt;
    return projects->first()->segments().first().text;
}

} // namespace

class tst_SubtitleTypingSurvivesKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server"); }

    void typedTextIsKept_data()
    {
        QTest::addColumn<int>("keys");
        QTest::newRow("a short burst") << 9;
        QTest::newRow("twenty keys") << 20;
        QTest::newRow("twenty seconds of typing") << 65;
    }
    void typedTextIsKept()
    {
        QFETCH(int, keys);
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(u"run"_s)));
        QVERIFY(QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(home.filePath(u"config/QELO"_s)));
        QFile settings(home.filePath(u"config/QELO/QELO.json"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasCompletedOnboarding": true})");
        settings.close();

        QProcess typist;
        typist.setProcessEnvironment(environmentFor(home));
        typist.setProcessChannelMode(QProcess::SeparateChannels);
        typist.setReadChannel(QProcess::StandardOutput);
        typist.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(typistArgument)});
        QVERIFY(typist.waitForStarted());

        // When each key's report arrived, and the cue's text after it.
        QList<std::pair<qint64, QString>> typed;
        QElapsedTimer clock;
        clock.start();
        while (typed.size() < keys) {
            QVERIFY2(clock.elapsed() < 180000, "the typist types");
            QVERIFY2(typist.state() == QProcess::Running || typist.bytesAvailable() > 0,
                     qPrintable(u"the typist ended: "_s + QString::fromLocal8Bit(typist.readAllStandardError())));
            if (!typist.canReadLine() && !typist.waitForReadyRead(5000))
                continue;
            while (typist.canReadLine()) {
                const QString line = QString::fromUtf8(typist.readLine()).chopped(1);
                if (line.startsWith(u"typed "_s))
                    typed.append({clock.elapsed(), line.sliced(6)});
            }
        }
        typist.kill();
        const qint64 killedAt = clock.elapsed();
        QVERIFY(typist.waitForFinished(10000));
        QCOMPARE(typist.exitStatus(), QProcess::CrashExit);

        // The last key typed long enough before the kill; the store holds it or a later one.
        qsizetype mustHold = -1;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (killedAt - typed.at(i).first >= keptWithinMs)
                mustHold = i;
        }
        const std::optional<QString> stored = storedText(home);
        QVERIFY2(stored, "the store opens again with the project");
        qsizetype holds = -1;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (typed.at(i).second == *stored)
                holds = i;
        }
        QVERIFY2(holds >= mustHold,
                 qPrintable(u"stored \"%1\" (key %2), but key %3 was typed %4 ms or more before the kill"_s
                                .arg(*stored).arg(holds + 1).arg(mustHold + 1).arg(keptWithinMs)));
    }
};

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], typistArgument) == 0)
            return runTypist(argc, argv);
    }
    QCoreApplication application(argc, argv);
    tst_SubtitleTypingSurvivesKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SubtitleTypingSurvivesKill.moc"
