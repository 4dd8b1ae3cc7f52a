// The work a start puts off until its first window is on screen: it waits for that window's paint, and runs once
// whatever happens to the window.
#include "program/FirstPaint.h"

#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;
using qelo::program::afterFirstPaint;

namespace {

class PaintedWindow : public QWidget
{
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

} // namespace

class tst_FirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void waitsForThePaint()
    {
        PaintedWindow window;
        bool paintedFirst = false;
        int runs = 0;
        afterFirstPaint(&window, [&] {
            paintedFirst = window.painted;
            ++runs;
        }, 1h);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintedFirst);
        // Later paints run nothing again.
        window.update();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void runsOnceWhateverHappensToTheWindow_data()
    {
        QTest::addColumn<QString>("happening");
        QTest::newRow("no window") << "none";
        QTest::newRow("a window that never shows") << "hidden";
        QTest::newRow("a window that goes away") << "deleted";
        QTest::newRow("a window that paints, then the limit passes") << "painted";
    }

    void runsOnceWhateverHappensToTheWindow()
    {
        QFETCH(QString, happening);
        auto *window = new PaintedWindow;
        int runs = 0;
        afterFirstPaint(happening == u"none" ? nullptr : window, [&runs] { ++runs; }, 50ms);
        if (happening == u"none")
            QCOMPARE(runs, 1);
        else if (happening == u"deleted") {
            delete std::exchange(window, nullptr);
            // Not while the window is destroyed: at the program's teardown what the work uses may be gone.
            QCOMPARE(runs, 0);
        }
        else if (happening == u"painted")
            window->show();
        QTRY_COMPARE(runs, 1);
        // Past the limit and past any paint, it has still run once.
        QTest::qWait(100);
        QCOMPARE(runs, 1);
        delete window;
    }
};

QTEST_MAIN(tst_FirstPaint)
#include "tst_FirstPaint.moc"
