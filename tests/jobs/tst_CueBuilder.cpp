/*
 * Checks how timed words are grouped into subtitle cues. The first table covers the line limit,
 * which depends on the script of the text; the second runs whole segments through cues() with six
 * seconds as the longest span. The expected times are taken from the same word lists that go in,
 * so they match the input without rounding of their own. The remaining tests cover single words,
 * Korean, very long input and empty words, mostly by calling cuesFromWords() directly with limits
 * of their own.
 */
#include "jobs/CueBuilder.h"

#include "common/Graphemes.h"

#include <QTest>

using namespace qelo;
using namespace qelo::jobs;
using Cue = jobs::Cue;
using store::TranscriptSegment;
using store::TranscriptWord;

namespace {

// Words of `durationEach` seconds laid end to end from `start`.
QList<TranscriptWord> wordsOf(const QStringList &texts, double start = 0, double durationEach = 0.1)
{
    QList<TranscriptWord> words;
    double t = start;
    for (const QString &text : texts) {
        // The end of a word and the start of the next come from the same running sum, so they are
        // exactly equal and leave no gap between cues.
        words.append(TranscriptWord{text, t, t + durationEach});
        t += durationEach;
    }
    return words;
}

// Splits by UTF-16 unit, which gives whole characters only for text without surrogate pairs, as
// here.
QStringList characters(const QString &text)
{
    QStringList out;
    for (QChar c : text)
        out.append(QString(c));
    return out;
}

// Needs at least one word, since the times come from the first and the last. The text is passed
// separately so that it can differ from the joined words, for example by outer spaces.
TranscriptSegment timedSegment(const QList<TranscriptWord> &words, const QString &text)
{
    TranscriptSegment segment = TranscriptSegment::make(words.first().start, words.last().end, text);
    segment.words = words;
    return segment;
}

// Ten characters three times over, so 30 in all and 12 beyond a limit of 18.
const QString thirtyHan = QStringLiteral("今天天氣很好我們去玩").repeated(3);

} // namespace

// Lets these lists serve as columns of the data tables.
Q_DECLARE_METATYPE(QList<TranscriptSegment>)
Q_DECLARE_METATYPE(QList<Cue>)

class tst_CueBuilder : public QObject
{
    Q_OBJECT

private slots:
    void characterLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("Chinese keeps the base") << "你好世界" << 18 << qsizetype(18);
        // Three of seven letters is about 0.43 and counts as CJK, while the next row's three of
        // ten is exactly 0.3 and does not. The two rows hold the threshold from both sides.
        QTest::newRow("Japanese share 3 of 7 is CJK") << "日本語 text" << 18 << qsizetype(18);
        // Other text gets 2.3 times the base, rounded down: 18 gives 41.4 and so 41, and 42
        // further down gives 96.6 and so 96.
        QTest::newRow("mixed share 0.3 gets 2.3 times") << "日本語 abcdefg" << 18 << qsizetype(41);
        QTest::newRow("digits and punctuation have no letters") << "123, 456." << 18 << qsizetype(41);
        QTest::newRow("Latin 10") << "hello" << 10 << qsizetype(23);
        QTest::newRow("Latin 42") << "hello" << 42 << qsizetype(96);
        QTest::newRow("Korean keeps the base") << "안녕하세요" << 18 << qsizetype(18);
        // The result of 2300 shows the base being capped at 1000 before it is multiplied.
        QTest::newRow("a huge base is held") << "hello" << 2000000000 << qsizetype(2300);
        // The base is raised to 1 first, and 2.3 is then rounded down to 2.
        QTest::newRow("a base below 1 counts as 1") << "hello" << 0 << qsizetype(2);
        QTest::newRow("a negative CJK base counts as 1") << "你好" << -5 << qsizetype(1);
    }

    void characterLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(qsizetype, limit);
        QCOMPARE(jobs::maxLineLength(text, maxChars), limit);
    }

    void cues_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<bool>("includeTranslation");
        QTest::addColumn<QList<Cue>>("expected");

        const QList<TranscriptWord> han = wordsOf(characters(thirtyHan));
        // Eighteen words of one character fill the first cue exactly; the other twelve follow
        // without a space, as the characters are joined directly.
        QTest::newRow("30 CJK characters are cut at 18")
            << QList{timedSegment(han, thirtyHan)} << 18 << false
            << QList<Cue>{{0, han[17].end, thirtyHan.left(18), {}}, {han[18].start, han[29].end, thirtyHan.mid(18), {}}};

        const QList<TranscriptWord> eighteen = han.mid(0, 18);
        // Reaching the limit on the last word must not leave an empty cue behind, and the outer
        // spaces of the segment must not show.
        QTest::newRow("exactly 18 CJK characters stay whole")
            << QList{timedSegment(eighteen, u"  " + thirtyHan.left(18) + u' ')} << 18 << false
            << QList<Cue>{{0, eighteen.last().end, thirtyHan.left(18), {}}};

        const QStringList latin = QString("The quick brown fox jumps over the lazy dog and keeps running far away").split(u' ');
        const QList<TranscriptWord> latinWords = wordsOf(latin);
        // Up to "lazy" the line has 39 characters, below 41. Adding "dog" makes 43 and closes it,
        // so a cue can run past the limit by part of its last word.
        QTest::newRow("Latin text closes on the word reaching 41")
            << QList{timedSegment(latinWords, latin.join(u' '))} << 18 << false
            << QList<Cue>{{0, latinWords[8].end, "The quick brown fox jumps over the lazy dog", {}},
                          {latinWords[9].start, latinWords.last().end, "and keeps running far away", {}}};

        QStringList withComma = latin;
        withComma[3] = "fox,";
        const QList<TranscriptWord> commaWords = wordsOf(withComma);
        // "The quick brown fox," has 20 characters, which is enough for half of 41, so the comma
        // closes the cue. The next cue has no mark and runs on until "running" brings it to
        // exactly 41.
        QTest::newRow("a comma closes once half full")
            << QList{timedSegment(commaWords, withComma.join(u' '))} << 18 << false
            << QList<Cue>{{0, commaWords[3].end, "The quick brown fox,", {}},
                          {commaWords[4].start, commaWords[11].end, "jumps over the lazy dog and keeps running", {}},
                          {commaWords[12].start, commaWords[13].end, "far away", {}}};

        QStringList spaceAfterComma = withComma;
        spaceAfterComma[3] = "fox, ";
        const QList<TranscriptWord> spacedWords = wordsOf(spaceAfterComma);
        // The word now ends in a space and not in the comma, so nothing closes early. The line has
        // 40 characters at "lazy", one short of the limit, and closes on "dog". Only one space
        // appears after the comma.
        QTest::newRow("a space after the mark hides it")
            << QList{timedSegment(spacedWords, spaceAfterComma.join(u' '))} << 18 << false
            << QList<Cue>{{0, spacedWords[8].end, "The quick brown fox, jumps over the lazy dog", {}},
                          {spacedWords[9].start, spacedWords.last().end, "and keeps running far away", {}}};

        const QList<TranscriptWord> slowWords = wordsOf(QString("a b c d e f g h i").split(u' '), 0, 1.0);
        // The text is far too short for the line limit, so time alone cuts it: the sixth word
        // brings the span to 6 seconds, and the last three remain.
        QTest::newRow("nine slow seconds are cut at six")
            << QList{timedSegment(slowWords, "a b c d e f g h i")} << 18 << false
            << QList<Cue>{{0, 6, "a b c d e f", {}}, {6, 9, "g h i", {}}};

        // The 90 characters and 30 seconds exceed both limits, but without word times there is no
        // known point to cut at.
        QTest::newRow("without word timings a long segment stays one cue")
            << QList{TranscriptSegment::make(0, 30, thirtyHan.repeated(3))} << 18 << false
            << QList<Cue>{{0, 30, thirtyHan.repeated(3), {}}};

        TranscriptSegment translated = timedSegment(commaWords, withComma.join(u' '));
        translated.translation = "翻譯";
        QTest::newRow("translation rides on the first piece only")
            << QList{translated} << 18 << true
            << QList<Cue>{{0, commaWords[3].end, "The quick brown fox,", "翻譯"},
                          {commaWords[4].start, commaWords[11].end, "jumps over the lazy dog and keeps running", {}},
                          {commaWords[12].start, commaWords[13].end, "far away", {}}};
        // A base of 60 gives a limit of 138, whose half is 69. The comma at 20 characters
        // therefore does not close the cue, and all 71 characters stay together.
        QTest::newRow("no translation unless asked")
            << QList{translated} << 60 << false << QList<Cue>{{0, commaWords.last().end, withComma.join(u' '), {}}};

        QTest::newRow("blank segment gives nothing")
            << QList{TranscriptSegment::make(0, 1, " \t ")} << 18 << false << QList<Cue>{};
        QTest::newRow("no segments") << QList<TranscriptSegment>{} << 18 << false << QList<Cue>{};
    }

    void cues()
    {
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(int, maxChars);
        QFETCH(bool, includeTranslation);
        QFETCH(QList<Cue>, expected);
        const QList<Cue> actual = jobs::cues(segments, maxChars, includeTranslation, 6.0);
        // A failed comparison leaves the test, so the loop below never reads past the end of the
        // shorter list.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            QCOMPARE(actual[i].text, expected[i].text);
            QCOMPARE(actual[i].start, expected[i].start);
            QCOMPARE(actual[i].end, expected[i].end);
            QCOMPARE(actual[i].translation, expected[i].translation);
        }
    }

    void singleWordGivesOneSpanningCue()
    {
        // Neither limit is reached, so the cue comes from what is left over after the last word.
        const QList<Cue> cues = jobs::cuesFromWords({TranscriptWord{"hi", 1.5, 2.25}}, 41, 6);
        QCOMPARE(cues, (QList<Cue>{{1.5, 2.25, "hi", {}}}));
    }

    // Korean lines are held to the base like Chinese and Japanese ones, not to 2.3 times it.
    void koreanCuesKeepTheLineLimit()
    {
        QList<TranscriptWord> words;
        // The words keep a space between them: three make 17 characters, one short of the limit,
        // and four make 23. All 40 last only 4 seconds, so the time limit plays no part.
        for (int i = 0; i < 40; ++i)
            words.append({QStringLiteral("안녕하세요"), i * 0.1, i * 0.1 + 0.1});
        TranscriptSegment segment = TranscriptSegment::make(0, 4, QString());
        for (const TranscriptWord &word : words)
            segment.text += word.text + u' ';
        segment.words = words;
        const QList<Cue> cues = jobs::cues({segment}, 18, false, 6);
        // A cue closes after the word that brings it to 18 characters: four words of five, not seven.
        QCOMPARE(cues.size(), 10);
        for (const Cue &cue : cues)
            QCOMPARE(common::graphemeCount(cue.text), 23);
    }

    // Thousands of words under a limit that never closes a cue: the whole text in one cue, in time linear in
    // its length (this took many seconds when the pending text was joined again for every word).
    void manyWordsUnderAHugeLimit()
    {
        QList<TranscriptWord> words;
        QString expected;
        for (int i = 0; i < 20000; ++i) {
            const QString text = i % 3 == 0 ? QStringLiteral("字") : QStringLiteral("word%1").arg(i);
            words.append({text, i * 0.001, i * 0.001 + 0.001});
            // No space goes where either neighbour is the Chinese character, so the text begins
            // "字word1 word2字word4". The second half of the condition looks at the word before.
            const bool cjkSeam = i % 3 == 0 || (i - 1) % 3 == 0;
            expected += i == 0 || cjkSeam ? text : u' ' + text; // as joinCueText joins them
        }
        const QList<Cue> cues = jobs::cuesFromWords(words, 1'000'000'000, 1e9);
        QCOMPARE(cues.size(), 1);
        QCOMPARE(cues.first().text, expected);
    }

    void emptyWordCountsOnlyForDuration()
    {
        // The empty word adds no text and no space, but its end at 7 takes the span past 6 seconds
        // and closes the cue. Were it skipped altogether, the two other words would end up in one
        // cue from 0 to 8.
        const QList<TranscriptWord> words{{"Hello", 0, 1}, {"", 1, 7}, {"more", 7, 8}};
        const QList<Cue> cues = jobs::cuesFromWords(words, 20, 6);
        QCOMPARE(cues, (QList<Cue>{{0, 7, "Hello", {}}, {7, 8, "more", {}}}));
    }
};

// Runs with an event loop but no GUI, so no display is needed. The moc output is included below
// because the test class is declared in a source file.
QTEST_GUILESS_MAIN(tst_CueBuilder)
#include "tst_CueBuilder.moc"
