// The real program cut short while it works, as users and desktops do it: killed (SIGKILL) or told to quit
// (SIGTERM) during a memo recording and during a file job, then started again. What was recorded is listed with
// its audio, and queued files are back in the queue in their order, the one that was running running again.
// What an earlier run left that cannot be read is set aside and told, never deleted.
#include "LoopbackHub.h"
#include "RandomWhisperModel.h"
#include "SessionTools.h"

#include "../audio/MediaFixtures.h"

#include "app/AppFolders.h"
#include "audio/AudioDecoder.h"
#include "speech/WhisperModelManager.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace qelo;
using namespace Qt::StringLiterals;
using sessiontools::run;

namespace {

const QString whisperModel = u"large-v3-turbo-q5_0"_s;
constexpr qint64 wavHeader = 44;

// Places inside the main window, from its top-left corner, at its default size: the record button of the
// Recordings page (the page it opens at), the sidebar's Files entry and the Files page's button that opens the
// file chooser.
const QPoint recordButton(290, 99);
const QPoint filesEntry(76, 134);
const QPoint chooseFilesButton(455, 157);

void click(const QPoint &at)
{
    run(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

// The top-left corner of the visible window named exactly `name`, once there is one.
std::optional<QPoint> windowCorner(const QString &name)
{
    std::optional<QPoint> corner;
    (void)QTest::qWaitFor(
        [&] {
            const QString id = run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + name + u'$'})
                                   .section(u'\n', 0, 0);
            if (id.isEmpty())
                return false;
            QPoint at;
            for (const QString &entry : run(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, id}).split(u'\n')) {
                if (entry.startsWith(u"X="_s))
                    at.setX(entry.mid(2).toInt());
                else if (entry.startsWith(u"Y="_s))
                    at.setY(entry.mid(2).toInt());
            }
            corner = at;
            return true;
        },
        20000);
    return corner;
}

// The program's standard error, read line by line and kept for the failure message.
class Log
{
public:
    explicit Log(QProcess &process) : m_process(process) {}

    bool waitFor(const QString &text, int milliseconds = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            read();
            if (std::ranges::any_of(m_lines, [&](const QString &line) { return line.contains(text); }))
                return true;
            QTest::qWait(20);
        } while (timer.elapsed() < milliseconds);
        return false;
    }
    QByteArray all()
    {
        read();
        return "\n--- the program said:\n" + m_lines.join(u'\n').toUtf8();
    }

private:
    void read()
    {
        m_process.setReadChannel(QProcess::StandardError);
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).chopped(1));
    }

    QProcess &m_process;
    QStringList m_lines;
};

} // namespace

class tst_InterruptedSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_fixtures;
    std::unique_ptr<LoopbackHub> m_hub;
    QProcess m_windowManager;
    QProcess m_player;

    QString dataFolder() const { return m_home.filePath(u"data/QELO"_s); }
    QString recordings() const { return dataFolder() + u"/Recordings"_s; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
        environment.insert(u"HF_ENDPOINT"_s, m_hub->url().toString());
        // The program says when its speech model is ready and which job it runs.
        environment.insert(u"QT_LOGGING_RULES"_s, u"qelo.services.debug=true;qelo.jobs.debug=true"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    // Starts the program and waits until it can record: its window shows and its speech model is ready.
    void start(QProcess &qelo, Log &log)
    {
        qelo.setProcessEnvironment(environment());
        qelo.start(u"taskset"_s, {u"--cpu-list"_s, u"0,1"_s, QStringLiteral(QELO_BINARY)});
        QVERIFY2(qelo.waitForStarted(), qPrintable(qelo.errorString()));
        QVERIFY2(log.waitFor(u"speech model ready"_s), log.all().constData());
    }

    void stop(QProcess &qelo, bool kill)
    {
        if (kill)
            qelo.kill();
        else
            qelo.terminate();
        QVERIFY(qelo.waitForFinished(60000));
    }

    // Every transcript of the kind in the store, read as the next start would.
    QList<std::pair<store::RecordId, QString>> stored(store::TranscriptKind kind, QList<double> *durations = nullptr)
    {
        QList<std::pair<store::RecordId, QString>> found;
        auto store = store::StoreContext::open(dataFolder() + u"/QELO.store"_s);
        if (!store)
            return found;
        const auto transcripts = (*store)->transcripts({.kindRaw = store::rawValue(kind)});
        for (const store::Transcript *transcript : transcripts.value_or(QList<store::Transcript *>{})) {
            found.append({transcript->persistentId(), transcript->audioFileName().value_or(QString())});
            if (durations)
                durations->append(transcript->duration());
        }
        return found;
    }

    // The urls of the jobs the program keeps for its next start, in their order.
    QStringList keptJobs()
    {
        QFile file(dataFolder() + u"/Queue.json"_s);
        QStringList urls;
        if (file.open(QIODevice::ReadOnly))
            for (const QJsonValue &job : QJsonDocument::fromJson(file.readAll()).array())
                urls << job.toObject().value(u"url"_s).toString();
        return urls;
    }

    std::optional<QString> memoTrack()
    {
        const QStringList tracks = QDir(recordings()).entryList({u"memo-*-mic.wav"_s}, QDir::Files);
        return tracks.size() == 1 ? std::optional(QDir(recordings()).filePath(tracks.first())) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "runs against the private sound server");
        QVERIFY(m_home.isValid() && m_fixtures.isValid());
        QVERIFY(sessiontools::prepareHome(m_home));

        // A speech model of random weights, downloaded the way the program downloads it, so the record
        // button is enabled.
        const QString modelFile = m_fixtures.filePath(u"ggml-random.bin"_s);
        QVERIFY(writeRandomWhisperModel(modelFile, WhisperDimensions{}));
        QFile model(modelFile);
        QVERIFY(model.open(QIODevice::ReadOnly));
        const auto entry = speech::WhisperModelInfo::find(whisperModel);
        QVERIFY(entry);
        m_hub = std::make_unique<LoopbackHub>();
        m_hub->addFile(entry->repository, entry->file, {model.readAll()});
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
        speech::WhisperModelManager manager(app::AppFolders(m_home.filePath(u"data"_s)).modelsDirectory());
        manager.startDownload(whisperModel);
        QTRY_VERIFY_WITH_TIMEOUT(manager.downloading().isEmpty(), 60000);
        QVERIFY(manager.downloaded().contains(whisperModel));

        QFile settings(m_home.filePath(u"config/QELO/QELO.json"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{u"hasCompletedOnboarding"_s, true},
                                                 {u"whisperModel"_s, whisperModel},
                                                 {u"soundStyle"_s, u"off"_s}})
                           .toJson());
        settings.close();

        // Two files to transcribe: a long one that is still being worked on when the program ends, and a short
        // one waiting behind it.
        QVERIFY(fixtures::ffmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=900"_s, u"-ac"_s, u"1"_s,
                                  u"-b:a"_s, u"32k"_s, m_fixtures.filePath(u"long.mp3"_s)}));
        QVERIFY(fixtures::writeWav(m_fixtures.filePath(u"short.wav"_s), 16000, 1, fixtures::sine(16000, 1, 440, 3, 0.2)));
        QVERIFY(fixtures::writeWav(m_fixtures.filePath(u"tone.wav"_s), 48000, 2, fixtures::sine(48000, 2, 440, 30, 0.5)));

        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox must be installed");
    }

    void cleanupTestCase()
    {
        m_windowManager.kill();
        m_windowManager.waitForFinished();
    }

    void init()
    {
        // Each case starts from a program with no records, no queue and no recordings; the model stays.
        for (const QString &name : QDir(dataFolder()).entryList({u"QELO.store*"_s, u"Queue.json*"_s}, QDir::Files))
            QFile::remove(QDir(dataFolder()).filePath(name));
        QDir(recordings()).removeRecursively();
        QDir(dataFolder() + u"/Queue"_s).removeRecursively();
    }

    void cleanup()
    {
        m_player.kill();
        m_player.waitForFinished();
    }

    void recordingSurvivesTheEndOfTheProgram_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::addColumn<double>("seconds");
        QTest::newRow("killed after a second") << true << 1.0;
        QTest::newRow("killed after four seconds") << true << 4.0;
        QTest::newRow("told to quit after two seconds") << false << 2.0;
    }

    void recordingSurvivesTheEndOfTheProgram()
    {
        QFETCH(bool, kill);
        QFETCH(double, seconds);
        QProcess qelo;
        Log log(qelo);
        start(qelo, log);
        const auto corner = windowCorner(u"QELO"_s);
        QVERIFY(corner);
        m_player.start(u"paplay"_s, {m_fixtures.filePath(u"tone.wav"_s)});
        click(*corner + recordButton);
        std::optional<QString> track;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         track = memoTrack();
                         return track && QFileInfo(*track).size() >= wavHeader + qint64(seconds * 32000);
                     },
                     20000),
                 "the memo never started recording" + log.all());
        const qint64 recorded = (QFileInfo(*track).size() - wavHeader) / 2;
        stop(qelo, kill);
        if (!kill)
            QVERIFY2(qelo.exitStatus() == QProcess::NormalExit && qelo.exitCode() == 0, log.all().constData());

        // The next start lists the memo, and transcribes it.
        QProcess again;
        Log againLog(again);
        start(again, againLog);
        QVERIFY2(againLog.waitFor(u"job started: 錄音"_s), "the memo was not queued" + againLog.all());
        stop(again, false);

        const auto memos = stored(store::TranscriptKind::memo);
        QCOMPARE(memos.size(), 1);
        const QString audio = QDir(recordings()).filePath(memos.first().second);
        const auto samples = audio::AudioDecoder::decode(audio);
        QVERIFY2(samples, qPrintable(audio));
        // All but the last second that was being written when the program ended.
        QVERIFY2(qint64(samples->size()) >= recorded - 16000,
                 qPrintable(u"%1 of %2 samples"_s.arg(samples->size()).arg(recorded)));
    }

    void fileJobsSurviveTheEndOfTheProgram_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::addColumn<int>("afterStart");
        QTest::newRow("killed as the job starts") << true << 0;
        QTest::newRow("killed while it runs") << true << 3000;
        QTest::newRow("told to quit while it runs") << false << 2000;
    }

    void fileJobsSurviveTheEndOfTheProgram()
    {
        QFETCH(bool, kill);
        QFETCH(int, afterStart);
        QProcess qelo;
        Log log(qelo);
        start(qelo, log);
        const auto corner = windowCorner(u"QELO"_s);
        QVERIFY(corner);
        click(*corner + filesEntry);
        QTest::qWait(500);
        click(*corner + chooseFilesButton);
        QVERIFY2(windowCorner(u"選擇檔案"_s), "the file chooser did not open" + log.all());
        QTest::qWait(300);
        // The chooser's name field has the focus: the folder first, then the two files in the order chosen.
        run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, m_fixtures.path() + u'/'});
        run(u"xdotool"_s, {u"key"_s, u"Return"_s});
        QTest::qWait(300);
        run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, u"\"long.mp3\" \"short.wav\""_s});
        run(u"xdotool"_s, {u"key"_s, u"Return"_s});
        QVERIFY2(log.waitFor(u"job started: long.mp3"_s, 20000), "the files were not queued" + log.all());
        QTest::qWait(afterStart);
        stop(qelo, kill);

        // The next start has both back, in their order, and runs the first again.
        QProcess again;
        Log againLog(again);
        start(again, againLog);
        QVERIFY2(againLog.waitFor(u"job started: long.mp3"_s), "the running job did not start again" + againLog.all());
        const QStringList expected = {QUrl::fromLocalFile(m_fixtures.filePath(u"long.mp3"_s)).toString(),
                                      QUrl::fromLocalFile(m_fixtures.filePath(u"short.wav"_s)).toString()};
        QCOMPARE(keptJobs(), expected);
        stop(again, false);
        QCOMPARE(keptJobs(), expected);
        QCOMPARE(stored(store::TranscriptKind::file).size(), 0);
    }

    // An earlier version kept an imported project's cues inside the queue file, which then took seconds to read
    // before the first window; and a recording cut short whose track lost its header cannot be mended. The
    // program starts, puts the import back and finishes it, moves the cues out of the queue file, and sets the
    // track aside under a name that says why, telling the user where it is.
    void whatAnEarlierRunLeftIsTakenUpOrSetAside()
    {
        constexpr int cueCount = 100000;
        const QUrl media = QUrl::fromLocalFile(m_fixtures.filePath(u"short.wav"_s));
        QJsonArray cues;
        for (int i = 0; i < cueCount; ++i)
            cues.append(QJsonObject{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                    {u"start"_s, i * 0.02},
                                    {u"end"_s, i * 0.02 + 0.01},
                                    {u"text"_s, u"第 %1 句"_s.arg(i)}});
        const QJsonObject job{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                              {u"url"_s, media.toString()},
                              {u"name"_s, u"short.wav"_s},
                              {u"kind"_s, u"subtitle"_s},
                              {u"importedCues"_s, cues}};
        QVERIFY(QDir().mkpath(recordings()));
        QFile queueFile(dataFolder() + u"/Queue.json"_s);
        QVERIFY(queueFile.open(QIODevice::WriteOnly));
        QVERIFY(queueFile.write(QJsonDocument(QJsonArray{job}).toJson(QJsonDocument::Compact)) > 0);
        queueFile.close();
        const QString headless = QDir(recordings()).filePath(u"memo-20250102-030405-mic.wav"_s);
        QFile track(headless);
        QVERIFY(track.open(QIODevice::WriteOnly));
        QVERIFY(track.write(QByteArray(64 * 1024, '\x11')) > 0);
        track.close();

        QProcess qelo;
        Log log(qelo);
        start(qelo, log);
        QVERIFY2(log.waitFor(u"job started: short.wav"_s), "the import was not put back" + log.all());
        QVERIFY2(log.waitFor(u"無法讀取或修復"_s), "the track was not told" + log.all());
        QVERIFY2(QTest::qWaitFor([&] { return keptJobs().isEmpty() && stored(store::TranscriptKind::subtitle).size() == 1; },
                                 60000),
                 "the import did not finish" + log.all());
        stop(qelo, false);
        QVERIFY2(qelo.exitStatus() == QProcess::NormalExit && qelo.exitCode() == 0, log.all().constData());

        auto opened = store::StoreContext::open(dataFolder() + u"/QELO.store"_s);
        QVERIFY(opened);
        const auto projects = (*opened)->transcripts({.kindRaw = u"subtitle"_s});
        QVERIFY(projects && projects->size() == 1);
        QCOMPARE(projects->first()->segments().size(), cueCount);
        QVERIFY(QFileInfo(dataFolder() + u"/Queue.json"_s).size() < 1024);
        QCOMPARE(QDir(dataFolder() + u"/Queue"_s).entryList(QDir::Files), QStringList());

        QVERIFY(!QFile::exists(headless));
        const QStringList aside =
            QDir(recordings()).entryList({u"memo-20250102-030405-mic.wav.no-header-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QFileInfo(QDir(recordings()).filePath(aside.first())).size(), 64 * 1024);
        QCOMPARE(stored(store::TranscriptKind::memo).size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_InterruptedSession)
#include "tst_InterruptedSession.moc"
