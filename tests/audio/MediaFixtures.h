#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <numbers>
#include <vector>

namespace fixtures {

// Interleaved frames of a sine wave, the same in every channel.
inline std::vector<float> sine(int rate, int channels, double frequency, double seconds, double amplitude)
{
    const int frames = int(std::lround(rate * seconds));
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

// A 16-bit PCM WAV file written byte by byte.
inline bool writeWav(const QString &path, int rate, int channels, const std::vector<float> &interleaved)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto dataBytes = quint32(interleaved.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(rate) << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (const float sample : interleaved)
        out << qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
    return out.status() == QDataStream::Ok;
}

// Runs the ffmpeg command quietly; true when it made its output. With `standardOutput`, what ffmpeg writes
// to "pipe:1" goes to that file, as a stream that cannot be rewound to patch its header.
inline bool ffmpeg(const QStringList &arguments, const QString &standardOutput = {})
{
    QProcess process;
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

inline double rms(const std::vector<float> &samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace fixtures
