#include "jobs/RecordingRecovery.h"

#include "audio/SampleFileWriter.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qelo::jobs {

QList<InterruptedRecording> findInterruptedRecordings(const QString &folder, const QSet<QString> &ownedFileNames)
{
    static const QRegularExpression recorderName(u"^(memo|meeting)-(\\d{8}-\\d{6})(-mic|-system)?\\.wav$"_s);
    const QDir dir(folder);
    // Keyed by kind and stamp, so that the recordings come out oldest first and each one's tracks together.
    QMap<std::pair<QString, QString>, InterruptedRecording> found;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = recorderName.match(name);
        if (!match.hasMatch() || ownedFileNames.contains(name))
            continue;
        const QString stamp = match.captured(2);
        const QDateTime start = QLocale::c().toDateTime(stamp, u"yyyyMMdd-HHmmss"_s);
        if (!start.isValid())
            continue;
        InterruptedRecording &recording = found[{stamp, match.captured(1)}];
        recording.kind = *store::transcriptKindFromRaw(match.captured(1));
        recording.start = start;
        const QString path = dir.filePath(name);
        if (match.captured(3) == u"-mic"_s)
            recording.micPath = path;
        else if (match.captured(3) == u"-system"_s)
            recording.systemPath = path;
        else
            recording.mixedPath = path;
    }
    return found.values();
}

namespace {

// Mends a track; a track that holds no sample, or cannot be mended, is deleted and counts as absent.
std::optional<QString> mendedTrack(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    const auto samples = audio::repairWavLengths(*path);
    if (samples && *samples > 0)
        return path;
    QFile::remove(*path);
    return std::nullopt;
}

} // namespace

std::expected<std::optional<QString>, QString> completeInterruptedRecording(const InterruptedRecording &recording)
{
    // The sources are deleted only once the mix is whole, so a mix beside both sources was cut off and is made
    // again; a mix beside one source or none is whole.
    if (recording.mixedPath) {
        if (recording.micPath && recording.systemPath) {
            QFile::remove(*recording.mixedPath);
        } else {
            for (const std::optional<QString> &source : {recording.micPath, recording.systemPath})
                if (source)
                    QFile::remove(*source);
            return mendedTrack(recording.mixedPath);
        }
    }
    const std::optional<QString> mic = mendedTrack(recording.micPath);
    const std::optional<QString> system = mendedTrack(recording.systemPath);
    if (!mic)
        return system;
    auto mixed = mixDownRecording(mic, system);
    if (!mixed)
        return std::unexpected(mixed.error());
    return std::optional<QString>(mixed->kept);
}

QString recoveredRecordingTitle(store::TranscriptKind kind, const QDateTime &start)
{
    return store::displayName(kind) + u' ' + QLocale().toString(start, QLocale::ShortFormat);
}

} // namespace qelo::jobs
