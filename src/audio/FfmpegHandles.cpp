/*
 * Sets FFmpeg's log level, turns its error codes into text and builds the resampler that gives
 * mono float samples.
 */
#include "audio/FfmpegHandles.h"

#include "common/CanonicalFormat.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace qelo::audio {

void quietFfmpegLog()
{
    av_log_set_level(AV_LOG_WARNING);
}

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

SwrPtr makeCanonicalSwr(const AVChannelLayout &inputLayout, AVSampleFormat inputFormat, int inputRate,
                        int outputRate)
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, outputRate, &inputLayout, inputFormat,
                            inputRate, 0, nullptr) < 0)
        return {};
    SwrPtr swr(raw);
    // Must be set before swr_init, which works out the mixing matrix. With a limit of 1.0, stereo
    // gets 0.5 and 0.5; float output is otherwise left unscaled.
    av_opt_set_double(swr.get(), "rematrix_maxval", 1.0, 0);
    if (swr_init(swr.get()) < 0)
        return {};
    return swr;
}

} // namespace qelo::audio
