#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sf_private_tag;

namespace qelo::audio {

// Why a recording could no longer be written, read from the system's error.
enum class WriteFailure { diskFull, readOnly, storageGone, fileTooLarge, other };

WriteFailure writeFailureOf(int systemError);
// The reason as the end of a sentence in the interface language: "the disk is full".
QString writeFailureReason(WriteFailure failure);

// Streams canonical samples into a 16 kHz mono 16-bit WAV file on a writer thread of its own, in the order
// they were appended. The header is kept up to date after every block and the file is synced to the disk
// every second, so a file cut off by a crash (of the program or of the machine) still plays up to the last
// second written.
class SampleFileWriter
{
public:
    // Fails with the reason the file could not be created.
    static std::expected<std::unique_ptr<SampleFileWriter>, QString> create(const QString &path);
    ~SampleFileWriter();
    SampleFileWriter(const SampleFileWriter &) = delete;
    SampleFileWriter &operator=(const SampleFileWriter &) = delete;

    QString path() const { return m_path; }

    // Called once, on the writer thread, with the first write failure (a full disk, a folder turned read-only,
    // a drive unplugged); later blocks are dropped. Set it before the first append.
    std::function<void(WriteFailure failure)> onWriteError;

    // Queues the block and returns at once. Empty blocks and blocks after `close` are ignored.
    void append(std::vector<float> samples);
    // Waits for every block queued before it, then completes the file. Closing twice is harmless.
    void close();
    // The first write failure, if any; stable once `close` has returned.
    std::optional<WriteFailure> writeError() const;

private:
    SampleFileWriter(QString path, sf_private_tag *file);
    void run();
    void write(const std::vector<float> &samples);

    const QString m_path;
    sf_private_tag *m_file;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<float>> m_queue;
    bool m_closing = false;
    std::optional<WriteFailure> m_writeError;
    std::thread m_thread;
};

// Mends a canonical WAV file that was cut off while being written: its RIFF and data lengths are set from the
// file's size (whole samples only), so every sample that reached the disk is read, also when the header was
// never updated. Answers the number of samples the file holds, or why it is not a WAV file that can be mended.
std::expected<qint64, QString> repairWavLengths(const QString &path);

} // namespace qelo::audio
