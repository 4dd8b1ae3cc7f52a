/*
 * Checks how the interface language is chosen, stored and put into effect: the override in the
 * JSON settings file, the move from the former key, the choice made from the desktop's locale, and
 * the question whether a relaunch is needed. Tests that touch settings write a JSON file with
 * settingsHolding(), act through QSettings, and look at the result with fileContents(), which
 * reads the file itself. The desktop locale tests start this same executable as a child process;
 * main() answers such a child before any test is set up.
 */
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qelo::app;

class tst_InterfaceLanguageChoice : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before every test function and every data row, which deletes the previous
    // folder, so no row sees a file left by another.
    std::unique_ptr<QTemporaryDir> m_folder;

    QString path() const { return m_folder->filePath(QStringLiteral("QELO.json")); }

    // Writes `json` as the whole settings file and opens it as QSettings. The file is closed
    // first, so that the bytes are on disk when QSettings reads them. There is one path per test,
    // so a second call overwrites the file an earlier QSettings was opened on.
    std::unique_ptr<QSettings> settingsHolding(const QByteArray &json) const
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path()));
        file.write(json);
        file.close();
        return std::make_unique<QSettings>(path(), jsonSettingsFormat());
    }

    // Reads the file without going through QSettings, so a change still waiting in memory is not
    // seen. Text that does not parse gives an empty object.
    QJsonObject fileContents() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path()));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void currentChoice_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<InterfaceLanguage>("expected");

        // An override that is missing, empty or of the wrong type counts as following the system.
        QTest::newRow("no override") << QByteArray("{}") << InterfaceLanguage::system;
        QTest::newRow("empty list") << QByteArray(R"({"interfaceLanguages":[]})") << InterfaceLanguage::system;
        QTest::newRow("en-GB first") << QByteArray(R"({"interfaceLanguages":["en-GB","zh-Hant"]})")
                                     << InterfaceLanguage::english;
        // A list that is present but names no supported language is still an override: it gives
        // traditional Chinese, not the system choice.
        QTest::newRow("fr first") << QByteArray(R"({"interfaceLanguages":["fr"]})")
                                  << InterfaceLanguage::traditionalChinese;
        QTest::newRow("not a list") << QByteArray(R"({"interfaceLanguages":"en"})") << InterfaceLanguage::system;
        QTest::newRow("list of numbers") << QByteArray(R"({"interfaceLanguages":[1]})") << InterfaceLanguage::system;
    }

    void currentChoice()
    {
        QFETCH(QByteArray, stored);
        QFETCH(InterfaceLanguage, expected);
        // The temporary QSettings lives until the end of the full expression, so the reference
        // passed on stays valid during the call.
        QCOMPARE(currentInterfaceLanguage(*settingsHolding(stored)), expected);
    }

    void applyingWritesOrRemovesTheOverride()
    {
        auto settings = settingsHolding("{}");
        applyInterfaceLanguage(InterfaceLanguage::english, *settings);
        // No sync() is called here, so the value is found only if applyInterfaceLanguage() has
        // written it out before returning; leaving that to QSettings' delayed write would fail.
        // QVariantList{"en"} holds a QString, the same type toVariant() makes of a JSON string.
        QCOMPARE(fileContents().value(u"interfaceLanguages").toVariant(), QVariant(QVariantList{"en"}));
        // The argument is read from the file before settingsHolding() opens that file for writing
        // and empties it.
        QCOMPARE(currentInterfaceLanguage(*settingsHolding(QJsonDocument(fileContents()).toJson())),
                 InterfaceLanguage::english);

        applyInterfaceLanguage(InterfaceLanguage::traditionalChinese, *settings);
        QCOMPARE(fileContents().value(u"interfaceLanguages").toVariant(), QVariant(QVariantList{"zh-Hant"}));

        // Following the system is stored as the absence of the key, not as an empty list or a name
        // of its own.
        applyInterfaceLanguage(InterfaceLanguage::system, *settings);
        QVERIFY(!fileContents().contains(u"interfaceLanguages"));
    }

    // A choice stored by an earlier version under the former key is kept, moved to the current key once.
    void formerKeyIsAdoptedOnce_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<InterfaceLanguage>("expected");

        QTest::newRow("former only") << QByteArray(R"({"AppleLanguages":["en"]})") << InterfaceLanguage::english;
        QTest::newRow("both: the current key wins")
            << QByteArray(R"({"AppleLanguages":["en"],"interfaceLanguages":["zh-Hant"]})")
            << InterfaceLanguage::traditionalChinese;
        QTest::newRow("neither") << QByteArray("{}") << InterfaceLanguage::system;
    }

    void formerKeyIsAdoptedOnce()
    {
        QFETCH(QByteArray, stored);
        QFETCH(InterfaceLanguage, expected);
        auto settings = settingsHolding(stored);
        adoptFormerInterfaceLanguageKey(*settings);
        QCOMPARE(currentInterfaceLanguage(*settings), expected);
        // The former key has to be gone from the file in every row, also where the current key won
        // and its value was not used.
        QVERIFY(!fileContents().contains(u"AppleLanguages"));
        // Read again from the file, as the next start reads it.
        QCOMPARE(currentInterfaceLanguage(*settingsHolding(QJsonDocument(fileContents()).toJson())), expected);
    }

    void preferredLocalization_data()
    {
        QTest::addColumn<QStringList>("preferences");
        QTest::addColumn<QString>("expected");

        QTest::newRow("English") << QStringList{"en-US"} << "en";
        QTest::newRow("Chinese") << QStringList{"zh-Hant"} << "zh-Hant";
        QTest::newRow("Cantonese") << QStringList{"yue-Hant-HK"} << "zh-Hant";
        QTest::newRow("first supported wins") << QStringList{"fr", "en", "zh-Hant"} << "en";
        // With an explicit list that has no supported entry the answer is zh-Hant, whereas the
        // French desktop below ends at en.
        QTest::newRow("nothing supported") << QStringList{"fr", "de"} << "zh-Hant";
    }

    void preferredLocalization()
    {
        QFETCH(QStringList, preferences);
        QFETCH(QString, expected);
        // The qualified name is needed: inside the class, the test function of the same name hides
        // the free function.
        QCOMPARE(qelo::app::preferredLocalization(preferences), expected);
    }

    // "跟隨系統" reads the desktop's locale as a session sets it in the environment. The locale is read once per
    // process, so each row asks a fresh copy of this test what it would choose.
    void followingTheDesktopLocale_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("expected");

        QTest::newRow("English desktop") << QStringList{"LANG=en_US.UTF-8"} << "en";
        QTest::newRow("Taiwan") << QStringList{"LANG=zh_TW.UTF-8"} << "zh-Hant";
        QTest::newRow("Hong Kong") << QStringList{"LANG=zh_HK.UTF-8"} << "zh-Hant";
        QTest::newRow("simplified Chinese desktop") << QStringList{"LANG=zh_CN.UTF-8"} << "zh-Hant";
        QTest::newRow("French desktop") << QStringList{"LANG=fr_FR.UTF-8"} << "en";
        QTest::newRow("C locale") << QStringList{"LANG=C"} << "zh-Hant";
        // The usual order of the locale variables applies: LC_ALL before LC_MESSAGES before LANG,
        // with the LANGUAGE list ahead of LANG.
        QTest::newRow("messages locale wins") << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=zh_TW.UTF-8"}
                                              << "zh-Hant";
        QTest::newRow("LC_ALL wins") << QStringList{"LANG=zh_TW.UTF-8", "LC_ALL=en_GB.UTF-8"} << "en";
        QTest::newRow("LANGUAGE list first") << QStringList{"LANG=zh_TW.UTF-8", "LANGUAGE=en_US:zh_TW"} << "en";
        QTest::newRow("LANGUAGE list skips the unsupported")
            << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=de:zh_HK:en"} << "zh-Hant";
    }

    void followingTheDesktopLocale()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, expected);
        QProcess child;
        // Nothing of this session's locale; the sanitizers' options stay.
        QProcessEnvironment variables;
        // `variables` starts empty and takes over names such as ASAN_OPTIONS alone, so a LANG or
        // LC_ALL of the session running the tests cannot change a row's result.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString &name : own.keys()) {
            if (name.endsWith(u"SAN_OPTIONS"))
                variables.insert(name, own.value(name));
        }
        // This variable is what makes main() print its choice and exit. Without it the child would
        // run the whole test again.
        variables.insert(QStringLiteral("QELO_PRINT_DESKTOP_LOCALIZATION"), QStringLiteral("1"));
        // The entry is split at its first equals sign: "LANG=en_US.UTF-8" gives the name LANG and
        // the value en_US.UTF-8, and a further equals sign would stay in the value.
        for (const QString &entry : std::as_const(environment))
            variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        child.setProcessEnvironment(variables);
        child.start(QCoreApplication::applicationFilePath(), {});
        // Also false when the child could not be started, so both that and a hang of 30 seconds
        // end the test here.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
    }

    // Dates and times speak the interface's language, in the desktop's region when the two go together.
    void interfaceLocale_data()
    {
        QTest::addColumn<QString>("localization");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("expected");

        QTest::newRow("English on an American desktop") << "en" << "en_US" << "en_US";
        QTest::newRow("English on a British desktop") << "en" << "en_GB" << "en_GB";
        // The desktop's region is kept with the other language here, while Taiwan with English
        // falls back to en_US.
        QTest::newRow("English on a Hong Kong desktop") << "en" << "zh_HK" << "en_HK";
        QTest::newRow("English on a Taiwan desktop") << "en" << "zh_TW" << "en_US";
        QTest::newRow("English on a French desktop") << "en" << "fr_FR" << "en_FR";
        QTest::newRow("Chinese on a Hong Kong desktop") << "zh-Hant" << "zh_HK" << "zh_HK";
        QTest::newRow("Chinese on a Taiwan desktop") << "zh-Hant" << "zh_TW" << "zh_TW";
        // A simplified Chinese desktop does not lend its region to the traditional interface:
        // zh_CN turns into zh_TW.
        QTest::newRow("Chinese on a simplified desktop") << "zh-Hant" << "zh_CN" << "zh_TW";
        QTest::newRow("Chinese on an American desktop") << "zh-Hant" << "en_US" << "zh_TW";
        QTest::newRow("Chinese in the C locale") << "zh-Hant" << "C" << "zh_TW";
    }

    void interfaceLocale()
    {
        QFETCH(QString, localization);
        QFETCH(QString, desktop);
        QFETCH(QString, expected);
        const QLocale chosen = qelo::app::interfaceLocale(localization, QLocale(desktop));
        QCOMPARE(chosen.name(), expected);
        // An English time never says "上午"; a Chinese one does.
        const QString morning = chosen.toString(QTime(9, 5), QLocale::ShortFormat);
        // Checked both ways: the marker has to be there for Chinese and absent otherwise. 9:05 is
        // used because it falls in the morning.
        QCOMPARE(morning.contains(u"上午"), chosen.language() == QLocale::Chinese);
    }

    // The comparison is with the language the process runs in, not with the previous setting:
    // going to English and back to Chinese needs no relaunch. The running language is set through
    // a free function, so init() does not reset it.
    void relaunchIsNeededOnlyForAnotherLanguage()
    {
        setRunningLocalization(QStringLiteral("zh-Hant"));
        auto settings = settingsHolding(R"({"interfaceLanguages":["zh-Hant"]})");
        QVERIFY(!interfaceLanguageNeedsRelaunch(*settings));
        applyInterfaceLanguage(InterfaceLanguage::english, *settings);
        QVERIFY(interfaceLanguageNeedsRelaunch(*settings));
        applyInterfaceLanguage(InterfaceLanguage::traditionalChinese, *settings);
        QVERIFY(!interfaceLanguageNeedsRelaunch(*settings));
    }
};

// Written out instead of using QTEST_GUILESS_MAIN, because the child's branch has to come before
// the application object and the tests.
int main(int argc, char *argv[])
{
    // The child of followingTheDesktopLocale: the choice "跟隨系統" makes in this process's environment.
    if (qEnvironmentVariableIsSet("QELO_PRINT_DESKTOP_LOCALIZATION")) {
        // std::nullopt means that no list of preferences is given, so the desktop's locale
        // decides. Standard output must carry this one line alone, since the parent compares all
        // of it.
        std::printf("%s\n", qPrintable(preferredLocalization(std::nullopt)));
        return 0;
    }
    QCoreApplication application(argc, argv);
    tst_InterfaceLanguageChoice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_InterfaceLanguageChoice.moc"
