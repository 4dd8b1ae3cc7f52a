/*
 * Records what the default output plays, through the monitor source of that sink, and hands the
 * samples to a handler as floats. start() turns PulseAudio's asynchronous steps into a sequence on
 * the caller's thread: connect, look up the sink, open the stream, each waiting until a callback
 * signals. The callbacks run on the main loop's own thread and share the object under the main
 * loop's lock. A step that fails ends in stop(), which takes down whatever had been built by then.
 */
#include "platform/PulseSoundMonitor.h"

namespace qelo::platform {

namespace {

// Blocks of about 20 ms keep the level meter lively without waking the thread too often.
constexpr int kBlocksPerSecond = 50;

// Holds the threaded main loop's lock for a scope.
class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop *mainloop) : m_mainloop(mainloop) { pa_threaded_mainloop_lock(m_mainloop); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    // A copy would unlock the loop a second time.
    MainloopLock(const MainloopLock &) = delete;
    MainloopLock &operator=(const MainloopLock &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

} // namespace

std::unique_ptr<SystemSoundMonitor> createPulseSoundMonitor()
{
    return std::make_unique<PulseSoundMonitor>();
}

PulseSoundMonitor::~PulseSoundMonitor()
{
    stop();
}

std::expected<MonitorFormat, MonitorError> PulseSoundMonitor::start(BlockHandler handler)
{
    // A monitor already running is taken down first, as the members hold one loop, context and
    // stream.
    stop();
    m_handler = std::move(handler);
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop || pa_threaded_mainloop_start(m_mainloop) < 0) {
        stop();
        return std::unexpected(MonitorError{MonitorError::Stage::connect, PA_ERR_INTERNAL});
    }
    // The lock is confined to the inner scope because stop() below must run without it.
    std::expected<MonitorFormat, MonitorError> result;
    {
        MainloopLock lock(m_mainloop);
        auto connected = connectContext();
        // Each step runs only if the one before succeeded, and otherwise passes its error on: a
        // failed connection arrives in `opened` still marked with the connect stage.
        auto sink = connected ? defaultSink() : std::unexpected(connected.error());
        auto opened = sink ? openStream(*sink) : std::unexpected(sink.error());
        if (opened)
            result = MonitorFormat{int(sink->sampleFormat.rate), int(sink->sampleFormat.channels)};
        else
            result = std::unexpected(opened.error());
    }
    if (!result)
        stop();
    return result;
}

void PulseSoundMonitor::stop()
{
    // A second stop, or destruction after one, ends here.
    if (!m_mainloop)
        return;
    {
        MainloopLock lock(m_mainloop);
        if (m_stream) {
            // Callbacks are detached before disconnecting, so the teardown does not call back into
            // this object. The stream goes before the context it was created on.
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Waits for the loop's thread to end, which could hang if the lock were still held here. The
    // handler runs on that thread, so it must not call stop() itself. Once the thread is gone no
    // more blocks arrive and the handler can be cleared.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
    m_handler = {};
}

// Needs the lock held: the wait below gives it up while sleeping and takes it back on waking.
// After a failure the context stays in m_context for stop() to release.
std::expected<void, MonitorError> PulseSoundMonitor::connectContext()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "QELO");
    if (!m_context)
        return std::unexpected(MonitorError{MonitorError::Stage::connect, PA_ERR_INTERNAL});
    pa_context_set_state_callback(m_context, &PulseSoundMonitor::contextStateChanged, this);
    // With no sound server running the connection fails instead of launching one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(MonitorError{MonitorError::Stage::connect, pa_context_errno(m_context)});
    // A signal does not say what happened, so the state is read again after each wake-up; the
    // stages in between just wait once more.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return {};
        if (!PA_CONTEXT_IS_GOOD(state))
            return std::unexpected(MonitorError{MonitorError::Stage::connect, pa_context_errno(m_context)});
        pa_threaded_mainloop_wait(m_mainloop);
    }
}

// Takes over the operation and releases it. True means only that it is no longer running, which
// holds for a cancelled one too, so the caller has to check the result itself.
bool PulseSoundMonitor::waitFor(pa_operation *operation)
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_mainloop);
    pa_operation_unref(operation);
    return true;
}

std::expected<PulseSoundMonitor::SinkFacts, MonitorError> PulseSoundMonitor::defaultSink()
{
    // Lives on the stack while the loop's thread writes to it, which works because waitFor()
    // returns only after the operation has ended.
    struct Query
    {
        PulseSoundMonitor *self;
        SinkFacts facts;
    } query{this, {}};
    // Called with the sink's details and then once more with `eol` set and no details; the first
    // usable entry is kept. A sink without a monitor source stays not found and ends as a source
    // error.
    auto sinkInfo = [](pa_context *, const pa_sink_info *info, int eol, void *data) {
        auto *q = static_cast<Query *>(data);
        if (info && !q->facts.found) {
            q->facts.found = info->monitor_source_name != nullptr;
            if (info->monitor_source_name)
                q->facts.monitorSource = info->monitor_source_name;
            q->facts.sampleFormat = info->sample_spec;
        }
        if (eol || !info) {
            q->facts.answered = true;
            pa_threaded_mainloop_signal(q->self->m_mainloop, 0);
        }
    };
    // "@DEFAULT_SINK@" follows the server's current default output.
    if (!waitFor(pa_context_get_sink_info_by_name(m_context, "@DEFAULT_SINK@", sinkInfo, &query)) || !query.facts.found)
        return std::unexpected(MonitorError{MonitorError::Stage::source, pa_context_errno(m_context)});
    return query.facts;
}

std::expected<void, MonitorError> PulseSoundMonitor::openStream(const SinkFacts &sink)
{
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, sink.sampleFormat.rate, sink.sampleFormat.channels};
    if (!pa_sample_spec_valid(&format))
        format = {PA_SAMPLE_FLOAT32NE, 48000, 2};
    // Taken after the format is settled, because readAvailable() uses it to turn bytes into
    // frames.
    m_channelCount = format.channels;
    m_stream = pa_stream_new(m_context, "QELO System Audio", &format, nullptr);
    if (!m_stream)
        return std::unexpected(MonitorError{MonitorError::Stage::stream, pa_context_errno(m_context)});
    pa_stream_set_state_callback(m_stream, &PulseSoundMonitor::streamStateChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseSoundMonitor::streamReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // For 48000 Hz stereo a frame is 8 bytes, so 8 * 48000 / 50 = 7680 bytes, or 960 frames, which
    // is 20 ms.
    attributes.fragsize = uint32_t(pa_frame_size(&format) * format.rate / kBlocksPerSecond);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(m_stream, sink.monitorSource.c_str(), &attributes, flags) < 0)
        return std::unexpected(MonitorError{MonitorError::Stage::start, pa_context_errno(m_context)});
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return {};
        if (!PA_STREAM_IS_GOOD(state))
            return std::unexpected(MonitorError{MonitorError::Stage::start, pa_context_errno(m_context)});
        pa_threaded_mainloop_wait(m_mainloop);
    }
}

// Runs on the loop's thread with its lock held, so a slow handler delays everything else on the
// loop.
void PulseSoundMonitor::readAvailable()
{
    const size_t frameBytes = sizeof(float) * size_t(m_channelCount);
    while (pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        // No bytes means an empty buffer, with nothing to drop.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data absent) is a gap in the recording; it is dropped like the server does.
        if (data && m_handler && frameBytes > 0)
            m_handler(static_cast<const float *>(data), int(bytes / frameBytes));
        // Holes have to be dropped too, or the next peek would return the same piece and the loop
        // would not end. The sample pointer is no longer valid afterwards, so the handler must
        // copy what it keeps.
        pa_stream_drop(m_stream);
    }
}

void PulseSoundMonitor::contextStateChanged(pa_context *, void *self)
{
    // Wakes the waits in connectContext() and waitFor(); the 0 means the loop does not pause for
    // the woken thread to acknowledge.
    pa_threaded_mainloop_signal(static_cast<PulseSoundMonitor *>(self)->m_mainloop, 0);
}

void PulseSoundMonitor::streamStateChanged(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseSoundMonitor *>(self)->m_mainloop, 0);
}

void PulseSoundMonitor::streamReadable(pa_stream *, size_t, void *self)
{
    static_cast<PulseSoundMonitor *>(self)->readAvailable();
}

} // namespace qelo::platform
