/*
 * Plays generated media through the real player and probes files for their length and picture
 * size. The tone is written once before the tests, which only read it afterwards. Playback runs in
 * real time, so the test polls with generous limits and compares positions with bounds rather than
 * exact values.
 */
#include "../../audio/MediaFixtures.h"

#include "ui/transcript/TranscriptPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::ui;

// The real player on the test sound server: a generated tone is played, sought and played to its end.
class TestPlayerPlayback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Path of the tone, set in initTestCase(); it lies in m_folder, which is removed with the test
    // object.
    QString m_tone;

private slots:
    void initTestCase()
    {
        m_tone = m_folder.filePath(QStringLiteral("tone.wav"));
        QVERIFY(fixtures::writeWav(m_tone, 48000, 2, fixtures::sine(48000, 2, 440, 3.0, 0.3)));
    }

    void probeReadsTheLength()
    {
        const MediaFacts facts = probeMediaFacts(m_tone);
        QVERIFY(facts.duration);
        // Compared in hundredths of a second, so a length a few milliseconds off 3.0 still passes.
        QCOMPARE(qRound(*facts.duration * 100), 300);
        QCOMPARE(facts.videoSize, std::nullopt);
        QCOMPARE(probeMediaFacts(m_folder.filePath(QStringLiteral("missing.wav"))).duration, std::nullopt);
    }

    void probeTurnsAQuarterTurnedVideoUpright()
    {
        const QString plain = m_folder.filePath(QStringLiteral("plain.mp4"));
        const QString turned = m_folder.filePath(QStringLiteral("turned.mp4"));
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:duration=1", "-c:v", "mpeg4", plain}));
        // The stream is copied, not encoded again: the stored frames stay 320 by 180 and only the
        // rotation in the file differs, so the probe has to swap width and height itself.
        QVERIFY(fixtures::ffmpeg({"-display_rotation", "90", "-i", plain, "-c", "copy", turned}));
        QCOMPARE(probeMediaFacts(plain).videoSize, std::optional<QSizeF>(QSizeF(320, 180)));
        QCOMPARE(probeMediaFacts(turned).videoSize, std::optional<QSizeF>(QSizeF(180, 320)));
    }

    void playsSeeksAndEnds()
    {
        TranscriptPlayer player;
        player.loadMedia(m_tone, 2.0);
        QCOMPARE(player.hasMedia(), true);
        // The media counts as loaded at once, but the length is polled: it must become the file's
        // own 3.0, not stay at the 2.0 passed in.
        QTRY_COMPARE(player.duration(), 3.0);

        player.togglePlayback();
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.3, 10000);

        player.seek(2.0, false);
        // The new position must be reported at once, before the event loop runs; passing 2.2 later
        // shows that playback went on from there.
        QCOMPARE(player.currentTime(), 2.0);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 2.2, 10000);

        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
        QVERIFY2(player.currentTime() > 2.5, qPrintable(QString::number(player.currentTime())));

        // At the end, the next start plays again from the beginning.
        player.togglePlayback();
        QVERIFY(player.isPlaying());
        // The upper bound tells a restart from a position left near the end, which is above 2.5.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.2 && player.currentTime() < 2.0, 10000);
        player.unloadMedia();
        QVERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestPlayerPlayback)
#include "tst_PlayerPlayback.moc"
