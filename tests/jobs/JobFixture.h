/*
 * Drives a transcription queue with scripted speech and text steps, so that a test decides what
 * each step answers and when. A Fixture first builds its temporary folder, settings and store;
 * services() then hands the queue callbacks that capture the fixture, which therefore has to
 * outlive the queue. The callbacks read the fixture's members when they are called, so a test can
 * swap the store, the limit or the gate between calls. The transcriber answers through the event
 * loop, while a Gate blocks the thread that runs a translation. The wait helpers keep that loop
 * turning until the queue has got where the test wants it.
 */
#pragma once

#include "../audio/MediaFixtures.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QDir>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <mutex>

namespace jobfixture {

using qelo::jobs::TranscriptionJob;
using Segments = QList<qelo::store::TranscriptSegment>;

// A transcriber whose answers the test decides. In automatic mode it reports a little progress and answers
// `output` on the next turn of the event loop; when holding, each call waits until the test releases it, and a
// cancelled call ends cancelled.
class ScriptedTranscriber : public QObject, public qelo::speech::SpeechTranscriber
{
public:
    bool holding = false;
    qelo::speech::TranscriptionResult output = qelo::speech::TranscriptionOutput{
        QStringLiteral("hello there"), QStringLiteral("en"),
        {qelo::store::TranscriptSegment::make(0, 1.5, QStringLiteral("hello")),
         qelo::store::TranscriptSegment::make(1.5, 3, QStringLiteral("there"))}};
    // One entry is added to each of these two lists per call, before any answer, so index i in
    // both belongs to the same call.
    QList<qelo::speech::TranscriptionOptions> calls;
    QList<qsizetype> sampleCounts;

    bool isReady() const override { return true; }

    QFuture<qelo::speech::TranscriptionResult> transcribe(QList<float> samples,
                                                         const qelo::speech::TranscriptionOptions &options,
                                                         qelo::speech::TranscriptionProgress progress) override
    {
        calls << options;
        sampleCounts << samples.size();
        // Shared because the cancel handler, the timer and the held list may each need the promise
        // after this call has returned.
        auto promise = std::make_shared<QPromise<qelo::speech::TranscriptionResult>>();
        promise->start();
        QFuture<qelo::speech::TranscriptionResult> future = promise->future();
        auto *watcher = new QFutureWatcher<qelo::speech::TranscriptionResult>(this);
        // Cancelling a future does not finish it. While a held promise sits in m_held, nothing
        // else would end it, so the handler finishes it here. Connecting before setFuture() makes
        // sure that an early cancel is not missed.
        connect(watcher, &QFutureWatcherBase::canceled, this, [promise, watcher] {
            promise->finish();
            watcher->deleteLater();
        });
        watcher->setFuture(future);
        // Progress is reported before the future is returned, so the caller's callback has to cope
        // with running inside its own call to transcribe().
        if (progress)
            progress(QStringLiteral("hello"), 0.5);
        if (holding) {
            m_held << promise;
        } else {
            // The zero timer puts the answer off until the event loop runs again, which leaves the
            // caller time to attach to the future or to cancel it.
            QTimer::singleShot(0, this, [this, promise] { answer(*promise); });
        }
        return future;
    }

    qsizetype heldCount() const { return m_held.size(); }
    // Answers the oldest held call first and does nothing when none is held. A cancelled call
    // still takes up a place in the list, so releasing it uses up one release without giving a
    // result.
    void releaseOne()
    {
        if (m_held.isEmpty())
            return;
        auto promise = m_held.takeFirst();
        answer(*promise);
    }

private:
    void answer(QPromise<qelo::speech::TranscriptionResult> &promise)
    {
        // A cancelled promise is left to the cancel handler, which finishes it without a result.
        if (promise.isCanceled())
            return;
        // The output is read now and not when the call came in, so a test can change it while a
        // call is held.
        promise.addResult(output);
        promise.finish();
    }

    QList<std::shared_ptr<QPromise<qelo::speech::TranscriptionResult>>> m_held;
};

// A gate that blocks a worker thread until the test opens it.
struct Gate
{
    std::mutex lock;
    std::condition_variable wake;
    // Neither flag is ever set back, so a gate serves once: after release() later passes go
    // straight through, and waitEntered() stays true after the first entry.
    bool open = false;
    bool entered = false;

    void pass()
    {
        std::unique_lock guard(lock);
        entered = true;
        wake.notify_all();
        // Waiting gives up the lock, which lets release() and waitEntered() take it. The condition
        // also covers a gate opened before the worker arrives and wake-ups without a cause.
        wake.wait(guard, [this] { return open; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        wake.notify_all();
    }
    // Keeps the event loop turning while it waits, so that the queue can reach the gate.
    bool waitEntered()
    {
        // Polls instead of waiting on the condition variable, since blocking this thread would
        // stop the event loop. The answer is false if nobody enters within 30 seconds.
        return QTest::qWaitFor([this] {
            std::lock_guard guard(lock);
            return entered;
        }, 30000);
    }
};

// A temporary program: settings file, in-memory store, recordings folder and a queue over them with a
// scripted transcriber and simple text steps.
class Fixture
{
public:
    Fixture()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Recordings"));
        // The settings object is built on a reference to this one, so this has to exist first.
        m_defaults = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.json")),
                                                 qelo::app::jsonSettingsFormat());
        settings = std::make_unique<qelo::app::AppSettings>(*m_defaults);
        store = std::move(*qelo::store::StoreContext::openInMemory());
        transcriber = std::make_unique<ScriptedTranscriber>();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString recordings() const
    {
        return recordingsOverride.isEmpty() ? m_dir.filePath(QStringLiteral("Recordings")) : recordingsOverride;
    }

    // Moves the store into a file, so that another connection can reach it.
    void useStoreFile()
    {
        // Opens a new store in place of the old one and carries nothing over, so call it before
        // storing anything the test needs, and before refuseTranscriptWrites(), which opens the
        // same file.
        store = std::move(*qelo::store::StoreContext::open(path(QStringLiteral("QELO.store"))));
    }

    // From now on every write of a transcript is refused by the database itself.
    bool refuseTranscriptWrites()
    {
        bool done = false;
        {
            // Triggers are kept in the database file, so ones made over this second connection
            // also bind the store's own. Inserts and updates then fail with the given message,
            // while reads and deletes still work. With the store still in memory the file has no
            // such table, and the answer is false.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("saboteur"));
            db.setDatabaseName(path(QStringLiteral("QELO.store")));
            if (db.open()) {
                QSqlQuery query(db);
                done = query.exec(QStringLiteral("CREATE TRIGGER refuseInsert BEFORE INSERT ON \"Transcript\" "
                                                 "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"))
                    && query.exec(QStringLiteral("CREATE TRIGGER refuseUpdate BEFORE UPDATE ON \"Transcript\" "
                                                 "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"));
            }
            db.close();
        }
        // The inner block has ended by now, because Qt wants the query and the database handle
        // gone before their connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("saboteur"));
        return done;
    }

    // Replaces the default folder when not empty. Only the default one is created by the
    // constructor.
    QString recordingsOverride;
    QStringList recordingFiles() const
    {
        return QDir(recordings()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    qelo::jobs::JobServices services()
    {
        qelo::jobs::JobServices services;
        // Looks the store up on each call, so a queue made before useStoreFile() gets the new
        // store and not a dangling pointer.
        services.store = [this] { return store.get(); };
        services.settings = settings.get();
        services.recordingsDirectory = [this] { return recordings(); };
        services.transcriptionOptions = [this](bool wordTimestamps) {
            qelo::speech::TranscriptionOptions options;
            options.language = settings->spokenLanguage();
            options.wordTimestamps = wordTimestamps;
            return options;
        };
        services.readyTranscriber = [this](qelo::app::SpokenLanguage language) {
            requestedLanguages << language;
            return QtFuture::makeReadyValueFuture<qelo::speech::SpeechTranscriber *>(transcriber.get());
        };
        // The segments arrive by value, so the changes stay in this copy. With translation on,
        // "hello" gets the translation "T:hello"; the text itself is left as it was.
        services.processSegments = [](Segments segments, const std::optional<QString> &, bool translate,
                                      const std::function<void(const QString &)> &progress, std::stop_token) {
            if (progress)
                progress(QStringLiteral("改寫為書面語"));
            if (translate)
                for (auto &segment : segments)
                    segment.translation = QStringLiteral("T:") + segment.text;
            return segments;
        };
        services.translateLines = [this](const QStringList &lines, const std::optional<QString> &,
                                         qelo::app::TranslationTarget target,
                                         const std::function<void(double)> &progress, std::stop_token) {
            // Counted before the gate, so a call that is still blocked already shows in the count.
            ++translations;
            if (translateGate)
                translateGate->pass();
            if (progress)
                progress(0.5);
            qelo::text::Translations out;
            // A limit below the number of lines plays a translator that answers too little: with a
            // limit of 1, two lines give back only the first, marked with its target.
            for (qsizetype i = 0; i < lines.size() && i < translateLimit; ++i)
                out << qelo::app::rawValue(target) + u':' + lines.at(i);
            return out;
        };
        services.subtitleCues = [](const Segments &segments, int, double) { return segments; };
        // Two fixed values, so that a test can tell from the stored transcript which style was
        // asked for.
        services.setSubtitleStyle = [](qelo::store::Transcript &transcript, bool bilingual) {
            transcript.setSubtitleStyleData(bilingual ? QByteArray(R"({"track":"bilingual"})")
                                                      : QByteArray(R"({"track":"original"})"));
        };
        return services;
    }

    // A mono 16 kHz WAV of a quiet tone.
    QString wav(const QString &name, double seconds)
    {
        const QString file = path(name);
        fixtures::writeWav(file, 16000, 1, fixtures::sine(16000, 1, 440, seconds, 0.2));
        return file;
    }

    qsizetype storedTranscripts()
    {
        // A failed read gives -1, which keeps it apart from an empty store's 0.
        auto all = store->transcripts();
        return all ? all->size() : -1;
    }

    std::unique_ptr<qelo::app::AppSettings> settings;
    std::unique_ptr<qelo::store::StoreContext> store;
    std::unique_ptr<ScriptedTranscriber> transcriber;
    QList<qelo::app::SpokenLanguage> requestedLanguages;
    // Atomic because the test may read it while a translation runs on another thread.
    std::atomic<int> translations = 0;
    qsizetype translateLimit = 1 << 20;
    // Not owned. Null lets translations run through; a gate set here has to live until the last
    // blocked call has left it.
    Gate *translateGate = nullptr;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
};

// The pointer leads into the queue's own list, so look the job up again after the event loop has
// turned instead of keeping it.
inline const TranscriptionJob *findJob(const qelo::jobs::TranscriptionQueue &queue, const QUuid &id)
{
    for (const TranscriptionJob &job : queue.jobs())
        if (job.id == id)
            return &job;
    return nullptr;
}

// Waits until the job reaches a finished stage (or leaves the list); answers its last stage.
inline std::optional<TranscriptionJob::Stage> waitFinished(qelo::jobs::TranscriptionQueue &queue, const QUuid &id,
                                                            int timeoutMs = 60000)
{
    // A job that has left the list also ends the wait, so an empty answer means either a timeout
    // or a job that is gone.
    const bool finished = QTest::qWaitFor(
        [&] {
            const TranscriptionJob *job = findJob(queue, id);
            return !job || job->stage.isFinished();
        },
        timeoutMs);
    if (!finished)
        return std::nullopt;
    const TranscriptionJob *job = findJob(queue, id);
    return job ? std::optional(job->stage) : std::nullopt;
}

// Looks at the worker and not at the stages of jobs; false means that it was still running when
// the time ran out.
inline bool waitIdle(qelo::jobs::TranscriptionQueue &queue, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return !queue.workerRunning(); }, timeoutMs);
}

} // namespace jobfixture
