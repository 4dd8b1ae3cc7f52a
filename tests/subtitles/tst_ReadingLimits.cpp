/*
 * Checks how transcript text is measured, trimmed, cut and timed on its way to becoming subtitle
 * cues. Qt Test runs each private slot, and a slot with a partner ending in _data runs once per
 * row of that table, with QFETCH reading the columns by name. The tests climb from the small
 * functions to chunkText and then subtitleCues, whose expected cues show the smaller rules
 * combined. No state passes from one test to another.
 */
#include "subtitles/ReadingLimits.h"

#include "subtitles/Characters.h"

#include <QTest>

#include <limits>

using namespace qelo;
using namespace qelo::subtitles;
using store::TranscriptSegment;
using store::TranscriptWord;

namespace {

// Shared by the chunk and cue tests: new wording would alter the expected chunks and also the 14,
// 46 and 81 in the expected times.
const QString englishSentence =
    "Well, I think so. But we should check the schedule again before we leave tomorrow morning, right?";

struct Made
{
    double start;
    double end;
    QString text;
    std::optional<QString> speaker;
};

// Lays the words end to end from `start` without gaps, so the segment ends where its last word
// ends: 14 words of 0.5 s from 0 give a segment from 0 to 7.
TranscriptSegment withWords(double start, const QStringList &texts, double each)
{
    QList<TranscriptWord> words;
    double t = start;
    for (const QString &text : texts) {
        words.append({text, t, t + each});
        t += each;
    }
    TranscriptSegment segment = TranscriptSegment::make(start, t, texts.join(u' '));
    segment.words = words;
    return segment;
}

} // namespace

// The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<TranscriptSegment>)
Q_DECLARE_METATYPE(QList<Made>)

class tst_ReadingLimits : public QObject
{
    Q_OBJECT

private slots:
    void scriptLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cjk");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qsizetype>("lineLength");
        QTest::newRow("Chinese") << "今天天氣很好" << true << 9.0 << qsizetype(18);
        QTest::newRow("Japanese kana") << "ありがとう" << true << 9.0 << qsizetype(18);
        // Three CJK letters out of seven are enough, so the CJK limits do not need a majority.
        QTest::newRow("3 of 7 letters CJK") << "日本語 text" << true << 9.0 << qsizetype(18);
        // The full stop is a CJK mark but not a letter, so it does not bring in the CJK limits.
        QTest::newRow("no CJK letter") << "OK。" << false << 20.0 << qsizetype(41);
        QTest::newRow("digits and punctuation") << "12, 34!" << false << 20.0 << qsizetype(41);
        QTest::newRow("Korean") << "안녕하세요" << false << 12.0 << qsizetype(18);
        QTest::newRow("English") << "Hello there" << false << 20.0 << qsizetype(41);
    }

    void scriptLimits()
    {
        QFETCH(QString, text);
        QFETCH(bool, cjk);
        QFETCH(double, speed);
        QFETCH(qsizetype, lineLength);
        QCOMPARE(isCJKText(text), cjk);
        QCOMPARE(readingSpeedLimit(text), speed);
        QCOMPARE(maxLineLength(text, 18), lineLength);
    }

    void lineLengthOfOtherBases()
    {
        // These values fit the base scaled by 41/18 and rounded to the nearest: 16 gives 36.4 and
        // so 36, 20 gives 45.6 and so 46.
        QCOMPARE(maxLineLength("hello", 16), qsizetype(36));
        QCOMPARE(maxLineLength("hello", 20), qsizetype(46));
        QCOMPARE(maxLineLength("hello", 50), qsizetype(114));
        // Bases below 1 act as 1, so the limit stays above zero: -3 gives 41/18, about 2.3, and so
        // 2. A huge base stops at 1000 instead of overflowing.
        QCOMPARE(maxLineLength("你好", 0), qsizetype(1));
        QCOMPARE(maxLineLength("hello", -3), qsizetype(2));
        QCOMPARE(maxLineLength("你好", std::numeric_limits<qint64>::max()), qsizetype(1000));
    }

    void visibleCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("Latin") << "Hi, there!" << qsizetype(7);
        QTest::newRow("Chinese") << "你好，世界。" << qsizetype(4);
        QTest::newRow("digits and symbols count") << "1 + 1 = 2 €" << qsizetype(6);
        // Five UTF-16 units make three characters, since each accent joins the letter before it.
        QTest::newRow("combining accent is one character") << "e\u0301te\u0301" << qsizetype(3);
        QTest::newRow("empty") << "" << qsizetype(0);
    }

    void visibleCharacters()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QCOMPARE(visibleCharacterCount(text), count);
    }

    void trailingPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("repeated full stops") << "好。。" << "好";
        QTest::newRow("question mark stays") << "真的？" << "真的？";
        QTest::newRow("marks after spaces") << "  end;, " << "end";
        QTest::newRow("only a mark") << "。" << "";
        // Only an unbroken run of marks at the end goes. The space ends that run after the full
        // stop, so the comma stays.
        QTest::newRow("a spaced mark stays") << "Hi, ." << "Hi,";
        QTest::newRow("line breaks trimmed first") << "\nline，\n" << "line";
    }

    void trailingPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimTrailingPunctuation(text), trimmed);
    }

    void lineSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // The head has 38 characters, and the next word would bring it to 45, over 41. The space
        // at the cut goes to neither part.
        QTest::newRow("last space before the limit")
            << "But we should check the schedule again before we leave tomorrow morning," << qsizetype(41)
            << "But we should check the schedule again" << "before we leave tomorrow morning,";
        QTest::newRow("no space before the limit") << "abcdefghijkl mnop" << qsizetype(12) << "abcdefghijkl" << "mnop";
        // Cutting at the space would leave a head of three characters, so the word itself is cut
        // at the limit.
        QTest::newRow("space too early") << "abc defghijklmnopq" << qsizetype(12) << "abc defghijk" << "lmnopq";
        QTest::newRow("CJK cuts at the limit") << "今天天氣很好我們去公園" << qsizetype(4) << "今天天氣" << "很好我們去公園";
        // Taking at least one character means that a loop over the tail always gets shorter text
        // and ends.
        QTest::newRow("a limit of 0 still cuts one character") << "abc" << qsizetype(0) << "a" << "bc";
    }

    void lineSplit()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        const auto [h, t] = splitLine(text, limit);
        QCOMPARE(h, head);
        QCOMPARE(t, tail);
    }

    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QStringList>("chunks");
        // A mark stays with the text before it. The parts have 7, 9 and 5 characters, and no two
        // neighbours fit together in 10.
        QTest::newRow("Chinese at marks") << "今天天氣很好，我們去公園散步吧。然後回家。" << qsizetype(10)
                                          << QStringList{"今天天氣很好，", "我們去公園散步吧。", "然後回家。"};
        QTest::newRow("English at marks and spaces") << englishSentence << qsizetype(41)
            << QStringList{"Well, I think so.", "But we should check the schedule again",
                           "before we leave tomorrow morning, right?"};
        QTest::newRow("short text unchanged") << "  hi  " << qsizetype(10) << QStringList{"  hi  "};
        QTest::newRow("trailing marks are not cut off alone") << "一二三四五六！！！" << qsizetype(5)
            << QStringList{"一二三四五", "六！！！"};
        QTest::newRow("a limit of 0 ends") << "你好嗎" << qsizetype(0) << QStringList{"你", "好", "嗎"};
    }

    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QStringList, chunks);
        QCOMPARE(chunkText(text, limit), chunks);
    }

    // Long text without punctuation (common in Chinese) is cut in time linear in its length; this took most
    // of a minute for 40 000 characters when every cut measured the whole rest again.
    void longUnpunctuatedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("separator");
        QTest::newRow("Chinese") << QStringLiteral("今天天氣很好我們去玩").repeated(8000) << qsizetype(18) << QString();
        QTest::newRow("English words") << QStringLiteral("word ").repeated(16000) << qsizetype(41) << " ";
    }

    void longUnpunctuatedText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, separator);
        const QStringList chunks = chunkText(text, limit);
        // 80 000 characters at a limit of 18 must give more than 2222 chunks, so the loop below
        // cannot pass on an empty or short list.
        QVERIFY(chunks.size() > text.size() / limit / 2);
        for (const QString &chunk : chunks)
            QVERIFY2(characters(chunk).size() <= limit, qPrintable(chunk));
        // Nothing may be lost but the one space at each English cut and the space that ends the
        // repeated text.
        QCOMPARE(chunks.join(separator), text.trimmed());
    }

    void cues_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<int>("base");
        QTest::addColumn<QList<Made>>("expected");

        TranscriptSegment english = TranscriptSegment::make(0, 12, englishSentence);
        english.speaker = "S1";
        // Time is shared by the characters that are not spaces, marks included: 14, 32 and 35 make
        // 81 over 12 s. The first full stop counts towards the 14 although it is then trimmed from
        // the cue.
        QTest::newRow("time shared by visible length") << QList{english} << 18
            << QList<Made>{{0, 12.0 * 14 / 81, "Well, I think so", "S1"},
                           {12.0 * 14 / 81, 12.0 * 46 / 81, "But we should check the schedule again", "S1"},
                           {12.0 * 46 / 81, 12, "before we leave tomorrow morning, right?", "S1"}};
        QTest::newRow("short segment lasts at least 0.2 s")
            << QList{TranscriptSegment::make(5, 5.1, "Hi.")} << 18 << QList<Made>{{5, 5.2, "Hi", {}}};
        QTest::newRow("a long segment that fits stays whole")
            << QList{TranscriptSegment::make(0, 30, "A long pause")} << 18 << QList<Made>{{0, 30, "A long pause", {}}};
        QTest::newRow("only marks give nothing")
            << QList{TranscriptSegment::make(0, 1, "。。"), TranscriptSegment::make(1, 2, " \n ")} << 18 << QList<Made>{};
        // Chunks of 5, 5 and 2 characters share 12 s at one second a character. The last one trims
        // to nothing, so its time from 10 to 12 goes to the cue before it.
        QTest::newRow("a final mark chunk lengthens the cue before it")
            << QList{TranscriptSegment::make(0, 12, "一二三四五六七八九十。。")} << 5
            << QList<Made>{{0, 5, "一二三四五", {}}, {5, 12, "六七八九十", {}}};
        // Nine words of 0.5 s put the cut at 4.5. The first cue has 43 characters, so grouping by
        // words may pass the 41 of a single line.
        QTest::newRow("words cut a long segment")
            << QList{withWords(0, QString("The quick brown fox jumps over the lazy dog. And keeps running far away").split(u' '), 0.5)}
            << 18 << QList<Made>{{0, 4.5, "The quick brown fox jumps over the lazy dog", {}}, {4.5, 7, "And keeps running far away", {}}};
        QTest::newRow("a long Korean segment goes by words with the Korean limit")
            << QList{withWords(0, QString("가나다라마 바사아자차 카타파하가 나다라마바").split(u' '), 1)} << 10
            << QList<Made>{{0, 2, "가나다라마 바사아자차", {}}, {2, 4, "카타파하가 나다라마바", {}}};
        QTest::newRow("a base of 0 still ends")
            << QList{TranscriptSegment::make(0, 3, "你好嗎")} << 0
            << QList<Made>{{0, 1, "你", {}}, {1, 2, "好", {}}, {2, 3, "嗎", {}}};
    }

    void cues()
    {
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(int, base);
        QFETCH(QList<Made>, expected);
        const QList<TranscriptSegment> cues = subtitleCues(segments, base, 6);
        // Comes first because a failed QCOMPARE leaves the function, which keeps expected[i] in
        // range below.
        QCOMPARE(cues.size(), expected.size());
        for (qsizetype i = 0; i < cues.size(); ++i) {
            QCOMPARE(cues[i].text, expected[i].text);
            // QCOMPARE allows doubles a tiny relative difference, so times such as 12.0 * 14 / 81
            // need not agree to the last bit.
            QCOMPARE(cues[i].start, expected[i].start);
            QCOMPARE(cues[i].end, expected[i].end);
            QCOMPARE(cues[i].speaker, expected[i].speaker);
            QVERIFY(!cues[i].words && !cues[i].translation);
        }
        // Several cues can come from one segment, so a copied id would make the set smaller than
        // the list.
        QSet<QUuid> ids;
        for (const TranscriptSegment &cue : cues)
            ids.insert(cue.id);
        QCOMPARE(ids.size(), cues.size());
    }
};

QTEST_GUILESS_MAIN(tst_ReadingLimits)
#include "tst_ReadingLimits.moc"
