#include "ui/transcript/DetailAlerts.h"

#include "design/Fields.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui {

namespace Theme = design::Theme;
using design::Face;

DetailAlert::DetailAlert(const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_column(new QVBoxLayout(this))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(320);
    m_column->setContentsMargins(24, 22, 24, 20);
    m_column->setSpacing(12);
    auto *heading = new design::RoleLabel(Theme::ink, Theme::font(Face::medium, 16), this);
    heading->setText(title);
    m_column->addWidget(heading);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    m_column->addSpacing(6);
    m_column->addLayout(m_buttons);
}

void DetailAlert::addContent(QWidget *content)
{
    m_column->insertWidget(m_column->count() - 2, content);
}

design::QelButton *DetailAlert::addButton(const QString &text, bool primary)
{
    auto *button = new design::QelButton(text, primary ? design::ButtonKind::primary : design::ButtonKind::secondary,
                                         design::QelSize::md, this);
    m_buttons->addWidget(button);
    return button;
}

void DetailAlert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

ErrorAlert::ErrorAlert(const QString &message, QWidget *parent)
    : DetailAlert(tr("出現問題"), parent)
{
    auto *text = new design::RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 14), this);
    text->setText(message);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addContent(text);
    auto *ok = addButton(tr("好"), true);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

SpeakerNameAlert::SpeakerNameAlert(const QString &draft, QWidget *parent)
    : DetailAlert(tr("說話者名稱"), parent)
    , m_field(new QLineEdit(draft))
{
    m_field->setPlaceholderText(tr("名稱"));
    addContent(new design::FieldChrome(m_field, this));
    auto *cancel = addButton(tr("取消"), false);
    auto *save = addButton(tr("儲存"), true);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

} // namespace qelo::ui
