// The interface language chosen at start: a choice stored by an earlier version under the former key still
// picks the language (and is moved to the current key), and a Chinese interface has Qt's own dialogs in Chinese
// too, while an English one leaves them in Qt's English.
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "program/InterfaceTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qelo;
using namespace Qt::StringLiterals;

class tst_InterfaceTranslation : public QObject
{
    Q_OBJECT

private slots:
    void choiceAtStart_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("localization");

        QTest::newRow("former key, Chinese") << QByteArray(R"({"AppleLanguages":["zh-Hant"]})") << "en_US.UTF-8"
                                             << "zh-Hant";
        QTest::newRow("former key, English") << QByteArray(R"({"AppleLanguages":["en"]})") << "zh_TW.UTF-8"
                                             << "en";
        QTest::newRow("no choice, Chinese desktop") << QByteArray("{}") << "zh_HK.UTF-8" << "zh-Hant";
    }

    // Each row starts a copy of this test in a home of its own: the locale is read once per process.
    void choiceAtStart()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, desktop);
        QFETCH(QString, localization);
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(u"QELO"_s)));
        QFile settings(home.filePath(u"QELO/QELO.json"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(stored) > 0);
        settings.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
        environment.insert(u"LANG"_s, desktop);
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"QELO_PRINT_INTERFACE"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList answer = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n');
        QCOMPARE(answer.value(0), localization);
        // Qt's file dialog says "Look in:" in its own English; the Chinese interface translates it.
        const bool chinese = localization == u"zh-Hant"_s;
        QCOMPARE(answer.value(1) != u"Look in:"_s, chinese);

        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(settings.readAll()).object();
        QVERIFY(!written.contains(u"AppleLanguages"_s));
        if (stored != "{}")
            QCOMPARE(written.value(QLatin1StringView(app::interfaceLanguagesKey)).toArray().first().toString(),
                     chinese ? u"zh-Hant"_s : u"en"_s);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet("QELO_PRINT_INTERFACE")) {
        app::identifyApplication(application);
        const program::InterfaceTranslation translation;
        std::printf("%s\n%s\n", qPrintable(app::runningLocalization()),
                    qPrintable(QCoreApplication::translate("QFileDialog", "Look in:")));
        return 0;
    }
    tst_InterfaceTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_InterfaceTranslation.moc"
