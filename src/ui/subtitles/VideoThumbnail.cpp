/*
 * Makes one still frame of a video and paints it in a card. Loading starts when the widget is
 * shown, or when its path changes while visible. It asks the shared cache first, and on a miss a
 * pool thread opens the file, seeks, decodes up to the wanted time, then scales and turns the
 * frame. The result comes back to the main thread, where it is cached and painted. A generation
 * counter, raised by each change of path, tells a current result from a stale one.
 */
#include "ui/subtitles/VideoThumbnail.h"

#include "audio/FfmpegHandles.h"
#include "design/BrandMark.h"
#include "design/Theme.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace qelo::ui::subtitles {

using namespace qelo::design;

namespace {

struct SwsFreer
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// The quarter turns (clockwise, 0 to 3) that stand the picture upright, from the stream's display matrix.
int uprightQuarterTurns(const AVStream &stream)
{
    const AVCodecParameters &parameters = *stream.codecpar;
    const AVPacketSideData *matrix = av_packet_side_data_get(parameters.coded_side_data, parameters.nb_coded_side_data,
                                                             AV_PKT_DATA_DISPLAYMATRIX);
    // A display matrix is nine 32-bit values. The rotation call is given no size, so a shorter
    // block has to be turned away here.
    if (!matrix || matrix->size < 9 * sizeof(int32_t))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix->data));
    // A singular matrix yields NaN, which lround cannot turn into a meaningful integer.
    if (!std::isfinite(degrees))
        return 0;
    // The matrix turns counter-clockwise; the picture is turned back clockwise by the same angle.
    const long turns = std::lround(-degrees / 90.0);
    // The remainder keeps the sign in C++, hence the added 4: a matrix angle of 90 gives -1 turns,
    // and (-1 + 4) % 4 = 3 clockwise turns.
    return int(((turns % 4) + 4) % 4);
}

// The size the decoded picture is scaled to: its display shape (square pixels), fitted once turned upright
// into the maximum, never enlarged.
QSize scaledSize(const AVCodecContext &codec, int quarterTurns)
{
    // Non-square pixels are evened out in the width alone: 720 x 576 with a pixel ratio of 16:15
    // becomes 768 x 576, which then fits the maximum as 480 x 360.
    double width = codec.width;
    const double height = codec.height;
    if (codec.sample_aspect_ratio.num > 0 && codec.sample_aspect_ratio.den > 0)
        width *= av_q2d(codec.sample_aspect_ratio);
    QSizeF upright = quarterTurns % 2 ? QSizeF(height, width) : QSizeF(width, height);
    const QSizeF bound = thumbnailMaximumSize;
    if (upright.width() > bound.width() || upright.height() > bound.height())
        upright = upright.scaled(bound, Qt::KeepAspectRatio);
    const QSize whole(std::max(1, int(std::lround(upright.width()))), std::max(1, int(std::lround(upright.height()))));
    // Swapped back because toImage scales before it turns. A 1920 x 1080 frame needing one turn is
    // 1080 x 1920 upright, fits as 203 x 360, and is scaled to 360 x 203.
    return quarterTurns % 2 ? whole.transposed() : whole;
}

std::optional<QImage> toImage(const AVFrame &frame, const AVCodecContext &codec, int quarterTurns)
{
    const QSize size = scaledSize(codec, quarterTurns);
    std::unique_ptr<SwsContext, SwsFreer> scaler(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), size.width(), size.height(),
                       AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return std::nullopt;
    // RGB32 is the same native-endian 32-bit layout in Qt and FFmpeg, so the scaler writes
    // straight into the image's memory. The two formats have to change together.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // The return value is the number of rows written, so zero counts as failure too.
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return std::nullopt;
    // With y pointing down, a positive angle in QTransform turns clockwise, matching the direction
    // of quarterTurns.
    if (quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * quarterTurns));
    return image;
}

} // namespace

double thumbnailFrameTime(std::optional<double> duration)
{
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return 0;
    // A clip of 1.2 seconds gives 0.6, one of 10 seconds gives 1.
    return std::min(*duration * 0.5, 1.0);
}

std::optional<QImage> makeThumbnail(const QString &path)
{
    AVFormatContext *opened = nullptr;
    // A failed open leaves nothing to close, so the owning handle takes the context only after
    // success.
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    audio::FormatContextPtr format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        // Cover art is stored as a video stream as well; skipping it keeps an audio file with a
        // cover from counting as video.
        const bool picture = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !picture) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    AVStream &stream = *format->streams[index];
    const AVCodec *decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return std::nullopt;
    audio::CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return std::nullopt;

    std::optional<double> duration;
    // The container's length is in AV_TIME_BASE units, the stream's in its own time base. The
    // container's is preferred and the stream's is the fallback.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        duration = double(format->duration) / AV_TIME_BASE;
    else if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        duration = double(stream.duration) * av_q2d(stream.time_base);
    const int64_t origin = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    // Timestamps need not begin at zero, so the target counts from the stream's start: with a time
    // base of 1/90000, a start of 126000 and one second wanted, it is 216000.
    const int64_t target = origin + int64_t(std::llround(thumbnailFrameTime(duration) / av_q2d(stream.time_base)));
    // A failed seek is not an error: decoding then runs from the current position up to the
    // target. After a successful one the decoder's buffered state belongs to the old position and
    // is flushed.
    if (target > origin && av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(codec.get());

    audio::PacketPtr packet(av_packet_alloc());
    audio::FramePtr frame(av_frame_alloc());
    // avcodec_receive_frame clears its frame even when it has nothing to give, so the latest good
    // picture is moved into a second frame to outlast the next call.
    audio::FramePtr kept(av_frame_alloc());
    if (!packet || !frame || !kept)
        return std::nullopt;
    bool haveFrame = false;
    // Decodes on from the key frame before the target; the first frame at or after it is the still, or the
    // last one decoded when the stream ends first.
    const auto receive = [&]() -> bool {
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            // Moving a reference overwrites the destination without releasing it; without this
            // unref each replaced frame would leak.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            // A frame without a timestamp cannot be compared with the target, so it is taken at
            // once.
            if (pts == AV_NOPTS_VALUE || pts >= target)
                return true;
        }
        return false;
    };
    bool reached = false;
    while (!reached && av_read_frame(format.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is passed over and reading goes on, so one damaged packet
        // does not cost the still.
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            reached = receive();
        // Each packet read carries a reference, released here for packets of other streams as
        // well.
        av_packet_unref(packet.get());
    }
    // The null packet starts draining, which brings out frames the decoder still holds back. The
    // answer of receive is not needed, since haveFrame records whether anything came.
    if (!reached && avcodec_send_packet(codec.get(), nullptr) >= 0)
        receive();
    if (!haveFrame)
        return std::nullopt;
    return toImage(*kept, *codec, uprightQuarterTurns(stream));
}

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache cache;
    return cache;
}

std::optional<QImage> ThumbnailCache::find(const QString &path) const
{
    // The pointer belongs to the cache and may die with a later insert, so callers get a QImage
    // copy, which shares the pixels.
    if (const QImage *image = m_frames.object(path))
        return *image;
    return std::nullopt;
}

void ThumbnailCache::insert(const QString &path, const QImage &image)
{
    // The cache owns the new image and weighs it in bytes. A full-size still takes 640 x 360 x 4 =
    // 921,600 bytes, so 72 of them fit into the limit.
    m_frames.insert(path, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

void ThumbnailCache::clear()
{
    m_frames.clear();
}

VideoThumbnail::VideoThumbnail(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A change of path forgets the old picture and raises the generation, so a worker still busy with
// the old file can no longer deliver. Clearing m_loading lets the new file start without waiting
// for it. While hidden, nothing is loaded until showEvent.
void VideoThumbnail::setMediaPath(const std::optional<QString> &path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_image = QImage();
    m_loading = false;
    ++m_generation;
    update();
    if (isVisible())
        load();
}

void VideoThumbnail::setBadgeText(const QString &text)
{
    if (text == m_badge)
        return;
    m_badge = text;
    update();
}

void VideoThumbnail::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    m_highlight.animateTo(highlighted ? 1 : 0, Theme::quick);
}

int VideoThumbnail::heightForWidth(int width) const
{
    return int(std::lround(width * 9.0 / 16.0));
}

QSize VideoThumbnail::sizeHint() const
{
    return {240, heightForWidth(240)};
}

void VideoThumbnail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

// Does nothing while a picture is present or a worker is running. After a failure neither holds,
// so the next show tries the same file again.
void VideoThumbnail::load()
{
    if (!m_path || !m_image.isNull() || m_loading)
        return;
    if (auto cached = ThumbnailCache::shared().find(*m_path)) {
        m_image = *cached;
        update();
        // On a cache hit the signal fires before load returns, hence possibly inside setMediaPath;
        // listeners have to be connected before that.
        emit imageReady();
        return;
    }
    m_loading = true;
    const quint64 generation = m_generation;
    const QString path = *m_path;
    // As a child of the widget the watcher dies with it, and the connection too, so a result for a
    // destroyed view goes nowhere.
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, path] {
        watcher->deleteLater();
        // A stale result is neither shown nor cached, and m_loading stays as it is because it now
        // describes the newer request.
        if (generation != m_generation)
            return;
        m_loading = false;
        if (const std::optional<QImage> image = watcher->result()) {
            ThumbnailCache::shared().insert(path, *image);
            m_image = *image;
            update();
        }
        emit imageReady();
    });
    // Set after connecting, so that the finish cannot be missed. The job captures only the path,
    // never the widget, and may therefore outlive it.
    watcher->setFuture(QtConcurrent::run([path] { return makeThumbnail(path); }));
}

// Backdrop, picture or mark, and badge are painted inside the rounded clip; the border follows
// after restore has lifted it, so its outer edge is not cut.
void VideoThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    QPainterPath clip;
    clip.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(frame, Theme::grey975);
    if (!m_image.isNull()) {
        // Fills the frame, cut evenly where the shapes differ.
        const QSizeF filled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(frame.center().x() - filled.width() / 2, frame.center().y() - filled.height() / 2,
                            filled.width(), filled.height());
        painter.drawImage(target, m_image);
    } else {
        const double height = markSize * QelMarkGeometry::designHeight / QelMarkGeometry::designWidth;
        painter.setOpacity(0.3);
        paintMark(painter, QRectF(frame.center().x() - markSize / 2, frame.center().y() - height / 2, markSize, height),
                  Theme::appearance(this));
        painter.setOpacity(1);
    }
    if (!m_badge.isEmpty()) {
        QFont font = Theme::font(Face::condensedSemiBold, 13);
        // Tabular figures give the digits equal width, so badges with the same number of digits
        // match in width.
        font.setFeature(QFont::Tag("tnum"), 1);
        painter.setFont(font);
        const double width = QFontMetricsF(font).horizontalAdvance(m_badge) + 12;
        const QRectF badge(frame.right() - 6 - width, frame.bottom() - 6 - 20, width, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::grey975, 0.72));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setPen(Theme::grey50);
        painter.drawText(badge, Qt::AlignCenter, m_badge);
    }
    painter.restore();
    const double t = m_highlight.value();
    const double border = 1 + t;
    // A pen is centred on its path, so the path moves in by half the border. Fully highlighted,
    // the border is 2 wide, the inset 1 and the radius 7, and the stroke stays inside the widget.
    const QRectF edge = frame.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const QColor faint = Theme::edge.in(this);
    const QColor accent = Theme::accent.in(this);
    // Blends one channel linearly: from 40 to 200 at t = 0.5 gives 120.
    const auto mix = [t](double a, double b) { return int(std::lround(a + (b - a) * t)); };
    const QColor color(mix(faint.red(), accent.red()), mix(faint.green(), accent.green()),
                       mix(faint.blue(), accent.blue()), mix(faint.alpha(), accent.alpha()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, border));
    painter.drawRoundedRect(edge, cornerRadius - border / 2, cornerRadius - border / 2);
}

} // namespace qelo::ui::subtitles
