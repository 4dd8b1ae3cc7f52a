/*
 * Two small dialogs built on AlertDialog, one reporting a failure and one asking for a speaker's
 * name. Their buttons only accept or reject; the caller reads the name through field() afterwards.
 */
#include "ui/transcript/DetailAlerts.h"

#include "design/Fields.h"

#include <QLineEdit>

namespace qelo::ui {

using design::ButtonKind;

ErrorAlert::ErrorAlert(const QString &message, QWidget *parent)
    : AlertDialog(tr("出現問題"), parent)
{
    setMessage(message);
    auto *ok = addButton(tr("好"), ButtonKind::primary);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

SpeakerNameAlert::SpeakerNameAlert(const QString &draft, QWidget *parent)
    : AlertDialog(tr("說話者名稱"), parent)
    , m_field(new QLineEdit(draft))
{
    m_field->setPlaceholderText(tr("名稱"));
    addContent(new design::FieldChrome(m_field, this));
    auto *cancel = addButton(tr("取消"), ButtonKind::secondary);
    auto *save = addButton(tr("儲存"), ButtonKind::primary);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save, &QAbstractButton::clicked, this, &QDialog::accept);
    // Return in the field does the same as the save button. Neither looks at the text first, so an
    // empty name is accepted too.
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The current name, chosen whole: typing replaces it, an arrow key keeps it for a small change.
    m_field->selectAll();
    m_field->setFocus();
}

} // namespace qelo::ui
