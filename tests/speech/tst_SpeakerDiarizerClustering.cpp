/*
 * Checks the numeric steps around the diarization networks on made-up input, without running a
 * network. It covers sound features, the placing of analysis windows, the decoding of each
 * window's speaker classes, the grouping of embeddings into speakers, the vote that gives every
 * frame one speaker, and the joining of frames into timed segments. The expected values follow
 * from geometry or from counting frames, so they can be worked out by hand. The tests are
 * independent of each other, and the one random input has a fixed seed.
 */
#include "speech/Fbank.h"
#include "speech/SpeakerActivity.h"
#include "speech/SpeakerClustering.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

using namespace qelo::speech;
namespace Activity = qelo::speech::SpeakerActivity;

namespace {

using Rows = std::vector<std::vector<float>>;
// Expected segments as pairs: (speaker, first frame), then (speaker, one frame past the last).
using FramePairs = std::vector<std::pair<int, int>>;

// Puts the rows one after the other, the layout clusterSpeakerEmbeddings takes together with a
// single dimension. All rows must therefore have the same length.
std::vector<float> flatten(const Rows &rows)
{
    std::vector<float> values;
    for (const auto &row : rows)
        values.insert(values.end(), row.begin(), row.end());
    return values;
}

// Makes distances easy to predict: the cosine distance of two such vectors is 1 minus the cosine
// of the angle between them, about 0.004 for 5 degrees and 1 for 90.
std::vector<float> unitAt(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {float(std::cos(radians)), float(std::sin(radians))};
}

// Three speakers' embeddings: noisy copies of three orthogonal directions, interleaved as a conversation.
Rows threeNoisySpeakers(std::vector<int> &speakers)
{
    // The fixed seed gives the same noise on every run with a given standard library.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 0.15f);
    Rows rows;
    for (int i = 0; i < 90; ++i) {
        // Gives 0, 1, 2, 0, 1, 0, 1 and so on. The first three rows belong to speakers 0, 1 and 2
        // in that order, so numbering clusters by first appearance yields these very numbers and
        // the list can serve as the expected labels.
        const int speaker = (i * 7 + i / 5) % 3;
        std::vector<float> row(16);
        for (float &value : row)
            value = noise(random);
        // Speakers 0, 1 and 2 point along axes 0, 5 and 10, all within the 16 values. A larger
        // speaker number would need a longer row.
        row[speaker * 5] += 1;
        rows.push_back(row);
        speakers.push_back(speaker);
    }
    return rows;
}

// Spells out runs of (label, number of frames): {{-1, 10}, {2, 100}} becomes 110 labels. The label
// -1 stands for a frame in which nobody speaks.
std::vector<int> labelsOfRuns(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> labels;
    for (const auto &[label, count] : runs)
        labels.insert(labels.end(), count, label);
    return labels;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class tst_SpeakerDiarizerClustering : public QObject
{
    Q_OBJECT

private slots:
    void clusters_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<std::vector<int>>("labels");

        const Rows twoPairs = {unitAt(0), unitAt(5), unitAt(90), unitAt(95)};
        const std::optional<int> none;
        QTest::newRow("nothing") << Rows{} << none << 0.5 << std::vector<int>{};
        // Asking for three speakers cannot produce more clusters than there are rows.
        QTest::newRow("one row") << Rows{{0.3f, 0.4f}} << std::optional(3) << 0.5 << std::vector<int>{0};
        // Inside a pair the distance is about 0.004, between the pairs it averages about 1, so a
        // threshold of 0.5 falls well between them.
        QTest::newRow("threshold separates two pairs") << twoPairs << none << 0.5 << std::vector<int>{0, 0, 1, 1};
        // A given count overrides the threshold, which would have kept the pairs apart.
        QTest::newRow("count of one joins everything") << twoPairs << std::optional(1) << 0.5
                                                       << std::vector<int>{0, 0, 0, 0};
        // The threshold of 0 would join nothing here, so the two pairs can only come from the
        // count.
        QTest::newRow("count of two") << twoPairs << std::optional(2) << 0.0 << std::vector<int>{0, 0, 1, 1};
        // Four rows to three clusters leaves one merge. It goes to 0 and 2 degrees (distance
        // 0.0006) rather than 90 and 100 degrees (0.015).
        QTest::newRow("count of three splits the closest pair last")
            << Rows{unitAt(0), unitAt(2), unitAt(90), unitAt(100)} << std::optional(3) << 0.5
            << std::vector<int>{0, 0, 1, 2};
        // No cosine distance exceeds 2, so the threshold alone would join everything. The count
        // still wins and leaves four clusters.
        QTest::newRow("count above the rows keeps each apart") << twoPairs << std::optional(9) << 2.0
                                                               << std::vector<int>{0, 1, 2, 3};
        QTest::newRow("count below one falls back to the threshold") << twoPairs << std::optional(0) << 0.5
                                                                     << std::vector<int>{0, 0, 1, 1};
        // The numbers follow the order of the rows, not angle or cluster size: 90 degrees comes
        // first and is 0, and 92 degrees joins it.
        QTest::newRow("numbered by first appearance")
            << Rows{unitAt(90), unitAt(0), unitAt(92), unitAt(180), unitAt(3)} << none << 0.5
            << std::vector<int>{0, 1, 0, 2, 1};
        // The second row is a thousand times shorter than the first but only about 0.6 degrees
        // away from it.
        QTest::newRow("length does not matter, only direction")
            << Rows{{10, 0}, {0.01f, 0.0001f}, {0, 3}} << none << 0.5 << std::vector<int>{0, 0, 1};
        // Single linkage would chain 0° to 110° through 50° (steps of 0.36 and 0.5); the average distance
        // from {0°, 50°} to 110° is 0.92.
        QTest::newRow("average linkage does not chain") << Rows{unitAt(0), unitAt(50), unitAt(110)} << none << 0.6
                                                        << std::vector<int>{0, 0, 1};
        // A row of zeros has no direction and cannot be scaled to length 1. It has to end up alone
        // without disturbing the rows around it.
        QTest::newRow("a zero row stays apart") << Rows{unitAt(0), {0, 0}, unitAt(1)} << none << 0.5
                                                << std::vector<int>{0, 1, 0};

        std::vector<int> speakers;
        const Rows conversation = threeNoisySpeakers(speakers);
        QTest::newRow("three noisy speakers by threshold") << conversation << none << 0.5 << speakers;
        QTest::newRow("three noisy speakers by count") << conversation << std::optional(3) << 0.0 << speakers;
    }

    void clusters()
    {
        QFETCH(Rows, rows);
        QFETCH(std::optional<int>, count);
        QFETCH(double, threshold);
        QFETCH(std::vector<int>, labels);
        // With no rows there is no front() to ask for its size, so any positive dimension will do.
        const int dimension = rows.empty() ? 2 : int(rows.front().size());
        QCOMPARE(clusterSpeakerEmbeddings(flatten(rows), dimension, count, threshold), labels);
    }

    void segmentsFromFrameLabels_data()
    {
        QTest::addColumn<std::vector<int>>("labels");
        QTest::addColumn<FramePairs>("segments");

        using Segments = FramePairs;
        // 60 frames are about a second; 18 frames just over 0.3 s; a gap of 29 frames is just under 0.5 s.
        QTest::newRow("silence") << labelsOfRuns({{-1, 500}}) << Segments{};
        // Segments keep the label they were given, here 2, and end one frame past the last: 10 +
        // 100 = 110.
        QTest::newRow("one speaker") << labelsOfRuns({{-1, 10}, {2, 100}, {-1, 5}}) << Segments{{2, 10}, {2, 110}};
        QTest::newRow("a turn of 0.3 s or less is dropped")
            << labelsOfRuns({{0, 100}, {-1, 100}, {1, 17}, {-1, 100}}) << Segments{{0, 0}, {0, 100}};
        // Frames 0 to 18 and 118 to 218. With the row before, this pins the shortest turn between
        // 17 and 18 frames.
        QTest::newRow("a turn just over 0.3 s stays") << labelsOfRuns({{1, 18}, {-1, 100}, {0, 100}})
                                                      << Segments{{1, 0}, {1, 18}, {0, 118}, {0, 218}};
        QTest::newRow("a short pause inside a turn is closed")
            << labelsOfRuns({{0, 100}, {-1, 29}, {0, 100}}) << Segments{{0, 0}, {0, 229}};
        QTest::newRow("a long pause splits the turn")
            << labelsOfRuns({{0, 100}, {-1, 31}, {0, 100}}) << Segments{{0, 0}, {0, 100}, {0, 131}, {0, 231}};
        // Shows the order of the steps. The 10 frames of speaker 1 are dropped first, which leaves
        // a short gap in speaker 0, and only then are gaps closed. The other way round, two
        // segments would remain.
        QTest::newRow("a dropped interjection closes the gap around it")
            << labelsOfRuns({{0, 100}, {1, 10}, {0, 100}}) << Segments{{0, 0}, {0, 210}};
        // The 60 frames of speaker 1 are long enough to stay, and they leave speaker 0 with a gap
        // of about a second, too long to close.
        QTest::newRow("another speaker between keeps turns apart")
            << labelsOfRuns({{0, 100}, {1, 60}, {0, 100}}) << Segments{{0, 0}, {0, 100}, {1, 100}, {1, 160},
                                                                       {0, 160}, {0, 260}};
    }

    void segmentsFromFrameLabels()
    {
        QFETCH(std::vector<int>, labels);
        QFETCH(FramePairs, segments);
        std::vector<DiarizedSegment> expected;
        // Takes the pairs two at a time, start and then end, so a row must hold an even number of
        // them. Using frameTime on this side too means the test checks frame positions, not the
        // time scale.
        for (size_t i = 0; i < segments.size(); i += 2)
            expected.push_back({float(Activity::frameTime(segments[i].second)),
                                float(Activity::frameTime(segments[i + 1].second)),
                                {qint64(segments[i].first)}});
        QCOMPARE(Activity::segmentsFromFrameLabels(labels), expected);
    }

    void windowsCoverEverySample_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("windows");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one sample") << 1 << 1;
        QTest::newRow("exactly one window") << 160000 << 1;
        // Windows are 160000 samples long and start 16000 apart. A single sample beyond the first
        // window already needs a second one, which then serves up to 176000 samples.
        QTest::newRow("one sample more") << 160001 << 2;
        QTest::newRow("one shift more") << 176000 << 2;
        // (960000 - 160000) / 16000 + 1 = 51.
        QTest::newRow("a minute") << 960000 << 51;
    }

    void windowsCoverEverySample()
    {
        QFETCH(int, samples);
        QFETCH(int, windows);
        QCOMPARE(Activity::windowCount(samples), windows);
        // Whatever the count, the last window must reach the end of the audio.
        if (windows > 0)
            QVERIFY(Activity::windowStart(windows - 1) + Activity::windowSamples >= samples);
    }

    void powersetClassesNameTheirSpeakers()
    {
        // Every class starts out unlikely, then frame n gets class n % 7 as its clear winner, so
        // the decoder meets all classes in turn.
        std::vector<float> logProbabilities(Activity::framesPerWindow * Activity::powersetClasses, -5.0f);
        for (int frame = 0; frame < Activity::framesPerWindow; ++frame)
            logProbabilities[frame * Activity::powersetClasses + frame % Activity::powersetClasses] = -0.1f;
        const Activity::WindowActivity activity = Activity::decodePowerset(logProbabilities);
        // Indexed by class: nobody, then each speaker alone, then the pairs 0+1, 0+2 and 1+2.
        const std::array<std::array<bool, 3>, 7> expected = {{{false, false, false},
                                                              {true, false, false},
                                                              {false, true, false},
                                                              {false, false, true},
                                                              {true, true, false},
                                                              {true, false, true},
                                                              {false, true, true}}};
        for (int frame = 0; frame < 14; ++frame)
            QCOMPARE(activity[frame], expected[frame % 7]);
        // Speaker 1 is alone only in class 2, one frame in seven. Classes 4 and 6 contain that
        // speaker too but must not count, or the result would be about three times as large.
        QCOMPARE(Activity::soloFrameCount(activity, 1), 84);
    }

    void framesTakeTheSpeakerMostWindowsHear()
    {
        // Two overlapping windows: the first hears its speaker 0 everywhere, the second hears its speaker 1
        // in its first 200 frames and its speaker 0 (another cluster) with it from frame 100 on.
        std::vector<Activity::WindowActivity> windows(2);
        for (auto &frame : windows[0])
            frame = {true, false, false};
        for (int frame = 0; frame < Activity::framesPerWindow; ++frame)
            windows[1][frame] = {frame >= 100, frame < 200, false};
        // Maps the speakers of each window to clusters, with -1 for a speaker that has none.
        // Cluster 5 is speaker 0 in the first window and speaker 1 in the second, so votes have to
        // be counted by cluster and not by position.
        const std::vector<Activity::WindowClusters> clusters = {{5, -1, -1}, {2, 5, -1}};
        // The place of the second window's first frame among all frames. Before it only the first
        // window votes, and at the very end only the second.
        const int offset = Activity::windowFrameOffset(1);
        const int total = offset + Activity::framesPerWindow;

        const std::vector<int> labels = Activity::exclusiveFrameLabels(windows, clusters, total);

        QCOMPARE(labels[0], 5);
        QCOMPARE(labels[offset + 50], 5);  // both windows hear cluster 5
        QCOMPARE(labels[offset + 150], 5); // cluster 5 twice, cluster 2 once
        QCOMPARE(labels[offset + 300], 2); // one window hears cluster 5, one cluster 2: the lower number
        QCOMPARE(labels[total - 1], 2);
    }

    void fbankPutsAToneInItsMelBand()
    {
        // Silence, then a 1 kHz tone: after removing each band's mean, the band around 1000 mel rises most.
        std::vector<float> samples(32000, 0.0f);
        // Silence in the first half is needed: a tone throughout would be the same in every frame,
        // and removing the mean would cancel it.
        for (int i = 16000; i < 32000; ++i)
            samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 1000 * i / 16000.0));
        Fbank fbank;
        const std::vector<float> features = fbank.compute(samples);
        const int frames = Fbank::frameCount(samples.size());
        // Frames are 400 samples long and start 160 apart: (32000 - 400) / 160 + 1, rounded down,
        // is 198.
        QCOMPARE(frames, 198);
        QCOMPARE(features.size(), size_t(frames) * Fbank::binCount);

        // The last frame lies fully within the tone.
        const float *last = features.data() + size_t(frames - 1) * Fbank::binCount;
        const int loudest = int(std::max_element(last, last + Fbank::binCount) - last);
        QVERIFY2(loudest == 27 || loudest == 28, qPrintable(QString::number(loudest)));
        double sum = 0;
        for (int frame = 0; frame < frames; ++frame)
            sum += features[size_t(frame) * Fbank::binCount + loudest];
        // Shows that the mean was taken per band over time. The tolerance is for float rounding.
        QVERIFY(std::abs(sum / frames) < 1e-3);
    }

    void fbankFrameCount_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("frames");
        QTest::newRow("shorter than a frame") << 399 << 0;
        QTest::newRow("one frame") << 400 << 1;
        QTest::newRow("one shift short of two") << 559 << 1;
        QTest::newRow("two frames") << 560 << 2;
    }

    void fbankFrameCount()
    {
        QFETCH(int, samples);
        QFETCH(int, frames);
        QCOMPARE(Fbank::frameCount(samples), frames);
        Fbank fbank;
        // The features must agree with frameCount, which for 399 samples means an empty result.
        QCOMPARE(fbank.compute(std::vector<float>(samples, 0.1f)).size(), size_t(frames) * Fbank::binCount);
    }
};

// Nothing here draws or needs a display, hence the main function without a GUI.
QTEST_GUILESS_MAIN(tst_SpeakerDiarizerClustering)
#include "tst_SpeakerDiarizerClustering.moc"
