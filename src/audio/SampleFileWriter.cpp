/*
 * Writes sample blocks to a WAV file in the background and mends such files when they were cut
 * short. Callers put blocks in a queue under a lock; the writer thread takes them out one by one
 * and writes them without holding it, so a slow disk does not hold up append. Closing lets the
 * queue run empty before the file is completed. The first write error is kept and reported, and
 * from then on blocks are taken from the queue but not written.
 */
#include "audio/SampleFileWriter.h"

#include "common/CanonicalFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <sndfile.h>

#include <cerrno>
#include <chrono>
#include <limits>

Q_LOGGING_CATEGORY(lcRecordingFiles, "qelo.audio.files")

namespace qelo::audio {

WriteFailure writeFailureOf(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    // A used-up quota counts as a full disk.
    case EDQUOT:
        return WriteFailure::diskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return WriteFailure::readOnly;
    case EIO:
    case ENODEV:
    case ENXIO:
    case ENOENT:
    case ESTALE:
        return WriteFailure::storageGone;
    case EFBIG:
        return WriteFailure::fileTooLarge;
    default:
        return WriteFailure::other;
    }
}

QString writeFailureReason(WriteFailure failure)
{
    switch (failure) {
    case WriteFailure::diskFull:
        return QCoreApplication::translate("qelo::audio::SampleFileWriter", "磁碟已滿");
    case WriteFailure::readOnly:
        return QCoreApplication::translate("qelo::audio::SampleFileWriter", "錄音資料夾已無法寫入");
    case WriteFailure::storageGone:
        return QCoreApplication::translate("qelo::audio::SampleFileWriter", "存放錄音的磁碟已無法存取");
    case WriteFailure::fileTooLarge:
        return QCoreApplication::translate("qelo::audio::SampleFileWriter", "錄音檔已達檔案大小的上限");
    case WriteFailure::other:
        break;
    }
    return QCoreApplication::translate("qelo::audio::SampleFileWriter", "錄音檔無法寫入");
}

std::expected<std::unique_ptr<SampleFileWriter>, QString> SampleFileWriter::create(const QString &path)
{
    SF_INFO info{};
    info.samplerate = common::kCanonicalSampleRate;
    info.channels = common::kCanonicalChannelCount;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // There is no handle to ask after a failed open, so the error is read with a null one.
    if (!file)
        return std::unexpected(QString::fromUtf8(sf_strerror(nullptr)));
    // Out-of-range samples are clipped; without this they would wrap around into loud clicks.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<SampleFileWriter>(new SampleFileWriter(path, file));
}

// The thread starts inside the initialiser list and uses the lock, the queue and the flags at
// once, so m_thread must stay the last member declared.
SampleFileWriter::SampleFileWriter(QString path, sf_private_tag *file)
    : m_path(std::move(path)), m_file(file), m_thread([this] { run(); })
{}

SampleFileWriter::~SampleFileWriter()
{
    close();
}

void SampleFileWriter::append(std::vector<float> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        // Tested under the lock that close takes to set it: a block is either queued in time and
        // handled, or dropped here.
        if (m_closing)
            return;
        m_queue.push_back(std::move(samples));
    }
    m_wake.notify_one();
}

// Must not be called from onWriteError, which runs on the writer thread, as a thread cannot join
// itself.
void SampleFileWriter::close()
{
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_wake.notify_one();
    // False after an earlier close, which makes a second call do nothing.
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<WriteFailure> SampleFileWriter::writeError() const
{
    std::lock_guard lock(m_lock);
    return m_writeError;
}

void SampleFileWriter::run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSync = Clock::now();
    for (;;) {
        std::vector<float> block;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // The wait ends for a block or for closing, so an empty queue here means closing;
            // blocks still queued are handled first.
            if (m_queue.empty())
                break;
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        write(block);
        // Checked only after a block, so nothing is synced while none arrive.
        if (Clock::now() - lastSync >= std::chrono::seconds(1)) {
            sf_write_sync(m_file);
            lastSync = Clock::now();
        }
    }
    // Closed here because after creation only this thread uses the file.
    sf_close(m_file);
    m_file = nullptr;
}

void SampleFileWriter::write(const std::vector<float> &samples)
{
    {
        std::lock_guard lock(m_lock);
        if (m_writeError)
            return;
    }
    const auto count = sf_count_t(samples.size());
    // Cleared so that a value left by an earlier call is not taken for this write's error.
    errno = 0;
    if (sf_write_float(m_file, samples.data(), count) == count)
        return;
    // A short write that leaves no system error counts as EIO, and so as storageGone.
    const WriteFailure failure = writeFailureOf(errno ? errno : EIO);
    qCWarning(lcRecordingFiles, "writing %s failed: %s", qUtf8Printable(m_path), sf_strerror(m_file));
    {
        std::lock_guard lock(m_lock);
        m_writeError = failure;
    }
    // Called after the lock is released, so the callback may ask writeError or append without a
    // deadlock.
    if (onWriteError)
        onWriteError(failure);
}

namespace {

// Only the recovery of recordings reads it, and it drops such a file; the user never sees this text.
QString notMendable(const QString &path)
{
    return QStringLiteral("not a WAV recording that can be mended: ") + path;
}

} // namespace

// Expects 16-bit mono, as SampleFileWriter writes it; the format chunk is skipped unread. Example:
// with the data chunk at 36, samples start at 44. A file of 1045 bytes has 1001 after that, cut to
// 1000. The RIFF length becomes 1036, the data length 1000, the file shrinks to 1044 bytes and the
// answer is 500.
std::expected<qint64, QString> repairWavLengths(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::unexpected(file.errorString());
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::unexpected(notMendable(path));
    // Walks the chunks up to "data"; every chunk before it was written whole when the file was created.
    const qint64 size = file.size();
    qint64 at = 12;
    for (;;) {
        if (!file.seek(at))
            return std::unexpected(notMendable(path));
        const QByteArray header = file.read(8);
        // Also ends the walk when there is no data chunk: each step moves on by at least 8 bytes,
        // until a read falls short.
        if (header.size() < 8)
            return std::unexpected(notMendable(path));
        const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("data"))
            break;
        // Chunks of odd length carry a padding byte: length 5 moves on by 8 + 5 + 1 = 14. The
        // 64-bit sum cannot wrap.
        at += 8 + qint64(length) + (length & 1);
    }
    const qint64 dataStart = at + 8;
    const qint64 dataBytes = (size - dataStart) & ~qint64(1);
    // Both length fields have 32 bits, so a larger file cannot be described.
    if (dataBytes < 0 || size - 8 > std::numeric_limits<quint32>::max())
        return std::unexpected(notMendable(path));
    const auto writeLength = [&file](qint64 offset, qint64 value) {
        char bytes[4];
        qToLittleEndian<quint32>(quint32(value), bytes);
        return file.seek(offset) && file.write(bytes, 4) == 4;
    };
    // The RIFF length leaves out its own first 8 bytes; the data length counts the samples' bytes
    // alone.
    if (!writeLength(4, dataStart + dataBytes - 8) || !writeLength(at + 4, dataBytes))
        return std::unexpected(file.errorString());
    // A half sample at the end is cut off, so that the file ends where its header says.
    if (dataStart + dataBytes < size && !file.resize(dataStart + dataBytes))
        return std::unexpected(file.errorString());
    return dataBytes / 2;
}

} // namespace qelo::audio
