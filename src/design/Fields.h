#pragma once

#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace qelo::design {

class FocusHalo;
class IconButton;

// Which chrome a field wears; each has its own border rules.
enum class FieldKind { input, select, search };
struct FieldState
{
    bool enabled = true;
    bool invalid = false;
    bool focused = false;
    bool hovered = false;
};
// Border colour of a field box (none: no border), 2 pixels wide while focused, else 1.
std::optional<QColor> fieldBorder(FieldKind kind, FieldState state, Appearance appearance);
QColor fieldFill(FieldKind kind, FieldState state, Appearance appearance);
QColor fieldHalo(FieldKind kind, FieldState state, Appearance appearance);

// The field box around a text input the caller builds (a QLineEdit or QPlainTextEdit). The input draws no
// frame or background of its own; the chrome sets its font ("Barlow-Regular" 14) and text colours, and
// shows hover, focus (border and halo), invalid and disabled looks.
//
//     auto *name = new FieldChrome(new QLineEdit);
//     name->lineEdit()->setPlaceholderText(tr("名稱"));
//     name->setInvalid(name->lineEdit()->text().isEmpty());
class FieldChrome : public QWidget
{
    Q_OBJECT
public:
    explicit FieldChrome(QLineEdit *input, QWidget *parent = nullptr);
    explicit FieldChrome(QPlainTextEdit *input, QWidget *parent = nullptr);

    QWidget *input() const { return m_input; }
    QLineEdit *lineEdit() const;
    QPlainTextEdit *textEdit() const;
    bool isInvalid() const { return m_invalid; }
    void setInvalid(bool invalid);
    bool isMultiline() const { return m_multiline; }
    FieldState state() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUp(QWidget *input, bool multiline);
    void refresh();

    QWidget *m_input = nullptr;
    bool m_multiline = false;
    bool m_invalid = false;
    bool m_hovering = false;
    AnimatedValue m_focus;
    FocusHalo *m_halo = nullptr;
    std::optional<Appearance> m_paletteAppearance;
};

// A one-line text field in the field chrome that sends `submitted` on Return.
//
//     auto *term = new UnderlineField(tr("找"));
//     connect(term, &UnderlineField::submitted, model, &Model::add);
class UnderlineField : public QWidget
{
    Q_OBJECT
public:
    explicit UnderlineField(const QString &placeholder, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void textEdited(const QString &text);
    void submitted();

private:
    QLineEdit *m_edit;
};

// Paints a select field (box, label, chevron) into `rect`. `chevronDrop` is 0…1, the hover drop of the
// chevron (1 pixel at 1). Used by QelSelect; exposed for other pull-down buttons.
void paintSelectField(QPainter &painter, const QRectF &rect, const QString &label, bool small, FieldState state,
                      double chevronDrop, Appearance appearance);
// The natural size of a select field showing `label`.
QSize selectFieldSize(const QString &label, bool small);

// A search box: magnifier, text input, and a clear button ("清除") while there is text. 32 pixels high, as
// wide as the layout gives. Read and write the text with text()/setText(); textChanged fires on each edit.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(const QString &placeholder = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();

    QLineEdit *m_edit;
    QAbstractButton *m_clear;
    bool m_hovering = false;
    FocusHalo *m_halo = nullptr;
    std::optional<Appearance> m_paletteAppearance;
};

// An integer stepper: minus, the value, plus. The buttons stop at the range's bounds; a value the caller
// sets outside the range is shown as it is and moved one step at a time.
//
//     auto *limit = new NumberStepper(settings->subtitleMaxChars(), 8, 40);
//     connect(limit, &NumberStepper::valueChanged, settings, &AppSettings::setSubtitleMaxChars);
class NumberStepper : public QWidget
{
    Q_OBJECT
public:
    NumberStepper(qint64 value, qint64 minimum, qint64 maximum, QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    void setRange(qint64 minimum, qint64 maximum);
    qint64 minimum() const { return m_minimum; }
    qint64 maximum() const { return m_maximum; }
    IconButton *minusButton() const { return m_minus; }
    IconButton *plusButton() const { return m_plus; }

signals:
    void valueChanged(qint64 value);

private:
    void refresh();

    qint64 m_value;
    qint64 m_minimum;
    qint64 m_maximum;
    IconButton *m_minus;
    IconButton *m_plus;
    class StepperValue *m_label;
};

} // namespace qelo::design
