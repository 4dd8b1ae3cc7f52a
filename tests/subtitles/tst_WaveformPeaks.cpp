/*
 * Checks how audio becomes a row of loudness bytes for a waveform and how that row is cached
 * beside the media. The reducer takes samples in blocks of any size, keeps the loudest magnitude
 * of every 80, and scales the result so that the 98th percentile reaches 255. The loading tests
 * write small clips into a temporary folder, load them and compare the returned bytes with the
 * cache file. An empty result stands for no peaks, and in those cases no cache may appear.
 */
#include "subtitles/WaveformPeaks.h"

#include "../audio/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using namespace qelo::subtitles;

namespace {

// Feeds the blocks one by one to a single reducer, so a window left unfinished by one block
// carries on in the next. finish() then closes the last partial window and does the scaling, which
// needs the whole set of peaks.
QByteArray reduced(const std::vector<std::vector<qint16>> &blocks)
{
    PeakReducer reducer;
    for (const std::vector<qint16> &block : blocks)
        reducer.add(block.data(), qsizetype(block.size()));
    return reducer.finish();
}

// Goes through quint8 so that values above 127 keep their bit pattern where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// One window of 80 samples whose loudest magnitude is `peak`.
std::vector<qint16> window(qint16 peak)
{
    std::vector<qint16> samples(80, 0);
    samples[40] = peak;
    return samples;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves the function with a plain return, which is why this helper returns void. A
// failure ends the helper and marks the test as failed, but the caller runs on.
void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Two seconds at 8 kHz: one of silence, then one of a loud 440 Hz tone.
QString silenceThenTone(const QTemporaryDir &dir, const QString &name = "clip.wav")
{
    // Returns a null string when the clip cannot be written, as QVERIFY cannot be used in a
    // function with a result; callers can test for isEmpty().
    std::vector<float> samples(8000, 0.0f);
    const std::vector<float> tone = fixtures::sine(8000, 1, 440, 1.0, 0.9);
    samples.insert(samples.end(), tone.begin(), tone.end());
    const QString path = dir.filePath(name);
    return fixtures::writeWav(path, 8000, 1, samples) ? path : QString();
}

} // namespace

// Lets the test table carry this type in a column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<std::vector<qint16>>)

class tst_WaveformPeaks : public QObject
{
    Q_OBJECT

private slots:
    void reduction_data()
    {
        QTest::addColumn<std::vector<std::vector<qint16>>>("blocks");
        QTest::addColumn<QByteArray>("levels");
        QTest::newRow("160 samples give 2 entries")
            << std::vector<std::vector<qint16>>{std::vector<qint16>(160, 100)} << bytes({255, 255});
        // The peaks are 100, 100 and 50, so the last level is 50 / 100 × 255 = 127.5, rounded to
        // 128.
        QTest::newRow("161 samples give 3, the last from one sample")
            << std::vector<std::vector<qint16>>{std::vector<qint16>(160, 100), {50}} << bytes({255, 255, 128});
        QTest::newRow("a window across two blocks is one entry")
            << std::vector<std::vector<qint16>>{std::vector<qint16>(40, 10), std::vector<qint16>(40, -20)}
            << bytes({255});
        // With silence the reference peak is 0, and the scaling must not divide by it.
        QTest::newRow("all zero stays zero")
            << std::vector<std::vector<qint16>>{std::vector<qint16>(240, 0)} << bytes({0, 0, 0});
        QTest::newRow("one entry of 1000") << std::vector<std::vector<qint16>>{{1000}} << bytes({255});
        // The magnitude of −32768 does not fit in a qint16, so it needs a limit before it can be
        // compared.
        QTest::newRow("-32768 counts as 32767")
            << std::vector<std::vector<qint16>>{window(-32768), window(32767)} << bytes({255, 255});
        QTest::newRow("no samples") << std::vector<std::vector<qint16>>{} << QByteArray();
    }

    void reduction()
    {
        QFETCH(std::vector<std::vector<qint16>>, blocks);
        QFETCH(QByteArray, levels);
        QCOMPARE(reduced(blocks), levels);
    }

    // Peaks of 0 to 99 make 98 the reference. The entry of 99 would come out above 255 and is
    // capped, so a few outliers cannot flatten the rest.
    void ninetyEighthPercentileReachesFull()
    {
        std::vector<std::vector<qint16>> windows;
        for (int peak = 0; peak < 100; ++peak)
            windows.push_back(window(qint16(peak)));
        const QByteArray levels = reduced(windows);
        QCOMPARE(levels.size(), 100);
        QCOMPARE(quint8(levels[49]), quint8(128)); // 49 / 98 × 255 = 127.5, rounded away from zero
        QCOMPARE(quint8(levels[98]), quint8(255));
        QCOMPARE(quint8(levels[99]), quint8(255));
        QCOMPARE(quint8(levels[0]), quint8(0));
    }

    void cacheSitsBesideTheMedia()
    {
        QCOMPARE(peaksCachePath("/videos/clip.mov"), "/videos/clip.mov.peaks");
    }

    void decodesAndCaches()
    {
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        QVERIFY(!media.isEmpty());
        QFuture<QByteArray> future = loadPeaks(media);
        future.waitForFinished();
        const QByteArray peaks = future.result();
        // Two seconds in steps of 10 ms give 200 entries, with one either way for rounding in the
        // decoder.
        QVERIFY2(peaks.size() >= 199 && peaks.size() <= 201, QByteArray::number(peaks.size()));
        // The entries around the switch at 100 are left out, as decoding may shift it slightly. In
        // the tone, 10 ms hold 4.4 cycles of 440 Hz, so each entry catches a crest.
        for (int i = 0; i < 95; ++i)
            QCOMPARE(quint8(peaks[i]), quint8(0));
        for (int i = 105; i < 195; ++i)
            QVERIFY(quint8(peaks[i]) > 230);
        QCOMPARE(readAll(peaksCachePath(media)), peaks);
    }

    void aStoppedLoadGivesNoPeaksAndNoCache()
    {
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        QVERIFY(!media.isEmpty());
        std::stop_source stop;
        stop.request_stop();
        QFuture<QByteArray> future = loadPeaks(media, stop.get_token());
        future.waitForFinished();
        // The future still delivers a value, an empty one, so a caller can read result() after a
        // stop.
        QCOMPARE(future.result(), QByteArray());
        QVERIFY(!QFileInfo::exists(peaksCachePath(media)));
    }

    void anInterruptedDecodeGivesNoPeaks()
    {
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        std::stop_source stop;
        stop.request_stop();
        const auto peaks = computePeaks(media, stop.get_token());
        QVERIFY(!peaks);
        // One level below loadPeaks the reason is still known; loading reduces it to an empty
        // array.
        QCOMPARE(peaks.error().kind(), qelo::audio::DecodeError::Kind::cancelled);
    }

    void cacheIsUsedUnchanged()
    {
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        // Two bytes cannot belong to a two-second clip, so getting them back proves that the cache
        // was read and nothing was decoded.
        write(peaksCachePath(media), "\x01\x02");
        QCOMPARE(loadPeaksNow(media), QByteArray("\x01\x02"));
    }

    void emptyCacheIsReplaced()
    {
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        // An empty cache counts as missing. Otherwise it would hide the waveform for good.
        write(peaksCachePath(media), QByteArray());
        const QByteArray peaks = loadPeaksNow(media);
        QVERIFY(peaks.size() > 100);
        QCOMPARE(readAll(peaksCachePath(media)), peaks);
    }

    void silenceIsCachedToo()
    {
        QTemporaryDir dir;
        const QString media = dir.filePath("quiet.wav");
        QVERIFY(fixtures::writeWav(media, 8000, 1, std::vector<float>(800, 0.0f)));
        const QByteArray peaks = loadPeaksNow(media);
        // 800 samples / 80 = 10 entries of zero. That is a real result, unlike an empty array, and
        // so it is cached.
        QCOMPARE(peaks, QByteArray(10, '\0'));
        QCOMPARE(readAll(peaksCachePath(media)), peaks);
    }

    void unreadableMediaGivesNothingAndWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that the file is not created at all.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not media") << QByteArray("this is not a media file at all");
    }

    void unreadableMediaGivesNothingAndWritesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString media = dir.filePath("broken.mp4");
        if (!content.isEmpty())
            write(media, content);
        QCOMPARE(loadPeaksNow(media), QByteArray());
        QVERIFY(!QFile::exists(peaksCachePath(media)));
    }

    void unwritableCacheStillGivesPeaks()
    {
        // A folder where the cache file should go can be neither read nor replaced.
        QTemporaryDir dir;
        const QString media = silenceThenTone(dir);
        QVERIFY(QDir(dir.path()).mkdir("clip.wav.peaks"));
        const QByteArray peaks = loadPeaksNow(media);
        QVERIFY(peaks.size() > 100);
        QVERIFY(QFileInfo(peaksCachePath(media)).isDir());
        // Listing the plain files also shows that the failed write left no temporary file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"clip.wav"});
    }

    void videoWithoutAudioGivesNothing()
    {
        QTemporaryDir dir;
        const QString media = dir.filePath("silent.mp4");
        // One second of black picture with -an, which leaves out the audio track. The test is
        // skipped where ffmpeg cannot make it.
        if (!fixtures::ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:d=1", "-an", "-c:v", "mpeg4", media}))
            QSKIP("ffmpeg could not write a video");
        QCOMPARE(loadPeaksNow(media), QByteArray());
        QVERIFY(!QFile::exists(peaksCachePath(media)));
    }
};

QTEST_GUILESS_MAIN(tst_WaveformPeaks)
#include "tst_WaveformPeaks.moc"
