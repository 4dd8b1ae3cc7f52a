/*
 * Checks how a subtitle track is named, stored and applied to a cue. Track names go to text and
 * back, and the style that holds a track goes to JSON and back, with unusable data falling back to
 * the original track. linesForCue then turns a cue and a track into at most two trimmed lines,
 * which joinedLines puts together. The remaining slots cover the stored translation language and
 * the test for whether a cue list has a translation.
 */
#include "subtitles/SubtitleRecord.h"
#include "subtitles/SubtitleTrack.h"

#include <QTest>

using namespace qelo;
using namespace qelo::subtitles;
using store::TranscriptSegment;

namespace {

// Times are fixed at 0 to 1 because these checks look only at the strings. The translation has no
// default, so each case states whether it is missing, empty or blank.
TranscriptSegment cue(const QString &text, std::optional<QString> translation)
{
    TranscriptSegment segment = TranscriptSegment::make(0, 1, text);
    segment.translation = std::move(translation);
    return segment;
}

} // namespace

class tst_SubtitleTrack : public QObject
{
    Q_OBJECT

private slots:
    // Names match by exact case, so "Bilingual" is refused although "bilingual" is a track.
    void tracksRoundTripTheirRawValues()
    {
        QStringList raws;
        for (SubtitleTrack track : allSubtitleTracks) {
            raws.append(rawValue(track));
            QCOMPARE(subtitleTrackFromRaw(rawValue(track)), track);
        }
        QCOMPARE(raws, (QStringList{"original", "translation", "bilingual"}));
        QCOMPARE(subtitleTrackFromRaw(u"Bilingual"), std::nullopt);
    }

    // Decoding reports no error: missing data, broken JSON, a wrong top-level type, a non-string
    // value and an unknown name each give the original track.
    void styleDecoding_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("data");
        QTest::addColumn<SubtitleTrack>("track");
        QTest::newRow("no data") << std::optional<QByteArray>() << SubtitleTrack::original;
        QTest::newRow("empty object") << std::optional<QByteArray>("{}") << SubtitleTrack::original;
        QTest::newRow("unknown track") << std::optional<QByteArray>(R"({"track":"karaoke"})") << SubtitleTrack::original;
        QTest::newRow("track not a string") << std::optional<QByteArray>(R"({"track":2})") << SubtitleTrack::original;
        QTest::newRow("not JSON") << std::optional<QByteArray>("track=bilingual") << SubtitleTrack::original;
        QTest::newRow("array") << std::optional<QByteArray>(R"(["translation"])") << SubtitleTrack::original;
        QTest::newRow("translation") << std::optional<QByteArray>(R"({"track":"translation"})") << SubtitleTrack::translation;
        QTest::newRow("extra keys are ignored") << std::optional<QByteArray>(R"({"track":"bilingual","x":1})") << SubtitleTrack::bilingual;
    }

    void styleDecoding()
    {
        QFETCH(std::optional<QByteArray>, data);
        QFETCH(SubtitleTrack, track);
        QCOMPARE(decodeSubtitleStyle(data).track, track);
    }

    // The bytes are compared as well as the decoded value, so added spaces or a renamed key fail
    // here even if decoding still works.
    void styleEncodesAsTheDocumentedJson()
    {
        const QByteArray data = encodeSubtitleStyle({SubtitleTrack::bilingual});
        QCOMPARE(data, QByteArray(R"({"track":"bilingual"})"));
        QCOMPARE(decodeSubtitleStyle(data), SubtitleStyle{SubtitleTrack::bilingual});
    }

    // The secondary line is filled only for the bilingual track; the other two put their single
    // line in primary.
    void lines_data()
    {
        QTest::addColumn<TranscriptSegment>("cue");
        QTest::addColumn<SubtitleTrack>("track");
        QTest::addColumn<SubtitleLines>("lines");
        QTest::addColumn<QString>("joined");
        const TranscriptSegment both = cue("  你好\n", "Hello ");
        QTest::newRow("bilingual trims both") << both << SubtitleTrack::bilingual
                                              << SubtitleLines{"你好", "Hello"} << "你好\nHello";
        QTest::newRow("original ignores the translation") << both << SubtitleTrack::original
                                                          << SubtitleLines{"你好", {}} << "你好";
        QTest::newRow("translation track") << both << SubtitleTrack::translation
                                           << SubtitleLines{"Hello", {}} << "Hello";
        // The translation stays in secondary when the text is empty, and joining adds no line feed
        // in front of it.
        QTest::newRow("bilingual without text") << cue("", "Bye") << SubtitleTrack::bilingual
                                                << SubtitleLines{{}, "Bye"} << "Bye";
        QTest::newRow("blank text, no translation") << cue("   ", {}) << SubtitleTrack::bilingual
                                                    << SubtitleLines{} << "";
        QTest::newRow("translation track without translation") << cue("hi", {}) << SubtitleTrack::translation
                                                               << SubtitleLines{} << "";
        QTest::newRow("spaces-only translation gives no line") << cue("hi", "   ") << SubtitleTrack::translation
                                                               << SubtitleLines{} << "";
        // Trimming touches only the ends: "a\nb " loses its last space and keeps the line feed.
        QTest::newRow("inner line breaks stay") << cue("a\nb ", {}) << SubtitleTrack::original
                                                << SubtitleLines{"a\nb", {}} << "a\nb";
    }

    void lines()
    {
        // QFETCH declares a local with the column's name, so inside this slot cue is the fetched
        // segment and hides the helper function.
        QFETCH(TranscriptSegment, cue);
        QFETCH(SubtitleTrack, track);
        QFETCH(SubtitleLines, lines);
        QFETCH(QString, joined);
        const SubtitleLines actual = linesForCue(cue, track);
        // The joined text cannot show which field a line came from, since "Bye" in either one
        // joins to "Bye", so both are compared first.
        QCOMPARE(actual.primary, lines.primary);
        QCOMPARE(actual.secondary, lines.secondary);
        QCOMPARE(actual.joinedLines(), joined);
    }

    // Passing std::nullopt clears a language set earlier.
    void translationLanguageIsStoredAsItsCode()
    {
        MemorySubtitleRecord record;
        setTranslationLanguage(record, app::TranslationTarget::simplifiedChinese);
        QCOMPARE(record.translationLanguage, "zh-Hans");
        setTranslationLanguage(record, std::nullopt);
        QCOMPARE(record.translationLanguage, std::nullopt);
    }

    // An empty translation counts as none, but one of three spaces counts as present, even though
    // linesForCue trims such a translation to no line.
    void hasTranslation()
    {
        QVERIFY(!hasSubtitleTranslation({}));
        QVERIFY(!hasSubtitleTranslation({cue("a", {}), cue("b", "")}));
        QVERIFY(hasSubtitleTranslation({cue("a", {}), cue("b", "   ")}));
    }
};

// No GUI application is created, as these checks need only strings and byte arrays.
QTEST_GUILESS_MAIN(tst_SubtitleTrack)
#include "tst_SubtitleTrack.moc"
