/*
 * Draws the hotkey button and feeds the keys it receives while listening to the recorder, which
 * owns the recording state. A click starts the recorder; its recordingChanged signal comes back
 * here to take or release the keyboard, start the blend and light the halo. Painting mixes
 * finished looks by two animated values, one for listening and one for hover, while state()
 * reports the target state at once. The recorder is held by reference and must outlive the field.
 */
#include "dictation/HotkeyField.h"

#include "dictation/HotkeyRecorder.h"
#include "design/FocusHalo.h"
#include "design/Icon.h"
#include "design/Painting.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace qelo::dictation {

namespace Theme = design::Theme;
using design::Appearance;

namespace {

QFont fieldFont()
{
    return Theme::font(design::Face::medium, 14);
}

} // namespace

// The first matching state decides the border: disabled, then recording, focused, hovered. A field
// both focused and hovered gets the focus border at width 1, and hovering adds nothing; only
// recording widens it to 2.
HotkeyFieldLook HotkeyFieldLook::of(HotkeyFieldState s, Appearance a)
{
    HotkeyFieldLook look;
    if (!s.enabled) {
        look.fill = Theme::fillDisabled.resolve(a);
        look.border = Theme::lineStrong.resolve(a);
        look.icon = Theme::inkDisabled.resolve(a);
        look.text = Theme::inkDisabled.resolve(a);
        look.halo = Qt::transparent;
        return look;
    }
    look.fill = Theme::surface.resolve(a);
    look.icon = s.recording ? Theme::link.resolve(a) : Theme::inkTertiary.resolve(a);
    look.text = s.recording ? Theme::inkSecondary.resolve(a) : Theme::ink.resolve(a);
    if (s.recording) {
        look.border = Theme::focus.resolve(a);
        look.borderWidth = 2;
    } else if (s.focused) {
        look.border = Theme::focus.resolve(a);
    } else {
        look.border = s.hovered ? Theme::inkTertiary.resolve(a) : Theme::lineStrong.resolve(a);
    }
    look.halo = (s.recording || s.focused) ? Theme::focusRing.resolve(a) : QColor(Qt::transparent);
    return look;
}

HotkeyField::HotkeyField(HotkeyRecorder &recorder, QWidget *parent)
    : QAbstractButton(parent)
    , m_recorder(recorder)
    , m_listening(this, recorder.isRecording() ? 1 : 0)
    , m_hover(this)
{
    setText(recorder.displayText());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, &recorder, &HotkeyRecorder::startListening);
    // The size policy is fixed, so the layout follows sizeHint(), which depends on the text.
    // Without updateGeometry() a longer hotkey name would be elided in the old width.
    connect(&recorder, &HotkeyRecorder::displayTextChanged, this, [this] {
        setText(m_recorder.displayText());
        updateGeometry();
    });
    connect(&recorder, &HotkeyRecorder::recordingChanged, this, &HotkeyField::recordingChanged);
}

// A name 60 wide needs 12 + 16 + 8 + 60 + 12 + 1 = 109, so the minimum of 132 wins; one 100 wide
// gives 149.
QSize HotkeyField::sizeHint() const
{
    const double textWidth = QFontMetricsF(fieldFont()).horizontalAdvance(text());
    // A pixel to spare: text drawn at another scale may measure a little wider.
    const int width = qCeil(padding + iconSize + spacing + textWidth + padding) + 1;
    return QSize(qMax(minimumWidth, width), fieldHeight);
}

HotkeyFieldState HotkeyField::state() const
{
    return {m_recorder.isRecording(), m_hovered, hasFocus(), isEnabled()};
}

bool HotkeyField::haloLit() const
{
    return m_halo && m_halo->isLit();
}

// The one place that takes and gives back the keyboard. Focus is set first and stays after
// recording ends, so the halo can remain lit for the focused field.
void HotkeyField::recordingChanged(bool recording)
{
    m_listening.animateTo(recording ? 1 : 0, Theme::quick);
    if (recording) {
        setFocus();
        grabKeyboard();
    } else {
        releaseKeyboard();
    }
    refresh();
}

// The halo is created the first time it has to be lit, so a field that was never focused has none.
// Its colour is set again on each pass to follow the current theme.
void HotkeyField::refresh()
{
    const HotkeyFieldState s = state();
    const bool lit = s.enabled && (s.recording || s.focused);
    if (lit && !m_halo)
        m_halo = new design::FocusHalo(this, haloRadius);
    if (m_halo) {
        m_halo->setColor(Theme::focusRing.in(this));
        m_halo->setLit(lit);
    }
    update();
}

// Border colours mix twice: rest towards hover by h, then that result towards listening by l. With
// l at 0.5 the border width is 1 + (2 - 1) * 0.5 = 1.5. The fill needs no mixing because it is the
// same for every enabled state.
HotkeyFieldLook HotkeyField::currentLook() const
{
    const Appearance a = Theme::appearance(this);
    HotkeyFieldState rest = state();
    // Disabled colours are shown at once, whatever the animations are doing.
    if (!rest.enabled)
        return HotkeyFieldLook::of(rest, a);
    rest.recording = false;
    // Three looks that differ in one flag each; focus is kept in all of them, so a focused field
    // blends from the focus border.
    HotkeyFieldState hovered = rest;
    hovered.hovered = true;
    rest.hovered = false;
    HotkeyFieldState listening = rest;
    listening.recording = true;

    const double h = m_hover.value();
    const double l = m_listening.value();
    const HotkeyFieldLook atRest = HotkeyFieldLook::of(rest, a);
    const HotkeyFieldLook atHover = HotkeyFieldLook::of(hovered, a);
    const HotkeyFieldLook atListening = HotkeyFieldLook::of(listening, a);
    HotkeyFieldLook look = atListening;
    look.border = design::mix(design::mix(atRest.border, atHover.border, h), atListening.border, l);
    look.borderWidth = atRest.borderWidth + (atListening.borderWidth - atRest.borderWidth) * l;
    look.icon = design::mix(atRest.icon, atListening.icon, l);
    look.text = design::mix(atRest.text, atListening.text, l);
    return look;
}

void HotkeyField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const HotkeyFieldLook look = currentLook();
    const QRectF box(rect());
    design::fillRounded(painter, box, radius, look.fill);
    design::strokeInside(painter, box, radius, look.borderWidth, look.border);

    const QFont font = fieldFont();
    const QFontMetricsF metrics(font);
    // At the hinted width of 149 for a name 100 wide this leaves 149 - 24 - 16 - 8 + 1 = 102, so
    // rounding does not elide a name that fits.
    const double available = box.width() - 2 * padding - iconSize - spacing + 1;
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const double rowWidth = iconSize + spacing + metrics.horizontalAdvance(shown);
    // Glyph and name are centred as one row, measured with the elided text. For that same example
    // the row is 124 wide and starts about 12 from the left edge.
    double x = box.center().x() - rowWidth / 2;
    design::paintIcon(painter, design::Icon::keyboard,
                      QRectF(x, box.center().y() - iconSize / 2.0, iconSize, iconSize), look.icon);
    x += iconSize + spacing;
    painter.setFont(font);
    painter.setPen(look.text);
    painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// While listening, key events end here instead of reaching the button, so Space can be recorded
// without clicking the field and Tab without moving the focus.
bool HotkeyField::event(QEvent *event)
{
    if (m_recorder.isRecording()) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept(); // no shortcut of the window fires while listening
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Repeats of a held key are swallowed but not passed on; the recorder sees one press
            // and one release. The native scan code names the physical key, whatever character the
            // layout gives it.
            if (!key->isAutoRepeat()) {
                m_recorder.handleKey(event->type() == QEvent::KeyPress, key->nativeScanCode(),
                                     modifierFlags(key->modifiers()));
            }
            return true;
        }
        default:
            break;
        }
    }
    return QAbstractButton::event(event);
}

// Also runs when a parent is hidden. The keyboard itself is released in recordingChanged(), not
// here.
void HotkeyField::hideEvent(QHideEvent *event)
{
    // Leaving the page ends listening and lifts the suspension of the global hotkey.
    m_recorder.stopListening();
    QAbstractButton::hideEvent(event);
}

void HotkeyField::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_hover.animateTo(1, Theme::quick);
    QAbstractButton::enterEvent(event);
}

void HotkeyField::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_hover.animateTo(0, Theme::quick);
    QAbstractButton::leaveEvent(event);
}

// Focus changes the halo as well as the border, so refresh() is needed here and not just a
// repaint.
void HotkeyField::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    refresh();
}

void HotkeyField::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    refresh();
}

// A disabled field must not go on listening with the keyboard held. The hover blend jumps to 0
// because the disabled look does not use it, and a field enabled again then starts from rest.
void HotkeyField::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            m_recorder.stopListening();
            m_hover.jumpTo(0);
        }
        refresh();
    }
}

} // namespace qelo::dictation
