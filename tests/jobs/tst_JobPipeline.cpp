/*
 * Feeds short generated WAV files to TranscriptionQueue with the fixture's transcriber and checks
 * what reaches the store and the recordings folder. Each test owns its Fixture and queue, so
 * nothing carries over between tests. Fixture choices such as the store file or another recordings
 * folder come before services() is called; then a job is added and the test waits for that job, or
 * for the whole queue to go idle. The cases go from plain success through cancelling and
 * re-transcription to saves that fail.
 */
#include "FailingDisk.h"
#include "JobFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace jobfixture;
using namespace Qt::StringLiterals;
using qelo::jobs::TranscriptionQueue;
using qelo::store::TranscriptKind;
using qelo::store::TranscriptSegment;
using Stage = TranscriptionJob::Stage;

namespace {

// Returns 0 when the file cannot be examined. An existing file has at least one link, so 0 cannot
// be mistaken for a real count.
nlink_t linkCount(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_nlink : 0;
}

// Two paths can be hard-linked only if these numbers agree. A failed stat gives 0.
dev_t deviceOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

// A job for a file, as the Files page adds it.
TranscriptionJob fileJob(const QString &path)
{
    // The kind is left at its default, which the first test finds stored as TranscriptKind::file.
    // The name keeps its extension; the transcript's title later drops it.
    TranscriptionJob job;
    job.url = QUrl::fromLocalFile(path);
    job.name = QFileInfo(path).fileName();
    return job;
}

// A UUID in capitals without braces, a full stop, then the extension as group 1. For a copied
// lecture.wav the group holds wav.
const QRegularExpression copyName(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(.*)$"_s);

} // namespace

class tst_JobPipeline : public QObject
{
    Q_OBJECT

private slots:
    void ninetySecondFileBecomesATranscript()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QList<Stage::Kind> kinds;
        // Connected before the job is appended, so that the first stage is not missed.
        connect(&queue, &TranscriptionQueue::jobChanged, this, [&](int row) {
            const Stage::Kind kind = queue.jobs().at(row).stage.kind;
            if (kinds.isEmpty() || kinds.last() != kind)
                kinds << kind;
        });
        const QString source = fixture.wav(u"lecture.wav"_s, 90);
        const TranscriptionJob job = fileJob(source);
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::done);
        // The whole list is compared, so an extra, absent or reordered stage fails. No speakers
        // stage appears, as this job does not ask for one.
        QCOMPARE(kinds, (QList{Stage::Kind::decoding, Stage::Kind::transcribing, Stage::Kind::processing,
                               Stage::Kind::done}));
        // 90 seconds at 16000 samples each make 1440000, and the single entry shows that the file
        // reached the transcriber in one call.
        QCOMPARE(fixture.transcriber->sampleCounts, QList<qsizetype>{1440000});
        // The preview holds just the first of the two recognised lines, while the stored text has
        // both.
        QCOMPARE(queue.jobs().first().preview, u"hello"_s);

        auto *transcript = fixture.store->transcript(stage->transcript);
        QVERIFY(transcript);
        QCOMPARE(transcript->duration(), 90.0);
        QCOMPARE(transcript->title(), u"lecture"_s);
        QCOMPARE(transcript->sourceName(), std::optional(u"lecture.wav"_s));
        QCOMPARE(transcript->sourcePath(), std::optional(source));
        QCOMPARE(transcript->kind(), TranscriptKind::file);
        QCOMPARE(transcript->rawText(), u"hello\nthere"_s);
        QCOMPARE(transcript->text(), transcript->rawText());
        QCOMPARE(transcript->detectedLanguage(), std::optional(u"en"_s));
        QCOMPARE(transcript->segments().size(), 2);
        QCOMPARE(transcript->translatedText(), std::nullopt);
        const auto match = copyName.match(transcript->audioFileName().value_or(QString()));
        QVERIFY2(match.hasMatch(), qPrintable(transcript->audioFileName().value_or(u"none"_s)));
        QCOMPARE(match.captured(1), u"wav"_s);
        QCOMPARE(fixture.recordingFiles(), QStringList{*transcript->audioFileName()});
        // Same file system: the copy is a hard link.
        QCOMPARE(linkCount(source), nlink_t(2));
    }

    void fileWithoutExtension()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        const QString source = fixture.wav(u"recording"_s, 2);
        const TranscriptionJob job = fileJob(source);
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::done);
        auto *transcript = fixture.store->transcript(stage->transcript);
        QCOMPARE(transcript->title(), u"recording"_s);
        // The copy is named by the UUID alone: no full stop with nothing after it.
        const QString name = *transcript->audioFileName();
        // Unlike copyName, this pattern ends right after the last hex digit, so a trailing full
        // stop would fail it.
        const QRegularExpression uuidAlone(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
        QVERIFY2(uuidAlone.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(fixture.recordingFiles(), QStringList{name});
    }

    void anotherFileSystemGetsACopy()
    {
        // The sources live in a temporary folder; recordings go next to the test program, on another file
        // system in the test root, where a hard link cannot reach.
        QTemporaryDir elsewhere(QCoreApplication::applicationDirPath() + u"/recordings-XXXXXX"_s);
        QVERIFY(elsewhere.isValid());
        Fixture fixture;
        // Set before services() is called below, so that the queue works with this folder.
        fixture.recordingsOverride = elsewhere.path();
        const QString source = fixture.wav(u"talk.wav"_s, 2);
        // On one file system a hard link would succeed and the link count below would be 2, so the
        // case cannot be tested there.
        if (deviceOf(source) == deviceOf(elsewhere.path()))
            QSKIP("The temporary folder and the build folder share a file system here.");
        TranscriptionQueue queue(fixture.services());
        const TranscriptionJob job = fileJob(source);
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::done);
        const QString copy = QDir(elsewhere.path()).filePath(*fixture.store->transcript(stage->transcript)->audioFileName());
        // The source still has only its own name, which rules out a link; the equal size then
        // shows that the content was written in full.
        QCOMPARE(linkCount(source), nlink_t(1));
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(source).size());
    }

    void removedWhileRecognisedWritesNothing()
    {
        Fixture fixture;
        // The transcriber now keeps its call waiting until releaseOne, which lets the test cancel
        // at a known point.
        fixture.transcriber->holding = true;
        TranscriptionQueue queue(fixture.services());
        const TranscriptionJob job = fileJob(fixture.wav(u"talk.wav"_s, 2));
        queue.append(job);
        QVERIFY(QTest::qWaitFor([&] { return fixture.transcriber->heldCount() == 1; }));
        // Created only once recognition is under way, so the changes of earlier stages are not
        // counted.
        QSignalSpy changes(&queue, &TranscriptionQueue::jobChanged);
        // Cancel first, release second: the result then arrives for a job that has already left
        // the list, and it must cause no signal, transcript or recording.
        queue.cancelJob(job.id);
        fixture.transcriber->releaseOne();
        // The job is gone, so there is no stage to wait for; the queue as a whole is watched
        // instead.
        QVERIFY(waitIdle(queue));
        QCOMPARE(changes.size(), 0);
        QVERIFY(queue.jobs().isEmpty());
        QCOMPARE(fixture.storedTranscripts(), 0);
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    void reTranscriptionKeepsWhatIsNotRecognised()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        // Handed to the store by insert and not deleted here. The test goes on reading through the
        // pointer to see the changes made in place.
        auto *old = new qelo::store::Transcript(TranscriptKind::meeting, u"Board meeting"_s);
        // Only a name: no such file is created, so the recordings folder must still be empty at
        // the end.
        old->setAudioFileName(u"meeting-20250101-090000.wav"_s);
        old->setTranslatedText(u"old translation"_s);
        old->setSummary(u"summary"_s);
        old->setRawText(u"old"_s);
        old->setText(u"old"_s);
        old->setDuration(12);
        fixture.store->insert(old);
        // Saved first, so the job refers to a transcript that is already stored.
        QVERIFY(fixture.store->save());
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"meeting.wav"_s, 3)), TranscriptKind::meeting,
                      old->persistentId(), false, false);
        // The id is taken from the list right after enqueue, while this is the only job in it.
        const auto stage = waitFinished(queue, queue.jobs().first().id);
        QCOMPARE(stage->kind, Stage::Kind::done);
        QCOMPARE(stage->transcript, old->persistentId());
        // Text, duration and language come from the new recognition, the duration going from 12 to
        // 3 seconds. Title, audio file name, translation and summary below keep their old values.
        QCOMPARE(old->rawText(), u"hello\nthere"_s);
        QCOMPARE(old->text(), u"hello\nthere"_s);
        QCOMPARE(old->duration(), 3.0);
        QCOMPARE(old->detectedLanguage(), std::optional(u"en"_s));
        QCOMPARE(old->title(), u"Board meeting"_s);
        QCOMPARE(old->audioFileName(), std::optional(u"meeting-20250101-090000.wav"_s));
        QCOMPARE(old->translatedText(), std::optional(u"old translation"_s));
        QCOMPARE(old->summary(), std::optional(u"summary"_s));
        QCOMPARE(fixture.storedTranscripts(), 1);
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    void failedSaveOfANewTranscriptLeavesNothing()
    {
        Fixture fixture;
        fixture.useStoreFile();
        TranscriptionQueue queue(fixture.services());
        // Made after the store file is set up, so the setup does not meet the error. It stays
        // alive until the test ends and so covers the job's save.
        const FailingDisk full(ENOSPC);
        const TranscriptionJob job = fileJob(fixture.wav(u"talk.wav"_s, 2));
        queue.append(job);
        const auto stage = waitFinished(queue, job.id);
        QCOMPARE(stage->kind, Stage::Kind::failed);
        // Said as the disk being full, not in SQLite's words.
        QVERIFY2(stage->message.contains(u"磁碟已滿"_s), qPrintable(stage->message));
        QVERIFY2(!stage->message.contains(u"database"_s), qPrintable(stage->message));
        // The unsaved transcript must be dropped from the store as well; left pending, it would be
        // written by the next successful save.
        QVERIFY(!fixture.store->hasChanges());
        // The audio is copied for a new transcript, so a failed save has to remove that copy too.
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    void failedSaveOfAnExistingTranscriptPutsItBack()
    {
        Fixture fixture;
        fixture.useStoreFile();
        TranscriptionQueue queue(fixture.services());
        auto *old = new qelo::store::Transcript(TranscriptKind::memo, u"memo"_s);
        old->setRawText(u"old"_s);
        old->setText(u"old"_s);
        old->setDuration(5);
        fixture.store->insert(old);
        QVERIFY(fixture.store->save());
        // Must follow the save above, which has to succeed for there to be an old state to return
        // to.
        QVERIFY(fixture.refuseTranscriptWrites());
        queue.enqueue(QUrl::fromLocalFile(fixture.wav(u"memo.wav"_s, 2)), TranscriptKind::memo, old->persistentId(),
                      false, false);
        const auto stage = waitFinished(queue, queue.jobs().first().id);
        QCOMPARE(stage->kind, Stage::Kind::failed);
        // The object in memory is checked, not just the stored row: the duration must be 5 again
        // and not the new file's 2 seconds.
        QCOMPARE(old->rawText(), u"old"_s);
        QCOMPARE(old->text(), u"old"_s);
        QCOMPARE(old->duration(), 5.0);
        QCOMPARE(old->segments(), QList<TranscriptSegment>());
    }

    void threeJobsThroughOneWorker()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        QSignalSpy worker(&queue, &TranscriptionQueue::workerRunningChanged);
        for (const QString &name : {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s}) {
            // All three are added before the event loop runs again, so one worker can take them in
            // turn. A worker started for each job would give six signals instead of two.
            queue.append(fileJob(fixture.wav(name, 1)));
        }
        QVERIFY(waitIdle(queue));
        QCOMPARE(worker.size(), 2); // started once, ended once
        QCOMPARE(fixture.storedTranscripts(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_JobPipeline)
#include "tst_JobPipeline.moc"
