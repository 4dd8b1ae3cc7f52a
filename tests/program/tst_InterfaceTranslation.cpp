// The interface language chosen at start: a choice stored by an earlier version under the former key still
// picks the language (and is moved to the current key), and a Chinese interface has Qt's own dialogs in Chinese
// too, while an English one leaves them in Qt's English.
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "program/InterfaceTranslation.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace qelo;
using namespace Qt::StringLiterals;

namespace {

// The labels of Qt's own file dialog, by name; its buttons and the kind it gives a folder are read beside them.
QStringList fileDialogLabels()
{
    return {u"lookInLabel"_s, u"fileNameLabel"_s, u"fileTypeLabel"_s};
}

} // namespace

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
        // The labels of Qt's own file dialog are in Chinese in a Chinese interface and in Qt's English otherwise.
        const bool chinese = localization == u"zh-Hant"_s;
        const QStringList labels = answer.mid(1);
        QVERIFY2(labels.size() > fileDialogLabels().size() && !labels.contains(u"(none)"_s),
                 qPrintable(labels.join(u" | ")));
        for (const QString &label : labels) {
            const bool han = std::ranges::any_of(label.toUcs4(), [](char32_t c) {
                return QChar::script(c) == QChar::Script_Han;
            });
            QVERIFY2(han == chinese, qPrintable(labels.join(u" | ")));
        }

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
    if (qEnvironmentVariableIsSet("QELO_PRINT_INTERFACE")) {
        QApplication application(argc, argv);
        app::identifyApplication(application);
        const program::InterfaceTranslation translation;
        std::printf("%s\n", qPrintable(app::runningLocalization()));
        // Made after the translation is in place, as the program makes its dialogs.
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        for (const QString &name : fileDialogLabels()) {
            const auto *label = dialog.findChild<QLabel *>(name);
            std::printf("%s\n", label ? qPrintable(label->text()) : "(none)");
        }
        for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
            std::printf("%s\n", qPrintable(button->text()));
        // The kind the dialog's list gives a folder.
        std::printf("%s\n", qPrintable(QAbstractFileIconProvider().type(QFileInfo(QDir::homePath()))));
        return 0;
    }
    QCoreApplication application(argc, argv);
    tst_InterfaceTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_InterfaceTranslation.moc"
