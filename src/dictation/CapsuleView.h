#pragma once

#include "app/SettingsEnums.h"
#include "dictation/CapsuleModel.h"
#include "dictation/CapsuleMotion.h"
#include "dictation/DictationController.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QTimer;

namespace qelo::design {
class LEDMeter;
class StepPads;
class ScopeLine;
class Timeline;
} // namespace qelo::design

namespace qelo::dictation {

// The capsule's measures for a style, phase and hover state.
struct CapsuleLook
{
    int height = 34;
    int spacing = 10;
    QColor fill;
    int leading = 12;
    int trailing = 12;

    static CapsuleLook of(app::CapsuleStyle style, DictationController::Phase::Kind phase, bool hovering);
    friend bool operator==(const CapsuleLook &, const CapsuleLook &) = default;
};

// One line of the capsule's text, cut with an ellipsis at `maxWidth` (0: never cut).
class CapsuleText : public QWidget
{
    Q_OBJECT
public:
    CapsuleText(const QString &text, const QFont &font, const QColor &color, int maxWidth = 0,
                QWidget *parent = nullptr);
    QString text() const { return m_text; }
    // What is drawn: the text, cut to fit.
    QString shownText() const;
    void setText(const QString &text);
    // Drawn at this opacity (entrances).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_maxWidth;
    double m_opacity = 1;
};

// The time since a recording began ("m:ss", "h:mm:ss"), redrawn every second from dictation's clock.
class ElapsedClock : public CapsuleText
{
    Q_OBJECT
public:
    ElapsedClock(DictationController &dictation, QDateTime since, const QColor &color, QWidget *parent = nullptr);
    void refresh();

private:
    DictationController &m_dictation;
    QDateTime m_since;
    QTimer *m_timer;
};

// A cyan dot whose halo grows and fades every 1.4 s (still under reduced motion).
class PulsingDot : public QWidget
{
    Q_OBJECT
public:
    explicit PulsingDot(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_start;
    design::Timeline *m_timeline;
};

// The stop square shown last while recording (a click anywhere on the capsule stops).
class StopGlyph : public QWidget
{
    Q_OBJECT
public:
    explicit StopGlyph(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The hotkey's name in a small outlined key.
class Keycap : public QWidget
{
    Q_OBJECT
public:
    explicit Keycap(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Drawn at this opacity (entrances).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_opacity = 1;
};

// The floating capsule: a dark rounded capsule, centred in the transparent 440 × 110 panel, whose content
// follows the dictation's phase and the chosen style. Presses, drags, clicks, hover, the context menu and
// the tooltip go to the model. Changes of phase and style resize it with a spring and fade the new content
// in; hover eases its emphasis and brings in the hint and keycap; a press shrinks it with its content.
class CapsuleView : public QWidget
{
    Q_OBJECT
public:
    explicit CapsuleView(CapsuleModel &model, QWidget *parent = nullptr);

    CapsuleModel &model() const { return m_model; }
    // The capsule itself in view coordinates, as laid out for the current state, and its rounded outline as a
    // region (pointer input, hover).
    QRect capsuleRect() const;
    // The capsule as drawn at this moment: its size on the way to capsuleRect(), shrunk while pressed.
    QRectF shownCapsuleRect() const;
    CapsuleMotion &motion() { return m_motion; }
    QRegion capsuleRegion() const;
    // The capsule with its shadow: all that is ever drawn.
    QRegion shadowRegion() const;
    QWidget *body() const { return m_body; }
    CapsuleLook look() const { return m_look; }
    bool pressed() const { return m_pressed; }
    bool dragging() const { return m_press.dragging(); }
    // Without a compositor nothing can blend: the capsule is drawn opaque and without its shadow.
    void setTranslucent(bool translucent);
    bool translucent() const { return m_translucent; }
    // The context menu as built for the current state (tests read it; the view pops it up).
    class QMenu *buildContextMenu(QWidget *parent);

signals:
    void capsuleGeometryChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What made the capsule change: hover eases, everything else springs.
    enum class Change { state, hover };
    void rebuild(Change change);
    void layoutBody();
    void placeBody(const QRect &area);
    void placeParts();
    void placeHint();
    // The capsule's size on its way from the last layout to the current one (before any press).
    QSizeF frameSize() const;
    void motionChanged();
    void updateHover(QPointF viewPosition);
    void forwardLevels(const QList<float> &levels);

    CapsuleModel &m_model;
    QWidget *m_body;
    QHBoxLayout *m_row;
    CapsuleLook m_look;
    QRect m_capsuleRect;
    bool m_translucent = true;
    bool m_pressed = false;
    QPointF m_pressAt;
    CapsulePress m_press;
    QPointer<design::LEDMeter> m_liveMeter;
    QPointer<design::StepPads> m_livePads;
    QPointer<design::ScopeLine> m_liveScope;
    CapsuleMotion m_motion;
    class CapsuleContentEffect *m_contentEffect = nullptr;
    // Everything the capsule covers while it changes size (the window's shape must hold it).
    QRect m_motionBounds;
    QSizeF m_frameFrom;
    // Parts that were there before the last change, sliding from their old place to their new one.
    struct Slide
    {
        QPointer<QWidget> part;
        int fromX = 0;
        int toX = 0;
    };
    QList<Slide> m_slides;
    app::CapsuleStyle m_builtStyle{};
    DictationController::Phase::Kind m_builtPhase{};
    bool m_built = false;
    int m_hintX = 0;
};

} // namespace qelo::dictation
