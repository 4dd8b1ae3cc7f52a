#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace qelo::jobs {

// The mixed file is written in pieces of this many samples (10 s at 16 kHz), so no buffer grows with the
// length of a recording.
inline constexpr qsizetype mixdownChunkSamples = 160000;

struct MixdownResult
{
    // The file that stays as the recording's audio.
    QString kept;
    // System sound was recorded but holds nothing (nothing played, or the file cannot be read).
    bool systemMissing = false;

    friend bool operator==(const MixdownResult &, const MixdownResult &) = default;
};

// The mixed file's path: the microphone file's with "-mic.wav" replaced by ".wav".
QString mixedRecordingPath(const QString &micPath);

// Turns a recording's microphone and system-sound files into the one file that is kept: the microphone file
// alone when no system sound was recorded; the filled one when the other holds no samples (that one is
// deleted); otherwise both mixed at unit gain, clamped, into the mixed file, after which both sources are
// deleted. Both files are read and the mix written a chunk at a time, so memory stays flat however long the
// recording. Blocks; call it from a worker. `onChunk` hears the length of each chunk written. A failure to write
// the mix deletes what was written of it and keeps both sources.
std::expected<MixdownResult, QString> mixDownRecording(const std::optional<QString> &micPath,
                                                       const std::optional<QString> &systemPath,
                                                       const std::function<void(qsizetype)> &onChunk = {});

} // namespace qelo::jobs
