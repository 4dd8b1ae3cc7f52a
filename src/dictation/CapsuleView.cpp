/*
 * Paints the floating capsule and turns pointer input on it into hovering, taps, drags and a
 * context menu for the model. Changes of phase, text, settings or hover run rebuild(), which
 * replaces the row of parts, measures the capsule from them and starts the motion from the size
 * last drawn. The view paints shadow, fill and outline; the body with the parts lies above and
 * goes through an effect while something moves. m_capsuleRect is the size at rest, used for hit
 * tests and layout, while shownCapsuleRect() is the size painted at the moment.
 */
#include "dictation/CapsuleView.h"

#include "dictation/CapsulePlacement.h"
#include "dictation/Clock.h"

#include "app/AppSettings.h"
#include "common/TimeText.h"
#include "dictation/DictationTexts.h"
#include "design/CapsuleVisuals.h"
#include "design/Icon.h"
#include "design/Indicators.h"
#include "design/Motion.h"
#include "design/Painting.h"
#include "design/Theme.h"

#include <QContextMenuEvent>
#include <QGraphicsEffect>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace qelo::dictation {

using design::Face;
using design::Theme::withOpacity;
namespace Theme = design::Theme;
using Kind = DictationController::Phase::Kind;
using Style = app::CapsuleStyle;

namespace {

// Shared by the fill, the clip of the content, the hover test and the click region, so that they
// agree on one outline. capsuleRegion() cuts it to a whole number, so a fractional radius would
// part them.
constexpr double cornerRadius = 12;
constexpr QColor shadowColor{0, 0, 0};
// paintEvent() draws with these and shadowRegion() reports them, so both must use the same values:
// the shadow reaches 10 to each side, 6 above the capsule and 14 below it.
constexpr int shadowBlur = 10;
constexpr int shadowDrop = 4;
// The widest each of the two texts of a copy-only dictation may be: with the key, the divider and the margins
// both fit in the panel.
constexpr int copiedPartWidth = 160;

QString text(const char *source)
{
    // A text without a translation comes back unchanged, so the source strings are also what is
    // shown then.
    return QCoreApplication::translate("CapsuleView", source);
}

QFont labelFont()
{
    QFont font = Theme::font(Face::semiCondensedMedium, 11);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    return font;
}

QFont bodyFont()
{
    return Theme::font(Face::regular, 12);
}

// A small painted part with a fixed size.
class Part : public QWidget
{
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    Part(QSize size, Painter paint, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, QRectF(rect()));
    }

private:
    Painter m_paint;
};

QWidget *iconPart(design::Icon icon, const QColor &color)
{
    // Icon and colour are captured by value, because the painter runs at every repaint, long after
    // this call has returned.
    return new Part(QSize(14, 14), [icon, color](QPainter &painter, const QRectF &r) {
        design::paintIcon(painter, icon, r, color);
    });
}

QWidget *divider()
{
    // Made without a parent; adding it to the row makes it a child of the body.
    return new Part(QSize(1, 14), [](QPainter &painter, const QRectF &r) {
        painter.fillRect(r, withOpacity(Theme::white, 0.18));
    });
}

// The blue record dot of the idle dot style, in a frame as wide as the capsule is high while at rest.
QWidget *idleDot(int frameWidth)
{
    // At rest the frame is 34 wide and the look has no margins, so the capsule becomes a 34 × 34
    // square with the dot in its middle. While hovering, 17 leaves just the dot, and the margins
    // of 14 return.
    return new Part(QSize(frameWidth, 17), [](QPainter &painter, const QRectF &r) {
        const QPointF c = r.center();
        design::fillRounded(painter, QRectF(c - QPointF(8.5, 8.5), QSizeF(17, 17)), 5, withOpacity(Theme::blue, 0.28));
        design::fillRounded(painter, QRectF(c - QPointF(4.5, 4.5), QSizeF(9, 9)), 2.5, Theme::blue);
    });
}

// The key's place in the row: 26 × 26, the key itself. The key widget is larger (its ring grows past its edge),
// so it lies over the slot as a sibling and follows it.
class KeySlot : public QWidget
{
public:
    KeySlot(design::ModuleKey::State state, QWidget *body)
        : m_key(new design::ModuleKey(state, body))
    {
        setFixedSize(26, 26);
        m_key->setObjectName(QStringLiteral("moduleKey"));
        m_key->show();
    }
    // Deleting the slot is enough to remove the key too. When the body itself is destroyed, the
    // key, also its child, may go first; the QPointer is then null and the delete does nothing.
    ~KeySlot() override { delete m_key; }

protected:
    void moveEvent(QMoveEvent *) override { place(); }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const QRect key = m_key->keyRect().toRect();
        // Slot and key share a parent, so pos() can be used as it is. The offset of the key inside
        // its widget is taken off: with a slot at (7, 7) and a keyRect() starting at (4, 4), the
        // widget goes to (3, 3).
        m_key->move(pos() - key.topLeft());
        m_key->raise();
    }

    QPointer<design::ModuleKey> m_key;
};

} // namespace

// --- CapsuleLook

CapsuleLook CapsuleLook::of(Style style, Kind phase, bool hovering)
{
    // Only an idle capsule without the pointer on it counts as resting; the tighter or missing
    // margins belong to that state.
    const bool resting = phase == Kind::idle && !hovering;
    CapsuleLook look;
    look.height = style == Style::module ? 40 : 34;
    look.spacing = style == Style::module ? 9 : 10;
    look.fill = style == Style::module ? Theme::grey900 : Theme::grey975;
    switch (style) {
    case Style::module:
        look.leading = 7;
        look.trailing = 10;
        break;
    case Style::dot:
        look.leading = resting ? 0 : 14;
        look.trailing = resting ? 0 : 14;
        break;
    case Style::led:
    case Style::sequencer:
        look.leading = resting ? 12 : 14;
        // The recording row of these two styles ends in the stop glyph, which sits closer to the
        // edge than a text does. Otherwise both margins are the same.
        look.trailing = phase == Kind::recording ? 8 : resting ? 12 : 14;
        break;
    }
    return look;
}

// --- CapsuleText

CapsuleText::CapsuleText(const QString &text, const QFont &font, const QColor &color, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_maxWidth(maxWidth)
{
    // Fixed both ways, so that the row gives the text exactly its sizeHint() and the capsule's
    // width follows from the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Makes the layout ask for sizeHint() again; update() alone would draw the new text in the old
    // width.
    updateGeometry();
    update();
}

QString CapsuleText::shownText() const
{
    // A width of 0 or less means no limit. Both sizeHint() and paintEvent() go through here, so
    // the text that is measured is the text that is drawn.
    if (m_maxWidth <= 0)
        return m_text;
    return QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, m_maxWidth);
}

QSize CapsuleText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Rounded up, since a fraction of a pixel too little could cut the last letter.
    return QSize(qCeil(metrics.horizontalAdvance(shownText())), qCeil(metrics.height()));
}

void CapsuleText::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void CapsuleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shownText());
}

// --- ElapsedClock

namespace {
QFont clockFont()
{
    QFont font = Theme::font(Face::condensedSemiBold, 14);
    // Tabular figures give all digits the same width, so the clock does not shift sideways as the
    // seconds change.
    font.setFeature(QFont::Tag("tnum"), 1);
    return font;
}
} // namespace

ElapsedClock::ElapsedClock(DictationController &dictation, QDateTime since, const QColor &color, QWidget *parent)
    : CapsuleText(QString(), clockFont(), color, 0, parent)
    , m_dictation(dictation)
    , m_since(std::move(since))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ElapsedClock::refresh);
    m_timer->start();
    // Sets the first text now: rebuild() measures the row right after making the clock, and the
    // first tick is a second away.
    refresh();
}

void ElapsedClock::refresh()
{
    // Worked out from the start each time instead of counting ticks, so late or lost ticks do not
    // add up. An invalid start shows as zero.
    const double seconds = m_since.isValid() ? m_since.msecsTo(m_dictation.clock().now()) / 1000.0 : 0;
    setText(common::clockText(seconds));
}

// --- PulsingDot

PulsingDot::PulsingDot(QWidget *parent)
    : QWidget(parent)
    , m_timeline(new design::Timeline(this, 1000 / 30, true))
{
    setFixedSize(14, 14);
    // Times are taken relative to this moment, so the halo begins at half size whenever the dot is
    // made.
    m_start = m_timeline->clock().now();
}

void PulsingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The halo grows from half size to full size while fading out, eased out over 1.4 s.
    double progress = 0;
    // Under reduced motion progress stays 0, which leaves a still halo at half size beneath the
    // dot.
    if (!design::Motion::reduced()) {
        const double t = std::fmod(m_timeline->clock().now() - m_start, 1.4) / 1.4;
        // Halfway through a cycle, at 0.7 s, t is 0.5 and progress 0.75: the halo is 12.25 wide
        // with a quarter of its opacity left. A time before the start or one that is not finite
        // counts as 0.
        progress = std::isfinite(t) && t >= 0 ? 1 - (1 - t) * (1 - t) : 0;
    }
    const double scale = 0.5 + 0.5 * progress;
    const QPointF c = QRectF(rect()).center();
    painter.setOpacity(1 - progress);
    design::fillRounded(painter, QRectF(c - QPointF(7 * scale, 7 * scale), QSizeF(14 * scale, 14 * scale)), 4 * scale,
                        withOpacity(Theme::cyan, 0.28));
    painter.setOpacity(1);
    design::fillRounded(painter, QRectF(c - QPointF(3, 3), QSizeF(6, 6)), 1.5, Theme::cyan);
}

// --- StopGlyph

StopGlyph::StopGlyph(QWidget *parent)
    : QWidget(parent)
{
    // Only a drawing: rebuild() makes the parts transparent for the mouse, so a click here is a
    // tap on the capsule like any other.
    setFixedSize(20, 20);
}

void StopGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    design::fillRounded(painter, QRectF(rect()), 6, withOpacity(Theme::white, 0.12));
    design::fillRounded(painter, QRectF(6, 6, 8, 8), 2, Theme::grey50);
}

// --- Keycap

namespace {
QFont keycapFont()
{
    return Theme::font(Face::medium, 11);
}
} // namespace

Keycap::Keycap(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Keycap::sizeHint() const
{
    // The text plus 6 on each side, measured in the font that paintEvent() uses.
    return QSize(qCeil(QFontMetricsF(keycapFont()).horizontalAdvance(m_text)) + 12, 18);
}

void Keycap::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void Keycap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    design::strokeInside(painter, QRectF(rect()), 6, 1, withOpacity(Theme::white, 0.18));
    painter.setFont(keycapFont());
    painter.setPen(Theme::grey300);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// --- CapsuleView

namespace {
constexpr double pressedScale = 0.96;

QPainterPath roundedPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}
} // namespace

// Draws the capsule's content as the capsule moves: shrunk with it while pressed, faded in after a change,
// and kept inside its outline while it grows. At rest the content is drawn as it is.
class CapsuleContentEffect : public QGraphicsEffect
{
public:
    CapsuleContentEffect(CapsuleView &view, QWidget *body)
        : m_view(view)
        , m_body(body)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        const CapsuleMotion &motion = m_view.motion();
        // Runs from 1 at rest to 0.96 fully pressed; shownCapsuleRect() applies the same factor,
        // so content and fill shrink together.
        const double scale = 1 - (1 - pressedScale) * motion.press.value();
        QPoint offset;
        const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter works in the body's coordinates and the outline is in the view's, hence the
        // shift by the body's position. Intersecting keeps whatever clip the painter already had.
        painter->setClipPath(roundedPath(m_view.shownCapsuleRect().translated(-QPointF(m_body->pos()))),
                             Qt::IntersectClip);
        painter->setOpacity(painter->opacity() * motion.content.value());
        // Scaling needs the capsule's centre as its fixed point, the same one shownCapsuleRect()
        // shrinks around. Without the two translations the content would shrink towards the body's
        // top left corner.
        const QPointF centre = QRectF(m_view.capsuleRect()).center() - QPointF(m_body->pos());
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, content);
        painter->restore();
    }

private:
    CapsuleView &m_view;
    QWidget *m_body;
};

CapsuleView::CapsuleView(CapsuleModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_body(new QWidget(this))
    , m_row(new QHBoxLayout(m_body))
    , m_motion(this)
{
    // The view keeps the panel's size whatever the capsule does; the capsule grows and shrinks in
    // its middle.
    setFixedSize(capsulePanelSize);
    design::Theme::forceAppearance(this, design::Appearance::dark);
    // The body covers the capsule, so hover and mouse moves reach it and not the view;
    // eventFilter() reads them there.
    m_body->installEventFilter(this);
    m_body->setAttribute(Qt::WA_Hover);
    m_body->setMouseTracking(true);
    m_contentEffect = new CapsuleContentEffect(*this, m_body);
    // Off until motionChanged() finds something moving, so that at rest the body paints directly
    // and not by way of a pixmap.
    m_contentEffect->setEnabled(false);
    m_body->setGraphicsEffect(m_contentEffect);
    for (MotionValue *value : {&m_motion.frame, &m_motion.hover, &m_motion.press, &m_motion.content, &m_motion.hint}) {
        connect(value, &MotionValue::changed, this, &CapsuleView::motionChanged);
        connect(value, &MotionValue::settled, this, &CapsuleView::motionChanged);
    }
    connect(&m_motion.hint, &MotionValue::changed, this, &CapsuleView::placeHint);
    connect(&m_motion.frame, &MotionValue::changed, this, &CapsuleView::placeParts);
    connect(&m_motion.frame, &MotionValue::settled, this, [this] {
        // The size came to rest: the body and the window's shape shrink back to the capsule.
        m_slides.clear();
        // This also runs inside rebuild(), where jumpTo(1) emits settled() at once, even with the
        // value already at 1. Comparing first avoids a second layout and a needless signal.
        if (m_body->geometry() != m_capsuleRect) {
            placeBody(m_capsuleRect);
            // placeBody() has just put the hint at its final place, but its entrance may still be
            // running.
            placeHint();
        }
        if (m_motionBounds != capsuleRect()) {
            m_motionBounds = capsuleRect();
            emit capsuleGeometryChanged();
        }
    });

    DictationController &dictation = model.dictation();
    app::AppSettings &settings = model.settings();
    const auto changed = [this] { rebuild(Change::state); };
    connect(&dictation, &DictationController::phaseChanged, this, changed);
    connect(&dictation, &DictationController::lastTextChanged, this, changed);
    connect(&dictation, &DictationController::lastNeedsAccessibilityChanged, this, changed);
    // Levels go straight to the parts in the row. A rebuild would replace the parts each time and
    // end their motions.
    connect(&dictation, &DictationController::levelsChanged, this, &CapsuleView::forwardLevels);
    connect(&settings, &app::AppSettings::capsuleStyleChanged, this, changed);
    connect(&settings, &app::AppSettings::hotkeyChanged, this, changed);
    // Hover is kept apart from the state changes because rebuild() eases it instead of using the
    // spring, and lets the hint come in.
    connect(&model, &CapsuleModel::hoveringChanged, this, [this](bool hovering) {
        m_motion.hover.easeTo(hovering ? 1 : 0, Theme::gentle);
        rebuild(Change::hover);
    });
    // The first build, with m_built still false, so the capsule takes its size at once and nothing
    // fades.
    rebuild(Change::state);
}

// Replaces all the parts for the current phase, style and hover. The order matters: the old size
// and part positions are read while the old parts, m_capsuleRect and the frame's value still
// stand; then the new parts are made and layoutBody() sets the new m_capsuleRect; only then can
// the motion from old to new be set up.
void CapsuleView::rebuild(Change change)
{
    DictationController &dictation = m_model.dictation();
    const DictationController::Phase phase = dictation.phase();
    const Style style = m_model.settings().capsuleStyle();
    const bool hovering = m_model.hovering();
    m_look = CapsuleLook::of(style, phase.kind, hovering);
    // The capsule as it is drawn now, where the coming change starts from, and where its parts are (centres).
    const QSizeF before = frameSize();
    // Kept in the view's coordinates, because placeBody() will move the body. A part in the middle
    // of a slide is recorded where it is now, so an interrupted slide goes on from there. Centres,
    // not left edges, since the new part may have another width.
    QHash<QString, int> partsBefore;
    for (QWidget *part : m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!part->objectName().isEmpty())
            partsBefore.insert(part->objectName(), m_body->x() + part->geometry().center().x());
    }
    // A hover, a new text or a new hotkey also rebuilds the row but is not new content, so it does
    // not fade in again.
    const bool newContent = !m_built || phase.kind != m_builtPhase || style != m_builtStyle;

    while (QLayoutItem *item = m_row->takeAt(0)) {
        // Deleted at once, not later: the searches by name further down would otherwise still find
        // the old parts. takeAt() hands over the item, which has to be deleted as well.
        delete item->widget();
        delete item;
    }
    // Only the recording rows set one of these again, so in other phases the levels reach no part.
    m_liveMeter.clear();
    m_livePads.clear();
    m_liveScope.clear();

    m_row->setSpacing(m_look.spacing);
    const auto add = [this](QWidget *part, const char *name) {
        // The names are more than labels: slides match old and new parts by them, and placeHint()
        // and placeBody() look up the hint and the keycap with them.
        part->setObjectName(QString::fromLatin1(name));
        m_row->addWidget(part, 0, Qt::AlignVCenter);
        // Shown now, not when the layout gets to it, so that the capsule is measured with it.
        part->show();
        return part;
    };
    const auto key = [this](design::ModuleKey::State state) { return new KeySlot(state, m_body); };
    const auto meter = [](design::LEDMeter::Mode mode) {
        auto *led = new design::LEDMeter(4, 1.5);
        led->setMode(mode);
        led->setFixedSize(led->sizeHint());
        return led;
    };
    const auto pads = [](design::StepPads::Mode mode) {
        auto *row = new design::StepPads(6, 16);
        row->setMode(mode);
        row->setFixedSize(row->sizeHint());
        return row;
    };
    // While transcribing, and while a recording waits to start (the message says for what).
    const auto busyLabel = [&phase] {
        return new CapsuleText(phase.kind == Kind::preparing ? phase.message : text("轉換中"), labelFont(),
                               Theme::grey300);
    };
    const bool module = style == Style::module;

    switch (phase.kind) {
    case Kind::idle:
        if (module)
            add(key(design::ModuleKey::State::idle), "key");
        if (module || style == Style::led)
            add(meter(design::LEDMeter::Mode::logo), "led");
        else if (style == Style::dot)
            add(idleDot(hovering ? 17 : m_look.height), "dot");
        else
            add(pads(design::StepPads::Mode::idle), "pads");
        // Hovering adds two parts and so changes the capsule's width, which is why a hover needs a
        // rebuild.
        if (hovering) {
            add(new CapsuleText(text("點擊錄音"), labelFont(), Theme::grey50), "hint");
            add(new Keycap(m_model.settings().hotkey().displayText()), "keycap");
        }
        break;
    case Kind::recording: {
        const QColor clockColor = module ? Theme::cyan : Theme::grey300;
        // Counts from the start of the phase, so a clock made anew by a hover during the recording
        // goes on from the same time.
        auto *clock = new ElapsedClock(dictation, phase.since, clockColor);
        if (module) {
            add(key(design::ModuleKey::State::recording), "key");
            // Live parts are also kept in members, where forwardLevels() finds them.
            add(m_liveMeter = meter(design::LEDMeter::Mode::live), "led");
            add(new design::ModuleScreen(clock), "screen");
        } else if (style == Style::led) {
            add(m_liveMeter = meter(design::LEDMeter::Mode::live), "led");
            add(clock, "clock");
            add(new StopGlyph, "stop");
        } else if (style == Style::dot) {
            add(new PulsingDot, "pulse");
            auto *scope = new design::ScopeLine;
            scope->setFixedSize(92, 18);
            add(m_liveScope = scope, "scope");
            add(clock, "clock");
        } else {
            add(m_livePads = pads(design::StepPads::Mode::live), "pads");
            add(clock, "clock");
            add(new StopGlyph, "stop");
        }
        break;
    }
    case Kind::transcribing:
    case Kind::preparing:
        if (module) {
            add(key(design::ModuleKey::State::busy), "key");
            add(meter(design::LEDMeter::Mode::chase), "led");
            add(new design::ModuleScreen(busyLabel()), "screen");
        } else {
            if (style == Style::led)
                add(meter(design::LEDMeter::Mode::chase), "led");
            else if (style == Style::dot)
                add(new design::BusyDots(5), "busy");
            else
                add(pads(design::StepPads::Mode::chase), "pads");
            add(busyLabel(), "label");
        }
        break;
    case Kind::done:
        if (module)
            add(key(design::ModuleKey::State::done), "key");
        if (dictation.lastNeedsAccessibility()) {
            // Each half keeps to its share of the panel, so that a long translation ends in an ellipsis rather
            // than being cut at the panel's edges.
            add(new CapsuleText(dictation.lastCopyReachesEveryWindow() ? copiedHint() : copyUnreachableHint(),
                                labelFont(), Theme::grey50, copiedPartWidth),
                "copied");
            // The widest case is the module style: margins 7 and 10, the key 26, two texts of 160,
            // the divider 1 and three gaps of 9 make 391 of the panel's 440.
            add(divider(), "divider");
            add(new CapsuleText(inputSynthesisUnavailableHint(), bodyFont(), Theme::grey300, copiedPartWidth), "link");
        } else {
            if (!module)
                add(iconPart(design::Icon::check, Theme::cyan), "check");
            // Without a last text the word for done stands in. If the text comes after the phase,
            // lastTextChanged rebuilds the row with it, without another fade.
            add(new CapsuleText(dictation.lastText().value_or(text("完成")), bodyFont(), Theme::grey50, 260), "text");
        }
        break;
    case Kind::failed:
        if (module)
            add(key(design::ModuleKey::State::failed), "key");
        else
            add(iconPart(design::Icon::alert, Theme::grey300), "alert");
        // With 320 for the message the capsule is at most 372 wide in every style: 7 + 26 + 9 +
        // 320 + 10 with the key, 14 + 14 + 10 + 320 + 14 with the icon.
        add(new CapsuleText(phase.message, bodyFont(), Theme::grey50, 320), "text");
        break;
    }
    // Gives a live part that was just made the current levels, instead of leaving it without any
    // until the next change.
    forwardLevels(dictation.levels());
    m_body->setToolTip(CapsuleModel::toolTip(phase));
    // Done after all parts are added, and for children at any depth. A part that took the mouse
    // itself would keep hover moves from the body.
    for (QWidget *child : m_body->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutBody();

    // Size and layout move from where they were to the new ones: with a spring for a change of state, eased
    // like the hover for a hover. Parts that stay (the same name before and after) slide to their new places.
    // Without a compositor the window is cut to the capsule, so everything changes at once.
    const QRect target = capsuleRect();
    // Together with reset(0) below this makes frameSize() return the old size again, so the first
    // frame of the motion equals the last one drawn.
    m_frameFrom = before;
    m_slides.clear();
    if (!m_built || !m_translucent || before == QSizeF(target.size())) {
        // Also taken when the size stays the same; the parts then go to their new places without
        // sliding.
        m_motion.frame.jumpTo(1);
    } else {
        // Old and new capsule share a centre. Going from 200 × 34 to 34 × 34 the body stays 200
        // wide until the frame settles; growing, it has the new size from the start.
        placeBody(QRectF(QRectF(target).center() - QPointF(before.width(), before.height()) / 2, before)
                      .toAlignedRect()
                      .united(target));
        // Has to follow placeBody(): both ends of a slide are in the body's coordinates, so they
        // need its new position and the parts' final places.
        for (QWidget *part : m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const auto from = partsBefore.constFind(part->objectName());
            // The hint has its own entrance; the module key follows its slot.
            if (from != partsBefore.cend() && part->objectName() != u"hint" && part->objectName() != u"moduleKey")
                m_slides.append({part, *from - m_body->x() - part->width() / 2, part->x()});
        }
        // Without this the frame would rest at 1 with 1 as its target, and easeTo() or springTo()
        // would return without starting anything.
        m_motion.frame.reset(0);
        if (change == Change::hover)
            m_motion.frame.easeTo(1, Theme::gentle);
        else
            m_motion.frame.springTo(1, CapsuleMotion::springResponse);
    }
    if (newContent && m_built) {
        // Back to 0 first, for the same reason as the frame; a fade still running starts over.
        m_motion.content.jumpTo(0);
        m_motion.content.easeTo(1, Theme::standard);
    }
    // The hint and keycap come in when the pointer arrives on the idle capsule.
    if (change == Change::hover && hovering && phase.kind == Kind::idle) {
        m_motion.hint.jumpTo(0);
        m_motion.hint.easeTo(1, Theme::gentle);
    } else {
        // Any other rebuild ends the entrance, so a hint that is already there, or made anew for a
        // new hotkey, stands in full at its place.
        m_motion.hint.jumpTo(1);
    }
    // reset(0) emits no signal, so the parts still lie where the layout put them; this moves them
    // to where their slides begin.
    placeParts();
    placeHint();
    m_builtPhase = phase.kind;
    m_builtStyle = style;
    m_built = true;
    // While moving, the bounds cover both sizes, since the capsule is drawn in between. Under
    // reduced motion or while hidden the frame has already jumped, running() is false and the
    // target is enough.
    const QRect bounds = m_motion.frame.running()
                             ? QRectF(QRectF(target).center() - QPointF(before.width(), before.height()) / 2, before)
                                   .toAlignedRect()
                                   .united(target)
                             : target;
    if (m_motionBounds != bounds) {
        m_motionBounds = bounds;
        emit capsuleGeometryChanged();
    }
    motionChanged();
}

void CapsuleView::placeParts()
{
    // At 0.5 a part going from 20 to 80 stands at 50. The spring passes 1 slightly, so a part may
    // briefly go past its place too.
    const double progress = m_motion.frame.value();
    for (const Slide &slide : std::as_const(m_slides)) {
        if (slide.part)
            slide.part->move(int(std::lround(slide.fromX + (slide.toX - slide.fromX) * progress)), slide.part->y());
    }
}

QSizeF CapsuleView::frameSize() const
{
    // From 34 to 200 wide, a progress of 0.25 gives 75.5. At 1 m_frameFrom cancels out and the
    // size is that of capsuleRect().
    const double progress = m_motion.frame.value();
    const QSizeF to(capsuleRect().size());
    return m_frameFrom + (to - m_frameFrom) * progress;
}

void CapsuleView::placeHint()
{
    // The hint slides in from the capsule's leading edge while fading in; the keycap fades in.
    const double entrance = m_motion.hint.value();
    // Looked up by name each time because rebuild() replaces the parts. Without a hover on the
    // idle capsule there is none, and nothing is done.
    if (auto *hint = m_body->findChild<CapsuleText *>(QStringLiteral("hint"), Qt::FindDirectChildrenOnly)) {
        // The capsule's edge in the body's coordinates; the body may start further left while the
        // size changes. From an edge of 14 to a final place at 60, half an entrance puts the hint
        // at 37.
        const int leadingEdge = m_capsuleRect.left() - m_body->x() + m_look.leading;
        hint->move(int(std::lround(leadingEdge + (m_hintX - leadingEdge) * entrance)), hint->y());
        hint->setOpacity(entrance);
    }
    if (auto *keycap = m_body->findChild<Keycap *>(QStringLiteral("keycap"), Qt::FindDirectChildrenOnly))
        keycap->setOpacity(entrance);
}

void CapsuleView::motionChanged()
{
    // Asks for the values and not for running(): a press held down rests at 1, and the content
    // must stay shrunk with the fill until it is released. Hover and hint are left out, as they
    // need no effect.
    const bool moving = m_motion.press.value() != 0 || m_motion.content.value() != 1 || m_motion.frame.value() != 1;
    m_contentEffect->setEnabled(moving);
    if (moving)
        m_contentEffect->update();
    // The fill, the shadow and the outline are painted by the view itself, so it needs a repaint
    // as well, also when only the hover changes.
    update();
}

void CapsuleView::forwardLevels(const QList<float> &levels)
{
    // While recording, one of the three is set, depending on the style; otherwise none is, and the
    // levels are dropped.
    if (m_liveMeter)
        m_liveMeter->setLevels(levels);
    if (m_livePads)
        m_livePads->setLevels(levels);
    if (m_liveScope)
        m_liveScope->setLevels(levels);
}

void CapsuleView::layoutBody()
{
    // The plain margins again: placeBody() may have left wider ones from a motion, and sizeHint()
    // would count them into the capsule's width.
    m_row->setContentsMargins(m_look.leading, 0, m_look.trailing, 0);
    // Works out the layout now and not on the next pass of the event loop, because the size is
    // read in the next line.
    m_row->activate();
    const QSize content = m_row->sizeHint();
    // Never narrower than high, so the least capsule is a square.
    const QSize size(qMax(content.width(), m_look.height), m_look.height);
    // Whole pixels, rounded down: a width of 201 in the panel's 440 starts at 119 and leaves 120
    // on the right.
    m_capsuleRect = QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    placeBody(m_capsuleRect);
    update();
    emit capsuleGeometryChanged();
}

void CapsuleView::placeBody(const QRect &area)
{
    // The row fills the capsule, centred vertically in its height; the body around it may reach further while
    // the capsule changes size, so that parts on their way are not cut by it.
    const QRect &capsule = m_capsuleRect;
    // The margins take up what the area has beyond the capsule, so the parts stay put in the view.
    // With 20 more on each side, a leading margin of 14 becomes 34.
    m_row->setContentsMargins(m_look.leading + capsule.left() - area.left(), capsule.top() - area.top(),
                              m_look.trailing + area.right() - capsule.right(), area.bottom() - capsule.bottom());
    m_body->setFixedSize(area.size());
    m_body->move(area.topLeft());
    // Places the parts at once, since rebuild() reads their final x right after this call.
    m_row->setGeometry(QRect(QPoint(0, 0), area.size()));
    // Read here, before placeHint() moves the hint away from the place the layout gave it.
    if (const QWidget *hint = m_body->findChild<QWidget *>(QStringLiteral("hint"), Qt::FindDirectChildrenOnly))
        m_hintX = hint->x();
}

QRect CapsuleView::capsuleRect() const
{
    return m_capsuleRect;
}

QRectF CapsuleView::shownCapsuleRect() const
{
    const QRectF panel(rect());
    // The press shrinks whatever size the frame has reached: 200 × 34 becomes 192 × 32.64 when
    // fully pressed.
    const QSizeF size = frameSize() * (1 - (1 - pressedScale) * m_motion.press.value());
    // Centred like the laid-out capsule (which rounds its left edge down).
    const QPointF centre = QRectF(capsuleRect()).center();
    return QRectF(centre - QPointF(size.width(), size.height()) / 2, size);
}

QRegion CapsuleView::capsuleRegion() const
{
    // The rounded rectangle: a cross of two rectangles and a quarter circle in each corner.
    const QRect r = capsuleRect();
    const int radius = int(cornerRadius);
    const int d = 2 * radius;
    QRegion region(r.adjusted(radius, 0, -radius, 0));
    region += r.adjusted(0, radius, 0, -radius);
    // right() and bottom() are the last pixel inside, hence the + 1: a capsule from 120 with a
    // width of 200 has right() 319, and its right corners start at 296 to end at 319.
    for (const QPoint corner : {r.topLeft(), QPoint(r.right() - d + 1, r.top()), QPoint(r.left(), r.bottom() - d + 1),
                                QPoint(r.right() - d + 1, r.bottom() - d + 1)})
        region += QRegion(QRect(corner, QSize(d, d)), QRegion::Ellipse);
    return region;
}

QRegion CapsuleView::shadowRegion() const
{
    // During a motion the capsule is drawn between its old and new size, so the region has to hold
    // both.
    const QRect covered = capsuleRect().united(m_motionBounds);
    return QRegion(covered.adjusted(-shadowBlur, -shadowBlur + shadowDrop, shadowBlur, shadowBlur + shadowDrop))
           + covered;
}

void CapsuleView::setTranslucent(bool translucent)
{
    if (m_translucent == translucent)
        return;
    // Takes effect on the painting with the next repaint; whether size changes move or jump is
    // decided in the next rebuild().
    m_translucent = translucent;
    update();
}

void CapsuleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = m_motion.hover.value();
    const QRectF capsule = shownCapsuleRect();
    if (m_translucent) {
        // A soft shadow 4 below the capsule, fading over 10.
        for (int i = shadowBlur; i >= 1; --i) {
            const double spread = i;
            // Ten rounded rectangles lie over each other, the outermost faintest: 0.004 at a
            // spread of 10, 0.04 at 1. The factors in brackets add up to 5, so dividing by 5 makes
            // the alphas sum to 0.22 next to the capsule. Another blur changes that sum and needs
            // another divisor.
            const double alpha = 0.22 * (1 - double(i) / (shadowBlur + 1)) / 5;
            design::fillRounded(painter, capsule.translated(0, shadowDrop).adjusted(-spread, -spread, spread, spread),
                                cornerRadius + spread, withOpacity(shadowColor, alpha));
        }
        // The tint that stands in for the blurred backdrop, then the fill.
        design::fillRounded(painter, capsule, cornerRadius, withOpacity(Theme::grey975, 0.5));
        // Hovering lets a little more of the background through, from 0.9 down to 0.82, while the
        // outline below grows stronger.
        design::fillRounded(painter, capsule, cornerRadius, withOpacity(m_look.fill, 0.9 - 0.08 * hover));
    } else {
        design::fillRounded(painter, capsule, cornerRadius, m_look.fill);
    }
    // Rectangle and radius grow by the same 0.5, which keeps the corners of the line concentric
    // with those of the fill.
    design::strokeInside(painter, capsule.adjusted(-0.5, -0.5, 0.5, 0.5), cornerRadius + 0.5, 1,
                         withOpacity(Theme::white, 0.14 + 0.08 * hover));
}

void CapsuleView::mousePressEvent(QMouseEvent *event)
{
    // The panel is much larger than the capsule, so a press beside the rounded outline is passed
    // on and starts neither a tap nor a drag.
    if (event->button() != Qt::LeftButton || !capsuleRegion().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // In global coordinates, because the view's own would shift under the pointer if the window
    // moves during the drag.
    m_pressAt = event->globalPosition();
    m_press = CapsulePress();
    m_motion.press.easeTo(1, Theme::quick);
}

void CapsuleView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with another button held, or after a press beside the outline, belong to no drag.
    if (!m_pressed)
        return;
    // Gets the whole way from the press, not the step since the last move. One move can yield
    // several phases, which are passed on in order.
    for (const CapsuleModel::DragPhase phase : m_press.move(event->globalPosition() - m_pressAt)) {
        if (m_model.onDrag)
            m_model.onDrag(phase);
    }
}

void CapsuleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    m_motion.press.easeTo(0, Theme::quick);
    // A press ends either as a drag or as a tap: if a drag was under way its last phase is
    // reported, and the tap is left out.
    if (const auto ended = m_press.release()) {
        if (m_model.onDrag)
            m_model.onDrag(*ended);
        return;
    }
    m_model.handleCapsuleTap();
}

QMenu *CapsuleView::buildContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const CapsuleModel::MenuItem item : CapsuleModel::menuItems()) {
        if (item == CapsuleModel::MenuItem::resetPosition)
            menu->addSeparator();
        QAction *action = menu->addAction(CapsuleModel::menuTitle(item));
        // The item is captured by value, as the loop variable is gone by the time an action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, item] { m_model.trigger(item); });
    }
    return menu;
}

void CapsuleView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!capsuleRegion().contains(event->pos())) {
        event->ignore();
        return;
    }
    QMenu *menu = buildContextMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself on closing;
    // otherwise each one would stay as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CapsuleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body) {
        // Hover follows the rounded outline, not the rectangle around it.
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::MouseMove:
            // The position is relative to the body, which moves and changes size with the capsule,
            // so it is mapped to the view before it is tested against the outline.
            updateHover(m_body->mapTo(this, static_cast<QSinglePointEvent *>(event)->position()));
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            // Outside the body the pointer is outside the capsule too, so no position is needed.
            m_model.setHovering(false);
            break;
        default:
            break;
        }
    }
    // The filter only watches: the body still gets its events, and presses it does not accept go
    // on to the view.
    return QWidget::eventFilter(watched, event);
}

void CapsuleView::updateHover(QPointF viewPosition)
{
    // Tested against the capsule at rest, not the size being drawn, so the outline that counts
    // does not shift under a still pointer while the motion runs.
    m_model.setHovering(roundedPath(QRectF(capsuleRect())).contains(viewPosition));
}

} // namespace qelo::dictation
