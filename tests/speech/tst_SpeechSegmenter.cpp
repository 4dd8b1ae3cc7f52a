/*
 * Checks how a recording is cut into speech regions, how regions are packed into larger chunks and
 * how a transcript is split into timed sentences. Regions are half-open ranges of sample
 * positions, with 16000 samples to the second. Most recordings are synthetic, built from runs of
 * frames at a constant level, so each expected boundary can be worked out as a frame number times
 * 480, plus or minus the padding.
 */
#include "speech/SpeechSegmenter.h"

#include <QTest>

#include <vector>

using namespace qelo::speech;
using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// Samples in one frame: 480 / 16000 = 0.03 s, so 500 frames last 15 s.
constexpr int64_t frame = 480;

// A recording described frame by frame: each run is (frames, level); a voiced level well above the floor,
// silence at zero.
std::vector<float> framesOf(std::initializer_list<std::pair<int64_t, float>> runs)
{
    std::vector<float> samples;
    for (auto [frames, level] : runs)
        samples.insert(samples.end(), size_t(frames * frame), level);
    return samples;
}

QList<SpeechRegion> defaultRegions(const std::vector<float> &samples)
{
    // A region may last 15 s, pauses shorter than 0.35 s are bridged, and 0.2 s is added at both
    // ends. In frames, a pause of 11 lasts 0.33 s and is bridged, while one of 12 lasts 0.36 s and
    // splits.
    return qelo::speech::speechRegions(samples, 15, 0.35, 0.2);
}

struct Piece
{
    QString text;
    double start;
    double end;
};

} // namespace

class tst_SpeechSegmenter : public QObject
{
    Q_OBJECT

private slots:
    void speechRegions_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<QList<SpeechRegion>>("expected");
        constexpr float loud = 0.1f;
        // The padding in samples: 0.2 s * 16000.
        const int64_t q = 3200;
        QTest::newRow("no samples") << std::vector<float>{} << QList<SpeechRegion>{};
        // Input of one frame or less comes back whole, even when silent; the 5000 zeros below give
        // no region at all.
        QTest::newRow("300 samples of silence") << std::vector<float>(300, 0.0f) << QList<SpeechRegion>{{0, 300}};
        QTest::newRow("480 samples exactly") << std::vector<float>(480, 0.0f) << QList<SpeechRegion>{{0, 480}};
        QTest::newRow("digital silence") << std::vector<float>(5000, 0.0f) << QList<SpeechRegion>{};
        QTest::newRow("single voiced frame in the middle")
            << framesOf({{100, 0}, {1, loud}, {100, 0}})
            << QList<SpeechRegion>{{100 * frame - q, 101 * frame + q}};
        // Both this recording and the one above have 201 frames with a single voiced one, so only
        // its position makes the difference.
        QTest::newRow("single voiced frame at the start is dropped")
            << framesOf({{1, loud}, {200, 0}}) << QList<SpeechRegion>{};
        QTest::newRow("pause of 11 frames bridged")
            << framesOf({{100, 0}, {50, loud}, {11, 0}, {50, loud}, {100, 0}})
            << QList<SpeechRegion>{{100 * frame - q, 211 * frame + q}};
        // Padding is not trimmed against the neighbour. The first region ends at 150 * 480 + 3200
        // = 75200 and the second starts at 162 * 480 - 3200 = 74560, so they share 640 samples.
        QTest::newRow("pause of 12 frames splits")
            << framesOf({{100, 0}, {50, loud}, {12, 0}, {50, loud}, {100, 0}})
            << QList<SpeechRegion>{{100 * frame - q, 150 * frame + q}, {162 * frame - q, 212 * frame + q}};
        // Speech touches both ends here, so padding would give a start of -3200 and an end 3200
        // past the last sample.
        QTest::newRow("clamped to the recording")
            << framesOf({{50, loud}, {100, 0}, {50, loud}})
            << QList<SpeechRegion>{{0, 50 * frame + q}, {150 * frame - q, 200 * frame}};
    }

    void speechRegions()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(QList<SpeechRegion>, expected);
        QCOMPARE(defaultRegions(samples), expected);
    }

    void uniformEnergyIsCutIntoPiecesOfAtMost15Seconds()
    {
        const auto samples = framesOf({{1500, 0.05f}}); // 45 s
        const auto regions = defaultRegions(samples);
        // 45 s at no more than 15 s a piece needs at least three; this also keeps first() and
        // last() off an empty list.
        QVERIFY(regions.size() >= 3);
        QCOMPARE(regions.first().start, 0);
        QCOMPARE(regions.last().end, int64_t(samples.size()));
        for (const SpeechRegion &r : regions)
            QVERIFY(r.end - r.start <= 500 * frame + 2 * 3200);
    }

    void longSpeechIsCutAtTheQuietestFrame()
    {
        // 40 s of speech with quieter (still voiced) frames; each cut takes the quietest frame 7.5 to 15 s on.
        auto samples = framesOf({{100, 0}, {1333, 0.1f}, {100, 0}});
        // Overwrites one frame in place. The position counts from the start of the recording,
        // hence the 100 added below for the leading silence.
        const auto dip = [&](int64_t f) { std::fill_n(samples.begin() + f * frame, frame, 0.06f); };
        dip(100 + 333);
        dip(100 + 733);
        dip(100 + 1183);
        const auto regions = defaultRegions(samples);
        // The dips lie 333, 400 and 450 frames after the previous cut, all inside the search range
        // of 250 to 500 frames. The 150 frames left after the last dip fit in one region, so there
        // is no fourth cut.
        QCOMPARE(regions.size(), 4);
        QCOMPARE(regions[0], (SpeechRegion{100 * frame - 3200, (100 + 333) * frame + 3200}));
        // Both sides of a cut are padded, so neighbouring regions overlap by 6400 samples around
        // it.
        QCOMPARE(regions[1], (SpeechRegion{(100 + 333) * frame - 3200, (100 + 733) * frame + 3200}));
        QCOMPARE(regions[2], (SpeechRegion{(100 + 733) * frame - 3200, (100 + 1183) * frame + 3200}));
        QCOMPARE(regions[3], (SpeechRegion{(100 + 1183) * frame - 3200, (100 + 1333) * frame + 3200}));
    }

    void tinyRegionLimitStillFinishes_data()
    {
        QTest::addColumn<double>("maxSeconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("one frame") << 0.03;
        QTest::newRow("negative") << -1.0;
    }

    // Returning at all is the main check: with a limit of a frame or less, a cut that did not move
    // forward would loop forever.
    void tinyRegionLimitStillFinishes()
    {
        QFETCH(double, maxSeconds);
        const auto samples = framesOf({{20, 0}, {40, 0.1f}, {20, 0}});
        const auto regions = qelo::speech::speechRegions(samples, maxSeconds, 0.35, 0.2);
        QVERIFY(!regions.isEmpty());
        for (const SpeechRegion &r : regions)
            QVERIFY(r.start < r.end);
    }

    void packRegions_data()
    {
        QTest::addColumn<QList<SpeechRegion>>("regions");
        QTest::addColumn<QList<SpeechRegion>>("expected");
        const auto s = [](double seconds) { return int64_t(seconds * 16000); };
        // The first two regions span 0 to 20 s and merge, gap included. Adding the third would
        // stretch the chunk to 40 s, so it starts a new one.
        QTest::newRow("merge while within 28 s")
            << QList<SpeechRegion>{{s(0), s(10)}, {s(12), s(20)}, {s(25), s(40)}}
            << QList<SpeechRegion>{{s(0), s(20)}, {s(25), s(40)}};
        // Packing only joins regions; one that is already over the limit is not cut.
        QTest::newRow("a 30 s region stays one chunk") << QList<SpeechRegion>{{s(0), s(30)}} << QList<SpeechRegion>{{s(0), s(30)}};
        // The limit is inclusive and measures the whole span: 28 s here, although only 18 s of it
        // lie inside regions.
        QTest::newRow("exactly 28 s merges") << QList<SpeechRegion>{{s(0), s(10)}, {s(20), s(28)}}
                                             << QList<SpeechRegion>{{s(0), s(28)}};
        QTest::newRow("empty") << QList<SpeechRegion>{} << QList<SpeechRegion>{};
    }

    void packRegions()
    {
        QFETCH(QList<SpeechRegion>, regions);
        QFETCH(QList<SpeechRegion>, expected);
        QCOMPARE(qelo::speech::packSpeechRegions(regions, 28), expected);
    }

    void sentenceSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("full-width marks") << u"你好。我是誰？"_s << QStringList{u"你好。"_s, u"我是誰？"_s};
        QTest::newRow("! before CJK splits") << u"真的!好"_s << QStringList{u"真的!"_s, u"好"_s};
        // An ASCII full stop needs more than a following CJK character to end a sentence, unlike
        // the exclamation mark above.
        QTest::newRow(". before CJK does not") << u"真的.好"_s << QStringList{u"真的.好"_s};
        QTest::newRow("abbreviation before space splits") << u"Dr. Smith"_s << QStringList{u"Dr."_s, u"Smith"_s};
        QTest::newRow("run of marks stays together") << u"Wait?! Yes"_s << QStringList{u"Wait?!"_s, u"Yes"_s};
        QTest::newRow("closing bracket after a mark")
            << u"他說「好。」然後走了"_s << QStringList{u"他說「好。」"_s, u"然後走了"_s};
        QTest::newRow("decimal number") << u"pi is 3.14 ok"_s << QStringList{u"pi is 3.14 ok"_s};
        // Text that yields a single sentence keeps its outer spaces, whereas the space between two
        // split sentences is dropped.
        QTest::newRow("no marks, untrimmed") << u"  hello there "_s << QStringList{u"  hello there "_s};
        QTest::newRow("one sentence, untrimmed") << u" 你好。 "_s << QStringList{u" 你好。 "_s};
        // Empty text still gives one segment, so first() and last() in the test are valid for this
        // row too.
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("semicolon before letter does not split") << u"a;b"_s << QStringList{u"a;b"_s};
    }

    void sentenceSegments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        const auto segments = qelo::speech::sentenceSegments(text, 2, 9);
        QStringList texts;
        for (const auto &segment : segments) {
            texts.append(segment.text);
            QVERIFY(!segment.speaker && !segment.words && !segment.translation);
        }
        QCOMPARE(texts, sentences);
        QCOMPARE(segments.first().start, 2.0);
        // Compared with a tolerance, since shares of the 7 s need not add up exactly in floating
        // point.
        QVERIFY(qAbs(segments.last().end - 9.0) < 1e-9);
    }

    void timeIsSharedByLength()
    {
        // The marks count towards the length: 3 and 4 characters share 7 s, one second each, which
        // puts the boundary at 3.
        const auto segments = qelo::speech::sentenceSegments(u"你好。我是誰？"_s, 0, 7);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].start, 0.0);
        QCOMPARE(segments[0].end, 3.0);
        QCOMPARE(segments[1].start, 3.0);
        QCOMPARE(segments[1].end, 7.0);
        QVERIFY(segments[0].id != segments[1].id);
    }
};

QTEST_APPLESS_MAIN(tst_SpeechSegmenter)
#include "tst_SpeechSegmenter.moc"
