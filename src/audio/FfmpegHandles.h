#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "common/CanonicalFormat.h"

#include <QString>

#include <memory>

namespace qelo::audio {

// Keeps FFmpeg's messages below warnings (stream dumps, probing notes) off the program's error output; warnings
// and errors still show. Qt's media backend shares the same FFmpeg, so this quiets it too.
void quietFfmpegLog();

// Owning handles for the FFmpeg objects the decoder and the resampler use.
struct FormatContextCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct SwrFreer
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

QString ffmpegErrorText(int code);

// A resampler from the given input to canonical samples (or mono float at another output rate). Channels are
// folded with normalised coefficients, so a stereo source becomes the average of its channels, not their sum.
SwrPtr makeCanonicalSwr(const AVChannelLayout &inputLayout, AVSampleFormat inputFormat, int inputRate,
                        int outputRate = common::kCanonicalSampleRate);

} // namespace qelo::audio
