/*
 * Checks text helpers that treat CJK and other scripts differently: a classifier for single code
 * points, a function that joins two pieces of cue text, and two filters that keep only letters or
 * only CJK characters. Every check is a table of inputs and expected results. The tables lean on
 * range edges, on characters outside the 16-bit range and on empty strings.
 */
#include "common/CjkText.h"

#include <QTest>

using namespace qelo;

class tst_CjkText : public QObject
{
    Q_OBJECT

private slots:
    // Full-width forms and ideographic punctuation count as CJK, while Hangul and bopomofo don't.
    // U+FFF0 and U+2FA20 are the first code points past their ranges and pin the upper ends.
    void isCJK_data()
    {
        QTest::addColumn<uint>("scalar");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ideograph 中") << uint(0x4E2D) << true;
        QTest::newRow("hiragana か") << uint(U'か') << true;
        QTest::newRow("katakana カ") << uint(U'カ') << true;
        QTest::newRow("ideographic full stop 。") << uint(U'。') << true;
        QTest::newRow("full-width comma ，") << uint(U'，') << true;
        QTest::newRow("full-width Ｈ") << uint(0xFF28) << true;
        QTest::newRow("extension B U+20000") << uint(0x20000) << true;
        QTest::newRow("last supplementary U+2FA1F") << uint(0x2FA1F) << true;
        QTest::newRow("Latin A") << uint(U'A') << false;
        QTest::newRow("é") << uint(U'é') << false;
        QTest::newRow("Hangul 한") << uint(0xD55C) << false;
        QTest::newRow("bopomofo U+3100") << uint(0x3100) << false;
        QTest::newRow("just past full-width forms U+FFF0") << uint(0xFFF0) << false;
        QTest::newRow("just past supplementary U+2FA20") << uint(0x2FA20) << false;
    }

    void isCJK()
    {
        QFETCH(uint, scalar);
        QFETCH(bool, expected);
        QCOMPARE(common::isCJK(char32_t(scalar)), expected);
    }

    // Spaces at the seam are trimmed first, then one space is put in unless either side of the
    // seam is CJK or the right part begins with punctuation. An empty part yields the other one
    // unchanged.
    void joinCueText_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Latin words get a space") << "Hello" << "world" << "Hello world";
        QTest::newRow("CJK on the left") << "你好" << "world" << "你好world";
        QTest::newRow("CJK on the right") << "Hello" << "世界" << "Hello世界";
        QTest::newRow("full-width punctuation") << "Hello" << "，世界" << "Hello，世界";
        QTest::newRow("ASCII punctuation on the right") << "Hello" << ", world" << "Hello, world";
        QTest::newRow("opening bracket is punctuation") << "Hello" << "(note)" << "Hello(note)";
        QTest::newRow("empty left") << "" << "world" << "world";
        QTest::newRow("empty right") << "Hello" << "" << "Hello";
        QTest::newRow("both empty") << "" << "" << "";
        // Follows from Hangul not being CJK for isCJK: Korean puts spaces between words.
        QTest::newRow("Korean spaced like Latin") << "안녕" << "하세요" << "안녕 하세요";
        QTest::newRow("spaces and tabs trimmed") << "Hello " << "\t  world" << "Hello world";
        QTest::newRow("ideographic space trimmed") << "Hello\u3000" << "world" << "Hello world";
        // The left part is empty once trimmed, so no space is left in front of "world".
        QTest::newRow("only spaces on the left") << "  " << " world" << "world";
        // A line break is not trimmed and does not replace the space either.
        QTest::newRow("line break kept, then a space") << "Hello\n" << "world" << "Hello\n world";
        // Punctuation suppresses the space only when it opens the right part; at the end of the
        // left part it has no such effect.
        QTest::newRow("left punctuation does not glue") << "Hello," << "world" << "Hello, world";
        // In UTF-16 this ideograph is a surrogate pair, so the seam has to be judged by whole code
        // points. Looking at the last QChar alone would see half a character and insert a space.
        QTest::newRow("supplementary ideograph at the seam")
            << QString::fromUcs4(U"a\U00020000") << "b" << QString::fromUcs4(U"a\U00020000b");
    }

    void joinCueText()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, expected);
        QCOMPARE(common::joinCueText(left, right), expected);
    }

    // Runs one text through both filters. lettersOnly drops digits, spaces and punctuation;
    // cjkOnly keeps what counts as CJK, punctuation included, which is why "、" and "。" survive
    // only in the last column of the kana row.
    void filters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("cjk");
        QTest::newRow("mixed") << "Hi, 你好 123!" << "Hi你好" << "你好";
        QTest::newRow("combining mark kept as a letter") << "e\u0301!" << "e\u0301" << "";
        QTest::newRow("kana and punctuation") << "カタ、かな。" << "カタかな" << "カタ、かな。";
        QTest::newRow("supplementary ideograph") << QString::fromUcs4(U"\U00020000x") << QString::fromUcs4(U"\U00020000x")
                                                 << QString::fromUcs4(U"\U00020000");
        QTest::newRow("empty") << "" << "" << "";
    }

    void filters()
    {
        QFETCH(QString, text);
        QFETCH(QString, letters);
        QFETCH(QString, cjk);
        QCOMPARE(common::lettersOnly(text), letters);
        QCOMPARE(common::cjkOnly(text), cjk);
    }
};

// No application object is created; these are plain string functions that need no event loop.
QTEST_APPLESS_MAIN(tst_CjkText)
#include "tst_CjkText.moc"
