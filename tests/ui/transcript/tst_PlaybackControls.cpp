/*
 * Checks the free functions behind the playback bar with plain numbers and no window: which
 * segment counts as playing, how a speed is written, where the scrubber's knob lies and which time
 * a position on it seeks to. Table tests pair a _data slot with the slot of the same name, which
 * Qt Test runs once for each row, so column names and types must agree in both. The slots share no
 * state.
 */
#include "SegmentFixtures.h"

#include "store/Transcript.h"

#include "ui/transcript/PlaybackControls.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo::ui;
using namespace qelo::store;


class tst_PlaybackControls : public QObject
{
    Q_OBJECT

private slots:
    void playingSegment_data()
    {
        QTest::addColumn<bool>("hasMedia");
        QTest::addColumn<bool>("isPlaying");
        QTest::addColumn<double>("time");
        // An index into the segment list of playingSegment(); -1 stands for no segment.
        QTest::addColumn<int>("expected");
        QTest::newRow("paused at zero marks nothing") << true << false << 0.0 << -1;
        QTest::newRow("playing at zero marks the first") << true << true << 0.0 << 0;
        QTest::newRow("paused later marks") << true << false << 1.0 << 0;
        QTest::newRow("an end belongs to the next") << true << false << 2.0 << 1;
        QTest::newRow("overlap: the earlier wins") << true << false << 2.5 << 1;
        QTest::newRow("gap") << true << true << 9.0 << -1;
        QTest::newRow("no media") << false << true << 1.0 << -1;
    }

    void playingSegment()
    {
        QFETCH(bool, hasMedia);
        QFETCH(bool, isPlaying);
        QFETCH(double, time);
        QFETCH(int, expected);
        // The first covers 0 to 2, the second 2 to 3, the third 2.4 to 4. An end is exclusive, so
        // 2.0 falls to the second; 2.5 lies in the second and third, and the one earlier in the
        // list wins.
        const QList<TranscriptSegment> segments{segment(0, 2, "a"), segment(2, 3, "b"), segment(2.4, 4, "c")};
        QCOMPARE(playingSegmentID(segments, hasMedia, isPlaying, time),
                 expected < 0 ? std::nullopt : std::optional<QUuid>(segments[expected].id));
    }

    void speeds()
    {
        QCOMPARE(speedLabel(1.0f), QStringLiteral("1×"));
        QCOMPARE(speedLabel(1.5f), QStringLiteral("1.5×"));
        QCOMPARE(speedLabel(0.75f), QStringLiteral("0.75×"));
        QCOMPARE(speedLabel(2.0f), QStringLiteral("2×"));
    }

    void scrubber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("fraction");
        QTest::newRow("no length") << 5.0 << 0.0 << 0.0;
        QTest::newRow("half") << 30.0 << 60.0 << 0.5;
        QTest::newRow("past the end draws full") << 70.0 << 60.0 << 1.0;
    }

    void scrubber()
    {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(double, fraction);
        QCOMPARE(scrubberFraction(value, total), fraction);
        // The knob is centred on the end of the fill and in the height: at 0.5, x = 100 - 5 = 95
        // and y = (16 - 10) / 2 = 3. With the last flag true it is 12 wide, hence 6 and 2.
        QCOMPARE(scrubberKnob(fraction, 200, 16, false), QRectF(fraction * 200 - 5, 3, 10, 10));
        QCOMPARE(scrubberKnob(fraction, 200, 16, true), QRectF(fraction * 200 - 6, 2, 12, 12));
    }

    void scrubberSeeks()
    {
        // 50 of 200 is a quarter, so 15 of 60 seconds. Positions outside the track are held to its
        // ends, and a length of zero gives no time at all.
        QCOMPARE(scrubberSeekTime(50, 200, 60), std::optional<double>(15.0));
        QCOMPARE(scrubberSeekTime(-30, 200, 60), std::optional<double>(0.0));
        QCOMPARE(scrubberSeekTime(260, 200, 60), std::optional<double>(60.0));
        QCOMPARE(scrubberSeekTime(50, 200, 0), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_PlaybackControls)
#include "tst_PlaybackControls.moc"
