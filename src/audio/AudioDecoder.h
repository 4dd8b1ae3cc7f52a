#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qelo::audio {

// Why a decode ended without samples. `cancelled` is the caller's own stop request, not a failure to show.
class DecodeError
{
public:
    enum class Kind { readerFailed, noAudioTrack, cancelled };

    static DecodeError readerFailed(QString reason) { return {Kind::readerFailed, std::move(reason)}; }
    static DecodeError noAudioTrack() { return {Kind::noAudioTrack, {}}; }
    static DecodeError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    QString message() const;

private:
    DecodeError(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    QString m_reason;
};

// Whole-file decoding of audio and video into canonical samples (every audio track mixed into one).
// Both functions block; call them from a worker.
namespace AudioDecoder {

using Progress = std::function<void(double fraction)>;

// Progress is reported on the calling thread, only when the file states its duration, and never above 1.
std::expected<std::vector<float>, DecodeError> decode(const QString &path, const Progress &progress = {},
                                                      std::stop_token stop = {});

// How many samples to set aside before decoding: the stated duration's worth, but never more than a file of
// this size can hold, so that a container lying about its length cannot claim unbounded memory.
size_t reservedSampleCount(std::optional<double> duration, qint64 fileSize);

// The file's duration in seconds, or nothing when it cannot be known.
std::optional<double> mediaDuration(const QString &path);

} // namespace AudioDecoder

} // namespace qelo::audio
