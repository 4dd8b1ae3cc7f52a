/*
 * Opens a media file with FFmpeg just long enough to read its duration and the upright size of its
 * first real video stream. A failure to open the file or read its streams returns empty facts, and
 * each fact is left unset on its own when the file does not give it.
 */
#include "ui/transcript/MediaBackend.h"

#include "audio/FfmpegHandles.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace qelo::ui {

namespace {

// The picture's size after the stream's display matrix: the bounding box of the turned frame, so that a
// portrait video recorded with a quarter turn reports its upright size.
std::optional<QSizeF> uprightSize(const AVStream &stream)
{
    const AVCodecParameters &parameters = *stream.codecpar;
    double width = parameters.width;
    double height = parameters.height;
    const AVPacketSideData *matrix = av_packet_side_data_get(parameters.coded_side_data, parameters.nb_coded_side_data,
                                                             AV_PKT_DATA_DISPLAYMATRIX);
    // The display matrix is nine 32-bit integers; shorter side data is ignored and the coded size
    // stands.
    if (matrix && matrix->size >= 9 * sizeof(int32_t)) {
        const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix->data));
        // The rotation is NaN when the matrix cannot be inverted, which would otherwise spread
        // into both sizes.
        if (std::isfinite(degrees)) {
            const double radians = degrees * M_PI / 180.0;
            const double c = std::abs(std::cos(radians));
            const double s = std::abs(std::sin(radians));
            // For 1920 x 1080 at 90 degrees, c is about 0 and s is 1, giving 1080 x 1920. The
            // absolute values make the direction of the turn irrelevant.
            const double turnedWidth = width * c + height * s;
            const double turnedHeight = width * s + height * c;
            // Rounding to thousandths removes the tiny remainder left by a cosine that is not
            // exactly 0.
            width = std::round(turnedWidth * 1000) / 1000;
            height = std::round(turnedHeight * 1000) / 1000;
        }
    }
    if (width == 0 || height == 0)
        return std::nullopt;
    return QSizeF(std::abs(width), std::abs(height));
}

} // namespace

MediaFacts probeMediaFacts(const QString &path)
{
    MediaFacts facts;
    AVFormatContext *opened = nullptr;
    // On failure FFmpeg frees the context and leaves the pointer null, so there is nothing to
    // release.
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return facts;
    audio::FormatContextPtr format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return facts;
    // Container durations count in units of 1 / AV_TIME_BASE second: 90500000 becomes 90.5.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        facts.duration = double(format->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        // Cover art in an audio file appears as a video stream with the attached-picture flag;
        // skipping it leaves such a file without a picture size.
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        facts.videoSize = uprightSize(*stream);
        break;
    }
    return facts;
}

} // namespace qelo::ui
