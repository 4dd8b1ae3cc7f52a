#pragma once

#include "ui/subtitles/EditorFocus.h"
#include "ui/subtitles/Timecode.h"

#include "design/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qelo::ui::subtitles {

// Lets the cue command keys pass a focused text field so that they act on the cues.
bool passCueCommandKeys(QEvent *event);

// Gives a text widget its text colour (and a clear background) when the appearance has changed it.
void followTextColor(QWidget *widget, const QColor &text);

// One line of text in a theme colour, read at paint time so that it follows the appearance; elided.
class EditorLabel : public QLabel
{
public:
    EditorLabel(const design::DynamicColor &color, const QFont &font, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::DynamicColor m_color;
};

// The borderless field of a cue's text or translation: wraps, grows from one line up to four and scrolls
// beyond. Every edit by the user reports the whole new text; texts set from the model report nothing.
class CueTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    CueTextField(const QString &placeholder, double size, QWidget *parent = nullptr);

    // Shows `text` unless the field already holds it (the caret stays where it is).
    void setModelText(const QString &text);
    void setTextColor(const design::DynamicColor &color);
    // The height the field wants at `width` for its text: one to four lines.
    int heightForText(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void edited(const QString &text);
    void focused(bool in);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitHeight();

    bool m_settingText = false;
    design::DynamicColor m_color;
};

// A cue time that the user retypes: shows the time as a timecode, keeps the typed text while focused and
// commits once on Return or when the focus leaves.
class TimeField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TimeField(QWidget *parent = nullptr);

    void setValue(double seconds);
    double value() const { return m_draft.value(); }

signals:
    void committed(double seconds);
    void focused(bool in);
    // Return ends editing: the screen then clears the focus.
    void returnPressed();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void commit();

    TimeFieldDraft m_draft;
};

} // namespace qelo::ui::subtitles
