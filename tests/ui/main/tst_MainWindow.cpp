/*
 * Shows a real top-level window and checks its title, its opening size and the floor that holds
 * when a smaller size is asked for.
 */
#include "ui/main/MainWindow.h"

#include <QTest>

using namespace qelo::ui;

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensAtItsDefaultSizeWithItsTitle()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), "QELO");
        QCOMPARE(window.size(), QSize(1280, 800));
    }

    void cannotShrinkBelowItsMinimum()
    {
        MainWindow window;
        window.show();
        // Both dimensions are under the minimum, so each is raised on its own.
        window.resize(400, 300);
        QCOMPARE(window.size(), QSize(834, 600));
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
