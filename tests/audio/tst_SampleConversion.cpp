/*
 * Checks the arithmetic between captured audio and the 16 kHz mono floats the resampler produces,
 * with expected values that can be worked out by hand. Constant or silent input keeps the results
 * predictable: a constant keeps its value through rate conversion, so only channel folding and
 * limiting can change it. Most cases come from a table function that feeds the test of the same
 * name. The last tests cover SampleBuffer, first on one thread and then between a writing and a
 * reading thread.
 */
#include "audio/Resampler.h"
#include "audio/SampleBuffer.h"
#include "audio/SampleMath.h"

#include <QTest>

#include <thread>

using namespace qelo::audio;
using SampleType = InputFormat::SampleType;
using Samples = std::vector<float>;

// QTest needs these declarations to carry the types in table columns. Samples is an alias of the
// vector declared below, so it needs none of its own.
Q_DECLARE_METATYPE(InputFormat)
Q_DECLARE_METATYPE(std::vector<float>)

namespace {

// Planar float data: one constant per channel.
struct PlanarBlock
{
    std::vector<std::vector<float>> channels;
    // Points into channels, which owns the samples. A copied PlanarBlock would still point at the
    // original's data, so pass it by reference.
    std::vector<const void *> planes;

    PlanarBlock(const std::vector<float> &values, int frames)
    {
        for (const float value : values)
            channels.emplace_back(size_t(frames), value);
        // A separate loop, run once all channels exist, so every pointer is taken from a channel
        // in its final place.
        for (const auto &channel : channels)
            planes.push_back(channel.data());
    }
};

// Gives typed pointers for downmixToMono, where the resampler takes untyped planes. They borrow
// from the block, which must outlive them.
std::vector<const float *> floatPlanes(const PlanarBlock &block)
{
    std::vector<const float *> planes;
    for (const auto &channel : block.channels)
        planes.push_back(channel.data());
    return planes;
}

} // namespace

class tst_SampleConversion : public QObject
{
    Q_OBJECT

private slots:
    void resamplerFoldsAndConverts_data()
    {
        QTest::addColumn<InputFormat>("format");
        QTest::addColumn<Samples>("channelValues");
        // True where the resampler mixes the channels itself before converting, as it does for
        // planar input with several channels. Mono needs no mixing, and interleaved input is left
        // to the converter.
        QTest::addColumn<bool>("folds");
        QTest::addColumn<float>("settledValue");

        QTest::newRow("mono 48 kHz float") << InputFormat{48000, 1, SampleType::float32, true} << Samples{0.3f} << false << 0.3f;
        QTest::newRow("planar stereo is averaged") << InputFormat{48000, 2, SampleType::float32, false} << Samples{0.6f, 0.2f} << true << 0.4f;
        // 0.8 + 0.6 = 1.4 is limited to 1.0. The last two channels are not zero, so adding them by
        // mistake in the next row would show.
        QTest::newRow("planar four channels sum the first two, clipped")
            << InputFormat{44100, 4, SampleType::float32, false} << Samples{0.8f, 0.6f, -0.9f, 0.9f} << true << 1.0f;
        QTest::newRow("planar four channels ignore the rest")
            << InputFormat{48000, 4, SampleType::float32, false} << Samples{0.2f, 0.1f, 0.9f, 0.9f} << true << 0.3f;
        QTest::newRow("interleaved stereo is averaged by the converter")
            << InputFormat{44100, 2, SampleType::float32, true} << Samples{0.6f, 0.2f} << false << 0.4f;
    }

    void resamplerFoldsAndConverts()
    {
        QFETCH(InputFormat, format);
        QFETCH(Samples, channelValues);
        QFETCH(bool, folds);
        QFETCH(float, settledValue);

        auto resampler = Resampler::create(format);
        QVERIFY(resampler);
        QCOMPARE(resampler->foldsChannels(), folds);

        // A tenth of a second at either rate, 4800 or 4410 frames, so both should come out near
        // 1600 samples.
        const int frames = format.sampleRate / 10;
        Samples out;
        if (format.interleaved) {
            Samples interleaved;
            // Appends one whole frame at a time, giving 0.6, 0.2, 0.6, 0.2 for the stereo row.
            for (int i = 0; i < frames; ++i)
                interleaved.insert(interleaved.end(), channelValues.begin(), channelValues.end());
            out = resampler->convert(QByteArrayView(reinterpret_cast<const char *>(interleaved.data()),
                                                    qsizetype(interleaved.size() * sizeof(float))));
        } else {
            PlanarBlock block(channelValues, frames);
            out = resampler->convert(block.planes.data(), frames);
        }
        // A tenth of a second at 16 kHz, less what the filter still holds back.
        QVERIFY2(out.size() > 1500 && out.size() <= 1600, qPrintable(QString::number(out.size())));
        // Looks at the middle, away from the start where the filter is still settling.
        QVERIFY(std::abs(out[out.size() / 2] - settledValue) < 0.01f);
    }

    void resamplerCountsFollowTheRate_data()
    {
        QTest::addColumn<InputFormat>("format");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("expected");

        // Expected is frames * 16000 / rate: 4800 * 16000 / 48000 = 1600, and 800 frames at 8 kHz
        // double to 1600.
        QTest::newRow("48 kHz mono, 4800 frames") << InputFormat{48000, 1, SampleType::float32, true} << 4800 << 1600;
        QTest::newRow("44.1 kHz stereo int16") << InputFormat{44100, 2, SampleType::int16, true} << 4410 << 1600;
        QTest::newRow("16 kHz mono int32") << InputFormat{16000, 1, SampleType::int32, true} << 1600 << 1600;
        QTest::newRow("8 kHz mono uint8 is upsampled") << InputFormat{8000, 1, SampleType::uint8, true} << 800 << 1600;
    }

    void resamplerCountsFollowTheRate()
    {
        QFETCH(InputFormat, format);
        QFETCH(int, frames);
        QFETCH(int, expected);

        auto resampler = Resampler::create(format);
        QVERIFY(resampler);
        // The size counts every channel: 4410 frames * 2 channels * 2 bytes = 17640 for the int16
        // row. Unsigned 8-bit audio is centred on 0x80, so zero bytes would be a full negative
        // level instead of silence.
        const QByteArray silence(frames * format.channelCount * format.bytesPerSample(),
                                 format.sampleType == SampleType::uint8 ? char(0x80) : char(0));
        // Ten buffers in a row: the filter state carries over, so the total is exact up to the filter's delay.
        size_t total = 0;
        for (int i = 0; i < 10; ++i)
            total += resampler->convert(QByteArrayView(silence)).size();
        // The allowance of 40 is for all ten buffers together. Losing a few samples at each buffer
        // edge would add up and exceed it.
        QVERIFY2(std::abs(double(total) - 10.0 * expected) < 40, qPrintable(QString::number(total)));
    }

    void resamplerRejectsUnusableFormats()
    {
        // A zero rate or channel count must be refused at creation, which returns an empty
        // pointer.
        QVERIFY(!Resampler::create({0, 1, SampleType::float32, true}));
        QVERIFY(!Resampler::create({48000, 0, SampleType::float32, true}));
        auto resampler = Resampler::create({48000, 1, SampleType::float32, true});
        // Missing planes give an empty result even though 100 frames are announced, so the frame
        // count alone must not trigger a read.
        QVERIFY(resampler->convert(nullptr, 100).empty());
        QVERIFY(resampler->convert(QByteArrayView()).empty());
    }

    void downmixToMono_data()
    {
        QTest::addColumn<Samples>("channelValues");
        QTest::addColumn<float>("expected");

        QTest::newRow("one channel passes through") << Samples{0.7f} << 0.7f;
        // (0.5 - 0.1) / 2 = 0.2. Exactly two channels are averaged; from three on, the first two
        // are added instead and the rest dropped, so 0.3 + 0.4 = 0.7 in the next row.
        QTest::newRow("stereo is the average") << Samples{0.5f, -0.1f} << 0.2f;
        QTest::newRow("three channels sum the first two") << Samples{0.3f, 0.4f, 1.0f} << 0.7f;
        QTest::newRow("the sum is limited above") << Samples{0.9f, 0.9f, 0.0f, 0.0f} << 1.0f;
        QTest::newRow("the sum is limited below") << Samples{-0.9f, -0.9f, 0.5f} << -1.0f;
        QTest::newRow("a full-scale stereo pair stays full scale") << Samples{1.0f, 1.0f} << 1.0f;
    }

    void downmixToMono()
    {
        QFETCH(Samples, channelValues);
        QFETCH(float, expected);

        const PlanarBlock block(channelValues, 8);
        const auto planes = floatPlanes(block);
        // The full name is required: inside this class the plain name finds the test slot, which
        // hides the function under test.
        const auto mono = qelo::audio::downmixToMono(planes.data(), int(planes.size()), 8);
        QVERIFY(mono);
        QCOMPARE(mono->size(), size_t(8));
        for (const float sample : *mono)
            QCOMPARE(sample, expected);
    }

    void downmixWithoutChannelData()
    {
        // A null plane list gives no result at all, while zero channels with a valid list give
        // silence of the requested length. The null entry in that list must not be read.
        QVERIFY(!qelo::audio::downmixToMono(nullptr, 2, 8));
        const float *none = nullptr;
        QCOMPARE(*qelo::audio::downmixToMono(&none, 0, 3), (Samples{0, 0, 0}));
    }

    void mixSamples_data()
    {
        QTest::addColumn<Samples>("first");
        QTest::addColumn<Samples>("second");
        QTest::addColumn<Samples>("expected");

        QTest::newRow("both empty") << Samples{} << Samples{} << Samples{};
        // The result is as long as the longer input. Its tail has nothing to be added to but is
        // still limited, so 1.5 becomes 1 and -2 becomes -1.
        QTest::newRow("shorter plus longer keeps the longer's tail, limited")
            << Samples{0.1f, 0.2f, 0.3f} << Samples{0.1f, 0.1f, 0.1f, 1.5f, -2.0f}
            << Samples{0.2f, 0.3f, 0.4f, 1.0f, -1.0f};
        QTest::newRow("two full-scale samples mix to exactly one") << Samples{1.0f} << Samples{1.0f} << Samples{1.0f};
        QTest::newRow("negative overflow is limited") << Samples{-0.75f, 0.5f} << Samples{-0.75f, -0.5f} << Samples{-1.0f, 0.0f};
        QTest::newRow("one side empty") << Samples{} << Samples{0.25f} << Samples{0.25f};
    }

    void mixSamples()
    {
        QFETCH(Samples, first);
        QFETCH(Samples, second);
        QFETCH(Samples, expected);
        QCOMPARE(qelo::audio::mixSamples(first, second), expected);
        // Swapping the inputs must change nothing, which also tries the longer one on either side.
        QCOMPARE(qelo::audio::mixSamples(second, first), expected);
    }

    void blockLevel_data()
    {
        QTest::addColumn<Samples>("block");
        QTest::addColumn<float>("expected");

        QTest::newRow("empty") << Samples{} << 0.0f;
        // The logarithm of zero is minus infinity, so silence has to end at the floor and not as
        // an invalid number.
        QTest::newRow("digital silence") << Samples(512, 0.0f) << 0.0f;
        // The range from -50 to 0 dB maps onto 0 to 1: 0.01 is -40 dB, and (-40 + 50) / 50 = 0.2.
        // Likewise 0.0562 is -25 dB and gives 0.5.
        QTest::newRow("-40 dB") << Samples(512, 0.01f) << 0.2f;
        QTest::newRow("-50 dB is the floor") << Samples(512, 0.0031622776f) << 0.0f;
        QTest::newRow("quieter than the floor") << Samples(512, 0.0001f) << 0.0f;
        QTest::newRow("full scale") << Samples(512, -1.0f) << 1.0f;
        QTest::newRow("louder than full scale is capped") << Samples(512, 2.0f) << 1.0f;
        QTest::newRow("half-way in decibels") << Samples(512, 0.056234132f) << 0.5f;
    }

    void blockLevel()
    {
        QFETCH(Samples, block);
        QFETCH(float, expected);
        QVERIFY2(std::abs(qelo::audio::blockLevel(block) - expected) < 1e-4f,
                 qPrintable(QString::number(qelo::audio::blockLevel(block))));
    }

    void sampleBufferTakesWhatWasAppended()
    {
        SampleBuffer buffer;
        buffer.append(Samples{1, 2});
        buffer.append(Samples{3});
        QCOMPARE(buffer.takeAll(), (Samples{1, 2, 3}));
        // Taking empties the buffer, so a second take returns nothing, and the buffer accepts new
        // samples afterwards.
        QCOMPARE(buffer.takeAll(), Samples{});
        buffer.append(Samples{4});
        buffer.clear();
        QCOMPARE(buffer.takeAll(), Samples{});
        buffer.append(Samples{5});
        QCOMPARE(buffer.takeAll(), Samples{5});
    }

    void sampleBufferLosesNothingAcrossThreads()
    {
        SampleBuffer buffer;
        constexpr int blocks = 2000;
        std::thread capture([&] {
            for (int i = 0; i < blocks; ++i)
                buffer.append(Samples(16, 1.0f));
        });
        size_t taken = 0;
        // Takes while the other thread is still appending, until 2000 * 16 = 32000 samples are in.
        // A lost block would keep this loop from ending; samples handed out twice could push the
        // total past the expected count.
        while (taken < size_t(blocks) * 16)
            taken += buffer.takeAll().size();
        // A std::thread must be joined before it is destroyed, or the program terminates.
        capture.join();
        QCOMPARE(taken, size_t(blocks) * 16);
    }
};

QTEST_GUILESS_MAIN(tst_SampleConversion)
#include "tst_SampleConversion.moc"
