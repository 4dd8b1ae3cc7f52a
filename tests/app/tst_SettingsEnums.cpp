/*
 * Checks the enumerations used in the settings: their stored texts, their order, their JSON form,
 * their display names, and how the "follow system" Chinese script is resolved. The helpers are
 * templates over the enum type, so the tests take one or two enums as samples instead of going
 * through them all. The stored texts are compared literally, because a changed text would no
 * longer match settings that are already saved.
 */
#include "app/SettingsEnums.h"

#include <QTest>

using namespace qelo::app;

class tst_SettingsEnums : public QObject
{
    Q_OBJECT

private slots:
    void rawValuesMatchExactly_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("isSpokenLanguage");
        QTest::addColumn<bool>("isTranslationTarget");

        // Every text is tried against both enums, which shows that a raw value belongs to its own
        // type: "en" is a translation target but no spoken language.
        QTest::newRow("cantonese") << "cantonese" << true << false;
        QTest::newRow("capitalised Cantonese") << "Cantonese" << false << false;
        // The stored text differs from the case name here: "auto" is accepted, "autoDetect" in the
        // next row is not.
        QTest::newRow("auto") << "auto" << true << false;
        QTest::newRow("case name autoDetect is no raw value") << "autoDetect" << false << false;
        QTest::newRow("en") << "en" << false << true;
        QTest::newRow("en with trailing blank") << "en " << false << false;
        QTest::newRow("case name english is only a spoken language") << "english" << true << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void rawValuesMatchExactly()
    {
        QFETCH(QString, raw);
        QFETCH(bool, isSpokenLanguage);
        QFETCH(bool, isTranslationTarget);
        QCOMPARE(fromRawValue<SpokenLanguage>(raw).has_value(), isSpokenLanguage);
        QCOMPARE(fromRawValue<TranslationTarget>(raw).has_value(), isTranslationTarget);
    }

    // Turns each target into its text and back, then compares the collected texts with a fixed
    // list, so that an added, missing or reordered case fails even when its own round trip works.
    void rawValuesRoundTripInDeclarationOrder()
    {
        const QList<TranslationTarget> targets = allCases<TranslationTarget>();
        QStringList raws;
        for (TranslationTarget target : targets) {
            raws << rawValue(target);
            QCOMPARE(fromRawValue<TranslationTarget>(rawValue(target)), target);
        }
        QCOMPARE(raws, QStringList({"en", "zh-Hant", "zh-Hans", "ja", "ko", "fr", "de", "es"}));
        QCOMPARE(allCases<CapsuleStyle>(),
                 QList({CapsuleStyle::module, CapsuleStyle::led, CapsuleStyle::dot, CapsuleStyle::sequencer}));
        QCOMPARE(rawValue(SpokenLanguage::autoDetect), QStringLiteral("auto"));
        QCOMPARE(rawValue(InterfaceLanguage::traditionalChinese), QStringLiteral("zh-Hant"));
    }

    void jsonFormIsTheRawValue()
    {
        QCOMPARE(toJson(TranslationTarget::simplifiedChinese), QJsonValue(QStringLiteral("zh-Hans")));
        QCOMPARE(enumFromJson<SoundStyle>(QJsonValue(QStringLiteral("wood"))), SoundStyle::wood);
        // A number is not taken as a position in the enum; the JSON form has to be text.
        QCOMPARE(enumFromJson<SoundStyle>(QJsonValue(3)), std::nullopt);
    }

    // No translator is installed in this test, so the names come back as the Chinese source texts.
    void displayNamesWithoutTranslation()
    {
        QCOMPARE(displayName(SpokenLanguage::autoDetect), QStringLiteral("自動偵測"));
        QCOMPARE(displayName(TranslationTarget::spanish), QStringLiteral("西班牙文"));
        QCOMPARE(displayName(SoundStyle::chip), QStringLiteral("8-bit"));
        QCOMPARE(displayName(SoundStyle::off), QStringLiteral("不播放"));
    }

    void followSystemResolvesByFirstChineseLanguage_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<ChineseScript>("expected");

        QTest::newRow("en-US, zh-Hant-TW") << QStringList{"en-US", "zh-Hant-TW"} << ChineseScript::traditionalTW;
        QTest::newRow("ja, zh-Hans-CN") << QStringList{"ja", "zh-Hans-CN"} << ChineseScript::simplified;
        // Without a script in the tag the region decides: SG and CN give simplified, TW gives the
        // Taiwan form.
        QTest::newRow("zh-SG") << QStringList{"zh-SG"} << ChineseScript::simplified;
        QTest::newRow("zh-CN") << QStringList{"zh-CN"} << ChineseScript::simplified;
        QTest::newRow("zh-TW") << QStringList{"zh-TW"} << ChineseScript::traditionalTW;
        QTest::newRow("zh_TW as a locale name") << QStringList{"zh_TW"} << ChineseScript::traditionalTW;
        // Traditional script without a region resolves to the Hong Kong form, the same result as
        // when no Chinese entry is found at all.
        QTest::newRow("zh-Hant") << QStringList{"zh-Hant"} << ChineseScript::traditionalHK;
        QTest::newRow("zh-Hant-HK") << QStringList{"zh-Hant-HK"} << ChineseScript::traditionalHK;
        // A stated script outweighs the region: Hans with HK is simplified.
        QTest::newRow("zh-Hans-HK") << QStringList{"zh-Hans-HK"} << ChineseScript::simplified;
        QTest::newRow("yue-Hant-HK") << QStringList{"yue-Hant-HK"} << ChineseScript::traditionalHK;
        QTest::newRow("no Chinese entry") << QStringList{"en-US", "fr-FR"} << ChineseScript::traditionalHK;
        QTest::newRow("empty list") << QStringList{} << ChineseScript::traditionalHK;
        // The search ends at zh-Hans, although a more specific Chinese entry follows it.
        QTest::newRow("first match wins") << QStringList{"en", "zh-Hans", "zh-Hant-TW"} << ChineseScript::simplified;
    }

    void followSystemResolvesByFirstChineseLanguage()
    {
        QFETCH(QStringList, preferred);
        QFETCH(ChineseScript, expected);
        QCOMPARE(resolved(ChineseScript::followSystem, preferred), expected);
    }

    void concreteScriptsResolveToThemselves()
    {
        // The preference passed in asks for simplified, so the two traditional scripts would
        // change here if a concrete choice consulted the list.
        for (ChineseScript script : {ChineseScript::traditionalHK, ChineseScript::traditionalTW,
                                     ChineseScript::simplified})
            QCOMPARE(resolved(script, {"zh-Hans"}), script);
        // Without a list the result depends on the machine, so the check is just that some
        // concrete script comes back.
        QVERIFY(resolved(ChineseScript::followSystem) != ChineseScript::followSystem);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsEnums)
#include "tst_SettingsEnums.moc"
