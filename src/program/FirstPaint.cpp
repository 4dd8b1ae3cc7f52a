#include "program/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace qelo::program {

namespace {

class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *window, std::function<void()> work)
        : QObject(QCoreApplication::instance())
        , m_window(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
        // On the next turn of the loop, not while the window is being destroyed: when that is the program's own
        // teardown after its loop has ended, what the work uses (the tray, the services) may be gone already,
        // and no turn comes.
        connect(window, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &FirstPaint::run); });
    }

    void run()
    {
        if (m_window)
            m_window->removeEventFilter(this);
        deleteLater();
        if (const std::function<void()> work = std::exchange(m_work, {}))
            work();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The paint event is being handled now; the next turn of the loop comes after it.
            QTimer::singleShot(0, this, &FirstPaint::run);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> work, std::chrono::milliseconds atMost)
{
    if (!window)
        return work();
    auto *watch = new FirstPaint(window, std::move(work));
    QTimer::singleShot(atMost, watch, &FirstPaint::run);
}

void whenFirstPainted(QWidget *window, std::function<void()> work)
{
    if (window)
        new FirstPaint(window, std::move(work));
}

} // namespace qelo::program
