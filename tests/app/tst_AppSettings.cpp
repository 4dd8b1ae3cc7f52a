/*
 * Checks how typed settings map to a JSON file: which stored forms are accepted, when a default
 * stands in, what each setter writes, when a change is signalled, and what is saved from a damaged
 * file. A test usually plants raw JSON, opens a QSettings on it, puts an AppSettings on top, and
 * then looks at the getters or parses the file itself. The QSettings is declared before the
 * AppSettings that works on it, so it is destroyed after it. The table tests take their cases from
 * the function of the same name ending in _data.
 */
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "app/SetAside.h"

#include <QDir>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qelo::app;

// Each test gets its own settings file in a fresh folder, read and written through the real JSON format.
class tst_AppSettings : public QObject
{
    Q_OBJECT

private:
    // Replaced by init before each test, or table row, which deletes the folder before it together
    // with its files.
    std::unique_ptr<QTemporaryDir> m_folder;

    QString settingsPath() const { return m_folder->filePath(QStringLiteral("QELO.json")); }

    // Writes the bytes exactly as given, so a test can plant text that is not valid JSON. It has
    // to run before openSettings, which reads the file.
    void writeSettingsFile(const QByteArray &json) const
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    std::unique_ptr<QSettings> openSettings() const
    {
        return std::make_unique<QSettings>(settingsPath(), jsonSettingsFormat());
    }

    // Reads the file on disk and not the open QSettings. The tests call it right after a setter,
    // with no sync between, so a setter has to write at once. A missing or unreadable file gives
    // an empty object, in which a looked-up key is undefined.
    QJsonObject fileContents() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Unlike m_folder this lasts for the whole run, because the program's shared settings stay
    // with one file.
    QTemporaryDir m_configHome;

private slots:
    void initTestCase()
    {
        // Before any settings object exists, so that the program's own file lands in the temporary folder.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
    }

    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void programSettingsLiveInTheConfigurationFolder()
    {
        const QString expected = m_configHome.filePath(QStringLiteral("QELO/QELO.json"));
        QCOMPARE(standardSettings().fileName(), expected);
        QCOMPARE(&AppSettings::shared(), &AppSettings::shared());
        // 24 is not the default of 18, so finding it in the file proves that the setter wrote
        // there.
        AppSettings::shared().setSubtitleMaxChars(24);
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(u"subtitleMaxChars").toInteger(), 24);
    }

    void emptySettingsGiveDefaultsAndWriteNothing()
    {
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QCOMPARE(settings.spokenLanguage(), SpokenLanguage::autoDetect);
        QCOMPARE(settings.cantoneseStyle(), CantoneseStyle::colloquial);
        QCOMPARE(settings.chineseScript(), ChineseScript::followSystem);
        QCOMPARE(settings.dictationMode(), DictationMode::both);
        QCOMPARE(settings.insertionMethod(), InsertionMethod::paste);
        QCOMPARE(settings.hotkey(), Hotkey::modifier(ModifierKey::rightOption));
        QCOMPARE(settings.restoreClipboard(), true);
        QCOMPARE(settings.polishEnabled(), false);
        QCOMPARE(settings.autoPunctuation(), true);
        QCOMPARE(settings.spokenPunctuation(), true);
        QCOMPARE(settings.translateEnabled(), false);
        QCOMPARE(settings.translationTarget(), TranslationTarget::english);
        QCOMPARE(settings.whisperModel(), std::nullopt);
        QCOMPARE(settings.llmBackend(), LLMBackend::automatic);
        // The default depends on the memory of the machine running the test, so it is computed
        // here; localModelDependsOnMemory checks the names with fixed sizes.
        QCOMPARE(settings.localModel(), defaultLocalModel(physicalMemoryBytes()));
        QCOMPARE(settings.soundStyle(), SoundStyle::blip);
        QCOMPARE(settings.capsuleStyle(), CapsuleStyle::module);
        QCOMPARE(settings.saveHistory(), true);
        QCOMPARE(settings.showIndicator(), true);
        QCOMPARE(settings.appearance(), AppearanceMode::system);
        QCOMPARE(settings.floatingAlwaysVisible(), true);
        QCOMPARE(settings.floatingPosition(), std::nullopt);
        QCOMPARE(settings.microphoneUID(), std::nullopt);
        QCOMPARE(settings.hasCompletedOnboarding(), false);
        QCOMPARE(settings.vocabularyInPrompt(), true);
        QCOMPARE(settings.bilingualSubtitles(), false);
        QCOMPARE(settings.subtitleMaxChars(), qint64(18));
        // Pushes out any pending write, so a getter that stored its default would be caught by the
        // two checks that follow.
        defaults->sync();
        QVERIFY(defaults->allKeys().isEmpty());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // Each row plants a single key and names the property that reads it. The two names are the
    // same except for localModel, which is stored under "mlxModel".
    void readsStoredValuesLeniently_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");

        // Wraps the plain strings, because the values streamed into a row must have exactly the
        // types of the columns.
        const auto row = [](const char *name, const char *stored, const char *property, QVariant expected) {
            QTest::newRow(name) << QByteArray(stored) << QByteArray(property) << expected;
        };
        row("raw value", R"({"spokenLanguage":"cantonese"})", "spokenLanguage",
            QVariant::fromValue(SpokenLanguage::cantonese));
        // Raw values are matched with their case: "Cantonese" is unknown, so the default stands.
        row("case differs from raw value", R"({"spokenLanguage":"Cantonese"})", "spokenLanguage",
            QVariant::fromValue(SpokenLanguage::autoDetect));
        row("translation target code", R"({"translationTarget":"ja"})", "translationTarget",
            QVariant::fromValue(TranslationTarget::japanese));
        row("capsule style", R"({"capsuleStyle":"led"})", "capsuleStyle", QVariant::fromValue(CapsuleStyle::led));
        row("capsule style in capitals", R"({"capsuleStyle":"LED"})", "capsuleStyle",
            QVariant::fromValue(CapsuleStyle::module));
        // A number is not a raw value and does not select an enumerator.
        row("enumeration stored as number", R"({"appearance":1})", "appearance",
            QVariant::fromValue(AppearanceMode::system));
        row("true-default boolean stored false", R"({"restoreClipboard":false})", "restoreClipboard", false);
        // A setting that is true by default is turned off only by a real JSON false. Text "false"
        // and the number 0 leave it on.
        row("true-default boolean stored as text", R"({"restoreClipboard":"false"})", "restoreClipboard", true);
        row("true-default boolean stored as number", R"({"saveHistory":0})", "saveHistory", true);
        row("false-default boolean stored true", R"({"polishEnabled":true})", "polishEnabled", true);
        // Settings that are false by default are read more loosely: the text "YES" and the number
        // 1 both count as true.
        row("false-default boolean stored as text", R"({"translateEnabled":"YES"})", "translateEnabled", true);
        row("false-default boolean stored as number", R"({"bilingualSubtitles":1})", "bilingualSubtitles", true);
        row("integer", R"({"subtitleMaxChars":100})", "subtitleMaxChars", qint64(100));
        // Whole numbers are taken as they are, even negative ones.
        row("integer with no range check", R"({"subtitleMaxChars":-3})", "subtitleMaxChars", qint64(-3));
        // Text and fractions are not converted or rounded: "20" and 20.5 both give the default of
        // 18.
        row("integer stored as text", R"({"subtitleMaxChars":"20"})", "subtitleMaxChars", qint64(18));
        row("integer stored as decimal", R"({"subtitleMaxChars":20.5})", "subtitleMaxChars", qint64(18));
        row("optional string", R"({"whisperModel":"large-v3"})", "whisperModel",
            QVariant::fromValue(std::optional<QString>(QStringLiteral("large-v3"))));
        // A number is turned into its text, so 42 reads as "42"; a list has no such form and reads
        // as not set.
        row("optional string stored as number", R"({"microphoneUID":42})", "microphoneUID",
            QVariant::fromValue(std::optional<QString>(QStringLiteral("42"))));
        row("optional string stored as list", R"({"microphoneUID":["a"]})", "microphoneUID",
            QVariant::fromValue(std::optional<QString>()));
        row("string", R"({"mlxModel":"owner/model"})", "localModel", QStringLiteral("owner/model"));
        row("hotkey", R"({"hotkey":{"modifier":{"_0":"fn"}}})", "hotkey",
            QVariant::fromValue(Hotkey::modifier(ModifierKey::fn)));
        // 1048576 in the file is the same number as 0x100000 in the expected value.
        row("hotkey combo", R"({"hotkey":{"combo":{"keyCode":49,"modifiers":1048576}}})", "hotkey",
            QVariant::fromValue(Hotkey::combo(49, 0x100000)));
        // Exactly one known case must be present. Both at once, an unknown key name or plain text
        // give a default-constructed Hotkey.
        row("hotkey with both cases", R"({"hotkey":{"modifier":{"_0":"fn"},"combo":{"keyCode":1,"modifiers":0}}})",
            "hotkey", QVariant::fromValue(Hotkey()));
        row("hotkey naming no key", R"({"hotkey":{"modifier":{"_0":"capsLock"}}})", "hotkey",
            QVariant::fromValue(Hotkey()));
        row("hotkey as text", R"({"hotkey":"rightOption"})", "hotkey", QVariant::fromValue(Hotkey()));
        // Members are found by name, so their order does not matter and the additional one is
        // ignored.
        row("position", R"({"floatingPosition":{"y":0.75,"x":0.25,"screenID":2,"extra":true}})",
            "floatingPosition", QVariant::fromValue(std::optional(FloatingPosition{2, 0.25, 0.75})));
        row("position null", R"({"floatingPosition":null})", "floatingPosition",
            QVariant::fromValue(std::optional<FloatingPosition>()));
        // A position is read whole or not at all: without y there is no half-filled value with a
        // zero in it.
        row("position without y", R"({"floatingPosition":{"screenID":1,"x":0.5}})", "floatingPosition",
            QVariant::fromValue(std::optional<FloatingPosition>()));
        row("position as text", R"({"floatingPosition":"0.5,0.5"})", "floatingPosition",
            QVariant::fromValue(std::optional<FloatingPosition>()));
    }

    void readsStoredValuesLeniently()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        writeSettingsFile(stored);
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        // Reading by property name lets one test cover settings of all these types. A name that is
        // not a property would give an invalid QVariant and fail the comparison.
        QCOMPARE(settings.property(property.constData()), expected);
    }

    // The older key "playSounds" counts only when no known style is stored, and then only a real
    // false means off. The text "no" and true both give blip. An unknown style such as "bell" is
    // treated as missing, so the older key decides.
    void soundStyleFallsBackOnLegacyKey_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<SoundStyle>("expected");

        QTest::newRow("nothing stored") << QByteArray("{}") << SoundStyle::blip;
        QTest::newRow("legacy false") << QByteArray(R"({"playSounds":false})") << SoundStyle::off;
        QTest::newRow("legacy true") << QByteArray(R"({"playSounds":true})") << SoundStyle::blip;
        QTest::newRow("legacy text") << QByteArray(R"({"playSounds":"no"})") << SoundStyle::blip;
        QTest::newRow("unknown style, legacy false")
            << QByteArray(R"({"soundStyle":"bell","playSounds":false})") << SoundStyle::off;
        QTest::newRow("style wins over legacy")
            << QByteArray(R"({"soundStyle":"wood","playSounds":false})") << SoundStyle::wood;
    }

    void soundStyleFallsBackOnLegacyKey()
    {
        QFETCH(QByteArray, stored);
        QFETCH(SoundStyle, expected);
        writeSettingsFile(stored);
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QCOMPARE(settings.soundStyle(), expected);
        // Setting something unrelated makes the file be written. The style must still be there
        // exactly as planted, or still be missing, which shows that the fallback is worked out on
        // reading and not stored.
        settings.setSaveHistory(true);
        QCOMPARE(fileContents().value(u"soundStyle"), QJsonDocument::fromJson(stored).object().value(u"soundStyle"));
    }

    void localModelDependsOnMemory()
    {
        // The limit is 15 GiB, 15 * 2^30 = 16106127360 bytes. One byte less still gives the
        // smaller model; the limit itself already gives the larger one.
        QCOMPARE(defaultLocalModel(16106127359), QStringLiteral("unsloth/Qwen3.5-4B-GGUF"));
        QCOMPARE(defaultLocalModel(16106127360), QStringLiteral("unsloth/Qwen3.5-9B-GGUF"));
        // The ull suffix makes the shift happen in 64 bits; 64 << 30 does not fit into a 32-bit
        // int.
        QCOMPARE(defaultLocalModel(64ull << 30), QStringLiteral("unsloth/Qwen3.5-9B-GGUF"));
    }

    void everyAssignmentWritesButOnlyChangesNotify()
    {
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QSignalSpy changed(&settings, &AppSettings::saveHistoryChanged);

        // True is already the default, so the value does not change: the key is written, but no
        // signal is sent.
        settings.setSaveHistory(true);
        QCOMPARE(fileContents().value(u"saveHistory"), QJsonValue(true));
        QCOMPARE(changed.count(), 0);

        settings.setSaveHistory(false);
        QCOMPARE(fileContents().value(u"saveHistory"), QJsonValue(false));
        QCOMPARE(changed.count(), 1);
        // The signal carries the new value as its first argument.
        QCOMPARE(changed.first().first().toBool(), false);
    }

    void writesValuesWithTheirTypes()
    {
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        // The values set here differ from the defaults, so each one read back must have come from
        // storage.
        settings.setSubtitleMaxChars(100);
        settings.setTranslationTarget(TranslationTarget::traditionalChinese);
        settings.setHotkey(Hotkey::combo(49, 0x100000));
        settings.setFloatingPosition(FloatingPosition{3, 0.5, 0.125});
        settings.setWhisperModel(QStringLiteral("tiny"));
        settings.setPolishEnabled(true);

        const QJsonObject file = fileContents();
        // Compared as a variant to make sure that the number is stored as a whole number and not
        // as text.
        QCOMPARE(file.value(u"subtitleMaxChars").toVariant(), QVariant(qlonglong(100)));
        QCOMPARE(file.value(u"translationTarget"), QJsonValue(QStringLiteral("zh-Hant")));
        QCOMPARE(file.value(u"hotkey").toObject(), toJson(Hotkey::combo(49, 0x100000)));
        // 0.5 and 0.125 are exact in binary, so they can be compared for equality after the trip
        // through JSON text.
        QCOMPARE(file.value(u"floatingPosition").toObject(),
                 (QJsonObject{{"screenID", 3}, {"x", 0.5}, {"y", 0.125}}));
        QCOMPARE(file.value(u"whisperModel"), QJsonValue(QStringLiteral("tiny")));
        QCOMPARE(file.value(u"polishEnabled"), QJsonValue(true));

        // A second pair of objects reads the values back, to show that writing and reading agree
        // on each form.
        auto reopened = openSettings();
        AppSettings again(*reopened);
        QCOMPARE(again.subtitleMaxChars(), qint64(100));
        QCOMPARE(again.translationTarget(), TranslationTarget::traditionalChinese);
        QCOMPARE(again.hotkey(), Hotkey::combo(49, 0x100000));
        QCOMPARE(again.floatingPosition(), std::optional(FloatingPosition{3, 0.5, 0.125}));
        QCOMPARE(again.whisperModel(), std::optional<QString>(QStringLiteral("tiny")));
        QCOMPARE(again.polishEnabled(), true);
    }

    // Clearing takes two forms: the model's key is removed, while the position is stored as null.
    // Both read back as not set.
    void absentValuesOfOptionalProperties()
    {
        writeSettingsFile(R"({"whisperModel":"tiny","floatingPosition":{"screenID":1,"x":0,"y":0}})");
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QSignalSpy changed(&settings, &AppSettings::whisperModelChanged);
        settings.setWhisperModel(std::nullopt);
        settings.setFloatingPosition(std::nullopt);
        QCOMPARE(changed.count(), 1);

        const QJsonObject file = fileContents();
        QVERIFY(!file.contains(u"whisperModel"));
        // A missing key would be undefined, which is not equal to null, so this also proves that
        // the key is still there.
        QCOMPARE(file.value(u"floatingPosition"), QJsonValue(QJsonValue::Null));

        auto reopened = openSettings();
        AppSettings again(*reopened);
        QCOMPARE(again.whisperModel(), std::nullopt);
        QCOMPARE(again.floatingPosition(), std::nullopt);
    }

    void positionThatJsonCannotHoldRemovesTheKey()
    {
        writeSettingsFile(R"({"floatingPosition":{"screenID":1,"x":0,"y":0}})");
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        // JSON has no form for NaN. The key has to go, because keeping the old position would
        // bring back a value that was replaced.
        settings.setFloatingPosition(FloatingPosition{1, qQNaN(), 0});
        QVERIFY(!fileContents().contains(u"floatingPosition"));
    }

    // Three states are kept in two booleans. The fourth combination, always visible without the
    // indicator, does not come from these rows and is covered by alwaysVisibleWinsOverIndicator.
    void capsuleVisibility_data()
    {
        QTest::addColumn<CapsuleVisibility>("visibility");
        QTest::addColumn<bool>("alwaysVisible");
        QTest::addColumn<bool>("showIndicator");

        QTest::newRow("always") << CapsuleVisibility::always << true << true;
        QTest::newRow("while recording") << CapsuleVisibility::whileRecording << false << true;
        QTest::newRow("never") << CapsuleVisibility::never << false << false;
    }

    void capsuleVisibility()
    {
        QFETCH(CapsuleVisibility, visibility);
        QFETCH(bool, alwaysVisible);
        QFETCH(bool, showIndicator);
        // Both flags start as false, which is the state "never". With an empty file both would be
        // true by default, which reads as "always".
        writeSettingsFile(R"({"floatingAlwaysVisible":false,"showIndicator":false})");
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QSignalSpy changed(&settings, &AppSettings::capsuleVisibilityChanged);

        settings.setCapsuleVisibility(visibility);
        QCOMPARE(settings.capsuleVisibility(), visibility);
        QCOMPARE(fileContents().value(u"floatingAlwaysVisible"), QJsonValue(alwaysVisible));
        QCOMPARE(fileContents().value(u"showIndicator"), QJsonValue(showIndicator));
        // Setting "never" changes nothing here and so sends no signal. "always" flips both
        // booleans but must still notify just once.
        QCOMPARE(changed.count(), visibility == CapsuleVisibility::never ? 0 : 1);
    }

    void alwaysVisibleWinsOverIndicator()
    {
        // The indicator flag matters only when the capsule is not always visible.
        writeSettingsFile(R"({"floatingAlwaysVisible":true,"showIndicator":false})");
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        QCOMPARE(settings.capsuleVisibility(), CapsuleVisibility::always);
    }

    void appearanceIsStoredAsRawValue()
    {
        auto defaults = openSettings();
        AppSettings settings(*defaults);
        settings.setAppearance(AppearanceMode::dark);
        QCOMPARE(fileContents().value(u"appearance"), QJsonValue(QStringLiteral("dark")));
        // Going back to the default writes it out as a value; the key is not removed.
        settings.setAppearance(AppearanceMode::system);
        QCOMPARE(fileContents().value(u"appearance"), QJsonValue(QStringLiteral("system")));
    }

    // One bad value costs only its own key; the file as it was is kept aside, under a name that says why and
    // when, before anything writes over it, and the user is told once where it is.
    void damagedFileKeepsWhatCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("keepsSaveHistory");

        // Both values differ from their defaults of true and 18, so reading them back proves that
        // they were saved from the damaged file.
        const QByteArray good = "\"saveHistory\": false, \"subtitleMaxChars\": 30";
        QTest::newRow("trailing comma") << "{" + good + ",}" << true;
        // The bad value stands before the good ones, so reading has to go on past it.
        QTest::newRow("NaN") << "{\"volume\": NaN, " + good + "}" << true;
        // 1e400 is beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("number out of range") << "{" + good + ", \"x\": 1e400}" << true;
        // The bytes 0xff and 0xfe do not occur in valid UTF-8.
        QTest::newRow("invalid UTF-8") << "{\"title\": \"a\xff\xfe\", " + good + "}" << true;
        // 3000 nested arrays are more than Qt's own JSON parser accepts; it stops at 1024 levels.
        QTest::newRow("deep nesting elsewhere")
            << "{\"deep\": " + QByteArray(3000, '[') + QByteArray(3000, ']') + ", " + good + "}" << true;
        // The text breaks off inside a key, so only the complete pairs before it can be kept.
        QTest::newRow("cut off") << "{" + good + ", \"spoken" << true;
        // This is valid JSON but has no keys to keep. It is still set aside, and the defaults
        // apply.
        QTest::newRow("array at the top") << QByteArray("[1, 2, 3]") << false;
    }

    void damagedFileKeepsWhatCanBeRead()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, keepsSaveHistory);
        // Notices still waiting from earlier are taken right after the file is planted, so that
        // the single one counted below belongs to this row.
        writeSettingsFile(contents);
        (void)qelo::app::takeToldNotices();
        // Lists the folder anew at each call, so the same check works before and after the file is
        // opened a second time.
        const auto setAside = [this] {
            return QDir(m_folder->path()).entryList({QStringLiteral("QELO.json.damaged-*")}, QDir::Files);
        };
        QString aside;
        {
            // The inner block makes sure that the first settings objects are gone before the file
            // is opened again below.
            auto defaults = openSettings();
            AppSettings settings(*defaults);
            // A kept value is false and the default is true, so the expected value is the opposite
            // of the flag.
            QCOMPARE(settings.saveHistory(), !keepsSaveHistory);
            QCOMPARE(settings.subtitleMaxChars(), keepsSaveHistory ? qint64(30) : qint64(18));
            // The copy must exist as soon as the settings are read, before the first setter runs.
            QCOMPARE(setAside().size(), 1);
            aside = m_folder->filePath(setAside().first());
            const QStringList told = qelo::app::takeToldNotices();
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(aside), qPrintable(told.first()));
            // The first write after the damage; it replaces the damaged contents with a whole
            // file.
            settings.setAppearance(AppearanceMode::dark);
        }
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy must match the damaged file byte for byte, including the parts that could not
        // be read.
        QCOMPARE(kept.readAll(), contents);
        const QJsonObject written = fileContents();
        QCOMPARE(written.value(u"appearance"), QJsonValue(QStringLiteral("dark")));
        // The write must bring the saved values along with the new key. The array row had none to
        // bring.
        if (keepsSaveHistory) {
            QCOMPARE(written.value(u"saveHistory"), QJsonValue(false));
            QCOMPARE(written.value(u"subtitleMaxChars").toInteger(), 30);
        }

        // Read again, the repaired file is whole: nothing more is set aside.
        auto again = openSettings();
        AppSettings settings(*again);
        QCOMPARE(settings.appearance(), AppearanceMode::dark);
        // Still the one copy from the first opening.
        QCOMPARE(setAside().size(), 1);
        QVERIFY(qelo::app::takeToldNotices().isEmpty());
    }
};

// Runs without a display on a QCoreApplication, which is enough for settings and signals.
QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_AppSettings.moc"
