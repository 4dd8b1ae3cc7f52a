/*
 * Checks how speaker turns are laid over transcript segments, using hand-written turns so that
 * neither a network nor sound is involved. In the table-driven tests a _data method fills the
 * columns that the method of the same name fetches, once for each row. The tests begin with
 * assignSpeakers, which splits or labels whole segments, and go on to the smaller steps: picking a
 * speaker for a time span, forming a label, numbering the ids and turning engine segments into
 * turns. The diarizer functions are called without an object and the tests share no state, so
 * their order does not matter.
 */
#include "speech/SpeakerDiarizer.h"

#include <QTest>

#include <limits>

using namespace qelo::speech;
using qelo::store::TranscriptSegment;
using qelo::store::TranscriptWord;
using Turn = SpeakerDiarizer::Turn;

namespace {

// Words of one letter each, a second apart from `start`, each lasting 0.8 s.
QList<TranscriptWord> wordsFrom(double start, int count, const QString &letter)
{
    QList<TranscriptWord> words;
    // Leaves a gap of 0.2 s after each word: wordsFrom(4, 2, "b") gives 4 to 4.8 and 5 to 5.8.
    // Expected ends therefore read 5.8 where the turn itself ends at 6.
    for (int i = 0; i < count; ++i)
        words.append({letter, start + i, start + i + 0.8});
    return words;
}

// Needs at least one word, since the time span comes from the first and the last. The text and the
// translation differ on purpose from what the words would give, so a test can tell whether they
// were rebuilt, dropped or kept.
TranscriptSegment segmentOf(const QList<TranscriptWord> &words)
{
    TranscriptSegment segment = TranscriptSegment::make(words.first().start, words.last().end, "original text");
    segment.words = words;
    segment.translation = QStringLiteral("a translation");
    return segment;
}

// What a result segment is checked against: label, time span, text and how many words it holds.
struct Expected
{
    QString speaker;
    double start;
    double end;
    QString text;
    qsizetype wordCount;
};

} // namespace

Q_DECLARE_METATYPE(QList<Turn>)
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_SpeakerDiarizerAssignment : public QObject
{
    Q_OBJECT

private slots:
    void wordSegmentsSplitBySpeaker_data()
    {
        QTest::addColumn<QList<TranscriptWord>>("words");
        QTest::addColumn<QList<Turn>>("turns");
        QTest::addColumn<QList<Expected>>("expected");

        // Speaker 7 talks from 0 to 10 s, speaker 3 from 10 to 20 s.
        const QList<Turn> twoHalves = {{0, 10, 7}, {10, 20, 3}};
        // The result ends at 9.8, the end of its last word, not at 10 where the turn ends. Ids 7
        // and 3 become S1 and S2 because 7 speaks first.
        QTest::newRow("ten words each side of a speaker change")
            << (wordsFrom(0, 10, "a") + wordsFrom(10, 10, "b")) << twoHalves
            << QList<Expected>{{"S1", 0, 9.8, QString("a ").repeated(9) + "a", 10},
                               {"S2", 10, 19.8, QString("b ").repeated(9) + "b", 10}};
        // The single "b" lies fully inside the turn of speaker 2, yet it neither opens a segment
        // nor cuts the run of speaker 1 in two.
        QTest::newRow("a lone word of another speaker joins the run before it")
            << (wordsFrom(0, 5, "a") + wordsFrom(5, 1, "b") + wordsFrom(6, 5, "a"))
            << QList<Turn>{{0, 5, 1}, {5, 6, 2}, {6, 11, 1}}
            << QList<Expected>{{"S1", 0, 10.8, "a a a a a b a a a a a", 11}};
        // A short run is only absorbed by something before it. Here nothing comes before, so the
        // two words keep their own speaker. Id 5 starts first and gets S1 although id 4 is
        // smaller.
        QTest::newRow("two opening words stay a segment of their own")
            << (wordsFrom(0, 2, "b") + wordsFrom(2, 5, "a")) << QList<Turn>{{0, 2, 5}, {2, 7, 4}}
            << QList<Expected>{{"S1", 0, 1.8, "b b", 2}, {"S2", 2, 6.8, "a a a a a", 5}};
        // Together with the next row this fixes the limit: a run of two words is still absorbed, a
        // run of three stands alone.
        QTest::newRow("two words of another speaker join the group before them")
            << (wordsFrom(0, 4, "a") + wordsFrom(4, 2, "b")) << QList<Turn>{{0, 4, 0}, {4, 6, 1}}
            << QList<Expected>{{"S1", 0, 5.8, "a a a a b b", 6}};
        QTest::newRow("three words of another speaker open a new segment")
            << (wordsFrom(0, 4, "a") + wordsFrom(4, 3, "b")) << QList<Turn>{{0, 4, 0}, {4, 7, 1}}
            << QList<Expected>{{"S1", 0, 3.8, "a a a a", 4}, {"S2", 4, 6.8, "b b b", 3}};
        // A word from 1 to 1 overlaps nothing, and the midpoints 0.5 and 1.5 are equally far away,
        // which by the tie rule of dominantSpeaker would give the first turn, S1. Expecting S2
        // means that a turn includes its start and excludes its end when words are matched.
        QTest::newRow("zero-length words take the turn that starts at them")
            << QList<TranscriptWord>{{"x", 1, 1}, {"y", 1, 1}, {"z", 1, 1}} << QList<Turn>{{0, 1, 0}, {1, 2, 1}}
            << QList<Expected>{{"S2", 1, 1, "x y z", 3}};
        // Id 41 starts at 0 and becomes S1; id 0 starts at 3 and becomes S2, even though it is
        // listed first.
        QTest::newRow("ordinals follow time, not the engine's ids or order")
            << (wordsFrom(0, 3, "a") + wordsFrom(3, 3, "b")) << QList<Turn>{{3, 6, 0}, {0, 3, 41}}
            << QList<Expected>{{"S1", 0, 2.8, "a a a", 3}, {"S2", 3, 5.8, "b b b", 3}};
        // No space is put between a CJK and a Latin word either, as "好" and "world" show.
        QTest::newRow("CJK words join without spaces")
            << QList<TranscriptWord>{{"你", 0, 0.5}, {"好", 0.5, 1}, {"world", 1, 1.5}} << QList<Turn>{{0, 2, 0}}
            << QList<Expected>{{"S1", 0, 1.5, "你好world", 3}};
    }

    void wordSegmentsSplitBySpeaker()
    {
        QFETCH(QList<TranscriptWord>, words);
        QFETCH(QList<Turn>, turns);
        QFETCH(QList<Expected>, expected);
        const TranscriptSegment input = segmentOf(words);

        const QList<TranscriptSegment> result = SpeakerDiarizer::assignSpeakers({input}, turns);

        // Has to come before the loop, which runs over the result but also indexes the expected
        // list. QCOMPARE leaves the method when it fails.
        QCOMPARE(result.size(), expected.size());
        QList<TranscriptWord> allWords;
        for (qsizetype i = 0; i < result.size(); ++i) {
            const TranscriptSegment &segment = result[i];
            QCOMPARE(segment.speaker, std::optional(expected[i].speaker));
            QCOMPARE(segment.start, expected[i].start);
            QCOMPARE(segment.end, expected[i].end);
            QCOMPARE(segment.text, expected[i].text);
            QCOMPARE(segment.words->size(), expected[i].wordCount);
            // A new id is expected even where the words come back as one segment, because its text
            // has been rebuilt from them.
            QVERIFY(segment.id != input.id);
            // The translation belonged to the undivided text, so no piece may keep it.
            QCOMPARE(segment.translation, std::nullopt);
            allWords += *segment.words;
        }
        // Joined again, the pieces must give the input words exactly: none lost, repeated, retimed
        // or out of order.
        QCOMPARE(allWords, words);
    }

    // Covers segments that cannot be split: no word list, an empty one, or a single word. The
    // turns are 0 to 4 s (S1) and 4 to 10 s (S2).
    void segmentsWithoutWordsTakeTheDominantSpeaker_data()
    {
        QTest::addColumn<std::optional<QList<TranscriptWord>>>("words");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("speaker");

        const std::optional<QList<TranscriptWord>> none;
        // The span 3 to 8 overlaps the first turn by 1 s and the second by 4 s.
        QTest::newRow("no words, mostly in the second turn") << none << 3.0 << 8.0 << "S2";
        // The span's midpoint 10.75 is 3.75 from the second turn's midpoint 7 and 8.75 from the
        // first's, 2.
        QTest::newRow("no words, between turns: nearest midpoint") << none << 10.5 << 11.0 << "S2";
        QTest::newRow("empty word list") << std::optional(QList<TranscriptWord>()) << 0.0 << 2.0 << "S1";
        // The word at 0 to 1 alone would give S1; the segment's 5 to 9 gives S2.
        QTest::newRow("one word uses the segment's times, not the word's")
            << std::optional(QList<TranscriptWord>{{"w", 0, 1}}) << 5.0 << 9.0 << "S2";
    }

    void segmentsWithoutWordsTakeTheDominantSpeaker()
    {
        QFETCH(std::optional<QList<TranscriptWord>>, words);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, speaker);
        TranscriptSegment input = TranscriptSegment::make(start, end, "kept as it is");
        input.words = words;
        input.translation = QStringLiteral("kept too");

        const QList<TranscriptSegment> result =
            SpeakerDiarizer::assignSpeakers({input}, {{0, 4, 20}, {4, 10, 10}});

        // Starting from a copy of the input makes the speaker the only permitted change; text and
        // translation stay, unlike after a split.
        TranscriptSegment expected = input;
        expected.speaker = speaker;
        QCOMPARE(result, QList{expected});
    }

    void noTurnsLeaveSegmentsUnchanged()
    {
        // An existing label such as "S9" must survive when there are no turns to replace it with.
        TranscriptSegment labelled = segmentOf(wordsFrom(0, 4, "a"));
        labelled.speaker = QStringLiteral("S9");
        const QList<TranscriptSegment> segments = {labelled, TranscriptSegment::make(5, 6, "plain")};
        QCOMPARE(SpeakerDiarizer::assignSpeakers(segments, {}), segments);
    }

    void segmentsKeepTheirOrderAcrossSplits()
    {
        // Only the middle segment is split, at 6 s. The plain segments around it must stay in
        // place and use the same numbering, so "last" at 9 to 10 gets the S2 that "b b b" gets.
        const QList<TranscriptSegment> segments = {TranscriptSegment::make(0, 3, "first"),
                                                   segmentOf(wordsFrom(3, 3, "a") + wordsFrom(6, 3, "b")),
                                                   TranscriptSegment::make(9, 10, "last")};
        const QList<TranscriptSegment> result =
            SpeakerDiarizer::assignSpeakers(segments, {{0, 6, 1}, {6, 10, 2}});
        QStringList texts;
        QStringList speakers;
        for (const TranscriptSegment &segment : result) {
            texts << segment.text;
            speakers << segment.speaker.value_or("-");
        }
        QCOMPARE(texts, (QStringList{"first", "a a a", "b b b", "last"}));
        QCOMPARE(speakers, (QStringList{"S1", "S1", "S2", "S2"}));
    }

    void dominantSpeaker_data()
    {
        QTest::addColumn<QList<Turn>>("turns");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<std::optional<qint64>>("speaker");

        const std::optional<qint64> none;
        QTest::newRow("no turns") << QList<Turn>{} << 0.0 << 1.0 << none;
        QTest::newRow("largest overlap wins") << QList<Turn>{{0, 2, 1}, {2, 10, 2}} << 1.0 << 5.0
                                              << std::optional<qint64>(2);
        // Both turns overlap the span 1 to 3 by 1 s. The winner is the one listed first, not the
        // one that starts first.
        QTest::newRow("equal overlaps: the earlier turn") << QList<Turn>{{2, 4, 1}, {0, 2, 2}} << 1.0 << 3.0
                                                          << std::optional<qint64>(1);
        // The turn 1 to 2 only touches the span 2 to 3, so nothing overlaps and midpoints decide:
        // 0.5, 1.5 and 7 against 2.5, which makes speaker 2 the nearest at a distance of 1.
        QTest::newRow("touching is not overlapping") << QList<Turn>{{0, 1, 1}, {1, 2, 2}, {5, 9, 3}} << 2.0
                                                     << 3.0 << std::optional<qint64>(2);
        QTest::newRow("no overlap, one turn") << QList<Turn>{{10, 20, 4}} << 0.0 << 1.0 << std::optional<qint64>(4);
        QTest::newRow("no overlap, nearest midpoint") << QList<Turn>{{0, 1, 1}, {6, 8, 2}} << 4.0 << 5.0
                                                      << std::optional<qint64>(2);
        // The midpoints 5 and 1 are both 2 away from 3, and again the first in the list wins.
        QTest::newRow("no overlap, equal distances: the earlier turn")
            << QList<Turn>{{4, 6, 1}, {0, 2, 2}} << 2.5 << 3.5 << std::optional<qint64>(1);
        // At 9.5 both turns surround the span, but an overlap of zero counts as none. The midpoint
        // 9.5 then beats the midpoint 5.
        QTest::newRow("zero-length span inside a turn has no overlap")
            << QList<Turn>{{0, 10, 1}, {9, 10, 2}} << 9.5 << 9.5 << std::optional<qint64>(2);
    }

    void dominantSpeaker()
    {
        QFETCH(QList<Turn>, turns);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(std::optional<qint64>, speaker);
        QCOMPARE(SpeakerDiarizer::dominantSpeaker(turns, start, end), speaker);
    }

    void speakerLabel_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("ordinal") << qint64(40) << "S2";
        QTest::newRow("two-digit ordinal") << qint64(5) << "S12";
        QTest::newRow("no ordinal: id + 1") << qint64(0) << "S1";
        QTest::newRow("negative id without ordinal") << qint64(-3) << "S-2";
        // Adding 1 to the largest qint64 would overflow that type, so the expected label needs the
        // sum to be formed in a wider or unsigned one.
        QTest::newRow("largest id") << std::numeric_limits<qint64>::max() << "S9223372036854775808";
    }

    void speakerLabel()
    {
        QFETCH(qint64, id);
        QFETCH(QString, label);
        const SpeakerDiarizer::Ordinals ordinals = {{40, 2}, {5, 12}};
        QCOMPARE(SpeakerDiarizer::speakerLabel(id, ordinals), label);
    }

    void ordinalsFollowStartTimesWithStableTies()
    {
        // Sorted by start time the ids read 20, 20, 10, 30, 40. An id gets its number at its first
        // appearance, so the second turn of 20 uses up no number and 10 becomes 2.
        const QList<Turn> turns = {{5, 6, 30}, {1, 2, 20}, {1, 3, 10}, {0.5, 0.7, 20}, {7, 8, 40}};
        const SpeakerDiarizer::Ordinals expected = {{20, 1}, {10, 2}, {30, 3}, {40, 4}};
        QCOMPARE(SpeakerDiarizer::speakerOrdinals(turns), expected);
    }

    void onlySingleSpeakerSegmentsBecomeTurns()
    {
        // Segments with two speakers or none are left out and their time stays uncovered: no turn
        // spans 1.25 to 3.0. The times are exact in binary, so comparing the floats with doubles
        // needs no tolerance.
        const std::vector<DiarizedSegment> segments = {
            {0.5f, 1.25f, {3}}, {1.25f, 2.0f, {3, 4}}, {2.0f, 3.0f, {}}, {3.0f, 4.5f, {4}}};
        QCOMPARE(SpeakerDiarizer::turnsFromSegments(segments), (QList<Turn>{{0.5, 1.25, 3}, {3.0, 4.5, 4}}));
    }
};

// A QCoreApplication is enough here. The .moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_SpeakerDiarizerAssignment)
#include "tst_SpeakerDiarizerAssignment.moc"
