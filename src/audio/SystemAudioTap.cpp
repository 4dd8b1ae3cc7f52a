/*
 * Connects a system sound monitor to a resampler and hands the converted blocks to two callbacks.
 * The monitor has to start first, because its result carries the format the resampler is built
 * from. The resampler is then published through an atomic pointer, which handleBlock reads for
 * each block and isRunning reports on. Stopping halts the monitor and clears the pointer.
 */
#include "audio/SystemAudioTap.h"

#include "audio/SampleMath.h"

#include <QCoreApplication>

namespace qelo::audio {

QString TapError::message() const
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("SystemAudioTap", text); };
    switch (m_kind) {
    case Kind::createTap:
        return tr("無法擷取系統聲音（%1）。請確認系統的音效伺服器（PulseAudio 或 PipeWire）正在執行。").arg(m_status);
    case Kind::aggregate:
        return tr("無法建立音訊裝置（%1）。").arg(m_status);
    case Kind::ioProc:
    case Kind::start:
        return tr("無法開始錄製系統聲音（%1）。").arg(m_status);
    case Kind::format:
        return tr("無法讀取系統聲音的格式。");
    }
    return {};
}

namespace {

// Failures to connect or to find a source become the two kinds that meansNoSource accepts.
TapError tapError(const platform::MonitorError &error)
{
    using Stage = platform::MonitorError::Stage;
    switch (error.stage) {
    case Stage::connect:
        return {TapError::Kind::createTap, error.status};
    case Stage::source:
        return {TapError::Kind::aggregate, error.status};
    case Stage::stream:
        return {TapError::Kind::ioProc, error.status};
    case Stage::start:
        return {TapError::Kind::start, error.status};
    }
    return {TapError::Kind::start, error.status};
}

} // namespace

SystemAudioTap::SystemAudioTap(std::unique_ptr<platform::SystemSoundMonitor> monitor)
    : m_monitor(std::move(monitor))
{}

SystemAudioTap::~SystemAudioTap()
{
    // The monitor's callback uses this object, and m_resampler is destroyed before m_monitor, so
    // the monitor must stop first.
    stopTap();
}

std::expected<void, TapError> SystemAudioTap::startTap()
{
    stopTap();
    auto format = m_monitor->start([this](const float *interleaved, int frameCount) {
        handleBlock(interleaved, frameCount);
    });
    if (!format)
        return std::unexpected(tapError(format.error()));
    // Blocks that arrive before the resampler is in place are dropped.
    auto resampler = Resampler::create({format->sampleRate, format->channelCount,
                                        InputFormat::SampleType::float32, true});
    if (!resampler) {
        // The monitor is already running at this point.
        stopTap();
        return std::unexpected(TapError(TapError::Kind::format));
    }
    m_resampler.store(std::shared_ptr<Resampler>(std::move(resampler)));
    return {};
}

void SystemAudioTap::stopTap()
{
    m_monitor->stop();
    m_resampler.store(nullptr);
}

void SystemAudioTap::handleBlock(const float *interleaved, int frameCount)
{
    // The local copy keeps the resampler alive through this block even if stopTap clears the
    // pointer meanwhile.
    const std::shared_ptr<Resampler> resampler = m_resampler.load();
    if (!resampler)
        return;
    const void *plane = interleaved;
    std::vector<float> samples = resampler->convert(&plane, frameCount);
    if (samples.empty())
        return;
    // The level is computed first because the samples are moved away below.
    if (onLevel)
        onLevel(blockLevel(samples));
    if (onSamples)
        onSamples(std::move(samples));
}

} // namespace qelo::audio
