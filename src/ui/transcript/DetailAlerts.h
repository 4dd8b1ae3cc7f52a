#pragma once

#include <QDialog>

class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace qelo::design {
class QelButton;
}

namespace qelo::ui {

// A small window-modal alert in the program's look: a title, its content, and buttons at the bottom right.
// Escape and closing the window reject it.
class DetailAlert : public QDialog
{
    Q_OBJECT

public:
    DetailAlert(const QString &title, QWidget *parent = nullptr);

protected:
    void addContent(QWidget *content);
    // Buttons are added left to right; the default one answers Return.
    design::QelButton *addButton(const QString &text, bool primary);
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QHBoxLayout *m_buttons;
};

// "出現問題" with the failure's message and one "好" button.
class ErrorAlert : public DetailAlert
{
    Q_OBJECT

public:
    ErrorAlert(const QString &message, QWidget *parent = nullptr);
};

// "說話者名稱": a name field with "儲存" (accepts) and "取消" (rejects).
class SpeakerNameAlert : public DetailAlert
{
    Q_OBJECT

public:
    SpeakerNameAlert(const QString &draft, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};

} // namespace qelo::ui
