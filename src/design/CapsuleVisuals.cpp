/*
 * Paints the small level and state visuals of the capsule. Levels come in through setLevels,
 * static functions turn them into heights, cell colours or points, and paintEvent draws the
 * result, so the mapping can be used without a widget. The LED grid and the pads also blend: a
 * change is run through a helper that notes what is on screen, applies the change and restarts an
 * animation from there. Moving steps are computed from the timeline's clock at paint time, so a
 * late or missed repaint does not slow them down.
 */
#include "design/CapsuleVisuals.h"

#include "design/Icon.h"
#include "design/Indicators.h"
#include "design/Painting.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace qelo::design {

QColor cellColor(CellColor cell)
{
    switch (cell) {
    case CellColor::lit:
        return Theme::blue;
    case CellColor::accent:
        return Theme::cyan;
    case CellColor::unlit:
        break;
    }
    // Built once and shared by later calls, since it does not depend on the appearance.
    static const QColor unlit = Theme::withOpacity(Theme::white, 0.11);
    return unlit;
}

// Stays within 0 to positions − 1, also for a negative time. At 1 s, rate 9 and 7 positions, 9 mod
// 7 gives 2; at −0.1 s the floor is −1, which wraps to 6. A non-finite time or no positions gives
// 0.
int clockStep(double time, double rate, int positions)
{
    const double steps = std::floor(time * rate);
    if (!std::isfinite(steps) || positions <= 0)
        return 0;
    // The remainder is taken as a double, so a large clock value is already small when it becomes
    // an int.
    double step = std::fmod(steps, double(positions));
    if (step < 0)
        step += positions;
    return int(step);
}

namespace {
// The last `count` levels, zero-padded in front, with non-finite or negative levels as 0.
template <std::size_t count>
std::array<float, count> lastLevels(const QList<float> &levels)
{
    std::array<float, count> values{};
    const qsizetype n = qMin<qsizetype>(levels.size(), qsizetype(count));
    // With 3 levels and a count of 8 the offset is 5: places 0 to 4 stay 0 and the newest level
    // lands last.
    const qsizetype offset = qsizetype(count) - n;
    for (qsizetype i = 0; i < n; ++i)
        values[std::size_t(offset + i)] = saneLevel(levels[levels.size() - n + i]);
    return values;
}

// Whole milliseconds, so 111. This only paces the timeline; the position comes from clockStep with
// a rate of 9, so the rounding does not add up. Keep the two in line.
constexpr int chasePeriodMs = 1000 / 9;
} // namespace

// --- LEDMeter

std::array<int, 7> LEDMeter::columnHeights(const QList<float> &levels)
{
    const auto values = lastLevels<14>(levels);
    std::array<int, 7> heights{};
    for (std::size_t i = 0; i < 7; ++i) {
        const float average = (values[2 * i] + values[2 * i + 1]) * 0.5f;
        // Rounding up lights one cell for any average above 0. An average of 0.2 gives 0.92, so 1
        // cell; 0.5 gives 2.3, so 3; above about 0.65 the column is full. The cap is applied
        // before the conversion to int, so a large level cannot overflow it.
        const float h = std::ceil(average * 4.6f);
        heights[i] = h >= 4.0f ? 4 : int(h);
    }
    return heights;
}

// Only live reads heights and only chase reads step. Row 0 is the top, so a cell is lit when its
// column is at least 4 − row high.
CellColor LEDMeter::cell(Mode mode, const std::array<int, 7> &heights, int row, int column, int step)
{
    switch (mode) {
    case Mode::live: {
        const int h = heights[std::size_t(column)];
        if (h < 4 - row)
            return CellColor::unlit;
        // The topmost lit cell is the accent: at height 2, row 2 is accent and row 3 is lit.
        return h == 4 - row ? CellColor::accent : CellColor::lit;
    }
    case Mode::logo: {
        const int h = logoHeights[std::size_t(column)];
        if (h < 4 - row)
            return CellColor::unlit;
        return h == 1 ? CellColor::accent : CellColor::lit;
    }
    case Mode::chase:
        if (column == step)
            return CellColor::accent;
        // The column behind the head, wrapping round: at step 0 it is column 6.
        if (column == (step + 6) % 7)
            return CellColor::lit;
        return CellColor::unlit;
    }
    return CellColor::unlit;
}

LEDMeter::LEDMeter(double cell, double gap, QWidget *parent)
    : QWidget(parent)
    , m_cell(cell)
    , m_gap(gap)
    , m_timeline(new Timeline(this, chasePeriodMs, true))
    , m_fade(this, 1)
{
    m_timeline->setEnabled(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Going to or from live moves the fade key and so fades; between logo and chase the key is empty
// on both sides and the new picture appears at once. The timeline runs only for the chase.
void LEDMeter::setMode(Mode mode)
{
    changeFading([&] { m_mode = mode; });
    m_timeline->setEnabled(mode == Mode::chase);
    update();
}

void LEDMeter::setLevels(const QList<float> &levels)
{
    // Levels are kept in every mode, so a later switch to live starts from the latest ones.
    changeFading([&] { m_levels = levels; });
    if (m_mode == Mode::live)
        update();
}

std::optional<std::array<int, 7>> LEDMeter::fadeKey() const
{
    if (m_mode != Mode::live)
        return std::nullopt;
    return columnHeights(m_levels);
}

// The old key and colours must be read before the change runs, as both depend on the mode and
// levels it alters. Starting from the colours on screen lets a new change interrupt a fade without
// a jump. If the key stays the same, a running fade carries on.
void LEDMeter::changeFading(const std::function<void()> &change)
{
    const auto key = fadeKey();
    const Colors shown = shownColors();
    change();
    if (fadeKey() == key)
        return;
    m_fadeFrom = shown;
    m_fade.jumpTo(0);
    m_fade.animateTo(1, Theme::levelFade);
}

LEDMeter::Colors LEDMeter::targetColors() const
{
    Mode mode = m_mode;
    // Under reduced motion the chase shows the logo instead.
    if (mode == Mode::chase && Motion::reduced())
        mode = Mode::logo;
    const auto heights = mode == Mode::live ? columnHeights(m_levels) : std::array<int, 7>{};
    const int step = mode == Mode::chase ? clockStep(m_timeline->clock().now(), 9, 7) : 0;
    Colors colors;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column)
            colors[std::size_t(row * 7 + column)] = cellColor(cell(mode, heights, row, column, step));
    }
    return colors;
}

LEDMeter::Colors LEDMeter::shownColors() const
{
    Colors colors = targetColors();
    const double fade = m_fade.value();
    // At 1 the fade is over and m_fadeFrom is not read.
    if (fade >= 1)
        return colors;
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = mix(m_fadeFrom[i], colors[i], fade);
    return colors;
}

QSize LEDMeter::sizeHint() const
{
    // The default cell of 4 and gap of 1.5 give 37 × 20.5, rounded up to 37 × 21.
    return QSize(qCeil(7 * m_cell + 6 * m_gap), qCeil(4 * m_cell + 3 * m_gap));
}

void LEDMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Colors colors = shownColors();
    const QSizeF natural(7 * m_cell + 6 * m_gap, 4 * m_cell + 3 * m_gap);
    // Centres the grid by its exact size, both within the rounding and in a larger widget.
    const QPointF origin((width() - natural.width()) / 2, (height() - natural.height()) / 2);
    const double radius = m_cell * 0.25;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column) {
            painter.setBrush(colors[std::size_t(row * 7 + column)]);
            const QRectF r(origin.x() + column * (m_cell + m_gap), origin.y() + row * (m_cell + m_gap), m_cell, m_cell);
            painter.drawRoundedRect(r, radius, radius);
        }
    }
}

// --- StepPads

std::array<double, 8> StepPads::padLevels(const QList<float> &levels)
{
    const auto values = lastLevels<8>(levels);
    std::array<double, 8> pads{};
    for (std::size_t i = 0; i < 8; ++i)
        pads[i] = double(std::min(values[i] * 1.3f, 1.0f));
    return pads;
}

// The playhead wins over the other rules. With levels the remaining pads are lit; without them
// only the first pad of an idle row is. A chase with no head, as under reduced motion, is
// therefore unlit throughout.
CellColor StepPads::pad(Mode mode, bool hasLevels, std::optional<int> head, int index)
{
    if (head && *head == index)
        return CellColor::accent;
    if (hasLevels)
        return CellColor::lit;
    if (index == 0 && mode == Mode::idle)
        return CellColor::lit;
    return CellColor::unlit;
}

double StepPads::padHeight(std::optional<double> level, double maxHeight)
{
    if (!level)
        return maxHeight;
    // Level 0 still leaves a stub 4 high. With a maximum of 16, level 0.5 gives 4 + 12 × 0.5 = 10.
    return 4 + (maxHeight - 4) * *level;
}

StepPads::StepPads(double width, double maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_maxHeight(maxHeight)
    , m_timeline(new Timeline(this, chasePeriodMs, false))
    , m_glide(this, 1)
{
    m_timeline->setEnabled(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StepPads::setMode(Mode mode)
{
    changeGliding([&] { m_mode = mode; });
    // The periods match the playhead rates in paintEvent: 250 ms for 4 steps a second,
    // chasePeriodMs for 9. Change them together.
    m_timeline->setPeriod(mode == Mode::live ? 250 : chasePeriodMs);
    m_timeline->setEnabled(mode != Mode::idle);
    update();
}

void StepPads::setLevels(const QList<float> &levels)
{
    changeGliding([&] { m_levels = levels; });
    if (m_mode == Mode::live)
        update();
}

// Only live follows the levels; in the other modes the pads stand at full height.
StepPads::Heights StepPads::targetHeights() const
{
    const auto levels = m_mode == Mode::live ? std::optional(padLevels(m_levels)) : std::nullopt;
    Heights heights;
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = padHeight(levels ? std::optional((*levels)[i]) : std::nullopt, m_maxHeight);
    return heights;
}

StepPads::Heights StepPads::shownHeights() const
{
    Heights heights = targetHeights();
    const double glide = m_glide.value();
    if (glide >= 1)
        return heights;
    // Linear from the captured height to the target: from 4 to 16 at a glide of 0.5 the pad is 10
    // high.
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = m_glideFrom[i] + (heights[i] - m_glideFrom[i]) * glide;
    return heights;
}

// Works like the LED meter's fade, with the target heights as the key. Idle and chase have equal
// heights, so switching between them does not glide, nor do levels that end up at the same clipped
// heights.
void StepPads::changeGliding(const std::function<void()> &change)
{
    const Heights before = targetHeights();
    const Heights shown = shownHeights();
    change();
    if (targetHeights() == before)
        return;
    m_glideFrom = shown;
    m_glide.jumpTo(0);
    m_glide.animateTo(1, Theme::levelGlide);
}

QSize StepPads::sizeHint() const
{
    // The 21 is seven gaps of 3 between the eight pads; the default width of 6 gives 69.
    // paintEvent uses the same figures.
    return QSize(qCeil(8 * m_width + 21), qCeil(m_maxHeight));
}

void StepPads::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool still = Motion::reduced();
    const bool live = m_mode == Mode::live;
    const auto levels = live ? std::optional(padLevels(m_levels)) : std::nullopt;
    std::optional<int> head;
    if (!still && m_mode != Mode::idle)
        head = clockStep(m_timeline->clock().now(), live ? 4 : 9, 8);
    const double rowWidth = 8 * m_width + 21;
    const double left = (width() - rowWidth) / 2;
    const double middle = height() / 2.0;
    const Heights heights = shownHeights();
    for (int i = 0; i < 8; ++i) {
        const double h = heights[std::size_t(i)];
        painter.setBrush(cellColor(pad(m_mode, levels.has_value(), head, i)));
        // Pads are centred on the middle line, so they grow up and down alike.
        painter.drawRoundedRect(QRectF(left + i * (m_width + 3), middle - h / 2, m_width, h), 2, 2);
    }
}

// --- ModuleKey

namespace {
constexpr double ringPeriod = 1.3;
} // namespace

ModuleKey::ModuleKey(State state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_timeline(new Timeline(this, 1000 / 30, true))
    , m_dots(new BusyDots(4, BusyDots::defaultColors(), this))
{
    setFixedSize(38, 38);
    m_dots->setGeometry(keyRect().toRect());
    setState(state);
    // setState does not start the pulse here, because m_state already holds the initial state, so
    // a key built as recording gets its start time from this line.
    m_ringStart = m_timeline->clock().now();
}

void ModuleKey::setState(State state)
{
    // Only entering the recording state restarts the pulse; setting it again keeps the ring's
    // phase.
    if (state == State::recording && m_state != State::recording)
        m_ringStart = m_timeline->clock().now();
    m_state = state;
    // The busy dots are a child widget over the key, which is why paintEvent draws nothing on the
    // key in that state.
    m_dots->setVisible(state == State::busy);
    m_timeline->setEnabled(state == State::recording);
    update();
}

std::optional<double> ModuleKey::ringProgress() const
{
    if (m_state != State::recording || Motion::reduced())
        return std::nullopt;
    double t = std::fmod(m_timeline->clock().now() - m_ringStart, ringPeriod);
    if (!std::isfinite(t))
        return 0.0;
    if (t < 0)
        t += ringPeriod;
    // Eased out over the period.
    const double x = t / ringPeriod;
    // Fast at first, then slowing: halfway through the period, at 0.65 s, x is 0.5 and the
    // progress 0.75.
    return 1 - (1 - x) * (1 - x);
}

void ModuleKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF key = keyRect();
    if (const auto ring = ringProgress()) {
        painter.save();
        const double scale = 1 + 0.45 * *ring;
        // Moving the centre to the origin and back makes the ring grow about the key's middle. At
        // progress 0.75 it is scaled by 1.3375 with opacity 0.25. It is drawn before the key,
        // which covers the inner half of its line at the start.
        painter.translate(key.center());
        painter.scale(scale, scale);
        painter.translate(-key.center());
        painter.setOpacity(1 - *ring);
        painter.setPen(QPen(Theme::withOpacity(Theme::cyan, 0.55), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(key, 6, 6);
        painter.restore();
    }
    const bool dim = m_state == State::busy || m_state == State::failed;
    fillRounded(painter, key, 6, dim ? Theme::withOpacity(Theme::white, 0.12) : Theme::blue);
    const QPointF c = key.center();
    switch (m_state) {
    case State::idle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white);
        painter.drawEllipse(c, 4.5, 4.5);
        break;
    case State::recording:
        fillRounded(painter, QRectF(c - QPointF(4.5, 4.5), QSizeF(9, 9)), 2, Theme::white);
        break;
    case State::busy:
        break;
    case State::done:
        paintIcon(painter, Icon::check, QRectF(c - QPointF(8, 8), QSizeF(16, 16)), Theme::white);
        break;
    case State::failed:
        paintIcon(painter, Icon::alert, QRectF(c - QPointF(8, 8), QSizeF(16, 16)), Theme::grey50);
        break;
    }
}

// --- ModuleScreen

ModuleScreen::ModuleScreen(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 0, 7, 0);
    layout->setSpacing(0);
    // Content may be null. Otherwise the layout makes this widget its parent, which then owns it.
    if (content)
        layout->addWidget(content, 0, Qt::AlignCenter);
    setFixedHeight(22);
    // The two side margins, so an empty screen keeps a visible width.
    setMinimumWidth(14);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ModuleScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), 6, QColor(0, 0, 0, 153));
    strokeInside(painter, QRectF(rect()), 6, 1, Theme::withOpacity(Theme::white, 0.07));
}

// --- ScopeLine

QList<QPointF> ScopeLine::points(const QList<float> &levels, double w, double h)
{
    const qsizetype n = qMin<qsizetype>(levels.size(), 24);
    // One point makes no line, and n − 1 below would divide by zero.
    if (n < 2)
        return {};
    const qsizetype first = levels.size() - n;
    QList<QPointF> result;
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const float level = saneLevel(levels[first + i]);
        // The 1 taken off leaves room for half the pen's width at the top and bottom edges.
        const double amplitude = (h / 2 - 1) * double(std::min(level * 1.4f, 1.0f));
        // A half sine that is 0 at both ends, so the trace starts and finishes on the middle line.
        const double envelope = std::sin(std::numbers::pi * double(i) / double(n - 1));
        const double x = w * double(i) / double(n - 1);
        // Even points go up and odd ones down. With 5 levels of 0.5 in 92 × 18, the amplitude is 8
        // × 0.7 = 5.6, so the middle point is at (46, 3.4).
        const double y = i % 2 == 0 ? h / 2 - envelope * amplitude : h / 2 + envelope * amplitude;
        result.append(QPointF(x, y));
    }
    return result;
}

QPainterPath ScopeLine::path(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    path.moveTo(points[0]);
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF mid = (points[i] + points[i + 1]) / 2;
        // Curves end at the midpoints between neighbours, so inner points only pull the line. From
        // (0, 0) to (10, 4) the curve ends at (5, 2) with its control point at (5, 0).
        path.quadTo(QPointF(mid.x(), points[i].y()), mid);
    }
    // The last midpoint stops half a step short, so a straight piece reaches the final point.
    path.lineTo(points.last());
    return path;
}

ScopeLine::ScopeLine(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScopeLine::setLevels(const QList<float> &levels)
{
    m_levels = levels;
    update();
}

void ScopeLine::paintEvent(QPaintEvent *)
{
    const QPainterPath trace = path(points(m_levels, width(), height()));
    if (trace.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::cyan, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);
}

} // namespace qelo::design
