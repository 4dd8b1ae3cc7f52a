#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::app;

class tst_InterfaceLanguageChoice : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;

    QString path() const { return m_folder->filePath(QStringLiteral("QELO.json")); }

    std::unique_ptr<QSettings> settingsHolding(const QByteArray &json) const
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path()));
        file.write(json);
        file.close();
        return std::make_unique<QSettings>(path(), jsonSettingsFormat());
    }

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

        QTest::newRow("no override") << QByteArray("{}") << InterfaceLanguage::system;
        QTest::newRow("empty list") << QByteArray(R"({"AppleLanguages":[]})") << InterfaceLanguage::system;
        QTest::newRow("en-GB first") << QByteArray(R"({"AppleLanguages":["en-GB","zh-Hant"]})")
                                     << InterfaceLanguage::english;
        QTest::newRow("fr first") << QByteArray(R"({"AppleLanguages":["fr"]})")
                                  << InterfaceLanguage::traditionalChinese;
        QTest::newRow("not a list") << QByteArray(R"({"AppleLanguages":"en"})") << InterfaceLanguage::system;
        QTest::newRow("list of numbers") << QByteArray(R"({"AppleLanguages":[1]})") << InterfaceLanguage::system;
    }

    void currentChoice()
    {
        QFETCH(QByteArray, stored);
        QFETCH(InterfaceLanguage, expected);
        QCOMPARE(currentInterfaceLanguage(*settingsHolding(stored)), expected);
    }

    void applyingWritesOrRemovesTheOverride()
    {
        auto settings = settingsHolding("{}");
        applyInterfaceLanguage(InterfaceLanguage::english, *settings);
        QCOMPARE(fileContents().value(u"AppleLanguages").toVariant(), QVariant(QVariantList{"en"}));
        QCOMPARE(currentInterfaceLanguage(*settingsHolding(QJsonDocument(fileContents()).toJson())),
                 InterfaceLanguage::english);

        applyInterfaceLanguage(InterfaceLanguage::traditionalChinese, *settings);
        QCOMPARE(fileContents().value(u"AppleLanguages").toVariant(), QVariant(QVariantList{"zh-Hant"}));

        applyInterfaceLanguage(InterfaceLanguage::system, *settings);
        QVERIFY(!fileContents().contains(u"AppleLanguages"));
    }

    void preferredLocalization_data()
    {
        QTest::addColumn<QStringList>("preferences");
        QTest::addColumn<QString>("expected");

        QTest::newRow("English") << QStringList{"en-US"} << "en";
        QTest::newRow("Chinese") << QStringList{"zh-Hant"} << "zh-Hant";
        QTest::newRow("Cantonese") << QStringList{"yue-Hant-HK"} << "zh-Hant";
        QTest::newRow("first supported wins") << QStringList{"fr", "en", "zh-Hant"} << "en";
        QTest::newRow("nothing supported") << QStringList{"fr", "de"} << "zh-Hant";
    }

    void preferredLocalization()
    {
        QFETCH(QStringList, preferences);
        QFETCH(QString, expected);
        QCOMPARE(qelo::app::preferredLocalization(preferences), expected);
    }

    void relaunchIsNeededOnlyForAnotherLanguage()
    {
        setRunningLocalization(QStringLiteral("zh-Hant"));
        auto settings = settingsHolding(R"({"AppleLanguages":["zh-Hant"]})");
        QVERIFY(!interfaceLanguageNeedsRelaunch(*settings));
        applyInterfaceLanguage(InterfaceLanguage::english, *settings);
        QVERIFY(interfaceLanguageNeedsRelaunch(*settings));
        applyInterfaceLanguage(InterfaceLanguage::traditionalChinese, *settings);
        QVERIFY(!interfaceLanguageNeedsRelaunch(*settings));
    }
};

QTEST_GUILESS_MAIN(tst_InterfaceLanguageChoice)
#include "tst_InterfaceLanguageChoice.moc"
