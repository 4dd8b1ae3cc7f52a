#pragma once

#include "design/Motion.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace qelo::design {
class IconButton;
class QelButton;
class RoleLabel;
} // namespace qelo::design

namespace qelo::ui {

class PlaybackSpaceKey;
class TranscriptPlayer;

// The seek bar: a thin track, the played part in the accent colour and a knob at its end that grows while
// the pointer is over the bar. A press or drag anywhere on it asks for the time under the pointer.
class Scrubber : public QWidget
{
    Q_OBJECT

public:
    explicit Scrubber(QWidget *parent = nullptr);

    double value() const { return m_value; }
    double total() const { return m_total; }
    void setPosition(double value, double total);
    bool hovering() const { return m_hovering; }
    // The knob's rectangle as drawn now.
    QRectF knobRect() const;

    // Called with the time under the pointer while the user presses or drags; never without a length.
    std::function<void(double seconds)> onSeek;

    QSize sizeHint() const override { return {200, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void seekTo(double x);

    double m_value = 0;
    double m_total = 0;
    bool m_hovering = false;
    design::AnimatedValue m_hover;
};

// One line of transport under a transcript's header: play/pause, the position, the seek bar, the length and
// the speed menu, all following and driving one player. With `spaceShortcut`, the space bar pressed
// anywhere in `shortcutScope` (the bar itself when none) plays and pauses, except in a field that takes
// typed text.
class PlayerBar : public QWidget
{
    Q_OBJECT

public:
    PlayerBar(TranscriptPlayer &player, bool spaceShortcut, QWidget *shortcutScope = nullptr,
              QWidget *parent = nullptr);

    design::IconButton *playButton() const { return m_play; }
    design::QelButton *speedButton() const { return m_speed; }
    Scrubber *scrubber() const { return m_scrubber; }
    QString positionText() const;
    QString lengthText() const;
    // The speed menu, built when it opens; its actions carry the speeds.
    QMenu *speedMenu() const { return m_speedMenu; }

private:
    void refreshPlayback();
    void refreshTimes();
    void refreshRate();

    TranscriptPlayer &m_player;
    design::IconButton *m_play = nullptr;
    design::RoleLabel *m_position = nullptr;
    Scrubber *m_scrubber = nullptr;
    design::RoleLabel *m_length = nullptr;
    design::QelButton *m_speed = nullptr;
    QMenu *m_speedMenu = nullptr;
    PlaybackSpaceKey *m_spaceKey = nullptr;
};

} // namespace qelo::ui
