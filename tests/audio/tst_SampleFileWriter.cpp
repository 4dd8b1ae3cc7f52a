/*
 * Feeds float sample blocks to a SampleFileWriter and checks the 16 kHz mono 16-bit WAV file that
 * comes out. The files sit in one temporary directory shared by the tests, and a small header
 * reader parses their bytes independently of the writer. Blocks are queued on append, so a test
 * reads the result after close() or polls until the file has caught up. Two tests damage or fake
 * files for repairWavLengths, and the last two provoke a failed creation and a failed write.
 */
#include "MediaFixtures.h"

#include "audio/AudioDecoder.h"
#include "audio/SampleFileWriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace qelo::audio;

namespace {

// The zero defaults double as the answer for a file that can't be read, so a comparison with real
// values fails instead of using garbage.
struct WavFacts
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    quint32 riffSize = 0;
    quint32 dataBytes = 0;
    qint64 fileSize = 0;
    QList<qint16> samples;
};

// Reads the canonical 44-byte header libsndfile writes for a plain 16-bit WAV file.
WavFacts readWav(const QString &path)
{
    QFile file(path);
    WavFacts facts;
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray data = file.readAll();
    facts.fileSize = data.size();
    // The fixed reads below consume exactly 44 bytes. A shorter file, such as one polled before
    // its header is on disk, reports only its size.
    if (data.size() < 44 || !data.startsWith("RIFF"))
        return facts;
    QDataStream in(data);
    // QDataStream reads big-endian by default, while RIFF numbers are little-endian.
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 tag, channels, blockAlign, bits;
    quint32 riffSize, fmtSize, rate, byteRate, dataBytes;
    // The skips pass over the chunk tags: "RIFF" here, then "WAVE" and "fmt ", then "data". With
    // the numbers between them that makes 4+4+8+20+4+4 = 44 bytes, which leaves the stream at the
    // first sample.
    in.skipRawData(4);
    in >> riffSize;
    in.skipRawData(8);
    in >> fmtSize >> tag >> channels >> rate >> byteRate >> blockAlign >> bits;
    in.skipRawData(4);
    in >> dataBytes;
    facts = {tag, channels, int(rate), bits, riffSize, dataBytes, data.size(), {}};
    // Stops at the real end of the file even if the header claims more, so comparing
    // samples.size() with dataBytes exposes a header that overstates its data.
    for (quint32 i = 0; i < dataBytes / 2 && !in.atEnd(); ++i) {
        qint16 sample;
        in >> sample;
        facts.samples.append(sample);
    }
    return facts;
}

} // namespace

class tst_SampleFileWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Unwraps the result of create(). On failure the reason goes to the test log and the caller
    // gets null.
    std::unique_ptr<SampleFileWriter> open(const QString &name)
    {
        auto writer = SampleFileWriter::create(m_dir.filePath(name));
        if (!writer)
            qWarning("%s", qPrintable(writer.error()));
        return writer ? std::move(*writer) : nullptr;
    }

private slots:
    void tenBlocksMakeOneSecond()
    {
        auto writer = open("second.wav");
        QVERIFY(writer);
        QCOMPARE(writer->path(), m_dir.filePath("second.wav"));
        // 10 blocks of 1600 samples are 16000 samples, one second at 16 kHz and 32000 bytes at two
        // bytes each.
        for (int i = 0; i < 10; ++i)
            writer->append(std::vector<float>(1600, 0.25f));
        writer->close();

        const WavFacts wav = readWav(m_dir.filePath("second.wav"));
        QCOMPARE(wav.formatTag, 1);
        QCOMPARE(wav.channels, 1);
        QCOMPARE(wav.sampleRate, 16000);
        QCOMPARE(wav.bitsPerSample, 16);
        QCOMPARE(wav.dataBytes, quint32(32000));
        // The RIFF length leaves out its own tag and length field, hence 8 less than the file
        // size: 32036 for a file of 32044 bytes.
        QCOMPARE(wav.riffSize, quint32(wav.fileSize - 8));
        QCOMPARE(wav.samples.size(), 16000);
        QVERIFY(!writer->writeError());
    }

    void samplesAreClippedNotWrapped()
    {
        auto writer = open("clipped.wav");
        // Values beyond ±1 must stick at full scale. Scaled by 32767 and wrapped to 16 bits, 2.0
        // would turn into -2.
        writer->append({2.0f, -2.0f, 1.0f, -1.0f, 0.5f, 0.0f});
        writer->close();
        const WavFacts wav = readWav(m_dir.filePath("clipped.wav"));
        QCOMPARE(wav.samples.size(), 6);
        QCOMPARE(wav.samples[0], qint16(32767));
        // Negative full scale may be -32767 or -32768, depending on the scale factor, so both
        // pass.
        QVERIFY(wav.samples[1] <= -32767);
        QCOMPARE(wav.samples[2], qint16(32767));
        QVERIFY(wav.samples[3] <= -32767);
        // 0.5 gives 16383.5 when scaled by 32767 and 16384 when scaled by 32768; the tolerance of
        // one admits either rounding.
        QVERIFY(std::abs(wav.samples[4] - 16384) <= 1);
        QCOMPARE(wav.samples[5], qint16(0));
    }

    // Of the two blocks of 100 samples, only the one before close() may reach the file. An empty
    // block, a late append and a second close() are all ignored without counting as write errors.
    void nothingIsWrittenAfterCloseOrForEmptyBlocks()
    {
        auto writer = open("quiet.wav");
        writer->append({});
        writer->append(std::vector<float>(100, 0.1f));
        writer->close();
        writer->append(std::vector<float>(100, 0.1f));
        writer->close();
        QCOMPARE(readWav(m_dir.filePath("quiet.wav")).samples.size(), 100);
        QVERIFY(!writer->writeError());
    }

    void closeWaitsForEveryQueuedBlockInOrder()
    {
        auto writer = open("burst.wav");
        constexpr int blocks = 400;
        // Each block holds one constant level, i % 100 hundredths, so its first sample tells which
        // block it is. Block 250 must read about 16384; a lost or swapped neighbour would shift
        // the level by some 328, far beyond the tolerance.
        for (int i = 0; i < blocks; ++i)
            writer->append(std::vector<float>(160, float(i % 100) / 100.0f));
        writer->close();
        const WavFacts wav = readWav(m_dir.filePath("burst.wav"));
        QCOMPARE(wav.samples.size(), blocks * 160);
        for (int i = 0; i < blocks; ++i)
            QVERIFY(std::abs(wav.samples[i * 160] - std::lround(32767.0 * (i % 100) / 100.0)) <= 1);
    }

    void fileIsPlayableWhileStillRecording()
    {
        auto writer = open("live.wav");
        writer->append(std::vector<float>(3200, 0.5f));
        // As if the program died now: the header already describes every sample written.
        QTRY_COMPARE(readWav(m_dir.filePath("live.wav")).dataBytes, quint32(6400));
        // The copy freezes the file as it stands while the writer still has the original open.
        QFile::copy(m_dir.filePath("live.wav"), m_dir.filePath("crash-copy.wav"));
        const auto decoded = AudioDecoder::decode(m_dir.filePath("crash-copy.wav"));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), size_t(3200));
        writer->close();
    }

    // A file cut off while it was written, with its header lengths behind what reached the disk (never updated,
    // or one block behind) and maybe half a sample at its end: mended, every whole sample reads.
    void cutOffFileIsMended_data()
    {
        QTest::addColumn<quint32>("statedBytes");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("header never updated") << quint32(0) << QByteArray();
        QTest::newRow("header a block behind") << quint32(3200) << QByteArray();
        QTest::newRow("half a sample at the end") << quint32(0) << QByteArray(1, '\x7f');
    }

    // Writes a complete file, then falsifies the two length fields and appends the tail to imitate
    // the interruption.
    void cutOffFileIsMended()
    {
        QFETCH(quint32, statedBytes);
        QFETCH(QByteArray, tail);
        const QString path = m_dir.filePath("cut-off.wav");
        // The rows share one file name, so what the previous row left is removed first.
        QFile::remove(path);
        auto writer = open("cut-off.wav");
        writer->append(std::vector<float>(4800, 0.25f));
        writer->close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const auto stateLength = [&file](qint64 offset, quint32 value) {
            QVERIFY(file.seek(offset));
            QDataStream out(&file);
            out.setByteOrder(QDataStream::LittleEndian);
            out << value;
        };
        // 36 is the header without its first 8 bytes, so a header one block behind states 3236
        // here and 3200 at offset 40. Zero stays zero in both fields, as in a header that was
        // never updated.
        stateLength(4, statedBytes ? 36 + statedBytes : 0);
        stateLength(40, statedBytes);
        QVERIFY(file.seek(file.size()));
        file.write(tail);
        file.close();

        const auto mended = repairWavLengths(path);
        QVERIFY(mended);
        // The result counts samples, not bytes: 4800 samples are 9600 bytes.
        QCOMPARE(*mended, qint64(4800));
        const WavFacts wav = readWav(path);
        QCOMPARE(wav.dataBytes, quint32(9600));
        QCOMPARE(wav.riffSize, quint32(36 + 9600));
        // In the row with a tail the odd byte has to be cut off, not just left out of the lengths:
        // 9644 bytes, not 9645.
        QCOMPARE(wav.fileSize, qint64(44 + 9600));
        const auto decoded = AudioDecoder::decode(path);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), size_t(4800));
    }

    // The text begins with "RIFF" on purpose, so matching the first tag alone is not enough to
    // accept a file. A missing file is refused as well.
    void onlyAWavFileIsMended()
    {
        QFile text(m_dir.filePath("notes.wav"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("RIFF but nothing a reader understands");
        text.close();
        QVERIFY(!repairWavLengths(text.fileName()));
        QVERIFY(!repairWavLengths(m_dir.filePath("missing.wav")));
    }

    void creationFailureNamesTheReason()
    {
        const auto writer = SampleFileWriter::create(m_dir.filePath("missing-folder/take.wav"));
        QVERIFY(!writer);
        QVERIFY(!writer.error().isEmpty());
    }

    // SIGXFSZ ends the process by default; it has to be ignored for the failing write to return an
    // error at all.
    void firstWriteErrorIsReportedOnce()
    {
        // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit limited = original;
        // Only the soft limit is lowered, so the process can raise it again without privileges.
        // 20000 bytes hold the header and six blocks of 3200 bytes; the seventh crosses the limit.
        limited.rlim_cur = 20000;

        auto writer = open("full.wav");
        std::atomic<int> reports = 0;
        std::optional<qelo::audio::WriteFailure> reason;
        writer->onWriteError = [&](qelo::audio::WriteFailure failure) {
            reason = failure;
            ++reports;
        };
        // Set only after the file is open, so that creation succeeds and the failure falls on an
        // append.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        for (int i = 0; i < 20; ++i)
            writer->append(std::vector<float>(1600, 0.25f));
        writer->close();
        // The limit covers the whole process and a failed check returns at once, so it is lifted
        // before the results are compared.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);

        QCOMPARE(reports.load(), 1);
        QCOMPARE(reason, qelo::audio::WriteFailure::fileTooLarge);
        QCOMPARE(writer->writeError(), reason);
        // What fitted is still a valid file.
        const WavFacts wav = readWav(m_dir.filePath("full.wav"));
        QCOMPARE(wav.channels, 1);
        QVERIFY(wav.samples.size() > 0);
        QVERIFY(wav.fileSize <= 20000);
        QCOMPARE(qint64(wav.dataBytes), qint64(wav.samples.size()) * 2);
    }
};

QTEST_GUILESS_MAIN(tst_SampleFileWriter)
#include "tst_SampleFileWriter.moc"
