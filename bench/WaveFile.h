/*
 * Turns float samples into a complete WAV image in memory, a 44-byte header followed by
 * little-endian 16-bit samples, and reports success only when the file opened and took every byte.
 */
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>

namespace bench {

// Writes 16 kHz mono samples as a 16-bit PCM WAV file, as the recorder and the command-line tools take them.
inline bool writeWav(const QString &path, const QList<float> &samples)
{
    constexpr int sampleRate = 16000;
    QByteArray pcm(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767), pcm.data() + 2 * i);
    QByteArray header(44, '\0');
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples, so one second
    // of sound (32000 bytes) gives 32036.
    put32(4, quint32(36 + pcm.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, sampleRate);
    put32(28, sampleRate * 2);
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(pcm.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + pcm) == header.size() + pcm.size();
}

} // namespace bench
