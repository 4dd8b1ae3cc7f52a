/*
 * Checks two text functions, cleanTranscription and collapseRepeats, against tables of input and
 * expected output. Qt Test runs each _data slot first, then calls the slot of the same name once
 * per row. Several rows come in pairs, one on either side of a limit. The rows share no state, so
 * they can be added or reordered freely.
 */
#include "speech/TranscriptCleaner.h"

#include <QTest>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

class tst_TranscriptCleaner : public QObject
{
    Q_OBJECT

private slots:
    void cleanTranscription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parenthesised annotation") << u"(音樂)你好"_s << u"你好"_s;
        QTest::newRow("square-bracket annotation") << u"[Music] hello"_s << u"hello"_s;
        QTest::newRow("full-width parentheses") << u"好（掌聲）啊"_s << u"好啊"_s;
        QTest::newRow("lenticular brackets") << u"【字幕】內容"_s << u"內容"_s;
        QTest::newRow("mismatched kinds still match") << u"a(掌聲】b"_s << u"ab"_s;
        const QString letters = u"abcdefghijklmnopqrstuvwxyz"_s;
        QTest::newRow("24 characters inside are removed") << u"x(" + letters.left(24) + u")y" << u"xy"_s;
        QTest::newRow("25 characters inside stay") << u"x(" + letters.left(25) + u")y"
                                                   << u"x(" + letters.left(25) + u")y";
        // The match runs from the first opener to the first closer: "((a)" is removed and the
        // second closer is left over.
        QTest::newRow("nested pairs leave one closer") << u"((a))"_s << u")"_s;
        QTest::newRow("phrase, any case") << u"THANKS FOR WATCHING"_s << QString();
        QTest::newRow("phrase keeps the full stop") << u"thank you for watching."_s << u"."_s;
        QTest::newRow("spaces around a phrase stay inside")
            << u"好 感謝觀看 的"_s << u"好  的"_s;
        QTest::newRow("credit line") << u"字幕由Amara.org社群提供"_s << QString();
        QTest::newRow("spaced credit line") << u"字幕由 Amara.org 社群提供"_s << QString();
        QTest::newRow("English credit line") << u"Subtitles by the Amara.org community"_s << QString();
        QTest::newRow("Japanese sign-off") << u"ご視聴ありがとうございました"_s << QString();
        // Three and four copies are each too few to collapse, but the seven that meet once the
        // annotation is gone become two, so removal has to come first.
        QTest::newRow("repeats collapse after removal") << u"哈哈哈(笑)哈哈哈哈"_s << u"哈哈"_s;
        QTest::newRow("ordinary text untouched") << u"今天天氣很好。"_s << u"今天天氣很好。"_s;
    }

    void cleanTranscription()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The slot's own name hides the function, so the call needs its namespace.
        QCOMPARE(qelo::speech::cleanTranscription(text), expected);
    }

    void collapseRepeats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seven singles become two") << u"哈哈哈哈哈哈哈"_s << u"哈哈"_s;
        QTest::newRow("six singles stay") << u"哈哈哈哈哈哈"_s << u"哈哈哈哈哈哈"_s;
        QTest::newRow("pair seven times") << u"ababababababab"_s << u"abab"_s;
        // The run of single letters shrinks to "aa" first; its last a then belongs to the pairs,
        // which shrink to "abab", leaving "a" + "abab".
        QTest::newRow("singles, then pairs") << u"aaaaaaabababababababab"_s << u"aabab"_s;
        QTest::newRow("whitespace run stays") << u"a       b"_s << u"a       b"_s;
        QTest::newRow("unit with a space collapses, then trims") << u"ha ha ha ha ha ha ha "_s << u"ha ha"_s;
        QTest::newRow("short text only trimmed") << u"  哈哈哈 \n"_s << u"哈哈哈"_s;
        QTest::newRow("repeat inside text") << u"我說好好好好好好好好的"_s << u"我說好好的"_s;
        QTest::newRow("eight-character unit") << u"abcdefgh"_s.repeated(7) << u"abcdefgh"_s.repeated(2);
        QTest::newRow("nine-character unit is not a unit")
            << u"abcdefghi"_s.repeated(7) << u"abcdefghi"_s.repeated(7);
        QTest::newRow("emoji counted as one character") << u"👍🏽"_s.repeated(7) << u"👍🏽"_s.repeated(2);
        // Four copies of one form and three of the other pass the limit of six only when counted
        // together.
        QTest::newRow("canonically equal forms are one unit")
            << (u"é"_s.repeated(4) + u"e\u0301"_s.repeated(3)) << u"éé"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void collapseRepeats()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // More than six copies in a row are cut to two.
        QCOMPARE(qelo::speech::collapseRepeats(text, 6, 2), expected);
    }
};

QTEST_APPLESS_MAIN(tst_TranscriptCleaner)
#include "tst_TranscriptCleaner.moc"
