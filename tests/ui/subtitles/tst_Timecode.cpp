/*
 * Checks how times are written, read and edited as text, and how a signed shift in seconds is
 * read. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
 * row. An empty optional in an expected column means the text must be refused. roundTrip joins
 * formatter and parser, while timeFieldCommits takes one field through a chain of edits in which
 * the order of calls matters.
 */
#include "ui/subtitles/TimeShift.h"
#include "ui/subtitles/Timecode.h"

#include <QTest>

#include <limits>

using namespace qelo::ui::subtitles;

// Lets QTest store optional times in a table column and QFETCH read them back.
Q_DECLARE_METATYPE(std::optional<double>)

class tst_Timecode : public QObject
{
    Q_OBJECT

private slots:
    void formatting_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00.00";
        QTest::newRow("hundredths") << 5.2 << "0:05.20";
        // Rounding to hundredths comes before the split into minutes and seconds; the other order
        // would print 0:60.00 here.
        QTest::newRow("half a hundredth carries into the minute") << 59.995 << "1:00.00";
        QTest::newRow("ten minutes") << 600.0 << "10:00.00";
        QTest::newRow("just under an hour") << 3599.994 << "59:59.99";
        QTest::newRow("rounds into the hour") << 3599.995 << "1:00:00.00";
        QTest::newRow("hours") << 3723.45 << "1:02:03.45";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00.00";
        QTest::newRow("negative shows zero") << -3.0 << "0:00.00";
        QTest::newRow("not a number shows zero") << std::numeric_limits<double>::quiet_NaN() << "0:00.00";
        // Infinity shows zero like NaN, whereas the huge but finite value below stops at 1e13
        // seconds: 2777777777 * 3600 + 46 * 60 + 40.
        QTest::newRow("infinity is clamped before conversion") << std::numeric_limits<double>::infinity() << "0:00.00";
        QTest::newRow("huge values do not overflow") << 1e300 << "2777777777:46:40.00";
    }

    void formatting()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatTimecode(seconds), text);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("plain seconds") << "90" << std::optional(90.0);
        QTest::newRow("blanks around") << " 12 " << std::optional(12.0);
        QTest::newRow("ideographic space around") << QStringLiteral("\u300012\t") << std::optional(12.0);
        QTest::newRow("exponent") << "1e2" << std::optional(100.0);
        QTest::newRow("negative becomes zero") << "-5" << std::optional(0.0);
        QTest::newRow("minutes") << "1:30" << std::optional(90.0);
        QTest::newRow("fractional seconds") << "1:30.5" << std::optional(90.5);
        QTest::newRow("own format") << "0:05.20" << std::optional(5.2);
        // With colons present a comma works as the decimal mark: 3600 + 2 * 60 + 3.45 = 3723.45.
        // Without a colon, "1,5" is refused.
        QTest::newRow("comma in a timestamp") << "1:02:03,45" << std::optional(3723.45);
        QTest::newRow("SRT time") << "00:01:02,500" << std::optional(62.5);
        QTest::newRow("text after a space") << "0:05.20 later" << std::optional(5.2);
        // The empty piece goes before the pieces are counted, so this reads as 1:30, while ":30"
        // is left with a single piece and fails.
        QTest::newRow("empty piece dropped") << "1::30" << std::optional(90.0);
        // The sign belongs to its own piece, not to the whole time: -60 + 30 = -30, which becomes
        // 0. In the next row 60 - 30 leaves 30.
        QTest::newRow("negative minutes, clamped to zero") << "-1:30" << std::optional(0.0);
        QTest::newRow("negative seconds piece") << "1:-30" << std::optional(30.0);
        QTest::newRow("fraction of a minute") << "1,5:2" << std::optional(92.0);
        QTest::newRow("exponent in the seconds") << "0:0:1e1" << std::optional(10.0);
        QTest::newRow("exponent in the minutes") << "1e2:00" << std::optional(6000.0);
        // Each piece is finite by itself; the minutes times 60 exceed the range of a double, so
        // the total has to be checked too.
        QTest::newRow("pieces overflowing") << "1e308:1e308" << std::optional<double>();
        QTest::newRow("one piece") << ":30" << std::optional<double>();
        QTest::newRow("comma outside a timestamp") << "1,5" << std::optional<double>();
        QTest::newRow("four pieces") << "1:2:3:4" << std::optional<double>();
        QTest::newRow("letters") << "abc" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("infinity") << "inf" << std::optional<double>();
        QTest::newRow("infinity in a piece") << "1:inf" << std::optional<double>();
        QTest::newRow("not a number") << "nan" << std::optional<double>();
        QTest::newRow("hexadecimal") << "0x10" << std::optional<double>();
        QTest::newRow("hexadecimal piece") << "1:0x1p3" << std::optional<double>();
        QTest::newRow("leading garbage") << "x12" << std::optional<double>();
        QTest::newRow("trailing garbage") << "12abc" << std::optional<double>();
        QTest::newRow("overflow") << "1e999" << std::optional<double>();
        QTest::newRow("line break is no blank") << "12\n" << std::optional<double>();
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        const std::optional<double> parsed = parseTimecode(text);
        // Must come before the value is read: QCOMPARE leaves the slot on a mismatch, so the
        // dereference below runs only when both sides hold a value.
        QCOMPARE(parsed.has_value(), seconds.has_value());
        if (seconds)
            QVERIFY(std::abs(*parsed - *seconds) < 1e-9);
    }

    void roundTrip()
    {
        // Hundredths of a second on both sides of the carries: 5999 is 0:59.99 and 6000 is
        // 1:00.00, 359999 is 59:59.99 and 360000 is 1:00:00.00. The tolerance is far below one
        // hundredth, so a slip of a single step fails.
        for (int c : {0, 1, 520, 5999, 6000, 359999, 360000, 372345, 3600000}) {
            const double seconds = c / 100.0;
            QVERIFY(std::abs(*parseTimecode(formatTimecode(seconds)) - seconds) <= 0.0005);
        }
    }

    // The field commits once per Return or focus loss, and only a valid, changed time.
    void timeFieldCommits()
    {
        // The draft has two decimals but the value keeps 1.234. Committing before beginEditing
        // yields nothing; afterwards even the untouched text yields 1.23, since it differs from
        // the value by 0.004. That commit also ends the edit, so the next one is empty.
        TimeFieldDraft field(1.234);
        QCOMPARE(field.draft(), QStringLiteral("0:01.23"));
        QCOMPARE(field.commit(), std::nullopt);
        field.beginEditing();
        QCOMPARE(field.commit(), std::optional(1.23));
        QCOMPARE(field.commit(), std::nullopt);

        field.setValue(5);
        field.beginEditing();
        // A refused text is dropped on commit and the draft returns to the current value.
        field.edit(QStringLiteral("abc"));
        QCOMPARE(field.commit(), std::nullopt);
        QCOMPARE(field.draft(), QStringLiteral("0:05.00"));

        field.beginEditing();
        field.edit(QStringLiteral("0:07"));
        // A value arriving during an edit must not overwrite what is being typed. It is kept
        // underneath: commit reports 7, then the draft shows 6, because commit does not store its
        // own result as the value.
        field.setValue(6);
        QCOMPARE(field.draft(), QStringLiteral("0:07"));
        QCOMPARE(field.commit(), std::optional(7.0));
        QCOMPARE(field.draft(), QStringLiteral("0:06.00"));

        field.beginEditing();
        // Valid text, but 0.0004 away from 6 counts as unchanged.
        field.edit(QStringLiteral("6.0004"));
        QCOMPARE(field.commit(), std::nullopt);
    }

    void shift_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("plus sign") << "+1.5" << std::optional(1.5);
        QTest::newRow("plain") << "1.50" << std::optional(1.5);
        // Unlike a timecode, a shift keeps its sign. Zero is refused like bad text, and blanks are
        // not trimmed.
        QTest::newRow("negative") << "-2" << std::optional(-2.0);
        QTest::newRow("zero") << "0" << std::optional<double>();
        QTest::newRow("letters") << "abc" << std::optional<double>();
        QTest::newRow("leading blank") << " 1" << std::optional<double>();
        QTest::newRow("infinity") << "inf" << std::optional<double>();
        QTest::newRow("not a number") << "nan" << std::optional<double>();
        QTest::newRow("hexadecimal") << "0x10" << std::optional<double>();
        QTest::newRow("overflow") << "1e999" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("only plus") << "+" << std::optional<double>();
    }

    void shift()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(parseShift(text), seconds);
    }
};

// Text handling needs no GUI application. The include after this line is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_Timecode)
#include "tst_Timecode.moc"
