/*
 * Reduces the microphone and system tracks of one recording to a single WAV file. Cases that need
 * no mixing are settled first, by checking which tracks were given and which hold samples.
 * Otherwise two readers feed a loop that mixes and writes one chunk per pass, and the sources go
 * only after the output is closed. A track that cannot be opened or has another format is treated
 * like an empty one.
 */
#include "jobs/RecordingMixdown.h"

#include "common/CanonicalFormat.h"
#include "audio/SampleMath.h"

#include <QCoreApplication>
#include <QFile>

#include <sndfile.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace qelo::jobs {

namespace {

struct SndfileClose
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileClose>;

// A recording opened for reading a chunk at a time; holds nothing when the file cannot be read or is empty.
struct RecordingReader
{
    SndfileHandle file;
    // Zeroed because libsndfile expects that of the info it fills when opening a file for reading.
    SF_INFO info{};

    explicit RecordingReader(const QString &path)
    {
        file.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
        // The recorder writes canonical files only; anything else is not one of its recordings.
        if (file && (info.channels != common::kCanonicalChannelCount || info.samplerate != common::kCanonicalSampleRate))
            file.reset();
    }

    bool hasSamples() const { return file && info.frames > 0; }

    // Fills `buffer` from the file; answers how many samples were read (0 at the end).
    qsizetype read(std::vector<float> &buffer)
    {
        if (!file)
            return 0;
        // The call counts frames, which equal samples only because the constructor turned away
        // files with another channel count.
        const sf_count_t read = sf_readf_float(file.get(), buffer.data(), sf_count_t(buffer.size()));
        return read > 0 ? qsizetype(read) : 0;
    }
};

QString fileErrorMessage(const QString &path, const char *reason)
{
    return QCoreApplication::translate("qelo::jobs::RecordingMixdown", "無法寫入錄音檔案 %1：%2")
        .arg(path, QString::fromLocal8Bit(reason));
}

} // namespace

QString mixedRecordingPath(const QString &micPath)
{
    // The suffix is 8 characters long, so "memo-20250102-030405-mic.wav" gives
    // "memo-20250102-030405.wav". Any other name is extended instead, so the mix never gets the
    // path of its source.
    if (micPath.endsWith(u"-mic.wav"_s))
        return micPath.chopped(8) + u".wav"_s;
    return micPath + u".mix.wav"_s;
}

std::expected<MixdownResult, QString> mixDownRecording(const std::optional<QString> &micPath,
                                                       const std::optional<QString> &systemPath,
                                                       const std::function<void(qsizetype)> &onChunk)
{
    if (!micPath)
        return std::unexpected(QCoreApplication::translate("qelo::jobs::RecordingMixdown", "找不到麥克風的錄音檔案。"));
    if (!systemPath)
        return MixdownResult{*micPath, false};

    RecordingReader system(*systemPath);
    // Tested before the microphone, so when both tracks are empty the microphone file is the one
    // kept.
    if (!system.hasSamples()) {
        system.file.reset();
        QFile::remove(*systemPath);
        return MixdownResult{*micPath, true};
    }
    RecordingReader mic(*micPath);
    if (!mic.hasSamples()) {
        mic.file.reset();
        QFile::remove(*micPath);
        return MixdownResult{*systemPath, false};
    }

    const QString mixedPath = mixedRecordingPath(*micPath);
    SF_INFO outInfo{};
    outInfo.samplerate = common::kCanonicalSampleRate;
    outInfo.channels = common::kCanonicalChannelCount;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfileHandle out(sf_open(QFile::encodeName(mixedPath).constData(), SFM_WRITE, &outInfo));
    if (!out)
        return std::unexpected(fileErrorMessage(mixedPath, sf_strerror(nullptr)));
    // Without clipping, a sum beyond full scale could wrap around when converted to 16-bit
    // integers.
    sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::vector<float> micChunk(static_cast<size_t>(mixdownChunkSamples));
    std::vector<float> systemChunk(static_cast<size_t>(mixdownChunkSamples));
    for (;;) {
        // Both tracks advance together, and the shorter one then yields empty chunks. With 400000
        // microphone and 200000 system samples the passes read 160000 and 160000, 160000 and
        // 40000, 80000 and 0, then 0 and 0, which ends the loop.
        const qsizetype micRead = mic.read(micChunk);
        const qsizetype systemRead = system.read(systemChunk);
        if (micRead == 0 && systemRead == 0)
            break;
        const std::vector<float> mixed = audio::mixSamples(std::span(micChunk.data(), size_t(micRead)),
                                                           std::span(systemChunk.data(), size_t(systemRead)));
        if (sf_writef_float(out.get(), mixed.data(), sf_count_t(mixed.size())) != sf_count_t(mixed.size())) {
            // The error text is read while the handle is still open, since closing it frees the
            // state it comes from.
            const QString message = fileErrorMessage(mixedPath, sf_strerror(out.get()));
            out.reset();
            QFile::remove(mixedPath);
            return std::unexpected(message);
        }
        if (onChunk)
            onChunk(qsizetype(mixed.size()));
    }
    // Closing completes the output file, so this must come before the sources are deleted.
    out.reset();
    mic.file.reset();
    system.file.reset();
    QFile::remove(*micPath);
    QFile::remove(*systemPath);
    return MixdownResult{mixedPath, false};
}

} // namespace qelo::jobs
