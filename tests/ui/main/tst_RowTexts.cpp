/*
 * Checks the texts and choices behind transcript rows, the history filter with its empty states,
 * and the job lists of the pages. Transcripts are built in memory by a helper and not put in a
 * store, so the functions are tested on plain values. One fixed time serves both as the creation
 * time of those transcripts and as the "now" that labels are measured against. Most checks are
 * tables, with a _data slot feeding the slot of the same base name.
 */
#include "ui/main/HistoryFilter.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/RowTexts.h"

#include "store/Transcript.h"

#include <QTest>

#include <cmath>

using namespace qelo;
using namespace qelo::ui;
using store::Transcript;
using store::TranscriptKind;

namespace {

// Its date counts as today in the dateLabel rows, and its time is the one expected in the metaLine
// rows.
const QDateTime now(QDate(2026, 3, 4), QTime(15, 20));

// The kind is set from raw text after construction, so a row can use a kind that TranscriptKind
// lacks, such as "podcast". The caller owns the result.
std::unique_ptr<Transcript> transcript(const QString &kindRaw, const QString &title, const QString &text)
{
    auto t = std::make_unique<Transcript>(TranscriptKind::dictation, title);
    t->setKindRaw(kindRaw);
    t->setText(text);
    t->setCreatedAt(now);
    return t;
}

// Each job gets a new id, so jobs with equal names stay distinct. The last member is left at its
// default.
LibraryJob job(const QString &name, TranscriptKind kind, JobStage stage)
{
    return {QUuid::createUuid(), name, kind, std::move(stage), {}};
}

// The order is kept, so comparing names also checks the order of the jobs.
QStringList names(const QList<LibraryJob> &jobs)
{
    QStringList list;
    for (const LibraryJob &j : jobs)
        list << j.name;
    return list;
}

} // namespace

class tst_RowTexts : public QObject
{
    Q_OBJECT

private slots:
    void snippet_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("titled: the whole text, line break kept") << "Standup" << "first\nsecond" << "first\nsecond";
        // With no title the first line, "alpha", stands in for it and is left out of the snippet.
        // The blank line is dropped, \r\n counts as one break, and the rest is joined with a
        // space.
        QTest::newRow("untitled: lines after the first, joined")
            << "" << "alpha\n\nbeta\r\ngamma" << "beta gamma";
        // U+2028 and U+0085 end a line just as \n does, so a, b and c are three lines.
        QTest::newRow("untitled: unicode line separators") << "" << QString(u"a\u2028b\u0085c") << "b c";
        QTest::newRow("untitled single line: none") << "" << "only one" << "";
        QTest::newRow("untitled empty") << "" << "" << "";
    }

    void snippet()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, snippet);
        // The temporary transcript lives until the end of the full expression, long enough for the
        // comparison.
        QCOMPARE(rowSnippet(*transcript("file", title, text)), snippet);
    }

    void metaLine_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<QString>>("appName");
        QTest::addColumn<bool>("showKind");
        QTest::addColumn<QString>("line");

        // The short time format comes from Qt's locale data, so the expected text is made by the
        // same locale rather than written out.
        const QString time = QLocale(QLocale::English).toString(now.time(), QLocale::ShortFormat);
        // A duration of 0.5 s would read 0:00, so that part is left out; from the next row on, 1.0
        // s reads 0:01.
        QTest::newRow("half a second adds no time") << "memo" << 0.5 << std::optional<QString>() << false << time;
        QTest::newRow("one second") << "memo" << 1.0 << std::optional<QString>() << false << time + " · 0:01";
        QTest::newRow("over an hour") << "meeting" << 3725.0 << std::optional<QString>() << false << time + " · 1:02:05";
        // The order is kind, time, app. The 0.4 s duration leaves no gap or extra dot between
        // them.
        QTest::newRow("dictation with kind and app")
            << "dictation" << 0.4 << std::optional<QString>("Notes") << true << "聽寫 · " + time + " · Notes";
        QTest::newRow("unknown kind is named a dictation")
            << "podcast" << 0.0 << std::optional<QString>() << true << "聽寫 · " + time;
    }

    void metaLine()
    {
        QFETCH(QString, kindRaw);
        QFETCH(double, duration);
        QFETCH(std::optional<QString>, appName);
        QFETCH(bool, showKind);
        QFETCH(QString, line);
        auto t = transcript(kindRaw, "", "text");
        t->setDuration(duration);
        t->setAppName(appName);
        QCOMPARE(rowMetaLine(*t, showKind, now, QLocale(QLocale::English)), line);
    }

    void dateLabel_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("label");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
        // The label depends on whether the date falls on the day of now; the 9:05 in this row is
        // earlier than now on the same day.
        QTest::newRow("today: the time alone") << QDateTime(now.date(), QTime(9, 5)) << english
                                               << english.toString(QTime(9, 5), QLocale::ShortFormat);
        QTest::newRow("another day") << QDateTime(QDate(2026, 3, 2), QTime(9, 5)) << english << "Mar 2, 9:05 AM";
        // 2024 is not the year of now, yet the label does not show it, so equal days of different
        // years read alike.
        QTest::newRow("another year has no year") << QDateTime(QDate(2024, 11, 30), QTime(21, 40)) << english
                                                  << "Nov 30, 9:40 PM";
        // The locale decides the order as well as the words: here the day period comes before the
        // hour.
        QTest::newRow("Traditional Chinese") << QDateTime(QDate(2025, 12, 24), QTime(14, 3)) << taiwan
                                             << "12月24日 下午2:03";
    }

    void dateLabel()
    {
        QFETCH(QDateTime, date);
        QFETCH(QLocale, locale);
        QFETCH(QString, label);
        QCOMPARE(rowDateLabel(date, now, locale), label);
    }

    void titledRows()
    {
        // With no text at all the kind decides: memo and subtitle rows are titled, dictations and
        // unknown kinds are not.
        QVERIFY(isTitledRow(*transcript("memo", "", "")));
        QVERIFY(isTitledRow(*transcript("subtitle", "", "")));
        QVERIFY(!isTitledRow(*transcript("dictation", "", "")));
        QVERIFY(!isTitledRow(*transcript("voicemail", "", "")));
        // A single line would serve as the title and leave nothing below it, so the row takes the
        // text form. A second line makes it titled.
        QVERIFY(!isTitledRow(*transcript("memo", "", "one line only")));
        QVERIFY(isTitledRow(*transcript("memo", "", "first line\nsecond line")));
        // A text equal to its title adds nothing, so this is not a titled row; with other words it
        // is.
        QVERIFY(!isTitledRow(*transcript("file", "Title", "Title")));
        QVERIFY(isTitledRow(*transcript("file", "Title", "Other words")));
        QCOMPARE(deleteConfirmationTitle(*transcript("memo", "週會", "")), "刪除「週會」？");
    }

    void filter_data()
    {
        QTest::addColumn<HistoryFilter>("filter");
        QTest::addColumn<QStringList>("found");

        // The transcripts below, by name.
        QTest::newRow("no filter") << HistoryFilter{} << QStringList{"upper", "translated", "meeting", "odd", "spaced"};
        QTest::newRow("case is ignored") << HistoryFilter{std::nullopt, "abc"} << QStringList{"upper"};
        // The text holds "ÉCOLE", so matching must fold case beyond ASCII.
        QTest::newRow("non-ASCII case is ignored") << HistoryFilter{std::nullopt, "école"} << QStringList{"meeting"};
        QTest::newRow("found in the translation only") << HistoryFilter{std::nullopt, "bonjour"}
                                                       << QStringList{"translated"};
        QTest::newRow("found in the title") << HistoryFilter{std::nullopt, "週會"} << QStringList{"meeting"};
        // The search text is not trimmed: a lone space is looked for as it is, and only "two
        // words" contains one.
        QTest::newRow("a space is a search") << HistoryFilter{std::nullopt, " "} << QStringList{"spaced"};
        QTest::newRow("meetings only") << HistoryFilter{TranscriptKind::meeting, {}} << QStringList{"meeting"};
        QTest::newRow("unknown kinds are dictations") << HistoryFilter{TranscriptKind::dictation, {}}
                                                      << QStringList{"upper", "translated", "odd", "spaced"};
        // Both conditions must hold. "abc" is found in "upper", but that is a dictation, so
        // nothing passes.
        QTest::newRow("kind and search together") << HistoryFilter{TranscriptKind::memo, "abc"} << QStringList{};
    }

    void filter()
    {
        QFETCH(HistoryFilter, filter);
        QFETCH(QStringList, found);

        // A vector of pairs can hold the move-only pointers and keeps the order in which the
        // expected names are listed.
        std::vector<std::pair<QString, std::unique_ptr<Transcript>>> all;
        all.emplace_back("upper", transcript("dictation", "", "xxABCxx"));
        all.emplace_back("translated", transcript("dictation", "", "你好"));
        // back() is the transcript just added, so this line must stay directly below that
        // addition. The word is in neither title nor text.
        all.back().second->setTranslatedText(QStringLiteral("Bonjour"));
        all.emplace_back("meeting", transcript("meeting", "週會", "ÉCOLE"));
        all.emplace_back("odd", transcript("podcast", "", "無"));
        all.emplace_back("spaced", transcript("dictation", "", "two words"));

        QStringList passed;
        for (const auto &[name, t] : all) {
            if (matchesFilter(*t, filter))
                passed << name;
        }
        QCOMPARE(passed, found);
    }

    void emptyStates()
    {
        // The first argument tells whether the list is empty. With rows to show there is no empty
        // state, even during a search.
        QCOMPARE(historyEmptyState(false, {std::nullopt, "x"}), HistoryEmptyState::none);
        QCOMPARE(historyEmptyState(true, {}), HistoryEmptyState::noRecords);
        QCOMPARE(historyEmptyState(true, {std::nullopt, "x"}), HistoryEmptyState::noMatches);
        // A kind alone counts as a filter, so an empty list then means no matches rather than no
        // records.
        QCOMPARE(historyEmptyState(true, {TranscriptKind::memo, {}}), HistoryEmptyState::noMatches);

        QStringList titles;
        for (const KindOption &option : historyKindOptions())
            titles << option.title;
        QCOMPARE(titles, (QStringList{"全部", "聽寫", "錄音", "檔案", "會議", "字幕"}));
    }

    void jobTexts_data()
    {
        QTest::addColumn<JobStage>("stage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("percentage");
        QTest::newRow("waiting: no percentage") << JobStage::waiting() << "等候中" << "";
        // The rows fit one scale over the stages: decoding fills 0 to 10 %, transcribing 10 to 80
        // % and speakers ends at 95 %. Half of transcribing is thus 10 + 35 = 45.
        QTest::newRow("decoding") << JobStage::decoding(0.5) << "讀取音訊" << "5%";
        QTest::newRow("transcribing") << JobStage::transcribing(0.5) << "轉錄中" << "45%";
        QTest::newRow("speakers") << JobStage::speakers(1.0) << "分辨說話者" << "95%";
        QTest::newRow("processing shows 95") << JobStage::processing("翻譯中") << "翻譯中" << "95%";
        // 10 + 0.9985 * 70 is 79.895, which rounding would show as 80.
        QTest::newRow("truncated, not rounded") << JobStage::transcribing(0.9985) << "轉錄中" << "79%";
        QTest::newRow("done") << JobStage::done({}) << "完成" << "100%";
        // Converting NaN to an integer is undefined in C++, so it needs handling of its own. It
        // reads 0 %, not the 10 % where transcribing begins.
        QTest::newRow("not a number reads 0") << JobStage::transcribing(std::nan("")) << "轉錄中" << "0%";
        QTest::newRow("failed: message, no percentage") << JobStage::failed("無法讀取") << "無法讀取" << "";
    }

    void jobTexts()
    {
        QFETCH(JobStage, stage);
        QFETCH(QString, text);
        QFETCH(QString, percentage);
        QCOMPARE(stageText(stage), text);
        QCOMPARE(jobPercentageText(stage), percentage);
    }

    void jobsPerPage()
    {
        const store::RecordId first{store::Entity::transcript, 7};
        const store::RecordId second{store::Entity::transcript, 9};
        // The order matters: visible jobs keep it, and among finished jobs of one kind the last
        // one counts.
        const QList<LibraryJob> queue{
            job("memo running", TranscriptKind::memo, JobStage::transcribing(0.2)),
            job("memo waiting", TranscriptKind::memo, JobStage::waiting()),
            job("memo done", TranscriptKind::memo, JobStage::done(first)),
            job("memo failed", TranscriptKind::memo, JobStage::failed("沒有聲音")),
            job("meeting waiting", TranscriptKind::meeting, JobStage::waiting()),
            job("meeting running", TranscriptKind::meeting, JobStage::speakers(0.1)),
            job("meeting failed", TranscriptKind::meeting, JobStage::failed("壞了")),
            job("file waiting", TranscriptKind::file, JobStage::waiting()),
            job("file done", TranscriptKind::file, JobStage::done(second)),
            job("file failed", TranscriptKind::file, JobStage::failed("壞了")),
            job("memo done later", TranscriptKind::memo, JobStage::done(second)),
        };
        // Finished jobs leave the memo list; running, waiting and failed ones stay.
        QCOMPARE(names(visibleJobs(queue, TranscriptKind::memo)),
                 (QStringList{"memo running", "memo waiting", "memo failed"}));
        // Unlike the memo list, the meeting list leaves out a job that is still waiting.
        QCOMPARE(names(visibleJobs(queue, TranscriptKind::meeting)), (QStringList{"meeting running", "meeting failed"}));
        QCOMPARE(names(filesPageJobs(queue)), (QStringList{"file waiting", "file failed"}));

        // Two memo jobs are done, with records 7 and 9, and the later one wins.
        QCOMPARE(finishedTranscript(queue, TranscriptKind::memo), second);
        QCOMPARE(finishedTranscript(queue, TranscriptKind::file), second);
        // The first eight jobs end at "file waiting". The later finished memo is cut off, so the
        // answer falls back to record 7.
        QCOMPARE(finishedTranscript(queue.first(8), TranscriptKind::memo), first);
        // With no job of the kind there is no record, rather than one of another kind.
        QCOMPARE(finishedTranscript(queue, TranscriptKind::subtitle), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_RowTexts)
#include "tst_RowTexts.moc"
