/*
 * Checks feedback clips, their normalization, the WAV bytes built from samples and the sound keys
 * purely as data, so no audio device takes part. The table-driven tests ask synthesize for a clip
 * per style and kind and look at its length, peak and last sample. The others compare two clips
 * with each other, or feed hand-made samples to normalizeSamples and wavData. All durations follow
 * from the 44100 Hz rate that the WAV header test pins down.
 */
#include "audio/SoundPlayer.h"

#include <QTest>

using namespace qelo::audio;
using qelo::app::SoundStyle;

Q_DECLARE_METATYPE(SoundStyle)
Q_DECLARE_METATYPE(SoundKind)

namespace {

// Leaves out system and off, whose clips are empty: the peak test calls clip.back(), which is
// undefined on an empty vector.
const QList<SoundStyle> kSynthesized = {SoundStyle::blip, SoundStyle::analog, SoundStyle::wood,
                                        SoundStyle::glass, SoundStyle::chip, SoundStyle::soft};

quint32 u32At(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// Reads without a bounds check, so the caller must know the array is long enough.
// wavHeaderAndSamples compares the size first, and a failed QCOMPARE leaves the test before any
// read.
quint16 u16At(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

} // namespace

class tst_FeedbackSounds : public QObject
{
    Q_OBJECT

private slots:
    void clipLengths_data()
    {
        QTest::addColumn<SoundStyle>("style");
        QTest::addColumn<int>("startAndStop");
        QTest::addColumn<int>("error");

        // Lengths are sample counts: 7056 / 44100 is 0.16 s. An error clip is a 2205-sample pause
        // plus the stop clip stretched by 4/3, here 2205 + 9408 = 11613.
        QTest::newRow("blip") << SoundStyle::blip << 7056 << 11613;
        QTest::newRow("analog") << SoundStyle::analog << 8820 << 13965;
        // Uncut, this would be 2205 + 12936 = 15141 samples, so the limit of 0.32 * 44100 = 14112
        // applies.
        QTest::newRow("wood, error cut to 0.32 s") << SoundStyle::wood << 9702 << 14112;
        QTest::newRow("glass, error cut to 0.32 s") << SoundStyle::glass << 18522 << 14112;
        QTest::newRow("chip") << SoundStyle::chip << 5292 << 9261;
        QTest::newRow("soft") << SoundStyle::soft << 2205 << 5145;
        QTest::newRow("system synthesizes nothing") << SoundStyle::system << 0 << 0;
        QTest::newRow("off synthesizes nothing") << SoundStyle::off << 0 << 0;
    }

    void clipLengths()
    {
        QFETCH(SoundStyle, style);
        QFETCH(int, startAndStop);
        QFETCH(int, error);
        QCOMPARE(int(synthesize(style, SoundKind::start).size()), startAndStop);
        QCOMPARE(int(synthesize(style, SoundKind::stop).size()), startAndStop);
        QCOMPARE(int(synthesize(style, SoundKind::error).size()), error);
    }

    void everyClipPeaksAtTheSameLevelAndEndsSilent_data()
    {
        QTest::addColumn<SoundStyle>("style");
        QTest::addColumn<SoundKind>("kind");
        for (const SoundStyle style : kSynthesized) {
            for (const SoundKind kind : {SoundKind::start, SoundKind::stop, SoundKind::error})
                QTest::newRow(qPrintable(soundKey(style, kind))) << style << kind;
        }
    }

    void everyClipPeaksAtTheSameLevelAndEndsSilent()
    {
        QFETCH(SoundStyle, style);
        QFETCH(SoundKind, kind);
        const std::vector<float> clip = synthesize(style, kind);
        float peak = 0;
        for (const float sample : clip)
            peak = std::max(peak, std::abs(sample));
        QVERIFY2(std::abs(peak - 0.28f) < 1e-6f, qPrintable(QString::number(peak)));
        QCOMPARE(clip.back(), 0.0f);
    }

    void startAndStopDiffer()
    {
        for (const SoundStyle style : kSynthesized)
            QVERIFY(synthesize(style, SoundKind::start) != synthesize(style, SoundKind::stop));
    }

    void noiseRestartsWithItsSeed()
    {
        // Two calls in one process must agree sample for sample. A generator that kept its state
        // from one call to the next would fail here.
        QCOMPARE(synthesize(SoundStyle::soft, SoundKind::start), synthesize(SoundStyle::soft, SoundKind::start));
        QCOMPARE(synthesize(SoundStyle::soft, SoundKind::error), synthesize(SoundStyle::soft, SoundKind::error));
    }

    void errorSoundIsTheStopSoundSlowerAfterAPause()
    {
        const std::vector<float> error = synthesize(SoundStyle::chip, SoundKind::error);
        // The pause is 2205 samples, 0.05 s at 44100 Hz. Index 2205 is left unchecked, so the
        // sound itself may begin on a zero sample.
        QVERIFY(std::all_of(error.begin(), error.begin() + 2205, [](float s) { return s == 0.0f; }));
        QVERIFY(error[2206] != 0.0f);
    }

    void normalizeScalesAndFades()
    {
        QCOMPARE(normalizeSamples({}), std::vector<float>{});
        QCOMPARE(normalizeSamples({0, 0, 0}), (std::vector<float>{0, 0, 0}));

        // The gain comes from the largest magnitude, 0.28 / 2 = 0.14, and the sign survives. The
        // last index is 299, so index 79 is the last at full level, index 189 is half-way down the
        // 220-sample fade at -0.14, and the end is zero.
        const std::vector<float> flat = normalizeSamples(std::vector<float>(300, -2.0f));
        QCOMPARE(flat.front(), -0.28f);
        QCOMPARE(flat[300 - 1 - 220], -0.28f);
        QCOMPARE(flat[300 - 1 - 110], -0.28f * 110 / 220);
        QCOMPARE(flat.back(), 0.0f);

        // Shorter than the fade: the whole clip fades.
        const std::vector<float> tiny = normalizeSamples({1.0f, 1.0f, 1.0f, 1.0f});
        QCOMPARE(tiny, (std::vector<float>{0.28f * 3 / 4, 0.28f * 2 / 4, 0.28f * 1 / 4, 0.0f}));
    }

    void wavHeaderAndSamples()
    {
        std::vector<float> samples(7056, 0.0f);
        samples[0] = 1.0f;
        samples[1] = -1.0f;
        samples[2] = 0.5f;
        samples[3] = 2.0f;
        // Scaled by 32767 this is about -0.66, which must truncate to 0 where rounding would give
        // -1. In the same way 0.5 becomes 16383, and 2.0 is limited to 32767.
        samples[4] = -0.00002f;
        const QByteArray wav = wavData(samples);
        // 7056 samples of two bytes make 14112 bytes, plus 44 for the header. The RIFF size field
        // leaves out its own first 8 bytes, hence 14148.
        QCOMPARE(wav.size(), 14156);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(u32At(wav, 4), 14148u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32At(wav, 16), 16u);
        QCOMPARE(u16At(wav, 20), quint16(1));
        QCOMPARE(u16At(wav, 22), quint16(1));
        QCOMPARE(u32At(wav, 24), 44100u);
        QCOMPARE(u32At(wav, 28), 88200u);
        QCOMPARE(u16At(wav, 32), quint16(2));
        QCOMPARE(u16At(wav, 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32At(wav, 40), 14112u);
        const QList<qint16> expected = {32767, -32767, 16383, 32767, 0};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i), expected[i]);
    }

    void keys()
    {
        QCOMPARE(soundKey(SoundStyle::blip, SoundKind::start), QStringLiteral("blip-start"));
        QCOMPARE(soundKey(SoundStyle::glass, SoundKind::error), QStringLiteral("glass-error"));
        QCOMPARE(soundKey(SoundStyle::soft, SoundKind::stop), QStringLiteral("soft-stop"));
    }
};

QTEST_GUILESS_MAIN(tst_FeedbackSounds)
#include "tst_FeedbackSounds.moc"
