/*
 * Runs the transcription queue against a fixture whose transcriber, translator, settings and store
 * the test controls, and checks the listed jobs, the stored transcripts and the files left on
 * disk. A typical test builds a Fixture, takes its services, creates a queue on them, adds jobs,
 * and then waits for a job to finish or for the whole queue to go idle before it looks at results.
 * Tests that need a job stopped midway hold the transcriber or the translator and release it
 * later. Those about restarts create several queues in turn on the same list file.
 */
#include "JobFixture.h"

#include "jobs/TranscriptionJobsModel.h"

#include "app/SetAside.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace jobfixture;
using namespace Qt::StringLiterals;
using qelo::app::SpokenLanguage;
using qelo::app::TranslationTarget;
using qelo::jobs::TranscriptionQueue;
using qelo::store::TranscriptKind;
using qelo::store::TranscriptSegment;
using Stage = TranscriptionJob::Stage;

// Needed for the target column of enqueueTranslationTarget, whose rows hold either a language or
// no value.
Q_DECLARE_METATYPE(std::optional<TranslationTarget>)

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so a check that
// something is absent from the contents needs a separate check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was accepted. Existing contents are replaced, but a missing folder is
// not created, which is why callers make the Queue or recordings folder first.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Adds a transcript and saves it before its id is read, so the id handed back names a stored
// record. A failed save only warns: the test goes on and shows the trouble at its own checks.
// After insert nothing here deletes the object.
qelo::store::RecordId insertTranscript(qelo::store::StoreContext &store, TranscriptKind kind, const QString &title,
                                       std::optional<QString> translationLanguage = {})
{
    auto *transcript = new qelo::store::Transcript(kind, title);
    transcript->setTranslationLanguage(translationLanguage);
    store.insert(transcript);
    if (!store.save())
        qWarning("The fixture transcript was not saved.");
    return transcript->persistentId();
}

// The bytes of a good two-second file: a tone in a WAV with the plain 44-byte header, or a clip made by FFmpeg
// in an MP4 (with its tone when `withSound`); empty when it could not be made.
QByteArray goodFile(const QString &extension, bool withSound = true)
{
    // The folder and the file in it are deleted on return, so the bytes are read into memory
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"good."_s + extension);
    if (extension == u"wav"_s) {
        // One channel at 16000 samples a second, with a 440 Hz tone for 2 seconds. The tests about
        // cut files and media length count on those 2 seconds.
        if (!fixtures::writeWav(path, 16000, 1, fixtures::sine(16000, 1, 440, 2, 0.2)))
            return {};
    } else {
        QStringList arguments{u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x90:duration=2"_s};
        // Only the MP4 branch looks at withSound. Without these arguments the clip has a video
        // track alone, while a WAV has its tone either way.
        if (withSound)
            arguments += QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=2"_s, u"-c:a"_s, u"aac"_s};
        if (!fixtures::ffmpeg(arguments + QStringList{u"-c:v"_s, u"mpeg4"_s, path}))
            return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Where a slot uses a queue, it declares the queue after the Fixture, so the queue is destroyed
// first, while the store and the transcriber it was given still exist. Keep that order in new
// tests.
class tst_TranscriptionQueue : public QObject
{
    Q_OBJECT

private slots:
    // The stored and given kinds differ in the last two rows, so the expected name shows which of
    // them was used. When stored is false, the title and storedKind columns are not read into any
    // record.
    void enqueueNamesTheJob_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("title");
        QTest::addColumn<TranscriptKind>("storedKind");
        QTest::addColumn<TranscriptKind>("givenKind");
        QTest::addColumn<QString>("name");
        QTest::newRow("the transcript's title") << true << u"週會"_s << TranscriptKind::meeting
                                                << TranscriptKind::meeting << u"週會"_s;
        QTest::newRow("empty title: the stored kind's name")
            << true << QString() << TranscriptKind::memo << TranscriptKind::file << u"錄音"_s;
        QTest::newRow("unresolved id: the given kind's name")
            << false << QString() << TranscriptKind::memo << TranscriptKind::meeting << u"會議"_s;
    }
    // Checks how enqueue picks a name: the title of the transcript behind the id, else the name of
    // that transcript's kind, else the name of the kind passed in. The job's own kind stays the
    // one passed in, even where the stored kind gives the name.
    void enqueueNamesTheJob()
    {
        QFETCH(bool, stored);
        QFETCH(QString, title);
        QFETCH(TranscriptKind, storedKind);
        QFETCH(TranscriptKind, givenKind);
        QFETCH(QString, name);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        // Nothing is inserted in the unresolved case, so number 999 finds no transcript in the
        // fresh store. The job must keep that id all the same.
        const auto id = stored ? insertTranscript(*fixture.store, storedKind, title)
                               : qelo::store::RecordId{qelo::store::Entity::transcript, 999};
        queue.enqueue(QUrl::fromLocalFile(fixture.path(u"missing.wav"_s)), givenKind, id, false, false);
        QCOMPARE(queue.jobs().size(), 1);
        const TranscriptionJob &job = queue.jobs().first();
        QCOMPARE(job.name, name);
        QCOMPARE(job.kind, givenKind);
        QCOMPARE(job.transcriptID, std::optional(id));
        // Checked before the event loop runs again: enqueue has returned with the worker marked as
        // running, but the job itself has not begun.
        QCOMPARE(job.stage, Stage::waiting());
        QVERIFY(queue.workerRunning());
        QVERIFY(waitIdle(queue));
    }

    // A target is expected only for a subtitle job with translation asked. The transcript's stored
    // code is then preferred, and the settings fill in when that code is missing or unknown, so
    // "ja" gives Japanese while "xx" gives Korean.
    void enqueueTranslationTarget_data()
    {
        QTest::addColumn<TranscriptKind>("kind");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<TranslationTarget>>("target");
        // A typed empty value: the row operator checks the type of what it is given against the
        // column, and a bare std::nullopt has a type of its own.
        const std::optional<QString> none;
        // The settings' target is Korean in every row.
        QTest::newRow("stored code") << TranscriptKind::subtitle << true << std::optional(u"ja"_s)
                                     << std::optional(TranslationTarget::japanese);
        QTest::newRow("unknown stored code: the settings'")
            << TranscriptKind::subtitle << true << std::optional(u"xx"_s) << std::optional(TranslationTarget::korean);
        QTest::newRow("nothing stored: the settings'")
            << TranscriptKind::subtitle << true << none << std::optional(TranslationTarget::korean);
        QTest::newRow("no translation asked") << TranscriptKind::subtitle << false << std::optional(u"ja"_s)
                                              << std::optional<TranslationTarget>();
        QTest::newRow("not a subtitle") << TranscriptKind::file << true << std::optional(u"ja"_s)
                                        << std::optional<TranslationTarget>();
    }
    // Reads the target straight after enqueue, so it is settled when the job is added and not when
    // it runs. The media file does not exist, which lets the job end without any recognition or
    // translation.
    void enqueueTranslationTarget()
    {
        QFETCH(TranscriptKind, kind);
        QFETCH(bool, translate);
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<TranslationTarget>, target);
        Fixture fixture;
        fixture.settings->setTranslationTarget(TranslationTarget::korean);
        TranscriptionQueue queue(fixture.services());
        const auto id = insertTranscript(*fixture.store, kind, u"x"_s, stored);
        queue.enqueue(QUrl::fromLocalFile(fixture.path(u"missing.wav"_s)), kind, id, false, translate,
                      SpokenLanguage::japanese);
        QCOMPARE(queue.jobs().first().translateTo, target);
        QCOMPARE(queue.jobs().first().language, std::optional(SpokenLanguage::japanese));
        QVERIFY(waitIdle(queue));
    }

    // Every imported file becomes a subtitle job of its own, in the order given, named by its full
    // file name and with no transcript yet. Language and target are shared by the whole batch,
    // while cues are matched to files by URL.
    void enqueueImported()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        const QList<QUrl> urls = {QUrl::fromLocalFile(fixture.path(u"a.mp4"_s)),
                                  QUrl::fromLocalFile(fixture.path(u"b.mkv"_s)),
                                  QUrl::fromLocalFile(fixture.path(u"c.mov"_s))};
        const QList<TranscriptSegment> cues = {TranscriptSegment::make(0, 2, u"一"_s)};
        queue.enqueueImported(urls, SpokenLanguage::cantonese, TranslationTarget::english, {{urls[1], cues}});
        QCOMPARE(queue.jobs().size(), 3);
        for (int i = 0; i < 3; ++i) {
            const TranscriptionJob &job = queue.jobs().at(i);
            QCOMPARE(job.url, urls[i]);
            QCOMPARE(job.name, urls[i].fileName());
            QCOMPARE(job.kind, TranscriptKind::subtitle);
            QVERIFY(!job.identifySpeakers);
            QVERIFY(job.translate);
            QCOMPARE(job.language, std::optional(SpokenLanguage::cantonese));
            QCOMPARE(job.translateTo, std::optional(TranslationTarget::english));
            QCOMPARE(job.transcriptID, std::nullopt);
            // Only b.mkv has an entry in the cue map, so only the job at index 1 has cues. The
            // others hold no value, which is different from an empty list of cues: a job with an
            // empty list still counts as imported.
            QCOMPARE(job.importedCues.has_value(), i == 1);
        }
        QVERIFY(waitIdle(queue));
    }

    // An empty batch adds no job, yet the worker must still report its end, or anything following
    // workerRunningChanged would show it as running for good. Two signals are expected, and the
    // second carries false.
    void enqueueImportedWithNothingStillEndsItsWorker()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QSignalSpy worker(&queue, &TranscriptionQueue::workerRunningChanged);
        queue.enqueueImported({}, SpokenLanguage::autoDetect, std::nullopt, {});
        QVERIFY(queue.jobs().isEmpty());
        QVERIFY(worker.wait());
        QCOMPARE(worker.size(), 2);
        QCOMPARE(worker.at(1).first().toBool(), false);
    }

    // With the transcriber holding its calls, the first job stays in recognition for as long as
    // the test wants. That makes it possible to see that the second is still waiting, and that it
    // starts only after the first is released.
    void jobsRunOneAtATimeOldestFirst()
    {
        Fixture fixture;
        fixture.transcriber->holding = true;
        TranscriptionQueue queue(fixture.services());
        // Checks the model's signals and indexes whenever it changes, and reports a breach as a
        // failure of this test. It needs no calls of its own.
        QAbstractItemModelTester tester(queue.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"first.wav"_s, 1)), TranscriptKind::file, {}, false, false);
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"second.wav"_s, 2)), TranscriptKind::file, {}, false, false);
        const QUuid first = queue.jobs().at(0).id;
        const QUuid second = queue.jobs().at(1).id;
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));
        QCOMPARE(findJob(queue, second)->stage, Stage::waiting());
        // The counts tell which file was decoded: at 16000 samples a second, first.wav with its 1
        // second gives 16000 and second.wav with its 2 seconds gives 32000. A single entry here
        // means the second file has not reached the transcriber.
        QCOMPARE(fixture.transcriber->sampleCounts, QList<qsizetype>{16000});
        fixture.transcriber->releaseOne();
        QCOMPARE(waitFinished(queue, first)->kind, Stage::Kind::done);
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));
        QCOMPARE(fixture.transcriber->sampleCounts, (QList<qsizetype>{16000, 32000}));
        fixture.transcriber->releaseOne();
        QCOMPARE(waitFinished(queue, second)->kind, Stage::Kind::done);
        QVERIFY(waitIdle(queue));
        QCOMPARE(queue.model()->rowCount(), 2);
        QCOMPARE(queue.model()->index(0).data(qelo::jobs::TranscriptionJobsModel::StageTextRole).toString(),
                 u"完成"_s);
    }

    // Cancels one job that waits and one in the middle of recognition, with a third behind them to
    // show that the queue goes on. Only the third may leave a transcript and a media copy.
    void cancellingWaitingAndRunningJobs()
    {
        Fixture fixture;
        fixture.transcriber->holding = true;
        TranscriptionQueue queue(fixture.services());
        QAbstractItemModelTester tester(queue.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString &name : {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s})
            queue.enqueue(QUrl::fromLocalFile(fixture.wav(name, 1)), TranscriptKind::file, {}, false, false);
        // Ids are taken before any cancelling, because each removal shifts the positions of the
        // jobs after it.
        const QUuid a = queue.jobs().at(0).id, b = queue.jobs().at(1).id, c = queue.jobs().at(2).id;
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));

        // A waiting job leaves; the running one is untouched.
        queue.cancelJob(b);
        QCOMPARE(queue.jobs().size(), 2);
        QCOMPARE(findJob(queue, a)->stage.kind, Stage::Kind::transcribing);

        // The running job leaves and is never written or saved; the next one runs to the end.
        queue.cancelJob(a);
        QCOMPARE(queue.jobs().size(), 1);
        // Two calls are held now: the one of the cancelled job, which has not returned, and the
        // one of c. So the next job starts without waiting for the cancelled call to come back.
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 2; }));
        fixture.transcriber->releaseOne(); // the cancelled call: its answer goes nowhere
        fixture.transcriber->releaseOne();
        QCOMPARE(waitFinished(queue, c)->kind, Stage::Kind::done);
        QCOMPARE(queue.jobs().size(), 1);
        // Both calls have been answered by now, so a result of the cancelled job that was still
        // stored would raise these counts to 2.
        QCOMPARE(fixture.storedTranscripts(), 1);
        QCOMPARE(fixture.recordingFiles().size(), 1);

        queue.cancelJob(QUuid::createUuid()); // unknown: nothing happens
        QCOMPARE(queue.jobs().size(), 1);
    }

    // The kept numbers are positions in the test's list of stages: 0 is done, 1 waiting, 2 failed
    // and 3 transcribing. The two rows differ only in position 2.
    void clearingKeepsTheRest_data()
    {
        QTest::addColumn<bool>("failedToo");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("finished: done and failed go") << true << QList<int>{1, 3};
        QTest::newRow("done only: a failed job stays to be dismissed") << false << QList<int>{1, 2, 3};
    }
    void clearingKeepsTheRest()
    {
        QFETCH(bool, failedToo);
        QFETCH(QList<int>, kept);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QAbstractItemModelTester tester(queue.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<Stage> stages = {Stage::done({}), Stage::waiting(), Stage::failed(u"x"_s),
                                     Stage::transcribing(0.3)};
        // Jobs are appended with their stage already set, and the event loop does not run before
        // the list is cleared. The clearing therefore meets exactly these four stages, and not
        // what the worker would make of them.
        for (const Stage &stage : stages) {
            TranscriptionJob job;
            job.url = QUrl::fromLocalFile(fixture.path(u"missing.wav"_s));
            job.stage = stage;
            queue.append(job);
        }
        // The ids expected to stay are collected before clearing, while the positions in kept
        // still match the list. Comparing the two lists of ids also checks that the order is
        // unchanged.
        QList<QUuid> expected;
        for (int index : kept)
            expected << queue.jobs().at(index).id;
        if (failedToo)
            queue.clearFinished();
        else
            queue.clearDone();
        QList<QUuid> left;
        for (const TranscriptionJob &job : queue.jobs())
            left << job.id;
        QCOMPARE(left, expected);
        // What is left still has to run. The file is missing, so those jobs end quickly and the
        // queue is idle before it is destroyed.
        QVERIFY(waitIdle(queue));
    }

    // Waiting and running jobs outlive the program, whether it quits or is killed: the next run puts them back
    // in their order, the one that was running first, and runs them.
    void unfinishedJobsAreKeptAcrossRuns_data()
    {
        QTest::addColumn<bool>("quits");
        QTest::newRow("killed") << false;
        QTest::newRow("quits") << true;
    }

    // Follows one list file through three queues. The first is ended with a finished job, a
    // running one and two waiting ones; the second restores the last three and completes them; the
    // third must find nothing. The finished job shows that only unfinished work is written to the
    // list.
    void unfinishedJobsAreKeptAcrossRuns()
    {
        QFETCH(bool, quits);
        Fixture fixture;
        qelo::jobs::JobServices services = fixture.services();
        // All three queues are built from this same services value, so they share the list file
        // and the Queue folder beside it, where the cues are kept.
        services.jobsFile = fixture.path(u"Queue.json"_s);
        const QUrl done = QUrl::fromLocalFile(fixture.wav(u"done.wav"_s, 1));
        QList<TranscriptionJob> listed;
        {
            // The inner scope ends this queue. In the killed row it gets no stopForQuit call, so
            // the list on disk has to be up to date already.
            TranscriptionQueue queue(services);
            queue.enqueue(done, TranscriptKind::file, {}, false, false);
            QCOMPARE(waitFinished(queue, queue.jobs().first().id)->kind, Stage::Kind::done);
            // Turned on only after the first job is done. From here recognition is held, so the
            // memo job stays running and the two after it stay waiting.
            fixture.transcriber->holding = true;
            const auto memo = insertTranscript(*fixture.store, TranscriptKind::memo, u"週會"_s);
            queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"memo.wav"_s, 1)), TranscriptKind::memo, memo, true, true,
                          SpokenLanguage::japanese);
            // Built by hand to give the job a speaker count, which must come back from the list
            // file with the other fields.
            TranscriptionJob file;
            file.url = QUrl::fromLocalFile(fixture.wav(u"file one.wav"_s, 2));
            file.name = u"file one.wav"_s;
            file.speakerCount = 3;
            queue.append(file);
            // Cues are looked up by URL, so the key must be the very path that the fixture wrote
            // movie.wav to.
            queue.enqueueImported({QUrl::fromLocalFile(fixture.wav(u"movie.wav"_s, 1))}, SpokenLanguage::english,
                                  TranslationTarget::french,
                                  {{QUrl::fromLocalFile(fixture.path(u"movie.wav"_s)),
                                    {TranscriptSegment::make(0, 1.5, u"hi"_s)}}});
            QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));
            QCOMPARE(queue.jobs().at(1).stage.kind, Stage::Kind::transcribing);
            // A copy of the jobs, taken without the finished one at index 0, because the queue and
            // its list are gone after this block. It also keeps the name of the cue file for the
            // check below.
            listed = queue.jobs().mid(1);
            if (quits)
                queue.stopForQuit();
        }
        // Answers the call left by the queue that has ended. Otherwise it would still be counted
        // as held, and the later wait for one held call could pass before the restored job had
        // reached the transcriber.
        fixture.transcriber->releaseOne();

        // The list file names the cues' file and holds none of them.
        QVERIFY(!readAll(services.jobsFile).contains("hi"));
        QVERIFY(QFile::exists(fixture.path(u"Queue/"_s) + listed.last().importedCuesFile));

        TranscriptionQueue next(services);
        // The spy has to exist before restoreKeptJobs is called, so that the signal cannot be
        // missed however soon it comes.
        QSignalSpy restored(&next, &TranscriptionQueue::keptJobsRestored);
        next.restoreKeptJobs();
        QTRY_COMPARE(restored.count(), 1);
        QCOMPARE(next.jobs().size(), 3);
        for (qsizetype i = 0; i < listed.size(); ++i) {
            TranscriptionJob expected = listed.at(i);
            // Preview, cues and stage may rightly differ after a restart, so they are evened out
            // first. The comparison of whole jobs then covers everything else, such as id, name,
            // language, speaker count and cue file name.
            expected.preview = next.jobs().at(i).preview;
            expected.importedCues.reset(); // read from their file when the job runs
            // The first may have started again already.
            expected.stage = next.jobs().at(i).stage;
            QVERIFY(i == 0 || expected.stage == Stage::waiting());
            QCOMPARE(next.jobs().at(i), expected);
        }
        // The job that was running runs again first, and the rest follow.
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));
        QCOMPARE(next.jobs().first().stage.kind, Stage::Kind::transcribing);
        // Holding is switched off before the release. In the other order the next job could reach
        // the transcriber while it still holds calls, and nothing would release that one.
        fixture.transcriber->holding = false;
        fixture.transcriber->releaseOne();
        for (const TranscriptionJob &job : listed)
            QCOMPARE(waitFinished(next, job.id)->kind, Stage::Kind::done);
        // The memo job still points to the transcript it was queued for, so the recognised text
        // lands in that record and not in a new one.
        QCOMPARE(fixture.store->transcript(*listed.first().transcriptID)->text(), u"hello\nthere"_s);
        const auto movie = fixture.store->transcript(findJob(next, listed.last().id)->stage.transcript);
        QVERIFY(movie);
        // The text is the cue's and not the transcriber's, so the restored job read its cue file
        // and did not recognise the sound.
        QCOMPARE(movie->text(), u"hi"_s);

        // Finished jobs are not kept, nor their cues, once the program has ended.
        next.stopForQuit();
        TranscriptionQueue third(services);
        QSignalSpy thirdRestored(&third, &TranscriptionQueue::keptJobsRestored);
        third.restoreKeptJobs();
        QTRY_COMPARE(thirdRestored.count(), 1);
        // The second queue completed all its jobs, so the list is empty, and the folder check
        // shows that the cue file went with its job.
        QVERIFY(third.jobs().isEmpty());
        QCOMPARE(QDir(fixture.path(u"Queue"_s)).entryList(QDir::Files), QStringList());
    }

    // A queue file that cannot be read, whole or in part, is moved aside (or, when the readable jobs are written
    // back over it, copied aside) under a name that says why and when, and the user is told where it is. Cues
    // that an earlier version kept inside the file move to a file of their own; cue files no job names go.
    void keptJobsFileThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("jobsBack");
        QTest::addColumn<bool>("movedAside");
        QTest::addColumn<bool>("copiedAside");
        // The rows are built before the test's folder exists, so the records carry the word MEDIA,
        // which the test replaces with the URL of a real file.
        const QByteArray good = R"({"id":"6F8E4B4C-1C2D-4C5E-9F00-0A1B2C3D4E5F","url":"MEDIA","kind":"file"})";
        const QByteArray earlier = R"({"id":"7F8E4B4C-1C2D-4C5E-9F00-0A1B2C3D4E5F","url":"MEDIA","kind":"subtitle",)"
                                   R"("importedCues":[{"id":"8F8E4B4C-1C2D-4C5E-9F00-0A1B2C3D4E5F","start":0,"end":1,"text":"舊的"}]})";
        QTest::newRow("not JSON") << QByteArray("[{\"id\": ") << 0 << true << false;
        QTest::newRow("no list") << QByteArray("{}") << 0 << true << false;
        // The second record has neither a valid id nor a URL. The good one still comes back, and
        // as the list is then written over the damaged file, the original survives only as the
        // copy aside.
        QTest::newRow("one record unreadable") << "[" + good + R"(,{"id":"x"}])" << 1 << false << true;
        QTest::newRow("cues kept inside, as earlier versions did") << "[" + good + "," + earlier + "]" << 2 << false
                                                                   << false;
        // An empty file counts as an empty list and not as damage: nothing is set aside and no
        // notice is given.
        QTest::newRow("empty") << QByteArray() << 0 << false << false;
    }
    void keptJobsFileThatCannotBeRead()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, jobsBack);
        QFETCH(bool, movedAside);
        QFETCH(bool, copiedAside);
        Fixture fixture;
        // The first job stays in recognition, so that the list keeps both.
        fixture.transcriber->holding = true;
        qelo::jobs::JobServices services = fixture.services();
        services.jobsFile = fixture.path(u"Queue.json"_s);
        // The encoded URL is put in, which holds no quotes or spaces and so can stand inside a
        // JSON string as it is.
        contents.replace("MEDIA", QUrl::fromLocalFile(fixture.wav(u"a.wav"_s, 1)).toEncoded());
        QVERIFY(writeFile(services.jobsFile, contents));
        QDir().mkpath(fixture.path(u"Queue"_s));
        // A well-formed cue file that no record refers to. It is written before the restore, which
        // has to remove it in every row, even where the list itself cannot be read.
        const QString orphan = fixture.path(u"Queue/9F8E4B4C-1C2D-4C5E-9F00-0A1B2C3D4E5F.json"_s);
        QVERIFY(writeFile(orphan, "[]"));
        (void)qelo::app::takeToldNotices();

        TranscriptionQueue queue(services);
        QSignalSpy restored(&queue, &TranscriptionQueue::keptJobsRestored);
        queue.restoreKeptJobs();
        QTRY_COMPARE(restored.count(), 1);
        QCOMPARE(queue.jobs().size(), jobsBack);
        QVERIFY(!QFile::exists(orphan));

        const QStringList aside = QDir(fixture.path({})).entryList({u"Queue.json.damaged-*"_s}, QDir::Files);
        // Takes the notices and empties their list. They are not tied to a fixture, so the list
        // was also emptied before the restore, or notices from an earlier row would be counted
        // here.
        const QStringList told = qelo::app::takeToldNotices();
        QCOMPARE(aside.size(), movedAside || copiedAside ? 1 : 0);
        QCOMPARE(told.size(), aside.size());
        if (!aside.isEmpty()) {
            // Whether moved or copied, the file aside must hold the original bytes, unreadable
            // record included, and the notice must give its full path.
            QCOMPARE(readAll(fixture.path(aside.first())), contents);
            QVERIFY2(told.first().contains(fixture.path(aside.first())), qPrintable(told.first()));
        }
        // The file is written anew with the readable jobs (none when it could not be read at all).
        QVERIFY(QTest::qWaitFor([&] {
            // The list may be written some time after the restored signal, so this is polled. The
            // quote at the end of the search text matters: it matches the key importedCues but not
            // importedCuesFile, which the new records do hold.
            return QFile::exists(services.jobsFile) && !readAll(services.jobsFile).contains("importedCues\"")
                   && QJsonDocument::fromJson(readAll(services.jobsFile)).array().size() == jobsBack;
        }));
        // Only the row with cues inside the list brings back two jobs. The second must now name a
        // cue file that exists, and finishing it shows that the cue's text came through the move
        // unchanged.
        if (jobsBack == 2) {
            const TranscriptionJob &subtitle = queue.jobs().at(1);
            QVERIFY(!subtitle.importedCuesFile.isEmpty());
            QVERIFY(QFile::exists(fixture.path(u"Queue/"_s + subtitle.importedCuesFile)));
            fixture.transcriber->holding = false;
            fixture.transcriber->releaseOne();
            const auto stage = waitFinished(queue, subtitle.id);
            QVERIFY2(stage->kind == Stage::Kind::done, qPrintable(stage->message));
            QCOMPARE(fixture.store->transcript(stage->transcript)->text(), u"舊的"_s);
        }
        // Both steps are needed for the row with one job: its call may already be held, or may
        // reach the transcriber only after this point.
        fixture.transcriber->holding = false;
        fixture.transcriber->releaseOne();
        QVERIFY(waitIdle(queue));
    }

    // A job kept from an earlier run whose file has gone since (moved, or on a drive no longer plugged in)
    // fails, saying so, and stays listed with that message.
    void aJobWhoseFileIsGoneSaysSo()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        const QString gone = fixture.path(u"gone.wav"_s);
        queue.enqueue(QUrl::fromLocalFile(gone), TranscriptKind::file, {}, false, false);
        // The failed job can still be found by its id, so it was not dropped from the list. The
        // message must name the full path, which tells the user which drive or folder to look for.
        const auto stage = waitFinished(queue, queue.jobs().first().id);
        QCOMPARE(stage->kind, Stage::Kind::failed);
        QVERIFY2(stage->message.startsWith(u"找不到「"_s + gone + u"」"_s), qPrintable(stage->message));
    }

    // Cues kept for a later run that can no longer be read fail their job with a message; a damaged file is set
    // aside and told, never deleted.
    void keptCuesThatCannotBeRead_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << false;
        QTest::newRow("damaged") << true;
    }
    // Writes the list file by hand for a job that names a cue file, and leaves that file out or
    // cuts it short. The job must then fail, and not fall back on recognising the sound.
    void keptCuesThatCannotBeRead()
    {
        QFETCH(bool, present);
        Fixture fixture;
        qelo::jobs::JobServices services = fixture.services();
        services.jobsFile = fixture.path(u"Queue.json"_s);
        TranscriptionJob job;
        job.url = QUrl::fromLocalFile(fixture.wav(u"movie.wav"_s, 1));
        job.name = u"movie.wav"_s;
        job.kind = TranscriptKind::subtitle;
        // The cue file is named after the job's id, and the record holds the bare name. The folder
        // is always the Queue folder beside the list.
        job.importedCuesFile = qelo::store::canonicalUuidText(job.id) + u".json"_s;
        QVERIFY(writeFile(services.jobsFile, QJsonDocument(QJsonArray{qelo::jobs::toJson(job)}).toJson()));
        const QString cues = fixture.path(u"Queue/"_s + job.importedCuesFile);
        QDir().mkpath(fixture.path(u"Queue"_s));
        // Broken off in the middle of a record, so it is not valid JSON. In the other row no file
        // is written at all.
        if (present)
            QVERIFY(writeFile(cues, "[{\"start\": "));
        (void)qelo::app::takeToldNotices();

        TranscriptionQueue queue(services);
        QSignalSpy restored(&queue, &TranscriptionQueue::keptJobsRestored);
        queue.restoreKeptJobs();
        QTRY_COMPARE(restored.count(), 1);
        // The restored job keeps the id from its record, so the job made above can be used to find
        // it.
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::failed);
        QCOMPARE(stage->message, u"匯入的字幕已無法讀取，請再匯入一次字幕檔。"_s);
        QCOMPARE(fixture.storedTranscripts(), 0);
        // Holds in both rows: the damaged file now lies under another name, and the missing one
        // was never there. Only the damaged one leaves a file aside and a notice.
        QVERIFY(!QFile::exists(cues));
        const QStringList aside = QDir(fixture.path(u"Queue"_s)).entryList({u"*.damaged-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), present ? 1 : 0);
        QCOMPARE(qelo::app::takeToldNotices().size(), present ? 1 : 0);
    }

    // A file cut short (a copy that stopped) is transcribed as far as it goes, and the user is told it held less
    // than it states; a whole file tells nothing.
    void aFileCutShortIsTranscribedAndTold_data()
    {
        QTest::addColumn<double>("kept");
        QTest::newRow("whole") << 1.0;
        // Cutting a thousandth off 2 seconds loses about 2 milliseconds. So small a gap must not
        // bring a notice.
        QTest::newRow("a few bytes short") << 0.999;
        QTest::newRow("cut at a quarter") << 0.25;
    }
    void aFileCutShortIsTranscribedAndTold()
    {
        QFETCH(double, kept);
        Fixture fixture;
        const QByteArray whole = goodFile(u"wav"_s);
        QVERIFY(!whole.isEmpty());
        const QString path = fixture.path(u"interview.wav"_s);
        // Only the end is cut off. The header at the front stays and still states the full length,
        // which is what the decoded length can be compared with.
        QVERIFY(writeFile(path, whole.left(qsizetype(whole.size() * kept))));
        (void)qelo::app::takeToldNotices();

        TranscriptionQueue queue(fixture.services());
        queue.enqueue(QUrl::fromLocalFile(path), TranscriptKind::file, {}, false, false);
        QCOMPARE(waitFinished(queue, queue.jobs().first().id)->kind, Stage::Kind::done);
        QCOMPARE(fixture.storedTranscripts(), 1);
        const QStringList told = qelo::app::takeToldNotices();
        if (kept > 0.9) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
        } else {
            QCOMPARE(told.size(), 1);
            // A quarter of 2 seconds is half a second, shown in whole seconds as 0:00 beside the
            // stated 0:02.
            QVERIFY2(told.first().startsWith(u"「interview.wav」不完整：只讀得到 0:00 的音訊，檔案本應有 0:02。"_s),
                     qPrintable(told.first()));
        }
    }

    // The first file has a sound file's name but holds plain text, so decoding fails. The failed
    // job keeps its place in the list, which is why the second is still found at index 1, and only
    // that one is stored.
    void decodingFailureEndsTheJobAndTheNextRuns()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QFile notMedia(fixture.path(u"notes.wav"_s));
        QVERIFY(notMedia.open(QIODevice::WriteOnly));
        notMedia.write("this is not audio at all");
        notMedia.close();
        queue.enqueue(QUrl::fromLocalFile(notMedia.fileName()), TranscriptKind::file, {}, false, false);
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"good.wav"_s, 1)), TranscriptKind::file, {}, false, false);
        const auto failed = waitFinished(queue, queue.jobs().at(0).id);
        QCOMPARE(failed->kind, Stage::Kind::failed);
        QVERIFY2(failed->message.startsWith(u"無法讀取音訊："_s), qPrintable(failed->message));
        QCOMPARE(waitFinished(queue, queue.jobs().at(1).id)->kind, Stage::Kind::done);
        QCOMPARE(fixture.storedTranscripts(), 1);
    }

    // The translations column counts the calls to the fixture's translator, which answers a line
    // with "fr:" in front of it. Each row gives the cues, whether a target is set, and the text
    // expected in the stored translation.
    void importedCues_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("cues");
        QTest::addColumn<bool>("withTarget");
        QTest::addColumn<int>("translations");
        QTest::addColumn<QString>("translatedText");
        QTest::addColumn<QString>("media");
        auto translated = TranscriptSegment::make(1, 2, u"two"_s);
        translated.translation = u"二"_s;
        QTest::newRow("cues past the media's end")
            << QList{TranscriptSegment::make(0, 1, u"one"_s), TranscriptSegment::make(70, 73.5, u"end"_s)} << false
            << 0 << QString() << u"wav"_s;
        QTest::newRow("no cues") << QList<TranscriptSegment>{} << false << 0 << QString() << u"wav"_s;
        QTest::newRow("translated when none is") << QList{TranscriptSegment::make(0, 1, u"one"_s)} << true << 1
                                                 << u"fr:one"_s << u"wav"_s;
        // One cue with a translation is enough for the translator not to be called at all. The cue
        // without one stays so, and the stored translation is just the one that was imported.
        QTest::newRow("one translated cue: saved as they are")
            << QList{TranscriptSegment::make(0, 1, u"one"_s), translated} << true << 0 << u"二"_s << u"wav"_s;
        // Imported cues need no recognition, so a clip without an audio track is accepted here.
        // Its length comes from the video.
        QTest::newRow("a video without sound") << QList{TranscriptSegment::make(0, 1, u"one"_s)} << false << 0
                                               << QString() << u"mp4"_s;
    }
    // The expected style follows the translation: a bilingual track when any translated text is
    // stored, and the original track otherwise.
    void importedCues()
    {
        QFETCH(QList<TranscriptSegment>, cues);
        QFETCH(bool, withTarget);
        QFETCH(int, translations);
        QFETCH(QString, translatedText);
        QFETCH(QString, media);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        // The project lasts as long as its media (2 s), whatever its cues say.
        QFile file(fixture.path(u"movie."_s + media));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(goodFile(media, false)) > 0);
        file.close();
        const QUrl url = QUrl::fromLocalFile(file.fileName());
        queue.enqueueImported({url}, SpokenLanguage::english,
                              withTarget ? std::optional(TranslationTarget::french) : std::nullopt, {{url, cues}});
        const auto stage = waitFinished(queue, queue.jobs().first().id);
        QVERIFY2(stage->kind == Stage::Kind::done, qPrintable(stage->message));
        QCOMPARE(fixture.translations.load(), translations);
        auto *transcript = fixture.store->transcript(stage->transcript);
        QVERIFY(transcript);
        // Rounded to tenths, as a container need not state exactly 2 seconds. Anything from 1.95
        // up to 2.05 passes, while the cue ending at 73.5 would fail by far.
        QCOMPARE(qRound(transcript->duration() * 10), 20);
        // The language given with the import is not recorded as a detected one, since nothing was
        // recognised.
        QCOMPARE(transcript->detectedLanguage(), std::nullopt);
        QCOMPARE(transcript->title(), u"movie"_s);
        QCOMPARE(transcript->translatedText().value_or(QString()), translatedText);
        QCOMPARE(transcript->translationLanguage(), withTarget ? std::optional(u"fr"_s) : std::nullopt);
        QCOMPARE(transcript->subtitleStyleData(),
                 std::optional(translatedText.isEmpty() ? QByteArray(R"({"track":"original"})")
                                                        : QByteArray(R"({"track":"bilingual"})")));
    }

    // Media that cannot be played, dropped with good cues: the job fails with the decoder's message and
    // nothing is stored, neither a project nor a media copy.
    void importedCuesWithBadMedia_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString unreadable = u"無法讀取音訊："_s;
        const QString silent = u"這個檔案沒有音軌。"_s;
        QByteArray random(64 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator seeded(26);
        for (char &byte : random)
            byte = char(seeded.bounded(256));
        const QByteArray wav = goodFile(u"wav"_s);
        const QByteArray mp4 = goodFile(u"mp4"_s);
        QVERIFY(!wav.isEmpty() && !mp4.isEmpty());
        QTest::newRow("empty mp4") << u"clip.mp4"_s << QByteArray() << unreadable;
        QTest::newRow("empty wav") << u"clip.wav"_s << QByteArray() << unreadable;
        QTest::newRow("random mp4") << u"clip.mp4"_s << random << unreadable;
        QTest::newRow("random wav") << u"clip.wav"_s << random << unreadable;
        // FFmpeg writes an MP4's index after the media data unless told otherwise, so the first
        // half of the file has frames but nothing that says where they are.
        QTest::newRow("mp4 cut before its index") << u"clip.mp4"_s << mp4.first(mp4.size() / 2) << unreadable;
        QTest::newRow("wav cut inside its header") << u"clip.wav"_s << wav.first(30) << unreadable;
        // The header takes 44 bytes, so this cut leaves a readable file with no samples. It has a
        // message of its own, while the cut at 30 bytes falls within the header and counts as
        // unreadable.
        QTest::newRow("wav cut after its header") << u"clip.wav"_s << wav.first(44) << silent;
        QTest::newRow("video without sound, cut") << u"clip.mp4"_s << goodFile(u"mp4"_s, false).first(4000)
                                                  << unreadable;
    }
    // Imported cues alone would be enough to store a project, so this checks that the media is
    // examined before anything is written. Only the start of the message is compared, because the
    // decoder's details follow it.
    void importedCuesWithBadMedia()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QFile media(fixture.path(name));
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.write(bytes);
        media.close();
        const QUrl url = QUrl::fromLocalFile(media.fileName());
        queue.enqueueImported({url}, SpokenLanguage::english, std::nullopt,
                              {{url, {TranscriptSegment::make(0, 1, u"one"_s), TranscriptSegment::make(2, 3, u"two"_s)}}});
        const auto stage = waitFinished(queue, queue.jobs().first().id);
        QCOMPARE(stage->kind, Stage::Kind::failed);
        QVERIFY2(stage->message.startsWith(message), qPrintable(stage->message));
        // Storage is looked at only once the worker has ended, so that a late write would be seen
        // too.
        QVERIFY(waitIdle(queue));
        QCOMPARE(fixture.storedTranscripts(), 0);
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    // A finished job's new transcript is written on the store's worker: while another program holds the store
    // the job waits, still listed, and the window's thread goes on; then the job is done and its transcript,
    // which carries the job's id, is stored with its media copy.
    void aNewTranscriptIsWrittenInTheBackground()
    {
        Fixture fixture;
        // The store must be a file on disk here, since a second connection has to open and lock
        // it.
        fixture.useStoreFile();
        TranscriptionQueue queue(fixture.services());
        // Keys taken ahead, as after any earlier insert: the window's thread does not wait for them below.
        fixture.store->remove(fixture.store->record(insertTranscript(*fixture.store, TranscriptKind::file, u"-"_s)));
        QVERIFY(fixture.store->save());
        const QString connection = u"another program"_s;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            other.setDatabaseName(fixture.path(u"QELO.store"_s));
            QVERIFY(other.open());
            // SQLite takes the write lock at once with BEGIN IMMEDIATE and does not wait for the
            // first change. Until the COMMIT below, no other connection can write to the store.
            QVERIFY(QSqlQuery(other).exec(u"BEGIN IMMEDIATE"_s));
            const QUrl url = QUrl::fromLocalFile(fixture.wav(u"clip.wav"_s, 1));
            queue.enqueueImported({url}, SpokenLanguage::english, std::nullopt,
                                  {{url, {TranscriptSegment::make(0, 1, u"one"_s)}}});
            QTRY_VERIFY_WITH_TIMEOUT(fixture.store->isInsertingInBackground(), 30000);
            QCOMPARE(queue.jobs().size(), 1);
            // The row says the job is saving, not that it waits to start.
            QCOMPARE(queue.model()->index(0).data(qelo::jobs::TranscriptionJobsModel::StageTextRole).toString(),
                     u"儲存中…"_s);
            QVERIFY(queue.model()->index(0).data(qelo::jobs::TranscriptionJobsModel::ActiveRole).toBool());
            // The insert is under way but cannot get past the lock, so nothing is stored yet even
            // though the job has reported that it is saving.
            QCOMPARE(fixture.storedTranscripts(), 0);
            QVERIFY(QSqlQuery(other).exec(u"COMMIT"_s));
        }
        // Qt wants no connection object left when a database is removed by name. The block above
        // ends the life of the one named other before this line.
        QSqlDatabase::removeDatabase(connection);
        const TranscriptionJob job = queue.jobs().first();
        const auto stage = waitFinished(queue, job.id);
        QVERIFY2(stage->kind == Stage::Kind::done, qPrintable(stage->message));
        auto *transcript = fixture.store->transcript(stage->transcript);
        QVERIFY(transcript);
        QCOMPARE(transcript->id(), job.id);
        QCOMPARE(transcript->text(), u"one"_s);
        QCOMPARE(fixture.recordingFiles(), QStringList{*transcript->audioFileName()});
    }

    // A job whose transcript was written just before the program ended, before the job left the list, finds it
    // when it runs again at the next start: no second transcript, no second media copy.
    void aJobWhoseTranscriptWasWrittenIsDone()
    {
        Fixture fixture;
        fixture.useStoreFile();
        TranscriptionJob job;
        job.url = QUrl::fromLocalFile(fixture.wav(u"talk.wav"_s, 1));
        job.name = u"talk.wav"_s;
        auto *written = new qelo::store::Transcript(TranscriptKind::file, u"talk"_s);
        written->setId(job.id);
        fixture.store->insert(written);
        QVERIFY(fixture.store->save());
        TranscriptionQueue queue(fixture.services());
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::done);
        QCOMPARE(stage->transcript, written->persistentId());
        QCOMPARE(fixture.storedTranscripts(), 1);
        // The hand-made transcript came without a media copy, so an empty folder shows that the
        // second run made none.
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    // A program ended during a job's media copy, or after the copy and before the record was written: the next
    // start removes the unfinished copy, and the job run again takes its whole copy rather than making another.
    void aJobRunAgainAfterAnEndAroundItsCopyLeavesOneCopy_data()
    {
        QTest::addColumn<bool>("unfinished");
        QTest::addColumn<bool>("whole");
        QTest::newRow("ended during the copy") << true << false;
        QTest::newRow("ended after the copy") << false << true;
        QTest::newRow("a copy of each") << true << true;
    }
    // Lays out the recordings folder as it would be after the end, then restores and runs the job.
    // Whatever was there before, one file with the full contents must remain, and the transcript
    // must name it.
    void aJobRunAgainAfterAnEndAroundItsCopyLeavesOneCopy()
    {
        QFETCH(bool, unfinished);
        QFETCH(bool, whole);
        Fixture fixture;
        TranscriptionJob job;
        job.url = QUrl::fromLocalFile(fixture.wav(u"talk.wav"_s, 1));
        job.name = u"talk.wav"_s;
        // The name of a job's copy comes from the job's id, so a second run arrives at the same
        // name and can find a copy made by the first. An unfinished copy has the same name behind
        // a ".copying-" prefix.
        const QString name = qelo::store::canonicalUuidText(job.id) + u".wav"_s;
        const QDir recordings(fixture.recordings());
        QVERIFY(QDir().mkpath(recordings.path()));
        const QByteArray media = readAll(job.url.toLocalFile());
        if (unfinished)
            QVERIFY(writeFile(recordings.filePath(u".copying-"_s + name), media.first(media.size() / 2)));
        if (whole)
            QVERIFY(QFile::copy(job.url.toLocalFile(), recordings.filePath(name)));

        qelo::jobs::JobServices services = fixture.services();
        services.jobsFile = fixture.path(u"Queue.json"_s);
        TranscriptionQueue queue(services);
        QSignalSpy restored(&queue, &TranscriptionQueue::keptJobsRestored);
        queue.restoreKeptJobs();
        // The restore is awaited before the job is added, so that leftovers are cleared before the
        // job starts a copy of its own. No list file exists in this test, yet the signal still
        // comes.
        QTRY_COMPARE(restored.count(), 1);
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QVERIFY2(stage->kind == Stage::Kind::done, qPrintable(stage->message));
        // Files whose names start with a dot are hidden on Unix, so without the Hidden flag a
        // leftover unfinished copy would go unnoticed.
        QCOMPARE(recordings.entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QCOMPARE(fixture.store->transcript(stage->transcript)->audioFileName(), std::optional(name));
        QCOMPARE(readAll(recordings.filePath(name)), media);
    }

    // A source on another file system cannot be linked: it is copied, and only a whole copy bears the copy's name.
    void aMediaFileOnAnotherFileSystemIsCopiedWhole()
    {
        Fixture fixture;
        // On Linux /dev/shm is normally held in memory and is thus a different file system from
        // the fixture's folder. The device numbers compared below settle it, and the test is
        // skipped where they are equal or cannot be read.
        QTemporaryDir elsewhere(u"/dev/shm/qelo-media-XXXXXX"_s);
        struct stat here{};
        struct stat there{};
        if (!elsewhere.isValid() || ::stat(QFile::encodeName(fixture.path({})).constData(), &here) != 0
            || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            QSKIP("no second file system to copy from");
        const QString source = elsewhere.filePath(u"talk.wav"_s);
        QVERIFY(QFile::copy(fixture.wav(u"talk.wav"_s, 1), source));
        const QDir recordings(fixture.recordings());
        QVERIFY(QDir().mkpath(recordings.path()));
        const QUuid id = QUuid::createUuid();
        // Called directly, without a queue. It gives either the name of the copy within the folder
        // or an error text.
        const auto copied = TranscriptionQueue::storeMediaFile(source, recordings.path(), id);
        QVERIFY2(copied, qPrintable(copied.error()));
        QCOMPARE(*copied, qelo::store::canonicalUuidText(id) + u".wav"_s);
        QCOMPARE(recordings.entryList(QDir::Files | QDir::Hidden), QStringList{*copied});
        QCOMPARE(readAll(recordings.filePath(*copied)), readAll(source));
        // A folder the copy cannot be written to: told, and nothing is left.
        const auto refused = TranscriptionQueue::storeMediaFile(source, fixture.path(u"gone"_s), id);
        QVERIFY(!refused);
        QVERIFY(!refused.error().isEmpty());
        QVERIFY(!QFileInfo::exists(fixture.path(u"gone"_s)));
    }

    // Cancels a job while its translation is running, the last point before saving at which the
    // test can stop it. The translator still answers afterwards, and that answer must not lead to
    // a transcript or a media copy.
    void cancelledImportedJobIsNeverSaved()
    {
        Fixture fixture;
        // Declared before the queue, so it outlives the queue's work, which may still be waiting
        // at the gate.
        Gate gate;
        fixture.translateGate = &gate;
        TranscriptionQueue queue(fixture.services());
        const QUrl url = QUrl::fromLocalFile(fixture.wav(u"clip.wav"_s, 1));
        queue.enqueueImported({url}, SpokenLanguage::english, TranslationTarget::french,
                              {{url, {TranscriptSegment::make(0, 1, u"one"_s)}}});
        // Cancelling earlier could hit a job that has not started, which is a different case. The
        // wait makes sure that the translator has been entered.
        QVERIFY(gate.waitEntered());
        queue.cancelJob(queue.jobs().first().id);
        gate.release();
        QVERIFY(waitIdle(queue));
        QCOMPARE(fixture.storedTranscripts(), 0);
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    // Runs a subtitle job into an existing transcript: the two recognised lines become two cues,
    // and these are then translated. With one answer for two cues, the first gets it, the second
    // stays without a translation, and the job still ends as done.
    void subtitleJobIsCutAndTranslated()
    {
        Fixture fixture;
        fixture.translateLimit = 1; // the translator answers fewer lines than there are cues
        TranscriptionQueue queue(fixture.services());
        auto *previous = new qelo::store::Transcript(TranscriptKind::subtitle, u"project"_s);
        fixture.store->insert(previous);
        QVERIFY(fixture.store->save());
        TranscriptionJob job;
        job.url = QUrl::fromLocalFile(fixture.wav(u"talk.wav"_s, 3));
        job.name = u"talk.wav"_s;
        job.kind = TranscriptKind::subtitle;
        job.translate = true;
        job.translateTo = TranslationTarget::french;
        job.transcriptID = previous->persistentId();
        queue.append(job);
        QCOMPARE(waitFinished(queue, job.id)->kind, Stage::Kind::done);
        const auto segments = previous->segments();
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].translation, std::optional(u"fr:hello"_s));
        QCOMPARE(segments[1].translation, std::nullopt);
        QCOMPARE(previous->translationLanguage(), std::optional(u"fr"_s));
        QCOMPARE(previous->subtitleStyleData(), std::optional(QByteArray(R"({"track":"bilingual"})")));
        // The stored translation is joined from the cues that have one, so the missing second line
        // adds neither text nor an empty line.
        QCOMPARE(previous->translatedText(), std::optional(u"fr:hello"_s));
        // The text pipeline was not asked to translate a subtitle job.
        QCOMPARE(previous->rawText(), u"hello\nthere"_s);
        QCOMPARE(fixture.recordingFiles(), QStringList()); // an existing transcript gets no media copy
    }

    // A language given with a job goes before the settings, and a job without one takes the
    // settings' language. The first job's Korean must not carry over to the second, which runs in
    // Mandarin.
    void jobLanguageOverridesTheSettings()
    {
        Fixture fixture;
        fixture.settings->setSpokenLanguage(SpokenLanguage::mandarin);
        TranscriptionQueue queue(fixture.services());
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"a.wav"_s, 1)), TranscriptKind::file, {}, false, false,
                      SpokenLanguage::korean);
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"b.wav"_s, 1)), TranscriptKind::file, {}, false, false);
        // Jobs run in the order they were added, so once the second has finished, both calls have
        // been recorded.
        QVERIFY(waitFinished(queue, queue.jobs().at(1).id));
        QCOMPARE(fixture.requestedLanguages, (QList{SpokenLanguage::korean, SpokenLanguage::mandarin}));
        QCOMPARE(fixture.transcriber->calls.at(0).language, SpokenLanguage::korean);
        QCOMPARE(fixture.transcriber->calls.at(1).language, SpokenLanguage::mandarin);
        QVERIFY(fixture.transcriber->calls.at(0).wordTimestamps);
    }
};

// Runs the slots under a QCoreApplication, so the queue has the event loop it needs for its
// signals, and no display is required.
QTEST_GUILESS_MAIN(tst_TranscriptionQueue)
#include "tst_TranscriptionQueue.moc"
