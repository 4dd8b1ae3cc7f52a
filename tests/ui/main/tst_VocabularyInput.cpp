/*
 * Checks the free functions that split typed text into terms, decide whether something can be
 * added, and wrap sized items into lines. For the functions ending in _data, Qt Test runs them
 * first and then calls the test of the same name once per row, where QFETCH reads the columns by
 * name. The tests share no state, so a row can be added or changed on its own.
 */
#include "ui/main/FlowGeometry.h"
#include "ui/main/VocabularyInput.h"

#include <QTest>

using namespace qelo::ui;
using namespace Qt::StringLiterals;

class tst_VocabularyInput : public QObject
{
    Q_OBJECT

private slots:
    void terms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("three separators, spaces trimmed")
            << u"黃大仙、 MacBook Pro ,Kubernetes，"_s << QStringList{} << QStringList{"黃大仙", "MacBook Pro", "Kubernetes"};
        QTest::newRow("only separators and spaces") << u",,、 ，"_s << QStringList{} << QStringList{};
        // Case matters in the comparison: "MacBook" is already stored and is dropped, while
        // "macbook" counts as another term and is added.
        QTest::newRow("stored terms compare exactly") << u"macbook, MacBook"_s << QStringList{"MacBook"}
                                                      << QStringList{"macbook"};
        QTest::newRow("a repeat within one input is added once") << u"AI, AI，AI"_s << QStringList{}
                                                                  << QStringList{"AI"};
        QTest::newRow("ideographic and no-break spaces trimmed") << u"\u3000詞\u00a0\t"_s << QStringList{}
                                                                 << QStringList{"詞"};
        QTest::newRow("line breaks are not trimmed") << u"a\n"_s << QStringList{} << QStringList{"a\n"};
    }

    void terms()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, added);
        QCOMPARE(newTerms(input, stored), added);
    }

    void addButtons()
    {
        // A term needs something other than spaces, but a rule may look for a single space, so the
        // two checks answer differently for blank text.
        QVERIFY(!canAddTerms(u"   "_s));
        QVERIFY(canAddTerms(u" x "_s));
        QVERIFY(canAddRule(u" "_s));
        QVERIFY(!canAddRule(u""_s));
        QCOMPARE(replacementText(u""_s), u"（刪除）"_s);
        QCOMPARE(replacementText(u"嗎"_s), u"嗎"_s);
    }

    void flow_data()
    {
        QTest::addColumn<QList<QSizeF>>("items");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QPointF>>("positions");

        // With a gap of 6 the items start at 0 and 46; a third at 92 would end at 132, past 100,
        // so it drops to y = 28 + 6 = 34. The expected width counts the gap after the last item, 2
        // * (40 + 6) = 92, the height does not: 28 + 6 + 28 = 62.
        QTest::newRow("two per line") << QList<QSizeF>{{40, 28}, {40, 28}, {40, 28}} << qreal(100) << QSizeF(92, 62)
                                      << QList<QPointF>{{0, 0}, {46, 0}, {0, 34}};
        QTest::newRow("too wide alone is capped and placed first") << QList<QSizeF>{{150, 28}} << qreal(100)
                                                                   << QSizeF(100, 28) << QList<QPointF>{{0, 0}};
        // The lines start at 0, 20 + 6 = 26 and 26 + 28 + 6 = 60, so the height is 60 + 10 = 70.
        QTest::newRow("too wide after another starts its own line")
            << QList<QSizeF>{{30, 20}, {150, 28}, {10, 10}} << qreal(100) << QSizeF(100, 70)
            << QList<QPointF>{{0, 0}, {0, 26}, {0, 60}};
        QTest::newRow("line height is the tallest item") << QList<QSizeF>{{20, 10}, {20, 30}, {90, 5}} << qreal(100)
                                                         << QSizeF(96, 41) << QList<QPointF>{{0, 0}, {26, 0}, {0, 36}};
        QTest::newRow("nothing") << QList<QSizeF>{} << qreal(100) << QSizeF(0, 0) << QList<QPointF>{};
    }

    void flow()
    {
        QFETCH(QList<QSizeF>, items);
        QFETCH(qreal, width);
        QFETCH(QSizeF, size);
        QFETCH(QList<QPointF>, positions);
        QCOMPARE(flowSize(items, 6, width), size);
        QCOMPARE(flowPositions(items, 6, QRectF(0, 0, width, 500)), positions);

        // Placed inside bounds that do not start at the origin, everything moves with them.
        QList<QPointF> moved;
        for (const QPointF &p : positions)
            moved << p + QPointF(12, 8);
        // The height of 500 exceeds what the rows need; only the width makes lines wrap.
        QCOMPARE(flowPositions(items, 6, QRectF(12, 8, width, 500)), moved);
    }

    void unboundedFlowIsOneLine()
    {
        QCOMPARE(flowSize({{40, 28}, {40, 28}}, 6, std::nullopt), QSizeF(92, 28));
    }
};

QTEST_GUILESS_MAIN(tst_VocabularyInput)
#include "tst_VocabularyInput.moc"
