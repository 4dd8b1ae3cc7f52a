/*
 * Plays a generated tone on the default audio output and passes once the default input has picked
 * up enough of it, so it needs a sound server that feeds its sink back into its source.
 */
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

QAudioFormat monoFloat(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

QByteArray sine(int rate, double frequency, double seconds)
{
    // Left uninitialized because the loop below fills every sample: 3 s at 48000 Hz is 144000
    // floats, 576000 bytes.
    QByteArray data(int(rate * seconds) * int(sizeof(float)), Qt::Uninitialized);
    auto *samples = reinterpret_cast<float *>(data.data());
    for (int i = 0; i < int(rate * seconds); ++i)
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return data;
}

double rms(const QByteArray &data)
{
    const auto *samples = reinterpret_cast<const float *>(data.constData());
    const qsizetype count = data.size() / qsizetype(sizeof(float));
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // An empty capture counts as silence instead of dividing by zero, so polls before the first
    // data just fail the threshold.
    return count ? std::sqrt(sum / count) : 0;
}

} // namespace

class tst_AudioLoopback : public QObject
{
    Q_OBJECT

private slots:
    void playedSoundReachesTheTestMicrophone()
    {
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        QVERIFY2(!input.isNull(), "the private server offers a recording source");
        QVERIFY2(!output.isNull(), "the private server offers a sink");

        QAudioSource source(input, monoFloat(48000));
        QIODevice *recorded = source.start();
        QVERIFY(recorded);

        QBuffer tone;
        tone.setData(sine(48000, 440, 3.0));
        tone.open(QIODevice::ReadOnly);
        QAudioSink sink(output, monoFloat(48000));
        sink.start(&tone);

        QByteArray captured;
        // Each poll appends what has arrived and measures the whole capture. A sine of amplitude
        // 0.5 has an RMS near 0.35, so at full level about 2% of tone among silence already passes
        // 0.05.
        QTRY_VERIFY_WITH_TIMEOUT((captured += recorded->readAll(), rms(captured) > 0.05), 10000);
        sink.stop();
        source.stop();
    }
};

QTEST_MAIN(tst_AudioLoopback)
#include "tst_AudioLoopback.moc"
