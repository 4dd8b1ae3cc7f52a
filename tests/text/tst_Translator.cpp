/*
 * Tests the translator in two tables: how it settles the source language, and what translate
 * returns for a list of texts. A hint takes precedence and the text is examined only without one.
 * In these rows translate succeeds only when source and target are the same language, returning
 * the texts unchanged; otherwise it reports unavailable.
 */
#include "text/Translator.h"

#include <QTest>

using namespace qelo::text;
using qelo::llm::TranslationTarget;

// Both types are used as test columns, so the meta-type system has to know them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(TranslationTarget)

class tst_Translator : public QObject
{
    Q_OBJECT

private slots:
    // The hints yue and zh are both mapped to zh-Hant, while zh-Hans and ko pass through as they
    // are. In the ko row the text is English, which shows that it is not consulted when a hint
    // exists.
    void detectSourceLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("yue hint") << std::optional<QString>("yue") << "" << std::optional<QString>("zh-Hant");
        QTest::newRow("zh hint") << std::optional<QString>("zh") << "" << std::optional<QString>("zh-Hant");
        QTest::newRow("zh-Hans hint") << std::optional<QString>("zh-Hans") << "" << std::optional<QString>("zh-Hans");
        QTest::newRow("other hint") << std::optional<QString>("ko") << "hello" << std::optional<QString>("ko");
        QTest::newRow("english text")
            << none << "The meeting will start at nine tomorrow morning in the main office."
            << std::optional<QString>("en");
        QTest::newRow("japanese text") << none << "明日の会議は午前九時から本社で始まります。よろしくお願いします。"
                                       << std::optional<QString>("ja");
        QTest::newRow("traditional text") << none << "明天的會議將在總辦事處舉行，請各位準時出席並帶備相關文件。"
                                          << std::optional<QString>("zh-Hant");
        // Digits and punctuation belong to no language, so the result is nullopt and not a guess.
        QTest::newRow("nothing to recognise") << none << "12345 !!!" << none;
    }
    void detectSourceLanguage()
    {
        QFETCH(std::optional<QString>, hint);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(Translator::detectSourceLanguage(hint, text), expected);
    }

    // The column unchanged means success with the input returned; false means the unavailable
    // error.
    void translate_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<TranslationTarget>("target");
        QTest::addColumn<bool>("unchanged");
        const std::optional<QString> none;
        QTest::newRow("empty list") << QStringList{} << none << TranslationTarget::english << false;
        // Source and target are both English here, yet the call fails: a list without any text is
        // turned away before equality of languages can help.
        QTest::newRow("only empty texts") << QStringList{"", ""} << std::optional<QString>("en")
                                          << TranslationTarget::english << false;
        // English has to be detected although the first text is empty and the last is Chinese. The
        // whole list then comes back, 再見 included.
        QTest::newRow("english to english")
            << QStringList{"", "Good morning everyone, thank you all for coming today.", "再見"} << none
            << TranslationTarget::english << true;
        QTest::newRow("yue to zh-Hant") << QStringList{"你好"} << std::optional<QString>("yue")
                                        << TranslationTarget::traditionalChinese << true;
        QTest::newRow("yue to en is not installed") << QStringList{"你好"} << std::optional<QString>("yue")
                                                    << TranslationTarget::english << false;
        // The two scripts count as different languages, so this pair needs a real translation.
        QTest::newRow("zh-Hans to zh-Hant differs") << QStringList{"你好"} << std::optional<QString>("zh-Hans")
                                                    << TranslationTarget::traditionalChinese << false;
    }
    void translate()
    {
        QFETCH(QStringList, texts);
        QFETCH(std::optional<QString>, hint);
        QFETCH(TranslationTarget, target);
        QFETCH(bool, unchanged);
        Translator translator;
        const auto result = translator.translate(texts, hint, target);
        // QCOMPARE leaves the function on a mismatch, so below this line *result is read only when
        // it holds a value and error() only when it does not.
        QCOMPARE(result.has_value(), unchanged);
        if (unchanged)
            QCOMPARE(*result, Translations(texts.begin(), texts.end()));
        else
            QCOMPARE(result.error(), TranslatorError::unavailable);
    }
};

QTEST_GUILESS_MAIN(tst_Translator)
#include "tst_Translator.moc"
