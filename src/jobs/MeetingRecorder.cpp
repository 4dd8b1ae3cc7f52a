/*
 * Records the microphone, and on request the computer's sound, into one WAV file per source, then
 * mixes them down and stores the result as a transcript queued for transcription. The phase goes
 * from idle or failed to recording, then through finishing to idle or failed, and starting and
 * stopping check it first. Levels and failures reach the recorder through calls posted to the main
 * thread, while samples go straight to the writers. A stop closes the tracks, mixes on a worker
 * thread and ends in `finishRecording`; `finishOnQuit` does the same without the event loop. Free
 * functions store a recording and recover files left by an earlier run.
 */
#include "jobs/MeetingRecorder.h"

#include "jobs/CueBuilder.h"
#include "jobs/RecordingRecovery.h"
#include "jobs/TranscriptionQueue.h"

#include "app/AppSettings.h"
#include "audio/MicRecorder.h"
#include "audio/SampleFileWriter.h"
#include "audio/SystemAudioTap.h"
#include "store/StoreContext.h"
#include "common/CjkText.h"
#include "store/Transcript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QtConcurrentRun>

#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRecorder, "qelo.jobs.recorder")

namespace qelo::jobs {

using store::TranscriptKind;

// Emits only on a real change, and sets the field first so that a slot reading the recorder sees
// the new value.
template <typename T>
void MeetingRecorder::assign(T &field, const T &value, void (MeetingRecorder::*changed)(T))
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)(value);
}

// Compares just what the kind uses: the start time while recording, the message when failed.
// `setPhase` relies on this to stay quiet when nothing has changed.
bool operator==(const MeetingRecorder::Phase &a, const MeetingRecorder::Phase &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == MeetingRecorder::Phase::Kind::recording)
        return a.since == b.since;
    if (a.kind == MeetingRecorder::Phase::Kind::failed)
        return a.message == b.message;
    return true;
}

MeetingRecorder::MeetingRecorder(RecorderServices services, TranscriptKind kind, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_kind(kind)
    , m_micLevels(levelHistoryLength, 0.0f)
    , m_includeSystemAudio(kind == TranscriptKind::meeting)
    , m_identifySpeakers(kind == TranscriptKind::meeting)
    , m_mic(std::make_unique<audio::MicRecorder>())
{
    m_mic->onLevel = levelReceiver(&MeetingRecorder::updateMicLevel);
    QPointer<MeetingRecorder> guard(this);
    m_mic->onFailure = [guard](const audio::RecorderError &error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, error] {
                if (!guard)
                    return;
                qCWarning(lcRecorder, "the microphone stopped: %s", qUtf8Printable(error.message()));
                guard->stopOnFailure(tr("麥克風已中斷"));
            },
            Qt::QueuedConnection);
    };
}

void MeetingRecorder::watchWrites(audio::SampleFileWriter &writer)
{
    QPointer<MeetingRecorder> guard(this);
    // A plain pointer that is compared and not followed. The callback is stored in the writer
    // itself, so a shared pointer here would keep the writer alive through its own callback.
    const audio::SampleFileWriter *source = &writer;
    writer.onWriteError = [guard, source](audio::WriteFailure failure) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, source, failure] {
                // A late report of a track that is already closed changes nothing.
                if (guard && (guard->m_micWriter.get() == source || guard->m_systemWriter.get() == source))
                    guard->stopOnFailure(audio::writeFailureReason(failure));
            },
            Qt::QueuedConnection);
    };
}

void MeetingRecorder::stopOnFailure(const QString &reason)
{
    if (m_phase.kind != Phase::Kind::recording)
        return;
    // Must be set before the stop, since `finishRecording` takes it and clears it. Of several
    // failures the first gives the reason, because the phase has left recording by the time the
    // next one is handled.
    m_stopReason = reason;
    stopRecording();
}

void MeetingRecorder::noteRecovered(qsizetype count)
{
    if (count > 0)
        setNotice(tr("已復原上次中斷的 %n 段錄音，並送去轉錄。", nullptr, int(count)));
}

std::function<void(float)> MeetingRecorder::levelReceiver(void (MeetingRecorder::*apply)(float))
{
    // Levels arrive on a capture thread. They are posted through the application object, which outlives
    // every recorder, and the recorder is looked at only on the main thread.
    QPointer<MeetingRecorder> guard(this);
    return [guard, apply](float level) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, apply, level] {
                if (guard)
                    (guard.data()->*apply)(level);
            },
            Qt::QueuedConnection);
    };
}

MeetingRecorder::~MeetingRecorder()
{
    abandonRecording();
    m_mic->onLevel = {};
}

// Tells the sources to stop before the writers close, and returns each track's path, or none for a
// track without a writer. Both writer members are null afterwards, which is how `watchWrites`
// recognises a late report.
std::pair<std::optional<QString>, std::optional<QString>> MeetingRecorder::closeTracks()
{
    tearDownCapture();
    std::optional<QString> paths[2];
    std::shared_ptr<audio::SampleFileWriter> *writers[2] = {&m_micWriter, &m_systemWriter};
    for (int i = 0; i < 2; ++i) {
        if (std::shared_ptr<audio::SampleFileWriter> &writer = *writers[i]) {
            paths[i] = writer->path();
            writer->close();
        }
        writers[i]->reset();
    }
    return {paths[0], paths[1]};
}

// Stops without mixing or storing: the files are closed and stay in the recordings folder. A
// mixdown already under way is not touched, and the phase then stays finishing.
void MeetingRecorder::abandonRecording()
{
    closeTracks();
    if (m_phase.kind == Phase::Kind::recording)
        setPhase(Phase::idle());
}

void MeetingRecorder::finishOnQuit()
{
    if (m_phase.kind == Phase::Kind::recording) {
        const QDateTime start = m_phase.since;
        setPhase(Phase::finishing());
        const auto [micPath, systemPath] = closeTracks();
        // The mixdown runs on the calling thread here, so the attempt to store the recording is
        // over before this returns.
        finishRecording(mixDownRecording(micPath, systemPath), start);
        return;
    }
    if (m_phase.kind == Phase::Kind::finishing && m_mixdown) {
        // The event loop has ended, so the watcher would never tell: the mixdown is waited for here.
        QFutureWatcher<std::expected<MixdownResult, QString>> *watcher = m_mixdown;
        m_mixdown.clear();
        // Without this the watcher could still deliver `finished`, and the same recording would be
        // stored a second time.
        watcher->disconnect(this);
        watcher->waitForFinished();
        finishRecording(watcher->result(), m_mixdownStart);
        watcher->deleteLater();
    }
}

// The C locale keeps the digits ASCII whatever the user's language; a start at 09:05:07 ends the
// stamp in "-090507". Both tracks share one stamp, so their names differ only in the suffix.
QString MeetingRecorder::recordingStamp(const QDateTime &start)
{
    return QLocale::c().toString(start, u"yyyyMMdd-HHmmss"_s);
}

QString MeetingRecorder::micFileName(TranscriptKind kind, const QString &stamp)
{
    return store::rawValue(kind) + u'-' + stamp + u"-mic.wav"_s;
}

QString MeetingRecorder::systemFileName(TranscriptKind kind, const QString &stamp)
{
    return store::rawValue(kind) + u'-' + stamp + u"-system.wav"_s;
}

void MeetingRecorder::setPhase(const Phase &phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

void MeetingRecorder::setMicLevel(float level)
{
    assign(m_micLevel, level, &MeetingRecorder::micLevelChanged);
}

void MeetingRecorder::setSystemLevel(float level)
{
    assign(m_systemLevel, level, &MeetingRecorder::systemLevelChanged);
}

void MeetingRecorder::setNotice(const std::optional<QString> &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void MeetingRecorder::setIncludeSystemAudio(bool value)
{
    assign(m_includeSystemAudio, value, &MeetingRecorder::includeSystemAudioChanged);
}

void MeetingRecorder::setIdentifySpeakers(bool value)
{
    assign(m_identifySpeakers, value, &MeetingRecorder::identifySpeakersChanged);
}

void MeetingRecorder::setTranslate(bool value)
{
    assign(m_translate, value, &MeetingRecorder::translateChanged);
}

void MeetingRecorder::setTitle(const QString &value)
{
    assign(m_title, value, &MeetingRecorder::titleChanged);
}

void MeetingRecorder::resetLevelHistory()
{
    const QList<float> zeros(levelHistoryLength, 0.0f);
    if (m_micLevels == zeros)
        return;
    m_micLevels = zeros;
    emit micLevelsChanged();
}

// The current level is updated in every phase, but the history moves only while recording.
// Dropping the oldest value as the newest is added keeps the list at `levelHistoryLength`;
// `removeFirst` needs a list that is not empty.
void MeetingRecorder::updateMicLevel(float level)
{
    setMicLevel(level);
    if (m_phase.kind != Phase::Kind::recording)
        return;
    m_micLevels.removeFirst();
    m_micLevels.append(level);
    emit micLevelsChanged();
}

// Opens each file before its source starts, so that the first samples have a writer to go to, and
// sets the recording phase last. A failure on the way goes to `failStart`, which undoes the steps
// already taken. Nothing starts while finishing, as `m_mixdown` and `m_mixdownStart` hold one
// mixdown at a time.
void MeetingRecorder::startRecording()
{
    if (m_phase.kind != Phase::Kind::idle && m_phase.kind != Phase::Kind::failed)
        return;
    setNotice(std::nullopt);
    resetLevelHistory();

    const QDateTime start = QDateTime::currentDateTime();
    const QString stamp = recordingStamp(start);
    const QDir folder(m_services.recordingsDirectory());

    auto micWriter = audio::SampleFileWriter::create(folder.filePath(micFileName(m_kind, stamp)));
    if (!micWriter)
        return failStart(micWriter.error());
    m_micWriter = std::move(*micWriter);
    watchWrites(*m_micWriter);
    // The callback shares ownership of the writer and does not touch the recorder, so a capture
    // thread can append without reading `m_micWriter`, which the main thread resets.
    m_mic->onSamples = [writer = m_micWriter](std::vector<float> samples) { writer->append(std::move(samples)); };
    const std::optional<QString> device = m_services.settings ? m_services.settings->microphoneUID() : std::nullopt;
    if (auto started = m_mic->startCapture(device); !started)
        return failStart(started.error().message());

    if (m_includeSystemAudio) {
        auto systemWriter = audio::SampleFileWriter::create(folder.filePath(systemFileName(m_kind, stamp)));
        if (!systemWriter)
            return failStart(systemWriter.error());
        m_systemWriter = std::move(*systemWriter);
        watchWrites(*m_systemWriter);
        // Held in a local until it has started: on the other paths it is destroyed at the end of
        // this block and `m_systemTap` stays null.
        std::unique_ptr<audio::SystemAudioTap> tap =
            m_services.makeSystemTap ? m_services.makeSystemTap() : std::make_unique<audio::SystemAudioTap>();
        tap->onSamples = [writer = m_systemWriter](std::vector<float> samples) { writer->append(std::move(samples)); };
        tap->onLevel = levelReceiver(&MeetingRecorder::setSystemLevel);
        if (auto started = tap->startTap(); started) {
            m_systemTap = std::move(tap);
        } else if (started.error().meansNoSource()) {
            // Without a source of the computer's sound the microphone is recorded alone.
            m_systemWriter->close();
            QFile::remove(m_systemWriter->path());
            m_systemWriter.reset();
        } else {
            return failStart(started.error().message());
        }
    }
    setPhase(Phase::recording(start));
}

void MeetingRecorder::failStart(const QString &message)
{
    tearDownCapture();
    // The writers of a failed start are closed and their files deleted, so that nothing of this attempt is
    // mixed into a later recording or left behind.
    for (std::shared_ptr<audio::SampleFileWriter> *writer : {&m_micWriter, &m_systemWriter}) {
        if (*writer) {
            (*writer)->close();
            QFile::remove((*writer)->path());
            writer->reset();
        }
    }
    setPhase(Phase::failed(message));
}

// Also runs when nothing was captured, from the destructor or a start that failed early, so
// `stopCapture` is called on an idle microphone too. Clearing `onSamples` releases the callback's
// share of the microphone writer; destroying the tap does the same for the system track.
void MeetingRecorder::tearDownCapture()
{
    m_mic->stopCapture();
    m_mic->onSamples = {};
    resetLevelHistory();
    if (m_systemTap)
        m_systemTap->stopTap();
    m_systemTap.reset();
    setMicLevel(0);
    setSystemLevel(0);
}

void MeetingRecorder::stopRecording()
{
    if (m_phase.kind != Phase::Kind::recording)
        return;
    const QDateTime start = m_phase.since;
    // Leaving the recording phase first makes a second stop, or a failure handled later, return at
    // its phase check.
    setPhase(Phase::finishing());
    const auto [micPath, systemPath] = closeTracks();

    using Mixed = std::expected<MixdownResult, QString>;
    auto *watcher = new QFutureWatcher<Mixed>(this);
    m_mixdown = watcher;
    m_mixdownStart = start;
    // Connected before `setFuture`, so that a mixdown that finishes quickly is not missed.
    // `deleteLater` waits for the event loop, so `result()` can still be read after it.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, start] {
        watcher->deleteLater();
        m_mixdown.clear();
        finishRecording(watcher->result(), start);
    });
    watcher->setFuture(QtConcurrent::run([micPath, systemPath] { return mixDownRecording(micPath, systemPath); }));
}

// The common end of a stop and a quit. Success and failure both emit `recordingFinished` after the
// phase is set; the title is cleared only on success, so a failed recording keeps it.
void MeetingRecorder::finishRecording(std::expected<MixdownResult, QString> mixdown, const QDateTime &start)
{
    const std::optional<QString> stopReason = std::exchange(m_stopReason, std::nullopt);
    const auto fail = [this, &stopReason](const QString &message) {
        if (stopReason) {
            // What was written stays in the recordings folder, where the next start finds it.
            qCWarning(lcRecorder, "a recording that stopped by itself could not be stored: %s", qUtf8Printable(message));
            setPhase(Phase::failed(tr("錄音因%1而停止。已錄下的部分留在錄音資料夾，下次開啟 QELO 時會復原並轉錄。")
                                       .arg(*stopReason)));
        } else {
            setPhase(Phase::failed(message));
        }
        emit recordingFinished();
    };
    if (!mixdown)
        return fail(mixdown.error());
    if (mixdown->systemMissing)
        setNotice(tr("沒有收到電腦聲音，只轉錄麥克風的錄音。"));

    if (auto stored = storeRecording(m_services, m_kind, common::trimmedSpacesAndTabs(m_title), mixdown->kept, start,
                                     m_identifySpeakers, m_translate);
        !stored)
        return fail(stored.error());
    // Replaces the notice about missing computer sound when both apply, as only one notice is
    // held.
    if (stopReason)
        setNotice(tr("錄音因%1而停止，已錄下的部分已保存並送去轉錄。").arg(*stopReason));
    setTitle(QString());
    setPhase(Phase::idle());
    emit recordingFinished();
}

// Saves the transcript before queueing its job, since the job refers to it by its persistent id.
// Without a queue the transcript is still stored and the call succeeds. The transcript keeps the
// file's name without its folder: "/a/b/x.wav" becomes "x.wav".
std::expected<void, QString> storeRecording(const RecorderServices &services, TranscriptKind kind, const QString &title,
                                            const QString &kept, const QDateTime &start, bool identifySpeakers,
                                            bool translate)
{
    store::StoreContext *context = services.store ? services.store() : nullptr;
    if (!context)
        return std::unexpected(MeetingRecorder::tr("無法開啟資料庫。"));
    auto *transcript = new store::Transcript(kind, title);
    transcript->setAudioFileName(QFileInfo(kept).fileName());
    transcript->setCreatedAt(start);
    context->insert(transcript);
    if (auto saved = context->save(); !saved) {
        // The recording stays in the recordings folder; only the record that could not be stored is dropped.
        context->remove(transcript);
        return std::unexpected(store::userMessageLogged(saved.error(), "save the recording's transcript"));
    }
    if (services.jobs)
        services.jobs->enqueue(QUrl::fromLocalFile(kept), kind, transcript->persistentId(), identifySpeakers,
                               translate, std::nullopt);
    return {};
}

// Picks the files on the calling thread, completes them on a worker and stores them back on the
// owner's thread. `done` is called before this returns when the store cannot be read or nothing is
// found, otherwise later, and not at all if `owner` is destroyed first. The services are copied
// for that later step, so the objects they point to must live that long.
void recoverInterruptedRecordings(const RecorderServices &services, QObject *owner,
                                  std::function<void(const QList<TranscriptKind> &recovered)> done)
{
    const auto finished = [done](const QList<TranscriptKind> &recovered = {}) {
        if (done)
            done(recovered);
    };
    store::StoreContext *context = services.store ? services.store() : nullptr;
    if (!context || !services.recordingsDirectory)
        return finished();
    // The file names the store's recordings own; a store that cannot be read takes nothing for lost.
    const auto owned = context->audioFileNames();
    if (!owned)
        return finished();
    // Listed now, before any new recording can start, so that only an earlier run's files are taken.
    const QList<InterruptedRecording> interrupted = findInterruptedRecordings(services.recordingsDirectory(), *owned);
    if (interrupted.isEmpty())
        return finished();

    struct Completed
    {
        InterruptedRecording recording;
        std::optional<QString> kept;
    };
    auto *watcher = new QFutureWatcher<QList<Completed>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [services, watcher, finished] {
        watcher->deleteLater();
        // Gets one entry for each recording stored, so a kind can appear more than once.
        QList<TranscriptKind> recovered;
        for (const Completed &completed : watcher->result()) {
            if (!completed.kept)
                continue;
            const TranscriptKind kind = completed.recording.kind;
            // A failed save leaves the files where they are, to be found again at the next start.
            if (storeRecording(services, kind, recoveredRecordingTitle(kind, completed.recording.start),
                               *completed.kept, completed.recording.start, kind == TranscriptKind::meeting, false))
                recovered.append(kind);
        }
        finished(recovered);
    });
    watcher->setFuture(QtConcurrent::run([interrupted] {
        QList<Completed> completed;
        for (const InterruptedRecording &recording : interrupted) {
            auto kept = completeInterruptedRecording(recording);
            // An error and a result without a file both become none here, and the storing step
            // skips them.
            completed.append({recording, kept.value_or(std::nullopt)});
        }
        return completed;
    }));
}

} // namespace qelo::jobs
