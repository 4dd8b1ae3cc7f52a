/*
 * Checks three functions that deal with punctuation in dictated text: turning spoken commands into
 * marks, stripping marks, and fixing the first letter of a piece of text. The first two map a
 * string and a flag to a new string. The third also takes an optional flag by reference, which
 * says how the next letter should be written and is cleared once used, so a caller can carry it
 * from piece to piece.
 */
#include "text/SpokenPunctuation.h"

#include <QTest>

class tst_SpokenPunctuation : public QObject
{
    Q_OBJECT

private slots:
    void applyCommands_data()
    {
        QTest::addColumn<QString>("text");
        // When false, the punctuation already in the text is stripped; when true, it stays.
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("expected");

        QTest::newRow("chinese comma") << "你好逗號世界" << true << "你好，世界";
        QTest::newRow("english comma") << "hello comma world" << true << "hello, world";
        QTest::newRow("full stop capitalises next") << "hello full stop how are you" << true << "hello. How are you";
        // The recogniser ended a sentence at the command. The comma replaces its stop, and the
        // capital that came with the stop goes too.
        QTest::newRow("recogniser's stop after command") << "Hello comma. How are you" << true
                                                         << "Hello, how are you";
        QTest::newRow("pronoun I keeps its capital") << "Hello comma. I am here" << true << "Hello, I am here";
        // A neighbour such as 講 before or 嘅 after shows that the speaker is talking about the
        // mark, so the words stay as they are.
        QTest::newRow("talked about after 講") << "我想講逗號呢個字" << true << "我想講逗號呢個字";
        QTest::newRow("talked about before 嘅") << "逗號嘅用法" << true << "逗號嘅用法";
        QTest::newRow("同埋 after is still a command") << "好逗號同埋你" << true << "好，同埋你";
        QTest::newRow("the word comma") << "the word comma" << true << "the word comma";
        // The mark in front makes it a command, and the two commas become one.
        QTest::newRow("mark before command forces it") << "好，逗號" << true << "好，";
        QTest::newRow("quotes") << "開引號你好閂引號" << true << "「你好」";
        QTest::newRow("english open quote is no command") << "say open quote hi" << true << "say open quote hi";
        QTest::newRow("new line") << "第一行換行第二行" << true << "第一行\n第二行";
        QTest::newRow("new paragraph") << "first new paragraph second" << true << "first\n\nSecond";
        QTest::newRow("strip without keep") << "你好，世界。" << false << "你好世界";
        QTest::newRow("decimal and abbreviation points stay") << "3.14 e.g" << false << "3.14 e.g";
        QTest::newRow("any case, any spacing") << "end Full  Stop next" << true << "end. Next";
        QTest::newRow("one-word fullstop is no command") << "a fullstop here" << true << "a fullstop here";
        QTest::newRow("unchanged without commands") << "Hello, World. 你好。" << true << "Hello, World. 你好。";
        QTest::newRow("latin question mark") << "really question mark yes" << true << "really? Yes";
        // A Chinese command gives an ASCII mark when Latin text stands on both sides, and a wide
        // one otherwise. An English command gives an ASCII mark even after Han, as two rows down.
        QTest::newRow("chinese word between latin") << "OK逗號fine" << true << "OK, fine";
        QTest::newRow("chinese word, one latin side") << "好逗號fine" << true << "好，fine";
        QTest::newRow("ascii word, one latin side") << "好 comma fine" << true << "好, fine";
        QTest::newRow("latin brackets get a gap") << "see 開括號 note 閂括號 here" << true << "see (note) here";
        // A mark before an opening quote is kept, whereas one before a spoken comma is merged with
        // it.
        QTest::newRow("kept lead mark before open") << "好，開引號hi" << true << "好，「hi";
        QTest::newRow("command at the start") << "逗號你好" << true << "，你好";
        QTest::newRow("ellipsis") << "等等省略號" << true << "等等……";
    }
    void applyCommands()
    {
        QFETCH(QString, text);
        QFETCH(bool, keep);
        QFETCH(QString, expected);
        QCOMPARE(qelo::text::applySpokenCommands(text, keep), expected);
    }

    void stripPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("expected");

        // Without the space the two Latin words would run together.
        QTest::newRow("wide mark between latin becomes space") << "OK，fine" << true << "OK fine";
        QTest::newRow("wide marks vanish") << "你好，世界。" << true << "你好世界";
        // An ASCII mark goes before a space, at the end or next to Han. Between Latin letters or
        // digits it stays, which protects 3.14 and e.g.
        QTest::newRow("ascii before space and end") << "Hello, world!" << true << "Hello world";
        QTest::newRow("ascii before han") << "OK,好" << true << "OK好";
        QTest::newRow("ascii after han") << "好,OK" << true << "好OK";
        QTest::newRow("inner points stay") << "3.14 e.g" << true << "3.14 e.g";
        // Taking out the comma leaves three spaces in a row, which become one.
        QTest::newRow("double spaces fold") << "a ,  b" << true << "a b";
        // Trimming takes the ideographic space at the front as well. The line break at the end
        // stops it, so the space before the break remains.
        QTest::newRow("trim keeps line breaks") << "\u3000 hi \n" << true << "hi \n";
        QTest::newRow("no trim") << " hi " << false << " hi ";
    }
    void stripPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(bool, trim);
        QFETCH(QString, expected);
        QCOMPARE(qelo::text::stripPunctuation(text, trim), expected);
    }

    void fixCapitalization_data()
    {
        QTest::addColumn<QString>("piece");
        // A plain number stands in for the optional flag to keep the rows short.
        QTest::addColumn<int>("state"); // -1 none, 0 false, 1 true
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("stateAfter");

        QTest::newRow("none leaves alone") << " hello" << -1 << " hello" << -1;
        QTest::newRow("capital") << " hello" << 1 << " Hello" << -1;
        QTest::newRow("small") << "Hello" << 0 << "hello" << -1;
        QTest::newRow("I stays") << "I am" << 0 << "I am" << -1;
        QTest::newRow("I'm stays") << "I'm here" << 0 << "I'm here" << -1;
        // No letter has been seen yet, so the state waits for the next piece.
        QTest::newRow("white space only keeps state") << " \n " << 1 << " \n " << 1;
        // Han has no case but still begins the sentence, so the Latin word after it keeps its
        // small letter.
        QTest::newRow("han uses up state") << "好 hello" << 1 << "好 hello" << -1;
    }
    void fixCapitalization()
    {
        QFETCH(QString, piece);
        QFETCH(int, state);
        QFETCH(QString, expected);
        QFETCH(int, stateAfter);
        std::optional<bool> flag = state < 0 ? std::nullopt : std::optional<bool>(state == 1);
        QCOMPARE(qelo::text::fixCapitalization(piece, flag), expected);
        // Read after the call above, which changes the flag. The condition asks whether a value is
        // present, not whether it is true.
        QCOMPARE(flag ? int(*flag) : -1, stateAfter);
    }
};

QTEST_GUILESS_MAIN(tst_SpokenPunctuation)
#include "tst_SpokenPunctuation.moc"
