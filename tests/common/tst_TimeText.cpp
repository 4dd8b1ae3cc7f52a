/*
 * Checks two time formatters: clockText, which drops fractions of a second, and cueTimestamp,
 * which rounds to the nearest millisecond. QtTest runs a _data slot first to fill a table, then
 * calls the slot of the same name once for each row. The column names and types in a table must
 * match the QFETCH lines that read it. The last slot covers values for which mostly the form of
 * the text matters, not its exact digits.
 */
#include "common/TimeText.h"

#include <QTest>

#include <limits>

using namespace qelo;

class tst_TimeText : public QObject
{
    Q_OBJECT

private slots:
    void clockText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("negative counts as zero") << -5.0 << "0:00";
        // NaN compares false with every number, so a plain check for seconds < 0 would let it
        // through.
        QTest::newRow("NaN counts as zero") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("truncates, never rounds up") << 59.9 << "0:59";
        QTest::newRow("minutes unpadded") << 754.0 << "12:34";
        QTest::newRow("last minute-form value") << 3599.0 << "59:59";
        QTest::newRow("one hour switches form") << 3600.0 << "1:00:00";
        QTest::newRow("hours minutes seconds") << 3723.0 << "1:02:03";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("just under an hour stays minutes") << 3599.999 << "59:59";
    }

    void clockText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(common::clockText(seconds), expected);
    }

    void cueTimestamp_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("srt");
        QTest::addColumn<QString>("vtt");
        QTest::newRow("zero") << 0.0 << "00:00:00,000" << "00:00:00.000";
        QTest::newRow("negative counts as zero") << -1.0 << "00:00:00,000" << "00:00:00.000";
        QTest::newRow("NaN counts as zero") << std::numeric_limits<double>::quiet_NaN() << "00:00:00,000"
                                            << "00:00:00.000";
        QTest::newRow("minutes and half second") << 61.5 << "00:01:01,500" << "00:01:01.500";
        QTest::newRow("all fields") << 3723.25 << "01:02:03,250" << "01:02:03.250";
        // 3599.9996 s is 3599999.6 ms, which rounds to 3600000, so the carry has to run through
        // seconds and minutes into the hour.
        QTest::newRow("rounds up into the next hour") << 3599.9996 << "01:00:00,000" << "01:00:00.000";
        QTest::newRow("hours never wrap") << 360000.0 << "100:00:00,000" << "100:00:00.000";
        QTest::newRow("half millisecond rounds away from zero") << 0.0005 << "00:00:00,001" << "00:00:00.001";
    }

    void cueTimestamp()
    {
        QFETCH(double, seconds);
        QFETCH(QString, srt);
        QFETCH(QString, vtt);
        QCOMPARE(common::cueTimestamp(seconds, u","), srt);
        QCOMPARE(common::cueTimestamp(seconds, u"."), vtt);
    }

    void nonFiniteAndHugeValuesStayWellFormed()
    {
        const double inf = std::numeric_limits<double>::infinity();
        // Converting an infinity or 1e300 to an integer can end in a negative number, which a
        // minus sign in the text would reveal.
        for (double seconds : {inf, -inf, 1e300}) {
            QVERIFY(!common::clockText(seconds).contains(u'-'));
            QVERIFY(!common::cueTimestamp(seconds, u",").contains(u'-'));
        }
        QCOMPARE(common::clockText(-inf), "0:00");
    }
};

// No application object is created, since these tests need no event loop.
QTEST_APPLESS_MAIN(tst_TimeText)
#include "tst_TimeText.moc"
