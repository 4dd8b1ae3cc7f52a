#pragma once

#include "design/QelButton.h"

#include <QDialog>

class QHBoxLayout;
class QVBoxLayout;

namespace qelo::design {

// A small modal window in the program's look: a heading, an optional message, content, and buttons at the
// bottom right. Escape and closing the window reject it. It keeps the size its content asks for, so the
// window manager offers no maximise.
//
//     AlertDialog alert(tr("刪除範本「%1」？").arg(name), parent);
//     alert.setMessage(tr("這個動作無法復原。"));
//     connect(alert.addButton(tr("取消"), ButtonKind::secondary), &QAbstractButton::clicked, &alert, &QDialog::reject);
class AlertDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AlertDialog(const QString &title, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    void addContent(QWidget *content);
    // Buttons are added left to right.
    QelButton *addButton(const QString &text, ButtonKind kind);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QHBoxLayout *m_buttons;
};

// A small window whose size is its content's: its title bar offers closing (and minimising, for a window of its
// own), never maximising. Call before it is shown.
void offerNoMaximise(QWidget *window);

// Asks before something that cannot be taken back: the question as the heading, an optional message, "取消" and
// the action as a danger button. True when the action was chosen.
bool confirmDestructive(QWidget *parent, const QString &question, const QString &message, const QString &action);

} // namespace qelo::design
