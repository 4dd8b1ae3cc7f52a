/*
 * Installs the compiled English translation once and then tests it from two sides. Sample texts
 * are fetched the way the program does it, through its helpers or QCoreApplication::translate,
 * which also tests the context names. After that the Linguist source is read as XML and its texts
 * are asked of the translator directly.
 */
#include "app/SettingsEnums.h"
#include "audio/SystemAudioTap.h"
#include "ui/main/MainSection.h"
#include "ui/settings/SettingsSections.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace qelo;

// The English translation as the program loads it: every text of the Linguist source is in the compiled
// translation, and the texts the program asks for through its own helpers reach it in the right context.
class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the data functions, which matters because the rows below are
    // translated while they are built. If loading fails, the other tests are not run.
    void initTestCase()
    {
        QVERIFY(m_english.load(QStringLiteral(":/i18n/qelo_en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&m_english));
    }

    void keyTextsAreEnglish_data()
    {
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QString>("expected");

        QTest::newRow("sidebar: record") << ui::title(ui::MainSection::record) << "Recordings";
        QTest::newRow("sidebar: files") << ui::title(ui::MainSection::files) << "Transcribe files";
        QTest::newRow("sidebar: history") << ui::title(ui::MainSection::history) << "History";
        QTest::newRow("sidebar: settings") << ui::title(ui::MainSection::settings) << "Settings";
        QTest::newRow("settings: general") << ui::settings::displayName(app::SettingsSection::general) << "General";
        QTest::newRow("settings: templates")
            << ui::settings::displayName(app::SettingsSection::templates) << "Summary templates";
        QTest::newRow("spoken language") << app::displayName(app::SpokenLanguage::cantonese) << "Cantonese";
        // The number 7 has to show up in the message, so this row tests the inserted argument as
        // well as the translation.
        QTest::newRow("system sound error")
            << audio::TapError(audio::TapError::Kind::aggregate, 7).message() << "Cannot create the audio device (7).";
        // The context has to match the one in the translation exactly; otherwise translate returns
        // the Chinese source text and the comparison fails.
        QTest::newRow("popover: quit")
            << QCoreApplication::translate("qelo::ui::settings::MenuBarView", "結束") << "Quit";
        QTest::newRow("popover: open")
            << QCoreApplication::translate("qelo::ui::settings::MenuBarView", "開啟 QELO") << "Open QELO";
        QTest::newRow("tray: quit") << QCoreApplication::translate("qelo::program::TrayIcon", "結束 QELO") << "Quit QELO";
        QTest::newRow("capsule") << QCoreApplication::translate("CapsuleView", "點擊錄音") << "Click to record";
        // The count 2 selects the plural form and replaces %n, giving "2 hours".
        QTest::newRow("plural")
            << QCoreApplication::translate("AudioDecoder", "音訊超過 %n 小時，無法一次讀入。", nullptr, 2)
            << "The audio is longer than 2 hours and cannot be read in one go.";
    }

    void keyTextsAreEnglish()
    {
        QFETCH(QString, translated);
        QFETCH(QString, expected);
        QCOMPARE(translated, expected);
    }

    // Every text of the Linguist source has an English translation, and the compiled file carries it.
    void everySourceTextIsTranslated()
    {
        // The path is a macro supplied by the build and has to be a string literal.
        QFile source(QStringLiteral(QELO_TRANSLATION_SOURCE));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&source);
        QString context;
        QString text;
        bool numerus = false;
        QStringList missing;
        int texts = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // A name comes before the messages of its context, so the value stays valid for the
            // texts that follow until the next name.
            if (xml.name() == u"name") {
                context = xml.readElementText();
            } else if (xml.name() == u"message") {
                numerus = xml.attributes().value(u"numerus") == u"yes";
            } else if (xml.name() == u"source") {
                text = xml.readElementText();
                ++texts;
                // Plural entries are looked up with a count of 1, others with -1, which means no
                // count. An empty result means that the translator has no entry for this context
                // and text.
                const QString english = m_english.translate(context.toUtf8().constData(), text.toUtf8().constData(),
                                                            nullptr, numerus ? 1 : -1);
                if (english.isEmpty())
                    missing << context + u" | " + text;
            }
        }
        // The loop also ends on malformed XML, so without this check a file that breaks off early
        // would pass with only part of its texts tested.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // With no texts found, the list of missing ones would be empty and the test would prove
        // nothing.
        QVERIFY(texts > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Without English:\n") + missing.join(u'\n')));
    }

private:
    // The application does not take ownership of an installed translator, so it is a member and
    // lives as long as the tests.
    QTranslator m_english;
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_Translations.moc"
