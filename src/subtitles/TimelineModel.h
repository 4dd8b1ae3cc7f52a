#pragma once

#include <QObject>

#include <functional>

namespace qelo::subtitles {

// The viewport of the subtitle timeline: the zoom (points per second), the media time at the left edge, the
// canvas width, and when the user last scrolled by hand. It holds no cues and no media; the rules that need
// the media's length take it as an argument. What only the view cares about (whether the pointer is over it)
// stays in the view's own `TimelineViewState`.
class TimelineModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(double start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)

public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr double initialScale = 60;
    static constexpr double minimumScale = 4;
    static constexpr double maximumScale = 400;
    static constexpr double manualScrollHold = 2;

    explicit TimelineModel(Clock clock = {}, QObject *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);
    double start() const { return m_start; }
    void setStart(double start);
    double width() const { return m_width; }
    void setWidth(double width);
    double lastManualScroll() const { return m_lastManualScroll; }
    void setLastManualScroll(double seconds) { m_lastManualScroll = seconds; }
    // Notes a scroll by wheel or trackpad now, which holds off following the playhead for two seconds.
    void noteManualScroll() { m_lastManualScroll = m_clock(); }

    double visibleSpan() const { return m_width / m_scale; }
    double endOfView() const { return m_start + visibleSpan(); }
    double xAt(double seconds) const { return (seconds - m_start) * m_scale; }
    double timeAt(double x) const { return m_start + x / m_scale; }

    // Keeps `start` within the media: never before 0, and at most the last 10 % of the canvas past its end.
    void clampStart(double duration);
    // Zooms by `factor` (the scale held within 4…400) keeping the time `anchor` at the same x, then clamps.
    void zoomTimeline(double factor, double anchor, double duration);
    // Scrolls so that `time` stays visible, unless the user scrolled by hand in the last two seconds.
    void followPlayhead(double time, double duration);

signals:
    void scaleChanged();
    void startChanged();
    void widthChanged();

private:
    Clock m_clock;
    double m_scale = initialScale;
    double m_start = 0;
    double m_width = 600;
    double m_lastManualScroll;
};

} // namespace qelo::subtitles
