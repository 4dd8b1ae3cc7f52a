/*
 * Checks counting, cutting and shortening of text by grapheme clusters, the units a reader sees as
 * one character. Three sample strings that each form a single cluster out of several code points
 * serve the tables below, where a function working on UTF-16 units or code points would give other
 * numbers.
 */
#include "common/Graphemes.h"

#include <QTest>

using namespace qelo;

namespace {
const QString decomposedE = QStringLiteral("e\u0301");                // é as two code points
// Five code points and eight UTF-16 units: three surrogate pairs held together by two zero-width
// joiners.
const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one emoji
const QString flag = QString::fromUtf8("\U0001F1ED\U0001F1F0");       // regional indicator pair
} // namespace

class tst_Graphemes : public QObject
{
    Q_OBJECT

private slots:
    void count_data()
    {
        QTest::addColumn<QString>("text");
        // Rows spell out qsizetype because QTest demands the exact column type; a bare int literal
        // would be rejected.
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ASCII") << "hello" << qsizetype(5);
        QTest::newRow("CJK") << "你好嗎" << qsizetype(3);
        QTest::newRow("combining accent is one") << decomposedE << qsizetype(1);
        QTest::newRow("joined family emoji is one") << family << qsizetype(1);
        QTest::newRow("flag is one") << flag << qsizetype(1);
        QTest::newRow("supplementary ideograph is one") << QString::fromUcs4(U"\U00020000") << qsizetype(1);
        QTest::newRow("CRLF is one") << "\r\n" << qsizetype(1);
    }

    void count()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, expected);
        QCOMPARE(common::graphemeCount(text), expected);
    }

    // A limit beyond the length returns the whole text, and a negative one behaves like zero.
    void prefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter than the limit") << "abc" << qsizetype(5) << "abc";
        QTest::newRow("exactly the limit") << "abc" << qsizetype(3) << "abc";
        QTest::newRow("cut") << "abcdef" << qsizetype(2) << "ab";
        QTest::newRow("zero") << "abc" << qsizetype(0) << "";
        QTest::newRow("negative") << "abc" << qsizetype(-1) << "";
        QTest::newRow("never splits a combining accent") << decomposedE + decomposedE << qsizetype(1) << decomposedE;
        QTest::newRow("never splits an emoji") << family + "x" << qsizetype(1) << family;
        // Four regional indicators in a row pair up from the start, so one cluster is the first
        // two of them.
        QTest::newRow("never splits a flag") << flag + flag << qsizetype(1) << flag;
    }

    void prefix()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(QString, expected);
        QCOMPARE(common::graphemePrefix(text, count), expected);
    }

    // The ellipsis comes on top of the limit: "abcd" cut to 3 gives three letters plus "…", four
    // clusters in all. Text that fits exactly is returned without one.
    void truncated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits, no ellipsis") << "abc" << qsizetype(3) << "abc";
        QTest::newRow("cut gets an ellipsis") << "abcd" << qsizetype(3) << "abc…";
        // 16 UTF-16 units but two clusters, so a limit of 2 cuts nothing.
        QTest::newRow("counts clusters, not code units") << family + family << qsizetype(2) << family + family;
        // Even a limit of zero adds no ellipsis when there was nothing to cut.
        QTest::newRow("empty stays empty") << "" << qsizetype(0) << "";
    }

    void truncated()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, expected);
        QCOMPARE(common::graphemeTruncated(text, limit), expected);
    }
};

QTEST_APPLESS_MAIN(tst_Graphemes)
#include "tst_Graphemes.moc"
