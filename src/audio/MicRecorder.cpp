/*
 * Runs a microphone on a capture thread of its own and passes its sound on as mono float blocks.
 * The calling thread picks the device and builds the resampler, then hands both to a capture
 * object that is moved to the new thread. There, bytes are read as they arrive, cut to whole
 * frames, converted and given to the recorder's callbacks. Starting and stopping are blocking
 * calls into that thread, so the audio source is created, used and deleted where it lives.
 */
#include "audio/MicRecorder.h"

#include "audio/AudioInputDevice.h"
#include "audio/Resampler.h"
#include "audio/SampleMath.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

namespace qelo::audio {

QString RecorderError::message() const
{
    switch (m_kind) {
    case Kind::noInput:
        return QCoreApplication::translate("MicRecorder", "找不到可用的麥克風。");
    case Kind::converterUnavailable:
        return QCoreApplication::translate("MicRecorder", "無法轉換麥克風的音訊格式。");
    // The text was already translated by engineErrorText.
    case Kind::engine:
        return m_reason;
    }
    return {};
}

namespace {

// Roughly the 2048-frame blocks a capture tap asks for at common device rates.
constexpr int kBlockFrames = 2048;

// Qt delivers its channels interleaved, hence the fixed true. The float type set here stands
// unless the switch replaces it; a format outside the four gives nothing, which startCapture
// reports as converterUnavailable.
std::optional<InputFormat> inputFormat(const QAudioFormat &format)
{
    InputFormat input{format.sampleRate(), format.channelCount(), InputFormat::SampleType::float32, true};
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        input.sampleType = InputFormat::SampleType::uint8;
        break;
    case QAudioFormat::Int16:
        input.sampleType = InputFormat::SampleType::int16;
        break;
    case QAudioFormat::Int32:
        input.sampleType = InputFormat::SampleType::int32;
        break;
    case QAudioFormat::Float:
        break;
    default:
        return std::nullopt;
    }
    return input;
}

QString engineErrorText(QtAudio::Error error)
{
    switch (error) {
    case QtAudio::OpenError:
        return QCoreApplication::translate("MicRecorder", "無法開啟麥克風。");
    case QtAudio::IOError:
        return QCoreApplication::translate("MicRecorder", "無法讀取麥克風的聲音。");
    case QtAudio::FatalError:
        return QCoreApplication::translate("MicRecorder", "麥克風已無法使用。");
    default:
        return QCoreApplication::translate("MicRecorder", "麥克風發生錯誤。");
    }
}

} // namespace

// Lives on the recorder's capture thread: owns the audio source and turns what it reads into canonical blocks.
class MicCapture : public QObject
{
public:
    MicCapture(const QAudioDevice &device, const QAudioFormat &format, std::unique_ptr<Resampler> resampler,
               std::function<void(std::vector<float>)> deliver, std::function<void(RecorderError)> fail)
        : m_device(device)
        , m_format(format)
        , m_resampler(std::move(resampler))
        , m_deliver(std::move(deliver))
        , m_fail(std::move(fail))
    {}

    // Runs on the capture thread, so the source and its signals belong there. On failure the
    // source stays in place, and startCapture clears it away through stopCapture.
    std::optional<QString> start()
    {
        m_source = new QAudioSource(m_device, m_format, this);
        // Room for two blocks: with 16-bit stereo a frame is 4 bytes, so 2048 * 4 * 2 = 16384
        // bytes.
        m_source->setBufferSize(m_format.bytesForFrames(kBlockFrames) * 2);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QtAudio::NoError)
            return engineErrorText(m_source->error());
        // Connected only after a good start, so an error while starting is returned once and does
        // not reach m_fail as well.
        connect(m_io, &QIODevice::readyRead, this, &MicCapture::readAvailable);
        connect(m_source, &QAudioSource::stateChanged, this, &MicCapture::noteState);
        return std::nullopt;
    }

    void stop()
    {
        if (m_source) {
            // Disconnecting first keeps this deliberate stop from reaching noteState.
            m_source->disconnect(this);
            m_source->stop();
        }
        // The device behind m_io belongs to the source and goes with it, so both pointers are
        // cleared.
        delete m_source;
        m_source = nullptr;
        m_io = nullptr;
    }

private:
    // A source that stops with an error while nobody asked it to has lost its device. (The sound server moves
    // or restarts the stream of a device that is unplugged, so this is rare.)
    void noteState(QtAudio::State state)
    {
        if (state != QtAudio::StoppedState || m_source->error() == QtAudio::NoError)
            return;
        // Cuts off further signals before reporting, so one capture reports at most one failure.
        m_source->disconnect(this);
        m_fail(RecorderError::engine(engineErrorText(m_source->error())));
    }

    void readAvailable()
    {
        if (!m_io)
            return;
        m_pending += m_io->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        // A read may end inside a frame. With 4-byte frames and 10 bytes pending, 8 are converted
        // and 2 wait for the next read.
        const qsizetype whole = frameBytes > 0 ? m_pending.size() / frameBytes * frameBytes : 0;
        if (whole == 0)
            return;
        std::vector<float> samples = m_resampler->convert(QByteArrayView(m_pending.constData(), whole));
        m_pending.remove(0, whole);
        // The resampler's filter can hold back a short input and give no samples yet.
        if (!samples.empty())
            m_deliver(std::move(samples));
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<Resampler> m_resampler;
    std::function<void(std::vector<float>)> m_deliver;
    std::function<void(RecorderError)> m_fail;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    // Bytes read but not yet converted; after each read less than one frame is left.
    QByteArray m_pending;
};

MicRecorder::MicRecorder() = default;

MicRecorder::~MicRecorder()
{
    stopCapture();
}

// Ends a running capture first, so at most one thread exists. The callbacks are read on the
// capture thread without a lock and must be set before this call.
std::expected<void, RecorderError> MicRecorder::startCapture(const std::optional<QString> &deviceUid)
{
    stopCapture();
    std::optional<QAudioDevice> device = deviceUid ? AudioInputDevice::device(*deviceUid) : std::nullopt;
    if (!device)
        device = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = device->preferredFormat();
    if (device->isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return std::unexpected(RecorderError::noInput());
    const std::optional<InputFormat> input = inputFormat(format);
    std::unique_ptr<Resampler> resampler = input ? Resampler::create(*input) : nullptr;
    if (!resampler)
        return std::unexpected(RecorderError::converterUnavailable());

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("qelo-microphone"));
    // Has no parent, since an object with a parent cannot be moved to another thread. The lambdas
    // hold this recorder, which is why its destructor stops the capture.
    m_capture = new MicCapture(
        *device, format, std::move(resampler), [this](std::vector<float> samples) { deliver(std::move(samples)); },
        [this](const RecorderError &error) { fail(error); });
    m_capture->moveToThread(m_thread.get());
    // Destroys the capture object on its own thread as that thread ends; nothing else deletes it.
    QObject::connect(m_thread.get(), &QThread::finished, m_capture, &QObject::deleteLater);
    m_thread->start();

    std::optional<QString> failure;
    // Blocks until start has run, which keeps the reference to the local failure valid.
    QMetaObject::invokeMethod(m_capture, [this, &failure] { failure = m_capture->start(); },
                              Qt::BlockingQueuedConnection);
    if (failure) {
        stopCapture();
        return std::unexpected(RecorderError::engine(*failure));
    }
    return {};
}

// Must not be called from the callbacks: they run on the capture thread, and a blocking call
// queued to one's own thread never returns.
void MicRecorder::stopCapture()
{
    if (!m_capture)
        return;
    // The order matters: the source is stopped while the event loop still runs, then the loop
    // ends, and the wait makes sure that no callback is running before the thread object goes.
    QMetaObject::invokeMethod(m_capture, [capture = m_capture] { capture->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_capture = nullptr;
    m_thread.reset();
}

// The capture object stays in place after a failure, so isCapturing remains true until stopCapture
// is called.
void MicRecorder::fail(const RecorderError &error)
{
    if (onFailure)
        onFailure(error);
}

void MicRecorder::deliver(std::vector<float> samples)
{
    // Measured first, because the samples are moved away below.
    if (onLevel)
        onLevel(blockLevel(samples));
    if (onSamples)
        onSamples(std::move(samples));
}

} // namespace qelo::audio
