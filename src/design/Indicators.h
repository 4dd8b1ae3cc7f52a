#pragma once

#include "design/Motion.h"
#include "design/Theme.h"

#include <QList>
#include <QWidget>

#include <array>

namespace qelo::design {

// A small pill label in one of five tones, optionally with a square dot before the text. Never shortened:
// the tag grows with its text.
class Tag : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { blue, done, wait, risk, muted };
    struct Colors
    {
        QColor text;
        QColor background;
        QColor dot;
    };
    static Colors colors(Tone tone, Appearance appearance);

    explicit Tag(const QString &text = {}, Tone tone = Tone::muted, bool dot = false, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);
// The size a tag showing `text` asks for, with or without its dot.
    static QSize sizeFor(const QString &text, bool dot);
        QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Tone m_tone;
    bool m_dot;
};

// A bare 6 × 6 coloured square.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    explicit StatusDot(const QColor &color = {}, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {6, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// Bar heights of LevelBars for an available height: max(barWidth, height × level); non-finite or negative
// levels count as 0 (a square dot). Levels above 1 are not capped.
double levelBarHeight(float level, double barWidth, double availableHeight);

// A row of vertical bars centred on the middle line, one per level (0 silent, 1 full height), centred in
// the widget. Colour defaults to Theme::signal.
class LevelBars : public QWidget
{
    Q_OBJECT
public:
    explicit LevelBars(double barWidth = 2, double spacing = 2, QWidget *parent = nullptr);

    void setLevels(const QList<float> &levels);
    const QList<float> &levels() const { return m_levels; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<float> m_levels;
    double m_barWidth;
    double m_spacing;
    QColor m_color;
};

// The fraction a progress bar shows: clamped to 0…1, a non-number gives 0.
double clampedFraction(double fraction);

// A 3-pixel bar filled to a fraction (cyan then blue), as wide as the layout gives. Changes glide over 0.3 s.
class ProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    // The filled width drawn now.
    double filledWidth() const;
    QSize sizeHint() const override { return {120, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    AnimatedValue m_shown;
};

// Three dots pulsing one after another while work runs ("處理中" for screen readers). All busy dots on screen
// pulse in step (they share the clock); under reduced motion they stand still at 0.7 opacity.
class BusyDots : public QWidget
{
    Q_OBJECT
public:
    static QList<QColor> defaultColors();
    // Pulse k (0…1) of dot `index` at `time` seconds; opacity 0.28 + 0.72k, scale 0.8 + 0.2k.
    static double pulse(double time, int index);
    // The colours actually used: the first three of `colors`, missing ones taken from the defaults.
    static std::array<QColor, 3> usableColors(const QList<QColor> &colors);

    explicit BusyDots(double size = 6, const QList<QColor> &colors = defaultColors(), QWidget *parent = nullptr);

    Timeline &timeline() { return *m_timeline; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    std::array<QColor, 3> m_colors;
    Timeline *m_timeline;
};

} // namespace qelo::design
