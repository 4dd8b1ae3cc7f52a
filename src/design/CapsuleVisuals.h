#pragma once

#include "app/SettingsEnums.h"
#include "design/Motion.h"
#include "design/Theme.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace qelo::design {

// The capsule's looks (stored in the settings as "module", "led", "dot", "sequencer").
using CapsuleStyle = app::CapsuleStyle;

// The three cell colours of the level visuals; fixed, whatever the appearance.
enum class CellColor { unlit, lit, accent };
QColor cellColor(CellColor cell);

// The step of a chase or playhead at `time` seconds: floor(time × rate) mod positions.
int clockStep(double time, double rate, int positions);

// A 4 × 7 grid of square cells that light from the bottom like an LED bar graph.
class LEDMeter : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { live, logo, chase };
    static constexpr std::array<int, 7> logoHeights = {4, 3, 2, 1, 2, 3, 4};

    // The lit cells of each column (0…4) for a level history (oldest first): the last 14 values,
    // zero-padded in front, averaged in pairs.
    static std::array<int, 7> columnHeights(const QList<float> &levels);
    // The colour of cell (row 0 = top, column 0 = left) in `mode`; `step` is the chase position.
    static CellColor cell(Mode mode, const std::array<int, 7> &heights, int row, int column, int step);

    explicit LEDMeter(double cell = 4, double gap = 1.5, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setLevels(const QList<float> &levels);
    Timeline &timeline() { return *m_timeline; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    using Colors = std::array<QColor, 28>;
    // The cells' colours for the current mode and levels, and as drawn now, part way through a fade.
    Colors targetColors() const;
    Colors shownColors() const;
    // What the fade follows: the column heights while live, nothing otherwise (so a chase steps at once).
    std::optional<std::array<int, 7>> fadeKey() const;
    // Fades from what is drawn now when the change moved the fade's key.
    void changeFading(const std::function<void()> &change);

    Mode m_mode = Mode::logo;
    QList<float> m_levels;
    double m_cell;
    double m_gap;
    Timeline *m_timeline;
    Colors m_fadeFrom;
    AnimatedValue m_fade;
};

// A row of 8 slim pads whose heights follow the level, like a step sequencer's pads.
class StepPads : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { live, idle, chase };

    // Pad heights 0…1: the last 8 values, zero-padded in front, each min(value × 1.3, 1).
    static std::array<double, 8> padLevels(const QList<float> &levels);
    static CellColor pad(Mode mode, bool hasLevels, std::optional<int> head, int index);
    // Height of a pad: 4 + (maxHeight − 4) × level with levels, maxHeight without.
    static double padHeight(std::optional<double> level, double maxHeight);

    explicit StepPads(double width = 6, double maxHeight = 16, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setLevels(const QList<float> &levels);
    Timeline &timeline() { return *m_timeline; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    using Heights = std::array<double, 8>;
    Heights targetHeights() const;
    Heights shownHeights() const;
    // Glides from what is drawn now when the change moved the pad levels (live levels, or none).
    void changeGliding(const std::function<void()> &change);

    Mode m_mode = Mode::idle;
    QList<float> m_levels;
    double m_width;
    double m_maxHeight;
    Timeline *m_timeline;
    Heights m_glideFrom{};
    AnimatedValue m_glide;
};

// A 26 × 26 key showing the state of a dictation; while recording, a cyan ring grows from its edge to
// 1.45 times its size and fades, every 1.3 s. The widget is 38 × 38 with the key centred (keyRect()), so
// the ring has room; place it by its centre.
class ModuleKey : public QWidget
{
    Q_OBJECT
public:
    enum class State { idle, recording, busy, done, failed };

    explicit ModuleKey(State state = State::idle, QWidget *parent = nullptr);
    State state() const { return m_state; }
    void setState(State state);
    // The ring's progress 0…1 through its 1.3 s pulse, or none when no ring is drawn.
    std::optional<double> ringProgress() const;
    Timeline &timeline() { return *m_timeline; }
    QRectF keyRect() const { return QRectF(6, 6, 26, 26); }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    State m_state;
    double m_ringStart = 0;
    Timeline *m_timeline;
    class BusyDots *m_dots;
};

// A dark rounded display window framing any content (22 high, content + 7 on each side).
class ModuleScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleScreen(QWidget *content = nullptr, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

// The oscilloscope-like trace of the last 24 levels.
class ScopeLine : public QWidget
{
    Q_OBJECT
public:
    static QList<QPointF> points(const QList<float> &levels, double width, double height);
    static QPainterPath path(const QList<QPointF> &points);

    explicit ScopeLine(QWidget *parent = nullptr);
    void setLevels(const QList<float> &levels);
    QSize sizeHint() const override { return {92, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<float> m_levels;
};

} // namespace qelo::design
