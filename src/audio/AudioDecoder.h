#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <span>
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

// Decoding of audio and video into mono float samples, every audio track mixed into one. The functions
// block; call them from a worker. Cancelling is checked before every packet.
namespace AudioDecoder {

using Progress = std::function<void(double fraction)>;
using SampleBlock = std::function<void(std::span<const float> samples)>;

// The whole file as canonical samples. Progress is reported on the calling thread, only when the file states
// its duration, and never above 1.
std::expected<std::vector<float>, DecodeError> decode(const QString &path, const Progress &progress = {},
                                                      std::stop_token stop = {});

// The same decode at `sampleRate`, handed to `block` in order as it goes rather than gathered, so that memory
// does not grow with the length of the file. Blocks seen before a failure or a cancel are the start of the
// audio only; the caller decides what to keep.
std::expected<void, DecodeError> decodeInBlocks(const QString &path, int sampleRate, const SampleBlock &block,
                                                const Progress &progress = {}, std::stop_token stop = {});

// How many samples to set aside before decoding: the stated duration's worth, but never more than a file of
// this size can hold, so that a container lying about its length cannot claim unbounded memory.
size_t reservedSampleCount(std::optional<double> duration, qint64 fileSize);

// The file's duration in seconds, or nothing when it cannot be known.
std::optional<double> mediaDuration(const QString &path);

// The length a file states for its audio where a file cut short still states its whole length: a WAV's data
// chunk (which decoding does not go by: the reader takes what the file holds) or a container's duration that
// is read from its header rather than guessed from its size. None when the file states none it can be held to.
std::optional<double> statedLength(const QString &path);

// The length in seconds of a file that can be played: its stated duration once its first samples decode (its
// first picture, for a video without sound), or, for audio that states none, the length of its whole decode.
// A file that cannot be opened, has nothing to play or decodes to nothing gives the decode's error.
std::expected<double, DecodeError> playableLength(const QString &path, std::stop_token stop = {});

} // namespace AudioDecoder

} // namespace qelo::audio
