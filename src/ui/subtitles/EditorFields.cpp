/*
 * Implements the text widgets of the subtitle editor: an elided label, a multi-line cue field that
 * sizes itself to its text, and a time field that edits through a draft. The two input fields let
 * the cue command keys pass to the window, resolve their colours again on each paint, and report
 * focus after the base class has handled it. In both, text set by the program is kept apart from
 * text typed by the user, so that model updates are not reported back as edits.
 */
#include "ui/subtitles/EditorFields.h"

#include "design/Theme.h"
#include "ui/subtitles/CueRowEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;

bool passCueCommandKeys(QEvent *event)
{
    // Qt sends ShortcutOverride to the focused widget before it runs a shortcut; a widget that
    // accepts it gets the key as an ordinary press instead. Returning true makes event() stop
    // before the base class can accept it.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isCueCommandKey(key->key(), key->modifiers()))
        return false;
    // Not taken here: the window's shortcut runs.
    event->ignore();
    return true;
}

void followTextColor(QWidget *widget, const QColor &text)
{
    const QColor placeholder = Theme::inkTertiary.in(widget);
    QPalette p = widget->palette();
    // The paint events call this, and setPalette() schedules another paint. Returning when nothing
    // differs keeps a paint from causing the next one.
    if (p.color(QPalette::Text) == text && p.color(QPalette::Base) == Qt::transparent
        && p.color(QPalette::PlaceholderText) == placeholder)
        return;
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::PlaceholderText, placeholder);
    widget->setPalette(p);
}

EditorLabel::EditorLabel(const design::DynamicColor &color, const QFont &font, QWidget *parent)
    : QLabel(parent), m_color(color)
{
    setFont(font);
}

void EditorLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.in(this));
    const QRect area = contentsRect();
    // Elision happens only in the drawing, from the present width, so text() still holds the whole
    // string.
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

CueTextField::CueTextField(const QString &placeholder, double size, QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(Theme::font(design::Face::regular, size));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textChanged fires for typing and for setPlainText() alike. The height must follow both, but
    // only typing is reported.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            emit edited(toPlainText());
    });
}

void CueTextField::setModelText(const QString &text)
{
    if (toPlainText() == text)
        return;
    // setPlainText() emits textChanged before it returns, so the flag has to be set around it. The
    // caret is put back afterwards, limited to the new length: a caret at 12 in a text that
    // shrinks to 5 units lands at 5.
    m_settingText = true;
    const int position = textCursor().position();
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
    m_settingText = false;
}

void CueTextField::setTextColor(const design::DynamicColor &color)
{
    m_color = color;
    followTextColor(this, color.in(this));
}

void CueTextField::paintEvent(QPaintEvent *event)
{
    followTextColor(this, m_color.in(this));
    QPlainTextEdit::paintEvent(event);
}

int CueTextField::heightForText(int width) const
{
    // The field's own layout when it has been laid out at this width, else the list's estimate.
    if (this->width() != width || document()->isEmpty())
        return cueFieldHeight(font(), toPlainText(), width);
    // Counts wrapped lines over all paragraphs; a paragraph without a finished layout counts as
    // one.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(block.layout()->lineCount(), 1) : 1;
    // Six lines count as four: at a line spacing of 17.5 that gives ceil(70) + 2 = 72 pixels.
    return int(std::ceil(std::clamp(lines, 1, 4) * QFontMetricsF(font()).lineSpacing())) + 2;
}

QSize CueTextField::sizeHint() const
{
    return {100, heightForText(std::max(width(), 100))};
}

QSize CueTextField::minimumSizeHint() const
{
    return {40, heightForText(std::max(width(), 100))};
}

void CueTextField::fitHeight()
{
    const int height = heightForText(std::max(width(), 40));
    // A new fixed height resizes the field, and resizeEvent() calls this method again; the
    // comparison ends that loop.
    if (height != this->height())
        setFixedHeight(height);
}

bool CueTextField::event(QEvent *event)
{
    if (passCueCommandKeys(event))
        return true;
    return QPlainTextEdit::event(event);
}

void CueTextField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focused(true);
}

void CueTextField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit focused(false);
}

void CueTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

TimeField::TimeField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    QFont font = Theme::font(design::Face::regular, 12);
    // Tabular figures give the digits equal widths, so the timecode doesn't shift sideways as it
    // changes.
    font.setFeature("tnum", 1);
    setFont(font);
    setToolTip(tr("修改時間"));
    setText(m_draft.draft());
    // textEdited fires for the user's edits but not for setText(), so text written from the draft
    // doesn't go back into it.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.edit(text); });
}

void TimeField::setValue(double seconds)
{
    m_draft.setValue(seconds);
    // During editing the draft still receives the new value, but the text on display is left to
    // the user.
    if (!m_draft.editing() && text() != m_draft.draft())
        setText(m_draft.draft());
}

bool TimeField::event(QEvent *event)
{
    if (passCueCommandKeys(event))
        return true;
    return QLineEdit::event(event);
}

void TimeField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_draft.beginEditing();
    // Hands the draft the text on display, so that editing starts from what the user sees.
    m_draft.edit(text());
    emit focused(true);
}

void TimeField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Commits first, so listeners to focused(false) have already received the new time.
    commit();
    emit focused(false);
}

void TimeField::keyPressEvent(QKeyEvent *event)
{
    // The base class doesn't see Return, so the signal sent here is this class's own. The commit
    // precedes it because clearing the focus in response runs commit() again through
    // focusOutEvent().
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        emit returnPressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TimeField::paintEvent(QPaintEvent *event)
{
    followTextColor(this, Theme::ink.in(this));
    QLineEdit::paintEvent(event);
}

void TimeField::commit()
{
    const std::optional<double> seconds = m_draft.commit();
    // The field is rewritten from the draft whether or not a time came out; committed goes out
    // only with a time, once the text is up to date.
    setText(m_draft.draft());
    if (seconds)
        emit committed(*seconds);
}

} // namespace qelo::ui::subtitles
