/*
 * Checks AudioDecoder on media files made for the occasion: whole decoding to 16 kHz samples,
 * decoding in blocks, progress, cancelling, errors, and the lengths a file states. initTestCase()
 * makes the files once, partly byte by byte and partly with the ffmpeg program, which has to be
 * installed; the tests then only read them from the shared folder. Most signals are 440 Hz sines
 * of known amplitude, so that sample counts and root mean squares can be worked out beforehand.
 * Ranges instead of exact values allow for resampling and for the padding of lossy codecs.
 */
#include "MediaFixtures.h"

#include "audio/AudioDecoder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::audio;

namespace {

// A sine of amplitude a has a root mean square of a / sqrt(2).
constexpr double kRmsOfUnitSine = 0.70710678;

// Builds the description of an ffmpeg source filter: tone(0.5, 1.0) gives
// "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=1", a mono 440 Hz sine lasting one second.
QString tone(double amplitude, double seconds, int rate = 44100)
{
    return QStringLiteral("aevalsrc=%1*sin(2*PI*440*t):s=%2:d=%3").arg(amplitude).arg(rate).arg(seconds);
}

} // namespace

class tst_AudioDecoder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test runs this before all other tests and skips them if it fails. The order inside
    // matters: tone.wav and tone.m4a must exist before truncated and altered copies are made of
    // them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(fixtures::writeWav(path("tone.wav"), 44100, 2, fixtures::sine(44100, 2, 440, 1.0, 0.5)));
        // A minute of sound, long enough that a test can cancel after a tenth of it and still have
        // most of the file undecoded.
        QVERIFY(fixtures::writeWav(path("long.wav"), 48000, 1, fixtures::sine(48000, 1, 440, 60.0, 0.5)));
        const QString audio = tone(0.5, 1.0);
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", audio, "-c:a", "libmp3lame", path("tone.mp3")}));
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", audio, "-c:a", "aac", path("tone.m4a")}));
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi",
                                  "-i", audio, "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path("video.mp4")}));
        // The two tracks have the same frequency and phase, so their sum is a sine of amplitude
        // 0.3 + 0.2 = 0.5, just like the single-track files. An average would give 0.25 instead.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi",
                                  "-i", tone(0.3, 1.0), "-f", "lavfi", "-i", tone(0.2, 1.0), "-map", "0", "-map",
                                  "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac", path("two-tracks.mp4")}));
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4",
                                  path("silent-video.mp4")}));

        // Written through a pipe, so ffmpeg cannot go back and enter the length in the FLAC
        // header; this is the file of unknown duration.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", audio, "-c:a", "flac", "-f", "flac", "pipe:1"},
                                 path("streamed.flac")));
        // ffmpeg puts an MP4's index at the end by default, so the first half has none and cannot
        // be read. A WAV's header is at the start, so its half stays readable.
        truncate("tone.m4a", "truncated.m4a", 0.5);
        truncate("tone.wav", "truncated.wav", 0.5);
        QFile text(path("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("這不是音訊檔案。\n").repeated(200));
        text.close();
        writeLyingDuration();

        // Files that hold no audio although they look like audio files.
        QVERIFY(fixtures::writeWav(path("header-only.wav"), 16000, 1, {}));
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "0", "-c:a", "flac",
                                  path("empty.flac")}));
        QFile random(path("random.mp3"));
        QVERIFY(random.open(QIODevice::WriteOnly));
        // The fixed seed gives the same bytes on every run, so the result cannot change by chance.
        QRandomGenerator generator(11);
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        // 1 << 20 bytes are 262144 whole 32-bit words, so the fill covers all of the uninitialized
        // array.
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        random.write(bytes);
        random.close();
        // A 1 MB WAV whose header says one sample a second: 8·10⁹ samples at 16 kHz.
        QVERIFY(fixtures::writeWav(path("one-hertz.wav"), 1, 1, fixtures::sine(1000, 1, 1, 500.0, 0.5)));
        // Ten minutes of silence compress to a few kilobytes of FLAC.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "600", "-c:a", "flac",
                                  path("silence.flac")}));
        // A minute-long track beside a one-second one.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", tone(0.3, 60.0), "-f", "lavfi", "-i", tone(0.2, 1.0), "-map",
                                  "0", "-map", "1", "-c:a", "aac", path("long-and-short.m4a")}));
    }

    // All rows expect 0.5 × 0.7071 = 0.354, so container and codec are the only difference between
    // them.
    void decodesEveryContainer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("expectedRms");

        QTest::newRow("wav, stereo 44.1 kHz") << "tone.wav" << 0.5 * kRmsOfUnitSine;
        QTest::newRow("mp3") << "tone.mp3" << 0.5 * kRmsOfUnitSine;
        QTest::newRow("aac in m4a") << "tone.m4a" << 0.5 * kRmsOfUnitSine;
        QTest::newRow("video with one audio track") << "video.mp4" << 0.5 * kRmsOfUnitSine;
        QTest::newRow("video with two audio tracks is their mix") << "two-tracks.mp4" << 0.5 * kRmsOfUnitSine;
    }

    void decodesEveryContainer()
    {
        QFETCH(QString, file);
        QFETCH(double, expectedRms);

        const auto samples = AudioDecoder::decode(path(file));
        // The ternary keeps error() from being read on a result that holds samples, since QVERIFY2
        // may evaluate its message even when the check passes.
        QVERIFY2(samples, qPrintable(samples ? QString() : samples.error().message()));
        // One second at 16 kHz; lossy codecs add their priming and padding.
        QVERIFY2(samples->size() >= 15900 && samples->size() <= 17500, qPrintable(QString::number(samples->size())));
        // Measured over the middle 12000 samples, away from the codecs' silence at both ends. The
        // tolerance of 0.03 still tells the sum of two tracks (0.354) from their average (0.177).
        const double measured = fixtures::rms(*samples, 2000, 14000);
        QVERIFY2(std::abs(measured - expectedRms) < 0.03, qPrintable(QString::number(measured)));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<DecodeError::Kind>("kind");
        QTest::addColumn<QString>("messageStart");

        QTest::newRow("no audio track") << "silent-video.mp4" << DecodeError::Kind::noAudioTrack << "這個檔案沒有音軌。";
        QTest::newRow("truncated mp4 without its index") << "truncated.m4a" << DecodeError::Kind::readerFailed << "無法讀取音訊：";
        QTest::newRow("not a media file") << "notes.txt" << DecodeError::Kind::readerFailed << "無法讀取音訊：";
        QTest::newRow("missing file") << "absent.wav" << DecodeError::Kind::readerFailed << "無法讀取音訊：";
        // A well-formed file with no samples counts as having no audio track, not as a read
        // failure.
        QTest::newRow("WAV header without samples") << "header-only.wav" << DecodeError::Kind::noAudioTrack
                                                    << "這個檔案沒有音軌。";
        QTest::newRow("empty FLAC") << "empty.flac" << DecodeError::Kind::noAudioTrack << "這個檔案沒有音軌。";
        QTest::newRow("random bytes named .mp3") << "random.mp3" << DecodeError::Kind::noAudioTrack
                                                 << "這個檔案沒有音軌。";
        // A rate this low is refused. Going by its header, the file's 500 samples would last 500
        // seconds.
        QTest::newRow("a sample rate of 1 Hz") << "one-hertz.wav" << DecodeError::Kind::readerFailed
                                               << "無法讀取音訊：";
    }

    void failures()
    {
        QFETCH(QString, file);
        QFETCH(DecodeError::Kind, kind);
        QFETCH(QString, messageStart);

        const auto samples = AudioDecoder::decode(path(file));
        QVERIFY(!samples);
        QCOMPARE(samples.error().kind(), kind);
        QVERIFY2(samples.error().message().startsWith(messageStart), qPrintable(samples.error().message()));
        // The no-track message is a sentence of its own, but this kind is a prefix that must be
        // followed by the reason.
        if (kind == DecodeError::Kind::readerFailed)
            QVERIFY2(samples.error().message().size() > messageStart.size(), "the reader's reason follows the prefix");
    }

    // The half file has 88222 bytes; less the 44-byte header and at 4 bytes a frame, that is 22044
    // frames, or about 7998 samples at 16 kHz. The data chunk still claims the full second, and
    // decoding succeeds all the same.
    void truncatedWavKeepsWhatIsThere()
    {
        const auto samples = AudioDecoder::decode(path("truncated.wav"));
        QVERIFY(samples);
        QVERIFY2(samples->size() > 7000 && samples->size() < 9000, qPrintable(QString::number(samples->size())));
    }

    void progressRisesToOneAndNeverBeyond_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << "long.wav";
        QTest::newRow("aac, whose priming overshoots the stated length") << "tone.m4a";
    }

    void progressRisesToOneAndNeverBeyond()
    {
        QFETCH(QString, file);
        QList<double> reports;
        const auto samples = AudioDecoder::decode(path(file), [&](double fraction) { reports.append(fraction); });
        QVERIFY(samples);
        QVERIFY(reports.size() > 2);
        // With the reports in rising order, checking the first and the last is enough to bound all
        // of them.
        QVERIFY(std::ranges::is_sorted(reports));
        QVERIFY(reports.first() >= 0);
        QVERIFY(reports.last() <= 1.0);
        // The end must be nearly reached, but 1.0 itself is not required.
        QVERIFY(reports.last() > 0.98);
    }

    void unknownDurationDecodesWithoutProgress()
    {
        // Confirms that the fixture has no stated duration, without which the count of zero below
        // would prove nothing.
        QVERIFY(!AudioDecoder::mediaDuration(path("streamed.flac")));
        int reports = 0;
        const auto samples = AudioDecoder::decode(path("streamed.flac"), [&](double) { ++reports; });
        QVERIFY(samples);
        QVERIFY(std::abs(int(samples->size()) - 16000) < 100);
        QCOMPARE(reports, 0);
    }

    void cancellingEndsAtTheNextBuffer()
    {
        std::stop_source stop;
        // Counts the reports that arrive once stopping has been asked for; one is allowed, since
        // the stop is looked at between buffers.
        int reportsAfterStop = 0;
        const auto samples = AudioDecoder::decode(
            path("long.wav"),
            [&](double fraction) {
                // Tested before the request below, so that the report which asks for the stop is
                // not counted itself.
                if (stop.stop_requested())
                    ++reportsAfterStop;
                if (fraction > 0.1)
                    stop.request_stop();
            },
            stop.get_token());
        QVERIFY(!samples);
        QCOMPARE(samples.error().kind(), DecodeError::Kind::cancelled);
        // Cancelling is the caller's own wish, so there is no text to show.
        QVERIFY(samples.error().message().isEmpty());
        QVERIFY(reportsAfterStop <= 1);
    }

    // A false duration may distort the progress but not the samples. One second out of more than
    // 3600 is a fraction below 0.0003, which is why the last report stays under 0.01.
    void lyingDurationDecodesWhatTheFileHolds()
    {
        const std::optional<double> stated = AudioDecoder::mediaDuration(path("lying.m4a"));
        QVERIFY(stated);
        QVERIFY2(*stated > 3600, "the fixture claims hours");
        QList<double> reports;
        const auto samples = AudioDecoder::decode(path("lying.m4a"), [&](double f) { reports.append(f); });
        QVERIFY2(samples, qPrintable(samples ? QString() : samples.error().message()));
        QVERIFY(samples->size() > 15000 && samples->size() < 18000);
        QVERIFY(!reports.isEmpty() && reports.last() < 0.01);
    }

    // The stated duration of highly compressed audio is believed once the samples outgrow the file's size:
    // room is taken once for all of it instead of by doubling (a peak of twice the result).
    void compressedSilenceTakesRoomOnce()
    {
        const auto samples = AudioDecoder::decode(path("silence.flac"));
        QVERIFY(samples);
        // Ten minutes at 16 kHz are 9,600,000 samples; one second either way is allowed.
        QVERIFY2(std::abs(double(samples->size()) - 600.0 * 16000) < 16000, qPrintable(QString::number(samples->size())));
        // At most one second of spare room may remain. A vector grown by doubling would usually
        // end with far more.
        QVERIFY2(samples->capacity() <= samples->size() + 16000, qPrintable(QString::number(samples->capacity())));
    }

    // A track that ends early does not hold the others back: blocks keep coming, the rest mixed with silence.
    void anEndedTrackDoesNotHoldTheMixBack()
    {
        qsizetype total = 0;
        qsizetype largest = 0;
        std::vector<float> late;
        const auto streamed =
            AudioDecoder::decodeInBlocks(path("long-and-short.m4a"), 16000, [&](std::span<const float> block) {
                // Collects about a second of sound from past the 30-second mark, long after the
                // short track has ended. `total` is raised afterwards, so it still holds the
                // position at which this block starts.
                if (total > 30 * 16000 && late.size() < 16000)
                    late.insert(late.end(), block.begin(), block.end());
                total += qsizetype(block.size());
                largest = std::max(largest, qsizetype(block.size()));
            });
        QVERIFY(streamed);
        QVERIFY2(std::abs(total - 60 * 16000) < 4000, qPrintable(QString::number(total)));
        // No block may exceed ten seconds, so the long track is not piled up while waiting for the
        // ended one.
        QVERIFY2(largest <= 10 * 16000, qPrintable(QString::number(largest)));
        // The long track has to keep its full level, 0.3 × 0.7071 = 0.212, and not be scaled down
        // for the missing track.
        QVERIFY(std::abs(fixtures::rms(late, 1000, 8000) - 0.3 * kRmsOfUnitSine) < 0.03);
    }

    void blocksJoinIntoTheWholeDecode_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("one track") << "long.wav";
        QTest::newRow("two tracks mixed") << "two-tracks.mp4";
    }

    // decodeInBlocks() is asked for 16000 Hz, the rate decode() delivers, and the samples are
    // compared for exact equality. Resampling and mixing must therefore carry their state across
    // block borders without a seam.
    void blocksJoinIntoTheWholeDecode()
    {
        QFETCH(QString, file);
        const auto whole = AudioDecoder::decode(path(file));
        QVERIFY(whole);
        std::vector<float> joined;
        const auto streamed = AudioDecoder::decodeInBlocks(path(file), 16000, [&](std::span<const float> block) {
            joined.insert(joined.end(), block.begin(), block.end());
        });
        QVERIFY(streamed);
        QVERIFY(joined == *whole);
    }

    // A minute at 8 kHz arrives in many small blocks while it decodes, not as one array at the end.
    void blocksArriveAtTheAskedRateAsTheyDecode()
    {
        qsizetype total = 0;
        qsizetype largest = 0;
        int blocks = 0;
        std::vector<float> start;
        const auto streamed = AudioDecoder::decodeInBlocks(path("long.wav"), 8000, [&](std::span<const float> block) {
            ++blocks;
            total += qsizetype(block.size());
            largest = std::max(largest, qsizetype(block.size()));
            if (start.size() < 8000)
                start.insert(start.end(), block.begin(), block.end());
        });
        QVERIFY(streamed);
        // 60 seconds at 8000 Hz are 480000 samples.
        QVERIFY2(std::abs(total - 480000) < 100, qPrintable(QString::number(total)));
        // 16000 samples are two seconds at this rate, so the sound has to arrive in pieces while
        // more than 20 calls are made.
        QVERIFY2(blocks > 20 && largest <= 16000, qPrintable(QStringLiteral("%1 %2").arg(blocks).arg(largest)));
        QVERIFY(std::abs(fixtures::rms(start, 1000, 8000) - 0.5 * kRmsOfUnitSine) < 0.03);
    }

    // Block decoding reports the same kinds of error as decode(). Blocks handed over before a
    // cancel are not taken back, so the receiver has to cope with a partial result.
    void blockDecodingFailsAndCancelsLikeTheWholeDecode()
    {
        int blocks = 0;
        const auto count = [&](std::span<const float>) { ++blocks; };
        const auto missing = AudioDecoder::decodeInBlocks(path("silent-video.mp4"), 8000, count);
        QVERIFY(!missing);
        QCOMPARE(missing.error().kind(), DecodeError::Kind::noAudioTrack);

        std::stop_source stop;
        const auto cancelled = AudioDecoder::decodeInBlocks(
            path("long.wav"), 8000, count, [&](double fraction) { if (fraction > 0.1) stop.request_stop(); },
            stop.get_token());
        QVERIFY(!cancelled);
        QCOMPARE(cancelled.error().kind(), DecodeError::Kind::cancelled);
        // The upper limit shows that the decoder stopped early; the lower one shows that blocks
        // were delivered before that.
        QVERIFY(blocks > 0 && blocks < 100);
    }

    // The room reserved is the stated duration times 16000 samples, but at most 32 samples per
    // byte of the file, plus 1024 in either case. A false header can thus not demand memory out of
    // proportion to the file.
    void reservationIsBoundedByTheFileSize_data()
    {
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<size_t>("expected");

        QTest::newRow("no duration reserves nothing") << std::optional<double>() << qint64(1000000) << size_t(0);
        QTest::newRow("zero duration reserves nothing") << std::optional<double>(0.0) << qint64(1000000) << size_t(0);
        // 3600 × 16000 = 57,600,000 samples is far below 32 times the file size, so the stated
        // duration decides.
        QTest::newRow("an honest hour") << std::optional<double>(3600.0) << qint64(57600000) << size_t(3600 * 16000 + 1024);
        // A year would be about 5 × 10¹¹ samples; the file's size brings that down to 1024 × 32 +
        // 1024 = 33792.
        QTest::newRow("a one-kilobyte file claiming a year")
            << std::optional<double>(365.0 * 86400) << qint64(1024) << size_t(1024 * 32 + 1024);
        // 1e300 seconds fit no integer type, so the limit has to take effect before the conversion
        // to size_t.
        QTest::newRow("an endless claim") << std::optional<double>(1e300) << qint64(2048) << size_t(2048 * 32 + 1024);
    }

    void reservationIsBoundedByTheFileSize()
    {
        QFETCH(std::optional<double>, duration);
        QFETCH(qint64, fileSize);
        QFETCH(size_t, expected);
        QCOMPARE(AudioDecoder::reservedSampleCount(duration, fileSize), expected);
    }

    void mediaDuration_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("expected"); // negative: no duration

        QTest::newRow("wav") << "tone.wav" << 1.0;
        QTest::newRow("long wav") << "long.wav" << 60.0;
        QTest::newRow("mp3") << "tone.mp3" << 1.0;
        QTest::newRow("video") << "video.mp4" << 1.0;
        QTest::newRow("not media") << "notes.txt" << -1.0;
        QTest::newRow("missing") << "absent.wav" << -1.0;
    }

    void mediaDuration()
    {
        QFETCH(QString, file);
        QFETCH(double, expected);
        const std::optional<double> duration = AudioDecoder::mediaDuration(path(file));
        if (expected < 0) {
            QVERIFY(!duration);
        } else {
            QVERIFY(duration);
            // A tenth of a second is allowed, since lossy files may count their padding in the
            // length.
            QVERIFY2(std::abs(*duration - expected) < 0.1, qPrintable(QString::number(*duration)));
        }
    }

    // What a file states of its length, where that can show a file cut short: a WAV's data chunk (which the
    // reader does not go by), an audio stream's header duration; nothing for a length guessed from the size.
    void statedLength_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("expected"); // negative: none

        QTest::newRow("wav") << "tone.wav" << 1.0;
        // Half of the samples are gone, but the header still says one second. This difference from
        // the decoded length is what gives a cut file away.
        QTest::newRow("wav cut in half") << "truncated.wav" << 1.0;
        QTest::newRow("video's sound") << "video.mp4" << 1.0;
        QTest::newRow("stream without a length") << "streamed.flac" << -1.0;
        // A data chunk of zero bytes gives no length at all, not a length of 0.
        QTest::newRow("header only") << "header-only.wav" << -1.0;
        QTest::newRow("not media") << "notes.txt" << -1.0;
        QTest::newRow("missing") << "absent.wav" << -1.0;
    }

    void statedLength()
    {
        QFETCH(QString, file);
        QFETCH(double, expected);
        const std::optional<double> stated = AudioDecoder::statedLength(path(file));
        if (expected < 0) {
            // value_or(0) lets the message be built even when there is no value, which is the
            // passing case.
            QVERIFY2(!stated, qPrintable(QString::number(stated.value_or(0))));
        } else {
            QVERIFY(stated);
            QVERIFY2(std::abs(*stated - expected) < 0.05, qPrintable(QString::number(*stated)));
        }
    }

private:
    // Writes the first `fraction` of the file's bytes, rounded down, under a new name: 176444
    // bytes at 0.5 give 88222. It stands outside the slots so that Qt Test does not run it as a
    // test. A failing QVERIFY returns from this helper, not from its caller.
    void truncate(const QString &from, const QString &to, double fraction)
    {
        QFile source(path(from));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray data = source.readAll();
        QFile target(path(to));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(data.left(qsizetype(data.size() * fraction)));
    }

    // An m4a whose movie and audio track claim a time scale of one unit per second, so that its 1024-unit
    // packets add up to half a day while the file holds one second.
    void writeLyingDuration()
    {
        QFile source(path("tone.m4a"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray data = source.readAll();
        // The first match of each name is taken, and `box` points at the four-letter type, just
        // after the box's 4-byte size.
        for (const char *name : {"mvhd", "mdhd"}) {
            const qsizetype box = data.indexOf(name);
            QVERIFY(box > 0);
            // Version 1 has 64-bit times, which would move the time scale 8 bytes further on and
            // make the offset below wrong.
            QCOMPARE(int(data[box + 4]), 0); // version 0: 32-bit times
            // Skips the type (4 bytes), the version and flags (4), and the creation and
            // modification times (4 each).
            const qsizetype timescale = box + 4 + 4 + 8;
            // A big-endian 1. The explicit length is needed because the text begins with zero
            // bytes, and replacing 4 bytes by 4 keeps all box sizes and offsets valid.
            data.replace(timescale, 4, QByteArray("\0\0\0\1", 4));
        }
        QFile target(path("lying.m4a"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(data);
    }
};

QTEST_GUILESS_MAIN(tst_AudioDecoder)
#include "tst_AudioDecoder.moc"
