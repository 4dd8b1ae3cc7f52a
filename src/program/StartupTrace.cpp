#include "program/StartupTrace.h"

#include "common/StartupTrace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace qelo::program {

namespace {

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The paint event is being handled now; the next turn of the loop comes after it.
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "qelo: first paint %.1f\n", common::millisecondsSinceProcessStart());
                std::fflush(stderr);
            });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void traceFirstPaint(QWidget *window)
{
    if (window && common::tracingStartup())
        window->installEventFilter(new FirstPaint(window));
}

} // namespace qelo::program
