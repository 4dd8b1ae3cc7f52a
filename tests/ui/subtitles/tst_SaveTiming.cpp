/*
 * Checks the wait before the next save against a table: the 800 ms quiet time, cut to what is left
 * of the two-second deadline, and zero from the deadline on.
 */
#include "ui/subtitles/SaveTiming.h"

#include <QTest>

using namespace qelo::ui::subtitles;

class tst_SaveTiming : public QObject
{
    Q_OBJECT

private slots:
    void saveDelay_data()
    {
        QTest::addColumn<double>("now");
        QTest::addColumn<int>("delay");
        QTest::newRow("the first edit waits for quiet") << 0.0 << 800;
        QTest::newRow("quiet still fits") << 1.0 << 800;
        // After 1.5 s, 2.0 - 1.5 leaves 500 ms, less than 800.
        QTest::newRow("the deadline comes first") << 1.5 << 500;
        QTest::newRow("at the deadline") << 2.0 << 0;
        QTest::newRow("past the deadline") << 7.0 << 0;
    }

    void saveDelay()
    {
        QFETCH(double, now);
        QFETCH(int, delay);
        QCOMPARE(nextSaveDelayMs(100 + now, 100, 800, 2.0), delay);
    }
};

QTEST_GUILESS_MAIN(tst_SaveTiming)
#include "tst_SaveTiming.moc"
