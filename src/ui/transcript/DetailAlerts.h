#pragma once

#include "design/AlertDialog.h"

class QLineEdit;

namespace qelo::ui {

// "出現問題" with the failure's message and one "好" button.
class ErrorAlert : public design::AlertDialog
{
    Q_OBJECT

public:
    ErrorAlert(const QString &message, QWidget *parent = nullptr);
};

// "說話者名稱": a name field with "儲存" (accepts) and "取消" (rejects).
class SpeakerNameAlert : public design::AlertDialog
{
    Q_OBJECT

public:
    SpeakerNameAlert(const QString &draft, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};

} // namespace qelo::ui
