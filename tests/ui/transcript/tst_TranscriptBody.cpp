/*
 * Checks what a transcript's page shows above and in place of its text: the facts line with kind,
 * date, length and app, the date format for each language, whether a job is at work on the
 * transcript, and which body is drawn. Records are built in memory and the functions are called
 * directly. The locale is passed in, so the results do not hang on the machine's language.
 */
#include "SegmentFixtures.h"

#include "store/Transcript.h"

#include "ui/transcript/MetaLine.h"
#include "ui/transcript/TranscriptBody.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo::ui;
using namespace qelo::store;

class tst_TranscriptBody : public QObject
{
    Q_OBJECT

private slots:
    void metaLine_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<QString>>("appName");
        QTest::addColumn<QString>("expected");
        // DATE is replaced in metaLine() by the date worked out there. 3725 seconds are 1 hour, 2
        // minutes and 5 seconds.
        QTest::newRow("meeting with length") << "meeting" << 3725.0 << std::optional<QString>() << "會議 · DATE · 1:02:05";
        // Part seconds are cut off, not rounded: 4.5 reads 0:04.
        QTest::newRow("dictation with app") << "dictation" << 4.5 << std::optional<QString>("Kate") << "聽寫 · DATE · 0:04 · Kate";
        // A length of zero and a missing app leave out their part together with its separator.
        QTest::newRow("no length, no app") << "file" << 0.0 << std::optional<QString>() << "檔案 · DATE";
        QTest::newRow("unknown kind reads as dictation") << "podcast" << 0.0 << std::optional<QString>() << "聽寫 · DATE";
    }

    void metaLine()
    {
        QFETCH(QString, kindRaw);
        QFETCH(double, duration);
        QFETCH(std::optional<QString>, appName);
        QFETCH(QString, expected);
        auto record = transcript(kindRaw);
        record->setDuration(duration);
        record->setAppName(appName);
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        const QDateTime created(QDate(2026, 3, 9), QTime(15, 4));
        // Stored in UTC but expected as local time, so outside UTC a line that forgot to convert
        // back would show the wrong hour.
        record->setCreatedAt(created.toUTC());
        // The time of day comes from the locale, as its spelling, down to the kind of space,
        // depends on the locale data.
        const QString date = u"Mar 9, 2026 "_s + locale.toString(created.time(), QLocale::ShortFormat);
        // The full name is needed because this slot, also called metaLine, hides the function.
        QCOMPARE(qelo::ui::metaLine(*record, locale), QString(expected).replace("DATE", date));
    }

    // The facts line's date in the interface's language: the month's short name, no weekday.
    void abbreviatedDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates) << u"Mar 9, 2026"_s;
        QTest::newRow("English (UK)") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"9 Mar 2026"_s;
        QTest::newRow("Chinese (Taiwan)") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                                          << u"2026年3月9日"_s;
        QTest::newRow("Chinese (Hong Kong)")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong) << u"2026年3月9日"_s;
    }

    void abbreviatedDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        // The function gives a format string, not a date; the locale then fills in its own month
        // name.
        QCOMPARE(locale.toString(QDate(2026, 3, 9), qelo::ui::abbreviatedDateFormat(locale)), date);
    }

    void activeJob()
    {
        const RecordId mine{Entity::transcript, 7};
        const RecordId other{Entity::transcript, 8};
        using Job = qelo::jobs::TranscriptionJob;
        const auto job = [](std::optional<RecordId> transcript, Job::Stage stage) {
            Job made;
            made.transcriptID = transcript;
            made.stage = stage;
            return made;
        };
        QVERIFY(!hasActiveJob({}, mine));
        QVERIFY(hasActiveJob({job(mine, Job::Stage::waiting())}, mine));
        QVERIFY(hasActiveJob({job(mine, Job::Stage::processing("…"))}, mine));
        // None of the four counts: two have ended, one belongs to another transcript and one has
        // no transcript yet, although the last two are still running.
        QVERIFY(!hasActiveJob({job(mine, Job::Stage::done(mine)), job(mine, Job::Stage::failed("x")),
                               job(other, Job::Stage::transcribing(0.5)), job(std::nullopt, Job::Stage::decoding(0))},
                              mine));
    }

    // A transcript whose transcription never ended is told apart from one in which nothing was recognised.
    void transcriptBodies()
    {
        auto memo = transcript(QStringLiteral("memo"));
        QCOMPARE(transcriptBody(*memo, true), TranscriptBody::transcribing);
        // Without segments or a running job, the duration decides: still zero means the
        // transcription never ended, while 12.5 means it ended and found nothing.
        QCOMPARE(transcriptBody(*memo, false), TranscriptBody::interrupted);
        memo->setDuration(12.5);
        QCOMPARE(transcriptBody(*memo, false), TranscriptBody::nothingRecognised);
        QCOMPARE(transcriptBody(*memo, true), TranscriptBody::transcribing);
        auto spoken = transcript(QStringLiteral("meeting"), {TranscriptSegment::make(0, 1, QStringLiteral("hi"))});
        // Segments come first: once there are any, the document is shown whether or not a job is
        // running.
        QCOMPARE(transcriptBody(*spoken, true), TranscriptBody::document);
        QCOMPARE(transcriptBody(*spoken, false), TranscriptBody::document);
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptBody)
#include "tst_TranscriptBody.moc"
