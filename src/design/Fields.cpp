/*
 * Paints the text, search and select fields and runs the number stepper. fieldBorder, fieldFill
 * and fieldHalo turn a field's kind and state into colours, which FieldChrome, SearchField and
 * paintSelectField draw. The focus of a wrapped input reaches its container through an event
 * filter, whose refresh recolours the input's palette and the halo; paintEvent calls refresh again
 * when the appearance differs from the one last applied. NumberStepper stands apart and funnels
 * each change of value through setValue.
 */
#include "design/Fields.h"

#include "design/FocusHalo.h"
#include "design/Icon.h"
#include "design/Painting.h"
#include "design/QelButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace qelo::design {

namespace {
constexpr double boxRadius = 6;
constexpr double haloRadius = 10;
constexpr int fieldTextSize = 14;

// Makes the input see-through so that the box painted by its container shows behind the text. All
// three palette groups get the same colours, so the `enabled` argument, not Qt's own disabled
// group, decides the text colour.
void makePlain(QWidget *input, Appearance a, bool enabled)
{
    QPalette palette = input->palette();
    const QColor text = enabled ? Theme::ink.resolve(a) : Theme::inkDisabled.resolve(a);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, Theme::inkTertiary.resolve(a));
        palette.setColor(group, QPalette::Highlight, Theme::accentWash.resolve(a));
        palette.setColor(group, QPalette::HighlightedText, Theme::ink.resolve(a));
    }
    input->setPalette(palette);
}
} // namespace

// The border colour, or nullopt for no border at all. The order of the tests is the precedence,
// and it differs by kind; what the switch leaves undecided falls through to focus, then hover,
// then the resting line.
std::optional<QColor> fieldBorder(FieldKind kind, FieldState s, Appearance a)
{
    switch (kind) {
    case FieldKind::input:
        // Disabled beats invalid, and invalid beats focus: an enabled, invalid, focused input gets
        // the risk colour, while the same input disabled gets no border.
        if (!s.enabled)
            return std::nullopt;
        if (s.invalid)
            return Theme::risk.resolve(a);
        break;
    case FieldKind::select:
        // Focus is tested before enabled here, so a select that holds focus keeps its focus border
        // even when disabled.
        if (s.focused)
            return Theme::focus.resolve(a);
        if (!s.enabled)
            return std::nullopt;
        break;
    case FieldKind::search:
        break;
    }
    if (s.focused)
        return Theme::focus.resolve(a);
    if (s.hovered)
        return Theme::inkTertiary.resolve(a);
    return Theme::lineStrong.resolve(a);
}

// Search fields keep the normal surface whatever their enabled flag says.
QColor fieldFill(FieldKind kind, FieldState s, Appearance a)
{
    if (kind != FieldKind::search && !s.enabled)
        return Theme::fillDisabled.resolve(a);
    return Theme::surface.resolve(a);
}

// Matches fieldBorder: an invalid input glows in the risk colour as well, at 16% opacity, instead
// of the usual focus ring.
QColor fieldHalo(FieldKind kind, FieldState s, Appearance a)
{
    if (kind == FieldKind::input && s.invalid)
        return Theme::withOpacity(Theme::risk.resolve(a), 0.16);
    return Theme::focusRing.resolve(a);
}

FieldChrome::FieldChrome(QLineEdit *input, QWidget *parent)
    : QWidget(parent)
    , m_focus(this)
{
    input->setFrame(false);
    setUp(input, false);
}

FieldChrome::FieldChrome(QPlainTextEdit *input, QWidget *parent)
    : QWidget(parent)
    , m_focus(this)
{
    input->setFrameShape(QFrame::NoFrame);
    // A text edit paints through its viewport, which has a background of its own that would cover
    // the painted box.
    input->viewport()->setAutoFillBackground(false);
    // Without this the document's built-in margin would add to the layout margins set in setUp.
    input->document()->setDocumentMargin(0);
    setUp(input, true);
}

// Shared by both constructors. m_input must be set first and refresh must come last, since refresh
// reads the input's focus and writes its palette.
void FieldChrome::setUp(QWidget *input, bool multiline)
{
    m_input = input;
    m_multiline = multiline;
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, multiline ? 8 : 0, 12, multiline ? 8 : 0);
    layout->addWidget(input);
    input->setParent(this);
    input->setFont(Theme::font(Face::regular, fieldTextSize));
    input->setAutoFillBackground(false);
    // Keyboard focus sits on the child, so the chrome sees focus changes only by filtering the
    // child's events.
    input->installEventFilter(this);
    setMinimumHeight(36);
    // A single line keeps its height; a multiline field keeps the default policy and may grow.
    if (!multiline)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Giving focus to the chrome passes it on to the input.
    setFocusProxy(input);
    refresh();
}

QLineEdit *FieldChrome::lineEdit() const
{
    return qobject_cast<QLineEdit *>(m_input);
}

QPlainTextEdit *FieldChrome::textEdit() const
{
    return qobject_cast<QPlainTextEdit *>(m_input);
}

void FieldChrome::setInvalid(bool invalid)
{
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    refresh();
}

FieldState FieldChrome::state() const
{
    return {isEnabled(), m_invalid, m_input->hasFocus(), m_hovering};
}

// Only observes: returning false lets the input handle its own focus event as usual. Qt moves the
// focus before it sends these events, so hasFocus() in refresh already gives the new answer.
bool FieldChrome::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focus.animateTo(event->type() == QEvent::FocusIn ? 1 : 0, Theme::quick);
        refresh();
    }
    return false;
}

void FieldChrome::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void FieldChrome::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void FieldChrome::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The input's text colour and the halo depend on the enabled flag, so a repaint alone would
    // not be enough.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

// Brings the input's palette and the halo in line with the current state and appearance. Call it
// after a change of focus, validity or enabled state; hover affects only the painted border, so
// update() is enough there.
void FieldChrome::refresh()
{
    const Appearance a = Theme::appearance(this);
    makePlain(m_input, a, isEnabled());
    m_paletteAppearance = a;
    const FieldState s = state();
    // The halo is created on first focus and then kept; losing focus only switches it off.
    if (s.focused && !m_halo)
        m_halo = new FocusHalo(this, haloRadius);
    if (m_halo) {
        m_halo->setColor(fieldHalo(FieldKind::input, s, a));
        m_halo->setLit(s.focused && s.enabled);
    }
    update();
}

void FieldChrome::paintEvent(QPaintEvent *)
{
    const Appearance a = Theme::appearance(this);
    // refresh() schedules another paint, but it also records the new appearance, so the next pass
    // skips this branch and the repainting ends.
    if (m_paletteAppearance != a) // the appearance changed since the input's colours were set
        refresh();
    QPainter painter(this);
    const FieldState s = state();
    const QRectF box(rect());
    fillRounded(painter, box, boxRadius, fieldFill(FieldKind::input, s, a));
    // While focused, the line grows with the animation from 1 to 2: at a value of 0.5 it is 1.5
    // wide. Without focus it is 1 at once.
    if (const auto border = fieldBorder(FieldKind::input, s, a))
        strokeInside(painter, box, boxRadius, s.focused ? 1 + m_focus.value() : 1, *border);
}

// Must use the same font and insets as paintSelectField: 12 before the text, an 8 gap, a 16
// chevron and 8 after it. A label 60.2 wide needs 104.2, rounded up to 105 so the text is not cut.
QSize selectFieldSize(const QString &label, bool small)
{
    const QFontMetricsF fm(Theme::font(Face::regular, small ? 13 : 14));
    const double width = 12 + fm.horizontalAdvance(label) + 8 + 16 + 8;
    return QSize(qCeil(width), small ? 32 : 36);
}

// Draws a closed select without needing a widget of its own. `chevronDrop` moves the chevron down
// by that many units, and the caller's painter state is restored at the end.
void paintSelectField(QPainter &painter, const QRectF &rect, const QString &label, bool small, FieldState s,
                      double chevronDrop, Appearance a)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect, boxRadius, fieldFill(FieldKind::select, s, a));
    if (const auto border = fieldBorder(FieldKind::select, s, a))
        strokeInside(painter, rect, boxRadius, s.focused ? 2 : 1, *border);
    const QFont font = Theme::font(Face::regular, small ? 13 : 14);
    painter.setFont(font);
    painter.setPen(s.enabled ? Theme::ink.resolve(a) : Theme::inkDisabled.resolve(a));
    // What remains after the insets counted in selectFieldSize: a width of 105 leaves 61 for the
    // text. The extra 1 given to elidedText keeps a label that just fits from gaining an ellipsis
    // through rounding.
    const QRectF textRect(rect.left() + 12, rect.top(), rect.width() - 12 - 8 - 16 - 8, rect.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(label, Qt::ElideRight, textRect.width() + 1));
    const QColor chevron = !s.enabled ? Theme::inkDisabled.resolve(a)
                                      : (s.hovered ? Theme::inkSecondary.resolve(a) : Theme::inkTertiary.resolve(a));
    // Centred vertically: in a 36-high field starting at 0 the chevron's top is 18 - 8 = 10, plus
    // the drop.
    const QRectF chevronRect(rect.right() - 8 - 16, rect.center().y() - 8 + chevronDrop, 16, 16);
    paintIcon(painter, Icon::chevronDown, chevronRect, chevron);
    painter.restore();
}

UnderlineField::UnderlineField(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
{
    m_edit->setPlaceholderText(placeholder);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The edit was created without a parent; the chrome becomes its parent, and this layout makes
    // the chrome a child of this widget, so both are deleted with it.
    layout->addWidget(new FieldChrome(m_edit));
    // textEdited fires for the user's edits only, so setText does not echo back to listeners.
    connect(m_edit, &QLineEdit::textEdited, this, &UnderlineField::textEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, &UnderlineField::submitted);
    setFocusProxy(m_edit);
}

QString UnderlineField::text() const
{
    return m_edit->text();
}

void UnderlineField::setText(const QString &text)
{
    // Setting equal text would still move the cursor to the end and drop the undo history, which
    // would disturb someone typing when a model writes the same text back.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

SearchField::SearchField(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(32);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 5, 0);
    layout->setSpacing(6);
    auto *glass = new IconView(Icon::search, 16, this);
    // refresh finds the icon by this name to recolour it, so the two strings must stay the same.
    glass->setObjectName(QStringLiteral("searchGlass"));
    layout->addWidget(glass);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(Theme::font(Face::regular, fieldTextSize));
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);

    auto *clear = new PlainButton(Icon::close, 14, {}, 14, this);
    clear->setHelp(tr("清除"));
    clear->setFixedSize(22, 22);
    // Must be set before refresh runs, which shows or hides this button.
    m_clear = clear;
    layout->addWidget(clear);
    // Clearing emits textChanged, which hides the button through refresh; focus then returns to
    // the edit so typing can go on.
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        m_edit->setFocus();
    });
    // Unlike UnderlineField, this forwards textChanged, so setText and the clear button also
    // notify listeners. refresh runs first, so they find the clear button already up to date.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        refresh();
        emit textChanged(text);
    });
    setFocusProxy(m_edit);
    refresh();
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    m_edit->setText(text);
}

QSize SearchField::sizeHint() const
{
    return QSize(220, 32);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    return false;
}

void SearchField::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void SearchField::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

// The counterpart of FieldChrome::refresh, with the clear button added. Search has no disabled
// look: `true` is passed as enabled here and in paintEvent.
void SearchField::refresh()
{
    const Appearance a = Theme::appearance(this);
    makePlain(m_edit, a, true);
    m_paletteAppearance = a;
    if (auto *glass = findChild<IconView *>(QStringLiteral("searchGlass")))
        glass->setColor(Theme::inkTertiary.resolve(a));
    m_clear->setVisible(!m_edit->text().isEmpty());
    const bool focused = m_edit->hasFocus();
    if (focused && !m_halo)
        m_halo = new FocusHalo(this, haloRadius);
    if (m_halo) {
        m_halo->setColor(Theme::focusRing.resolve(a));
        m_halo->setLit(focused);
    }
    update();
}

void SearchField::paintEvent(QPaintEvent *)
{
    const Appearance a = Theme::appearance(this);
    if (m_paletteAppearance != a)
        refresh();
    QPainter painter(this);
    const FieldState s{true, false, m_edit->hasFocus(), m_hovering};
    fillRounded(painter, QRectF(rect()), boxRadius, fieldFill(FieldKind::search, s, a));
    if (const auto border = fieldBorder(FieldKind::search, s, a))
        strokeInside(painter, QRectF(rect()), boxRadius, s.focused ? 2 : 1, *border);
}

// The number between the stepper's buttons, drawn as plain text.
class StepperValue : public QWidget
{
public:
    explicit StepperValue(QWidget *parent) : QWidget(parent) {}

    void setValue(qint64 value)
    {
        m_text = QString::asprintf("%lld", static_cast<long long>(value));
        // The size hint depends on the text, so the layout has to ask again when, say, 9 becomes
        // 1000.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font18());
        // Short numbers share a minimum width of 32, so the buttons stay put: text 18.4 wide gives
        // 32, text 40.3 wide gives 41.
        return QSize(qMax(32, qCeil(fm.horizontalAdvance(m_text))), qCeil(fm.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font18());
        painter.setPen(Theme::ink.in(this));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    static QFont font18()
    {
        QFont font = Theme::font(Face::condensedSemiBold, 18);
        // Tabular figures give digits equal width where the font supports them, so 11 and 88 take
        // the same space.
        font.setFeature(QFont::Tag("tnum"), 1);
        return font;
    }

    QString m_text;
};

NumberStepper::NumberStepper(qint64 value, qint64 minimum, qint64 maximum, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_minus(new IconButton(Icon::minus, tr("減少"), ButtonKind::secondary, QelSize::sm, {}, this))
    , m_plus(new IconButton(Icon::plus, tr("增加"), ButtonKind::secondary, QelSize::sm, {}, this))
    , m_label(new StepperValue(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_minus);
    layout->addWidget(m_label);
    layout->addWidget(m_plus);
    // The click handlers do the clamping; setValue stores what it is given. At a maximum of 10,
    // qMin(11, 10) is 10, which setValue ignores as unchanged.
    connect(m_minus, &QAbstractButton::clicked, this, [this] { setValue(qMax(m_value - 1, m_minimum)); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { setValue(qMin(m_value + 1, m_maximum)); });
    refresh();
}

// Refreshes before emitting, so listeners see the new value and button states. Calls from code
// emit too, but an equal value returns early, which stops two-way bindings from looping.
void NumberStepper::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    refresh();
    emit valueChanged(value);
}

// Changes the limits alone: the value stays as it is and no signal fires.
void NumberStepper::setRange(qint64 minimum, qint64 maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    refresh();
}

void NumberStepper::refresh()
{
    m_label->setValue(m_value);
    // Each button is off at its own limit: with 0 in a range of 0 to 5, minus is disabled and plus
    // enabled.
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
}

} // namespace qelo::design
