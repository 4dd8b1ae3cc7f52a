/*
 * Tests TranscriptPlayer against a fake backend, so no media is decoded or played. The player
 * sends its commands to the backend, which logs them as strings in `calls`; the tests push events
 * the other way with report(), end() and answerProbe(). Most tests load a small file, clear the
 * log, act on the player, and compare the log and the player's state. Probe answers are awaited
 * with QTRY macros, while position reports are expected to take effect at once.
 */
#include "FakeMediaBackend.h"

#include "ui/transcript/TranscriptPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::ui;

class TestTranscriptPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Borrowed: m_player owns the backend, so this pointer is valid only as long as the player
    // from the same init().
    FakeMediaBackend *m_backend = nullptr;
    std::unique_ptr<TranscriptPlayer> m_player;

    // Creates the file on first use and reuses it afterwards. It has to exist on disk, because the
    // player treats a missing file as no media, but its content does not matter here.
    QString mediaFile(const QString &name)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("media");
        return path;
    }

    // Loads a file whose length is known to be `duration`, positioned at `position`.
    void loadAt(double duration, double position)
    {
        const QString path = mediaFile(QStringLiteral("a.wav"));
        // A `duration` of 0 stands for a length that is not known.
        m_player->loadMedia(path, duration);
        m_backend->report(position);
        // Drops what loading logged, so tests see just the calls they cause themselves.
        m_backend->calls.clear();
    }

private slots:
    void init()
    {
        auto backend = std::make_unique<FakeMediaBackend>();
        m_backend = backend.get();
        m_player = std::make_unique<TranscriptPlayer>(std::move(backend));
    }

    void emptyWithoutAFile_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("no path") << std::optional<QString>();
        QTest::newRow("deleted file") << std::optional<QString>(m_folder.filePath(QStringLiteral("gone.wav")));
    }
    void emptyWithoutAFile()
    {
        QFETCH(std::optional<QString>, path);
        // Loading a real file first shows that the second call discards it. The 42 s passed along
        // are ignored too, and the duration falls to 0.
        m_player->loadMedia(mediaFile(QStringLiteral("first.wav")), 30);
        m_player->loadMedia(path, 42);
        QCOMPARE(m_player->hasMedia(), false);
        QCOMPARE(m_player->duration(), 0.0);
        QCOMPARE(m_player->hasPlayer(), false);
        m_backend->calls.clear();
        // Without media, neither playing nor seeking may reach the backend.
        m_player->togglePlayback();
        m_player->seek(3, true);
        QCOMPARE(m_player->isPlaying(), false);
        QCOMPARE(m_backend->calls, QStringList());
    }

    // The length passed to loadMedia() serves until the probe answers, and stays if the answer has
    // no usable length, meaning none or zero.
    void knownDurationUntilTheFileAnswers_data()
    {
        QTest::addColumn<std::optional<double>>("probed");
        QTest::addColumn<double>("expected");
        QTest::newRow("file's own length") << std::optional<double>(61.5) << 61.5;
        QTest::newRow("indefinite length keeps the known one") << std::optional<double>() << 42.0;
        QTest::newRow("zero length keeps the known one") << std::optional<double>(0.0) << 42.0;
    }
    void knownDurationUntilTheFileAnswers()
    {
        QFETCH(std::optional<double>, probed);
        QFETCH(double, expected);
        const QString path = mediaFile(QStringLiteral("a.wav"));
        m_player->loadMedia(path, 42);
        QCOMPARE(m_player->hasMedia(), true);
        QCOMPARE(m_player->duration(), 42.0);
        m_backend->answerProbe(path, {probed, std::nullopt});
        QTRY_COMPARE(m_player->duration(), expected);
    }

    // Both probes are answered after the second file has been loaded. The first answer must change
    // neither the duration nor the video size, although it carries both.
    void lateFactsOfAnEarlierFileAreDropped()
    {
        const QString first = mediaFile(QStringLiteral("first.mp4"));
        const QString second = mediaFile(QStringLiteral("second.wav"));
        m_player->loadMedia(first, 10);
        m_player->loadMedia(second, 20);
        QSignalSpy durations(m_player.get(), &TranscriptPlayer::durationChanged);
        m_backend->answerProbe(first, {99.0, QSizeF(1920, 1080)});
        m_backend->answerProbe(second, {21.0, std::nullopt});
        QTRY_COMPARE(m_player->duration(), 21.0);
        QCOMPARE(m_player->videoSize(), std::nullopt);
        // The spy was created after both loads, so the one signal is the change from 20 to 21.
        QCOMPARE(durations.count(), 1);
    }

    void videoSizeFromTheProbe()
    {
        const QString path = mediaFile(QStringLiteral("v.mp4"));
        m_player->loadMedia(path, 0);
        QSignalSpy sizes(m_player.get(), &TranscriptPlayer::videoSizeChanged);
        m_backend->answerProbe(path, {5.0, QSizeF(1080, 1920)});
        QTRY_COMPARE(sizes.count(), 1);
        QCOMPARE(m_player->videoSize(), std::optional<QSizeF>(QSizeF(1080, 1920)));
    }

    // Starting with 0.05 s left (59.95 of 60) seeks to 0 first; with 0.15 s left (59.85) it does
    // not. With an unknown length, 12 s lies past the stored 0, but that must not be taken for the
    // end. The number after "play" is the rate.
    void playRewindsOnlyNearTheEnd_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("within 0.1 s of the end") << 60.0 << 59.95 << QStringList{"seek 0", "play 1"};
        QTest::newRow("just before that") << 60.0 << 59.85 << QStringList{"play 1"};
        QTest::newRow("length not known") << 0.0 << 12.0 << QStringList{"play 1"};
    }
    void playRewindsOnlyNearTheEnd()
    {
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(QStringList, calls);
        loadAt(duration, position);
        m_player->togglePlayback();
        QCOMPARE(m_backend->calls, calls);
        QCOMPARE(m_player->isPlaying(), true);
        m_player->togglePlayback();
        QCOMPARE(m_player->isPlaying(), false);
        QCOMPARE(m_backend->calls.last(), QStringLiteral("pause"));
    }

    // `play` asks for playback to be running afterwards. It starts a paused player, leaves a
    // playing one alone, and when false keeps the current state.
    void seekPausedOrPlaying_data()
    {
        QTest::addColumn<bool>("playingBefore");
        QTest::addColumn<bool>("play");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("playingAfter");
        QTest::newRow("paused, stay paused") << false << false << QStringList{"seek 12.5"} << false;
        QTest::newRow("paused, play") << false << true << QStringList{"seek 12.5", "play 1"} << true;
        QTest::newRow("playing, play does not toggle") << true << true << QStringList{"seek 12.5"} << true;
        QTest::newRow("playing, plain seek keeps playing") << true << false << QStringList{"seek 12.5"} << true;
    }
    void seekPausedOrPlaying()
    {
        QFETCH(bool, playingBefore);
        QFETCH(bool, play);
        QFETCH(QStringList, calls);
        QFETCH(bool, playingAfter);
        loadAt(60, 3);
        if (playingBefore)
            m_player->togglePlayback();
        m_backend->calls.clear();
        m_player->seek(12.5, play);
        QCOMPARE(m_player->currentTime(), 12.5);
        QCOMPARE(m_backend->calls, calls);
        QCOMPARE(m_player->isPlaying(), playingAfter);
    }

    void seekToTheEndWithPlayRewinds()
    {
        loadAt(60, 3);
        m_player->seek(59.95, true);
        // The seek is carried out first, then the start finds 0.05 s left and applies the same
        // rewind as togglePlayback().
        QCOMPARE(m_backend->calls, (QStringList{"seek 59.95", "seek 0", "play 1"}));
    }

    // A rate set while paused is kept and handed over with the next "play". While playing it is
    // sent at once, even if unchanged, but rateChanged is emitted only for the real changes, to
    // 1.5 and to 2.
    void rateWhilePausedWaitsForTheNextStart()
    {
        loadAt(60, 3);
        QSignalSpy rates(m_player.get(), &TranscriptPlayer::rateChanged);
        m_player->setRate(1.5f);
        QCOMPARE(m_player->isPlaying(), false);
        QCOMPARE(m_backend->calls, QStringList());
        m_player->togglePlayback();
        QCOMPARE(m_backend->calls, QStringList{"play 1.5"});
        m_player->setRate(2.0f);
        m_player->setRate(2.0f);
        QCOMPARE(m_backend->calls, (QStringList{"play 1.5", "rate 2", "rate 2"}));
        QCOMPARE(rates.count(), 2);
    }

    // Playback may end a little short of the known length. The position stays at 59.98 instead of
    // jumping, and since that is within 0.1 s of the end, the next start rewinds.
    void endOfMediaStopsAndTheNextStartRewinds()
    {
        loadAt(60, 0);
        m_player->togglePlayback();
        m_backend->report(59.98);
        m_backend->end();
        QCOMPARE(m_player->isPlaying(), false);
        QCOMPARE(m_player->currentTime(), 59.98);
        m_backend->calls.clear();
        m_player->togglePlayback();
        QCOMPARE(m_backend->calls, (QStringList{"seek 0", "play 1"}));
    }

    // Unloading stops playback and the observers but keeps the media and the last position, so
    // hasMedia() and hasPlayer() remain true. A second call must change nothing.
    void unloadTwiceIsHarmless()
    {
        loadAt(60, 7);
        m_player->togglePlayback();
        m_player->unloadMedia();
        m_player->unloadMedia();
        QCOMPARE(m_player->isPlaying(), false);
        QCOMPARE(m_player->hasMedia(), true);
        QCOMPARE(m_player->hasPlayer(), true);
        QCOMPARE(m_backend->observing, false);
        // Reports that were on their way when the observers went are not applied.
        m_backend->report(9);
        QCOMPARE(m_player->currentTime(), 7.0);
    }

    // The first report repeats the position set by loadAt() and the last repeats 5.1, so a single
    // signal is due.
    void changesAreNotifiedOnce()
    {
        loadAt(60, 5);
        QSignalSpy times(m_player.get(), &TranscriptPlayer::currentTimeChanged);
        m_backend->report(5);
        m_backend->report(5.1);
        m_backend->report(5.1);
        QCOMPARE(times.count(), 1);
    }
};

// The player needs no widgets or screen, so a core application is enough; it still provides the
// event loop that the QTRY macros run.
QTEST_GUILESS_MAIN(TestTranscriptPlayer)
#include "tst_TranscriptPlayer.moc"
