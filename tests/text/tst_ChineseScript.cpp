/*
 * Checks the text helpers for Chinese: telling the script of a text, finding Han characters,
 * converting between simplified and traditional forms, repairing 系 written for 係, and widening
 * punctuation. Each helper is called by itself with plain input and its return value compared, so
 * the slots share no state. The slots bear the names of the functions they test, and a member
 * hides a namespace function of the same name, hence the fully qualified calls.
 */
#include "text/ChineseScript.h"

#include <QTest>

using namespace qelo::text;
using qelo::llm::ChineseScript;

// These types travel through test table columns, which needs them known to Qt's metatype system.
Q_DECLARE_METATYPE(ScriptKind)
Q_DECLARE_METATYPE(ChineseScript)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_ChineseScript : public QObject
{
    Q_OBJECT

private slots:
    void detectScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<ScriptKind>("expected");

        // A column takes just its exact type, so the empty hint is a typed optional and not
        // std::nullopt.
        const std::optional<QString> none;
        const QString han30 = QString(u'中').repeated(30);
        QTest::newRow("kana sentence") << "これはペンです" << none << ScriptKind::japanese;
        QTest::newRow("30 han 2 kana is chinese") << han30 + "のの" << none << ScriptKind::chinese;
        // Kana make up 3 of 33 characters here, about 9 %, and the text stays Chinese. In the next
        // row they are 3 of 30, and 10 % is enough for Japanese.
        QTest::newRow("30 han 3 kana is chinese") << han30 + "ののの" << none << ScriptKind::chinese;
        QTest::newRow("27 han 3 kana is japanese") << han30.left(27) + "ののの" << none << ScriptKind::japanese;
        QTest::newRow("one hangul one han") << "한中" << none << ScriptKind::korean;
        // A hint of ja or ko decides before the characters are looked at. A hint of yue does not:
        // the kana below still give Japanese.
        QTest::newRow("hint ja on chinese") << "你好" << std::optional<QString>("ja") << ScriptKind::japanese;
        QTest::newRow("hint ko") << "hello" << std::optional<QString>("ko") << ScriptKind::korean;
        QTest::newRow("hint yue counts") << "これはペン" << std::optional<QString>("yue") << ScriptKind::japanese;
        QTest::newRow("latin") << "hello" << none << ScriptKind::unknown;
        QTest::newRow("empty") << "" << none << ScriptKind::unknown;
        QTest::newRow("extension A is han") << QString(QChar(0x3400)) << none << ScriptKind::chinese;
    }
    void detectScript()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, hint);
        QFETCH(ScriptKind, expected);
        QCOMPARE(qelo::text::detectScript(text, hint), expected);
    }

    void containsHan()
    {
        QVERIFY(qelo::text::containsHan(u"abc中"));
        // U+20000 takes two UTF-16 units, so the search has to go by code points and not by single
        // QChars.
        QVERIFY(qelo::text::containsHan(QString::fromUcs4(U"\U00020000")));
        // U+4DC0 is a hexagram symbol between Extension A and the main ideograph block, and it
        // counts as Han as well.
        QVERIFY(qelo::text::containsHan(QString(QChar(0x4DC0))));
        QVERIFY(!qelo::text::containsHan(u"abc かな"));
    }

    void convertScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChineseScript>("script");
        QTest::addColumn<QString>("expected");

        QTest::newRow("hong kong") << "软件开发" << ChineseScript::traditionalHK << "軟件開發";
        // Taiwan's version changes the word, 軟體 for 軟件, and not just the shapes of the characters.
        QTest::newRow("taiwan phrasing") << "软件开发" << ChineseScript::traditionalTW << "軟體開發";
        QTest::newRow("simplified") << "軟件開發" << ChineseScript::simplified << "软件开发";
        QTest::newRow("latin untouched") << "hello" << ChineseScript::simplified << "hello";
    }
    void convertScript()
    {
        QFETCH(QString, text);
        QFETCH(ChineseScript, script);
        QFETCH(QString, expected);
        QCOMPARE(qelo::text::convertScript(text, script), expected);
    }

    // 系 becomes 係 unless a neighbour makes it part of a word, such as 體 or 文 before it, or 統 or 列
    // after it.
    void fixCantoneseHai_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("copula") << "我系學生" << "我係學生";
        QTest::newRow("體系") << "體系" << "體系";
        QTest::newRow("系統") << "系統" << "系統";
        QTest::newRow("中文系") << "中文系" << "中文系";
        QTest::newRow("系列") << "系列" << "系列";
        // The first 系 is followed by another 系 and changes; the second is followed by 統 and stays.
        QTest::newRow("neighbours from the input") << "系系統" << "係系統";
        QTest::newRow("alone") << "系" << "係";
    }
    void fixCantoneseHai()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qelo::text::fixCantoneseHai(text), expected);
    }

    // A mark is widened when Han or kana stands before it. What follows matters for the point: in
    // 三.5 the digit after it keeps it a decimal point.
    void fullWidthPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma after han") << "你好,世界" << "你好，世界";
        QTest::newRow("decimal point") << "版本 3.5" << "版本 3.5";
        QTest::newRow("decimal point after han digit") << "三.5" << "三.5";
        QTest::newRow("point after digit at end") << "第3." << "第3.";
        // The wide mark brings its own spacing, so the space behind it goes.
        QTest::newRow("space after new comma dropped") << "好的, thanks" << "好的，thanks";
        QTest::newRow("latin before comma") << "OK, 好" << "OK, 好";
        QTest::newRow("mark at start") << ",好" << ",好";
        QTest::newRow("after kana") << "です." << "です。";
        QTest::newRow("every mark") << "好?好!好:好;好." << "好？好！好：好；好。";
        QTest::newRow("spaces after existing wide mark") << "好。  再見" << "好。再見";
    }
    void fullWidthPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qelo::text::fullWidthPunctuation(text), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ChineseScript)
#include "tst_ChineseScript.moc"
