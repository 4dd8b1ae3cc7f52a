/*
 * Feeds cleanModelOutput pairs of a model's reply and the text that was sent, and checks whether
 * it returns the tidied reply or falls back to the sent text. Qt Test runs the _data slot first
 * and then the slot of the same name once for each row.
 */
#include "llm/ModelReply.h"

#include <QTest>

using qelo::llm::cleanModelOutput;

class tst_ModelReply : public QObject
{
    Q_OBJECT

private slots:
    void cleanModelOutput_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("reasoning then tagged word") << "<think>想一想\n</think>\n<text>\n你好\n</text>" << "nei hou"
                                                    << "你好";
        QTest::newRow("reasoning alone gives the sent text") << "<think>…</think>" << "原文" << "原文";
        QTest::newRow("39 characters for 5 accepted") << QString(39, u'x') << "abcde" << QString(39, u'x');
        QTest::newRow("40 characters for 5 rejected") << QString(40, u'x') << "abcde" << "abcde";
        // The limit moves with the sent text: 5 characters refuse a reply of 40, while 20
        // characters still accept 59 and refuse 60.
        QTest::newRow("59 characters for 20 accepted") << QString(59, u'y') << QString(20, u'a') << QString(59, u'y');
        QTest::newRow("60 characters for 20 rejected") << QString(60, u'y') << QString(20, u'a') << QString(20, u'a');
        // Each family is one grapheme made of eight UTF-16 units, so this reply has 312 units but
        // counts as 39.
        QTest::newRow("graphemes counted, not code units")
            << QString::fromUtf8("👨‍👩‍👧").repeated(39) << "abcde" << QString::fromUtf8("👨‍👩‍👧").repeated(39);
        QTest::newRow("white space as both arguments") << " \n\t " << " \n\t " << " \n\t ";
        QTest::newRow("reasoning block as both arguments") << "<think>x</think>" << "<think>x</think>"
                                                           << "<think>x</think>";
        QTest::newRow("second reasoning block stays") << "<think>a</think>答<think>b</think>" << "問題"
                                                      << "答<think>b</think>";
        QTest::newRow("inner line breaks stay") << "\n\n第一行\n第二行\n" << "第一行第二行" << "第一行\n第二行";
    }
    void cleanModelOutput()
    {
        QFETCH(QString, reply);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The leading :: picks the function under test; without it the name would mean this slot.
        QCOMPARE(::cleanModelOutput(reply, input), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ModelReply)
#include "tst_ModelReply.moc"
