#pragma once

#include "jobs/RecordingMixdown.h"
#include "store/TranscriptSegment.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelo::app {
class AppSettings;
}
namespace qelo::audio {
class MicRecorder;
class SampleFileWriter;
class SystemAudioTap;
} // namespace qelo::audio
namespace qelo::store {
class StoreContext;
}

namespace qelo::jobs {

class TranscriptionQueue;

// What a recorder takes from the rest of the program; the service container fills it in.
struct RecorderServices
{
    std::function<store::StoreContext *()> store = {};
    // Read for the chosen microphone.
    const app::AppSettings *settings = nullptr;
    std::function<QString()> recordingsDirectory = {};
    // Receives each finished recording.
    QPointer<TranscriptionQueue> jobs = {};
    // Makes the capture of the computer's sound; the PulseAudio monitor of the default sink when unset.
    std::function<std::unique_ptr<audio::SystemAudioTap>()> makeSystemTap = {};
};

// Records one memo or meeting at a time: the microphone and, when asked, the computer's sound, each into a
// 16 kHz mono WAV file of its own in the recordings folder. On stop it mixes them into one file, stores a
// transcript that owns the file and hands the file to the transcription queue. Lives on the main thread; the
// capture threads only queue their samples on the writers' own threads.
class MeetingRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(float systemLevel READ systemLevel NOTIFY systemLevelChanged)
    Q_PROPERTY(QList<float> micLevels READ micLevels NOTIFY micLevelsChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool includeSystemAudio READ includeSystemAudio WRITE setIncludeSystemAudio NOTIFY includeSystemAudioChanged)
    Q_PROPERTY(bool identifySpeakers READ identifySpeakers WRITE setIdentifySpeakers NOTIFY identifySpeakersChanged)
    Q_PROPERTY(bool translate READ translate WRITE setTranslate NOTIFY translateChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)

public:
    struct Phase
    {
        enum class Kind { recording, failed, idle, finishing };

        Kind kind = Kind::idle;
        QDateTime since; // recording
        QString message; // failed

        static Phase recording(QDateTime since) { return {Kind::recording, std::move(since), {}}; }
        static Phase failed(QString message) { return {Kind::failed, {}, std::move(message)}; }
        static Phase idle() { return {}; }
        static Phase finishing() { return {Kind::finishing, {}, {}}; }

        friend bool operator==(const Phase &a, const Phase &b);
    };

    static constexpr qsizetype levelHistoryLength = 48;

    MeetingRecorder(RecorderServices services, store::TranscriptKind kind, QObject *parent = nullptr);
    ~MeetingRecorder() override;

    Phase phase() const { return m_phase; }
    float micLevel() const { return m_micLevel; }
    float systemLevel() const { return m_systemLevel; }
    QList<float> micLevels() const { return m_micLevels; }
    std::optional<QString> notice() const { return m_notice; }
    bool includeSystemAudio() const { return m_includeSystemAudio; }
    bool identifySpeakers() const { return m_identifySpeakers; }
    bool translate() const { return m_translate; }
    QString title() const { return m_title; }
    store::TranscriptKind kind() const { return m_kind; }

    void setIncludeSystemAudio(bool value);
    void setIdentifySpeakers(bool value);
    void setTranslate(bool value);
    void setTitle(const QString &value);

    // Starts a recording when idle or failed; a failure ends in the failed phase with its message.
    void startRecording();
    // Stops a running recording; the files are mixed and queued in the finishing phase.
    void stopRecording();
    // Says that `count` recordings an earlier run left unfinished were recovered and queued.
    void noteRecovered(qsizetype count);
    // Ends the recording when the program quits, as stopping it does: the files are mixed, the transcript is
    // stored and its job queued before this returns; a recording already finishing is waited for. Harmless when
    // idle.
    void finishOnQuit();

    // The file names of one recording, from the kind and the start: "meeting-20250102-030405-mic.wav" and so on.
    // The stamp is plain ASCII digits whatever the locale.
    static QString recordingStamp(const QDateTime &start);
    static QString micFileName(store::TranscriptKind kind, const QString &stamp);
    static QString systemFileName(store::TranscriptKind kind, const QString &stamp);

signals:
    void phaseChanged(const qelo::jobs::MeetingRecorder::Phase &phase);
    void micLevelChanged(float level);
    void systemLevelChanged(float level);
    void micLevelsChanged();
    void noticeChanged();
    void includeSystemAudioChanged(bool value);
    void identifySpeakersChanged(bool value);
    void translateChanged(bool value);
    void titleChanged(QString value);
    // The finished recording is stored and queued (or its save failed); for observers and tests.
    void recordingFinished();

private:
    // Stores a property's new value and tells its observers, unless it is the value it already has.
    template <typename T>
    void assign(T &field, const T &value, void (MeetingRecorder::*changed)(T));
    void setPhase(const Phase &phase);
    void setMicLevel(float level);
    void setSystemLevel(float level);
    void setNotice(const std::optional<QString> &notice);
    void resetLevelHistory();
    void updateMicLevel(float level);
    // A level callback for a capture thread that hands each level to `apply` on the main thread while the
    // recorder exists.
    std::function<void(float)> levelReceiver(void (MeetingRecorder::*apply)(float));
    void tearDownCapture();
    void failStart(const QString &message);
    // Reports the first failure of `writer` on the main thread, which stops the recording it belongs to.
    void watchWrites(audio::SampleFileWriter &writer);
    // Ends a recording that can no longer be made (`reason` ends the sentence "錄音因…而停止") the way stopping
    // it does, keeping what was written.
    void stopOnFailure(const QString &reason);
    // Stops the capture and closes the writers; answers the paths of the tracks written.
    std::pair<std::optional<QString>, std::optional<QString>> closeTracks();
    // The capture ends and the files stay as they are; the next start finds them.
    void abandonRecording();
    void finishRecording(std::expected<MixdownResult, QString> mixdown, const QDateTime &start);

    RecorderServices m_services;
    const store::TranscriptKind m_kind;
    Phase m_phase;
    float m_micLevel = 0;
    float m_systemLevel = 0;
    QList<float> m_micLevels;
    std::optional<QString> m_notice;
    bool m_includeSystemAudio;
    bool m_identifySpeakers;
    bool m_translate = false;
    QString m_title;
    // Why the recording being finished stopped by itself.
    std::optional<QString> m_stopReason;
    std::unique_ptr<audio::MicRecorder> m_mic;
    std::unique_ptr<audio::SystemAudioTap> m_systemTap;
    std::shared_ptr<audio::SampleFileWriter> m_micWriter;
    std::shared_ptr<audio::SampleFileWriter> m_systemWriter;
    // The mixdown of the recording being finished, with its start.
    QPointer<QFutureWatcher<std::expected<MixdownResult, QString>>> m_mixdown;
    QDateTime m_mixdownStart;
};

// Stores a finished recording: a transcript of `kind` with `title` that owns `kept` and was created at
// `start`, then its job in the queue. Answers why the transcript could not be stored.
std::expected<void, QString> storeRecording(const RecorderServices &services, store::TranscriptKind kind,
                                            const QString &title, const QString &kept, const QDateTime &start,
                                            bool identifySpeakers, bool translate);

// At start: the recordings an earlier run left without a transcript (it crashed or was killed while
// recording) become transcripts queued for transcription, as stopping them would have made, titled with their
// kind and start. The files are mended and mixed on a worker; `done` runs on the main thread once every one is
// stored, with the kinds of those that were.
void recoverInterruptedRecordings(const RecorderServices &services, QObject *owner,
                                  std::function<void(const QList<store::TranscriptKind> &recovered)> done = {});

} // namespace qelo::jobs
