/*
 * Checks how a transcript is turned into prompts and summarised, with a scripted provider in place
 * of a language model. The summarizer gets the provider and the script through callbacks that read
 * the fixture's members. A text that fits the budget takes one request; a longer one is cut into
 * parts, each part is condensed, the notes are merged if they are still too long, and a last
 * request writes the summary. The provider records its requests, so the tests can compare their
 * number, order and wording.
 */
#include "../llm/ScriptedProvider.h"
#include "text/Summarizer.h"

#include <QTest>

using namespace qelo::text;
using qelo::llm::ChineseScript;
using qelo::llm::LLMError;
using qelo::llm::Reply;
using qelo::llm::testing::ScriptedProvider;
using qelo::store::TranscriptSegment;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ChineseScript)

namespace {

// The end is fixed at one second after the start; the prompt tests depend on the start alone.
TranscriptSegment segment(double start, const QString &text, std::optional<QString> speaker = std::nullopt)
{
    TranscriptSegment s = TranscriptSegment::make(start, start + 1, text);
    s.speaker = std::move(speaker);
    return s;
}

// Gives every line its own character, so a prompt shows which line it came from. The line breaks
// count too: 3 lines of 1000 make 3002 characters.
QString lines(int count, int length)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString(length, QChar(u'甲' + i)));
    return list.join(u'\n');
}

} // namespace

class tst_Summarizer : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedProvider> m_provider;
    ChineseScript m_script = ChineseScript::traditionalHK;

    Summarizer summarizer(bool withProvider = true)
    {
        // The cast gives both branches of the condition a common type. The null pointer plays the
        // part of a missing provider.
        return Summarizer(
            [this, withProvider] { return withProvider ? std::shared_ptr<qelo::llm::LLMProvider>(m_provider) : nullptr; },
            [this] { return m_script; });
    }

private slots:
    // Qt Test runs this before every test function and every data row, so recorded requests and
    // replaced answers do not leak from one to the next.
    void init()
    {
        m_provider = std::make_shared<ScriptedProvider>();
        m_provider->answer = [](const ScriptedProvider::Request &, int index) {
            return Reply(QStringLiteral("筆記%1").arg(index));
        };
        m_script = ChineseScript::traditionalHK;
    }

    void outputLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("detected");
        QTest::addColumn<ChineseScript>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english whatever the script") << std::optional<QString>("en") << ChineseScript::simplified
                                                     << "English";
        QTest::newRow("japanese") << std::optional<QString>("ja") << ChineseScript::traditionalHK << "日本語";
        // English and Japanese are named as they are. Korean, like a missing language, falls to
        // the Chinese script setting.
        QTest::newRow("korean gets the script") << std::optional<QString>("ko") << ChineseScript::simplified
                                                << "简体中文";
        QTest::newRow("taiwan") << std::optional<QString>() << ChineseScript::traditionalTW << "繁體中文（台灣用語）";
        QTest::newRow("hong kong") << std::optional<QString>("yue") << ChineseScript::traditionalHK
                                   << "繁體中文（香港書面語）";
    }
    void outputLanguage()
    {
        QFETCH(std::optional<QString>, detected);
        QFETCH(ChineseScript, script);
        QFETCH(QString, expected);
        QCOMPARE(Summarizer::summaryOutputLanguage(detected, script), expected);
    }

    void promptText()
    {
        SummarySource source;
        // Neighbours with the same speaker join under the time of the first. Times are rounded
        // down, 59.9 to 0:59, and a negative one becomes 0:00; 3725 seconds are 1:02:05. The
        // segments keep the order given.
        source.segments = {segment(59.9, "開始", "S1"), segment(60.5, "繼續", "S1"), segment(61, "hello", "S2"),
                           segment(-3, "anyone"), segment(3725, "完", "S2")};
        source.speakerName = [](const QString &id) { return id == "S1" ? QStringLiteral("陳生") : "說話者 " + id.mid(1); };
        QCOMPARE(Summarizer::transcriptPromptText(source),
                 "[0:59] 陳生：開始繼續\n[1:01] 說話者 2：hello\n[0:00] anyone\n[1:02:05] 說話者 2：完");
        // Without segments the plain text is used.
        SummarySource plain;
        plain.text = "just text";
        QCOMPARE(Summarizer::transcriptPromptText(plain), "just text");
    }

    void chunks()
    {
        // Two lines with their break take 2001 characters, more than 1900, so each line gets its
        // own chunk.
        QCOMPARE(Summarizer::splitIntoChunks(lines(3, 1000), 1900).size(), 3);
        QCOMPARE(Summarizer::splitIntoChunks("a\nb\n\nc", 3), (QStringList{"a\nb", "c"}));
        // Lines are not cut, even above the limit, and the empty first line gives no chunk.
        QCOMPARE(Summarizer::splitIntoChunks("\nab", 1), (QStringList{"ab"}));
        QCOMPARE(Summarizer::splitIntoChunks(QString(10, u'x'), 4), QStringList{QString(10, u'x')});
    }

    void budget_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<int>("promptLength");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("requests");
        // The budget is the context less the prompt and a reserve: 2400 − 100 − 400 = 1900. With a
        // prompt of 1500 it would be 500 and is raised to 1200.
        QTest::newRow("1900 fits a budget of 1900") << 2400 << 100 << 1900 << 1;
        // Two parts and the final summary make three requests; the short notes need no merging.
        QTest::newRow("1901 is split") << 2400 << 100 << 1901 << 3;
        QTest::newRow("budget never below 1200") << 2400 << 1500 << 1200 << 1;
        QTest::newRow("budget 1200 splits 1201") << 2400 << 1500 << 1201 << 3;
    }
    void budget()
    {
        QFETCH(int, context);
        QFETCH(int, promptLength);
        QFETCH(int, textLength);
        QFETCH(int, requests);
        m_provider->characters = context;
        SummarySource source;
        // The two halves and the break add up to textLength. The break is needed, as a single line
        // could not be split.
        source.text = QString(textLength - textLength / 2 - 1, u'甲') + u'\n' + QString(textLength / 2, u'乙');
        const auto summary = summarizer().summarize(source, QString(promptLength, u'範'));
        QVERIFY(summary);
        QCOMPARE(m_provider->requests.size(), requests);
    }

    void chunkedSummaryWithMerge()
    {
        m_provider->characters = 2400;
        m_provider->answer = [](const ScriptedProvider::Request &request, int index) {
            // Requests for a part begin this way and get long notes, which forces a merge.
            if (request.prompt.startsWith("以下是"))
                return Reply(QString(1000, u'記'));
            return Reply(QStringLiteral("摘要%1 软件").arg(index));
        };
        SummarySource source;
        source.text = lines(3, 1000);
        const auto summary = summarizer().summarize(source, QString(100, u'範'));
        // The simplified 软件 is converted in the final answer; the notes passed on between requests
        // keep it, as prompts[4] shows.
        QCOMPARE(*summary, "摘要4 軟件");
        const QStringList prompts = m_provider->prompts();
        QCOMPARE(prompts.size(), 5);
        QVERIFY(prompts[0].startsWith("以下是一個會議逐字稿的第 1／3 部分。把它濃縮成重點筆記，保留說話者、數字、決定、負責人及期限。只輸出筆記。\n\n甲"));
        const QString mergeHead = "把以下筆記合併成一份精簡的重點筆記，保留所有決定及待辦事項：\n\n";
        // The three notes and their separators take 3004 characters, so they are cut to the
        // budget: 1000 + 2 + 898 = 1900.
        QCOMPARE(prompts[3], mergeHead + QString(1000, u'記') + "\n\n" + QString(898, u'記'));
        QCOMPARE(prompts[4], QString(100, u'範') + "\n\n---\n摘要3 软件");
        QCOMPARE(m_provider->requests[0].instructions, Summarizer::systemPrompt("繁體中文（香港書面語）"));
    }

    void failures()
    {
        SummarySource source;
        source.text = "短";
        const auto none = summarizer(false).summarize(source, "p");
        QCOMPARE(none.error().kind, LLMError::Kind::unavailable);

        m_provider->answer = [](const ScriptedProvider::Request &, int) {
            return Reply(std::unexpected(LLMError::emptyResponse()));
        };
        QCOMPARE(summarizer().summarize(source, "p").error().kind, LLMError::Kind::emptyResponse);
    }

    void stopsBetweenRequests()
    {
        m_provider->characters = 2400;
        std::stop_source stop;
        // The stop comes during the first of three planned parts. That request still finishes, and
        // the check before the second one ends the work.
        m_provider->beforeAnswer = [&](int index) {
            if (index == 0)
                stop.request_stop();
        };
        SummarySource source;
        source.text = lines(3, 1000);
        const auto summary = summarizer().summarize(source, "p", stop.get_token());
        QCOMPARE(summary.error().kind, LLMError::Kind::cancelled);
        QCOMPARE(m_provider->requests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Summarizer)
#include "tst_Summarizer.moc"
