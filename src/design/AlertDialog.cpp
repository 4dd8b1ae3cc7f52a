/*
 * Builds a window-modal alert as one column: a heading, the content, a gap and a row of buttons.
 * The constructor lays down heading, gap and row, so content added later slips in between, in call
 * order, while buttons line up after a stretch. confirmDestructive puts such an alert together,
 * runs it and turns the outcome into a bool.
 */
#include "design/AlertDialog.h"

#include "design/LayoutPieces.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelo::design {

namespace {

// A label of an alert is as wide as its text on one line, from 272 to 392 pixels: the window is 320 to 440
// wide and a longer text wraps rather than widening it further.
void fitWidth(QLabel *label)
{
    // Measured once, so the text and font must be set before. Rounding up and adding a pixel keeps
    // a fitting line from wrapping: 300.2 gives 302.
    const int oneLine = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) + 1;
    label->setMinimumWidth(std::clamp(oneLine, 272, 392));
    label->setMaximumWidth(392);
}

} // namespace

AlertDialog::AlertDialog(const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_column(new QVBoxLayout(this))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    offerNoMaximise(this);
    // Ties the window to the layout's size hint: it follows the content and cannot be resized by
    // hand.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    m_column->setContentsMargins(24, 22, 24, 20);
    m_column->setSpacing(12);
    auto *heading = new RoleLabel(Theme::ink, Theme::font(Face::medium, 16), this);
    heading->setObjectName(QStringLiteral("alertHeading"));
    heading->setText(title);
    heading->setWordWrap(true);
    fitWidth(heading);
    m_column->addWidget(heading);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    m_column->addSpacing(6);
    m_column->addLayout(m_buttons);
}

void AlertDialog::setMessage(const QString &message)
{
    auto *text = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 14), this);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setText(message);
    text->setWordWrap(true);
    fitWidth(text);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addContent(text);
}

void AlertDialog::addContent(QWidget *content)
{
    // The gap and the button row are the last two items. With only the heading before them the
    // count is 3, so the first content goes in at index 1.
    m_column->insertWidget(m_column->count() - 2, content);
}

QelButton *AlertDialog::addButton(const QString &text, ButtonKind kind)
{
    auto *button = new QelButton(text, kind, QelSize::md, this);
    m_buttons->addWidget(button);
    return button;
}

void AlertDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

void offerNoMaximise(QWidget *window)
{
    // On a child widget the flags below would turn it into a window of its own.
    if (!window->isWindow())
        return;
    // Without the customising hint the window manager decides the buttons, and offers maximise.
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    flags |= window->windowType() == Qt::Dialog ? Qt::Dialog : Qt::Window | Qt::WindowMinimizeButtonHint;
    // Changing the flags hides a window already on screen, so this belongs before it is shown.
    window->setWindowFlags(flags);
}

bool confirmDestructive(QWidget *parent, const QString &question, const QString &message, const QString &action)
{
    AlertDialog alert(question, parent);
    if (!message.isEmpty())
        alert.setMessage(message);
    QelButton *cancel = alert.addButton(AlertDialog::tr("取消"), ButtonKind::secondary);
    QelButton *confirm = alert.addButton(action, ButtonKind::dangerSolid);
    QObject::connect(cancel, &QAbstractButton::clicked, &alert, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, &alert, &QDialog::accept);
    // Nothing is removed by a stray Return: the focus starts on "取消".
    cancel->setFocus();
    // Escape and the title bar's close button reject the dialog too, so they count as a no.
    return alert.exec() == QDialog::Accepted;
}

} // namespace qelo::design
