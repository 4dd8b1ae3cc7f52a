/*
 * Checks the warning shown for a cue that is read too fast or has too long a line, using a table
 * of texts, lengths and line limits. Each row states the expected title and message, and an empty
 * title stands for no warning.
 */
#include "ui/subtitles/CueWarning.h"

#include <QTest>

using namespace qelo::ui::subtitles;

class tst_CueWarning : public QObject
{
    Q_OBJECT

private slots:
    void warnings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString fast = QStringLiteral("每秒 %1 字，觀眾可能來不及看。可以延長時間或刪減文字。");
        const QString longLine = QStringLiteral("超過每行 %1 字。可以分割或刪減。");
        // 19 characters in 2 seconds make 9.5 a second, shown as 10, while the 18 in the next row
        // make 9 and pass. 19 also exceeds the limit of 18 a line, yet the speed is what gets
        // reported.
        QTest::newRow("19 Chinese characters in 2 s") << QString(19, QChar(0x5B57)) << 2.0 << 18 << "太快" << fast.arg(10);
        QTest::newRow("18 Chinese characters in 2 s") << QString(18, QChar(0x5B57)) << 2.0 << 18 << "" << "";
        // Punctuation and spaces do not count towards speed, so even a hundredth of a second
        // raises nothing.
        QTest::newRow("punctuation only is never fast") << QStringLiteral("，。 !?") << 0.01 << 18 << "" << "";
        // A length of zero gives no speed to judge, so the line length is reported instead. For
        // Latin letters a limit of 16 allows 36 a line.
        QTest::newRow("zero length is never fast") << QString(40, u'a') << 0.0 << 16 << "太長" << longLine.arg(36);
        QTest::newRow("speed wins over length") << QString(40, u'a') << 1.0 << 16 << "太快" << fast.arg(40);
        QTest::newRow("36 characters fit") << QString(36, u'a') << 4.0 << 16 << "" << "";
        QTest::newRow("37 characters are long") << QString(37, u'a') << 4.0 << 16 << "太長" << longLine.arg(36);
        QTest::newRow("spaces count towards length") << QString(20, u'a') + QString(17, u' ') << 4.0 << 16 << "太長"
                                                     << longLine.arg(36);
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << 1.0 << 16 << "" << "";
        // Length is measured for each line, and only the second is over 36. The 42 letters in 4
        // seconds make 10.5 a second and still pass, though 9.5 Chinese characters do not.
        QTest::newRow("long second line") << QStringLiteral("short\n") + QString(37, u'b') << 4.0 << 16 << "太長"
                                          << longLine.arg(36);
    }

    void warnings()
    {
        QFETCH(QString, text);
        QFETCH(double, length);
        QFETCH(int, maxChars);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Starting at 10 instead of 0 shows that the speed comes from end minus start, not from
        // the end alone.
        const std::optional<CueWarning> warning = cueWarning(text, 10, 10 + length, maxChars);
        QCOMPARE(warning.has_value(), !title.isEmpty());
        if (warning) {
            QCOMPARE(warning->title, title);
            QCOMPARE(warning->message, message);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CueWarning)
#include "tst_CueWarning.moc"
