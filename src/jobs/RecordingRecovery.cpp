#include "jobs/RecordingRecovery.h"

#include "app/SetAside.h"
#include "audio/SampleFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Why a track cannot be mended; none when it may be.
std::optional<app::AsideReason> unmendable(const QString &path)
{
    if (QFileInfo(path).size() - 8 > qint64(std::numeric_limits<quint32>::max()))
        return app::AsideReason::over4GB;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return app::AsideReason::cannotOpen;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return app::AsideReason::noHeader;
    return std::nullopt;
}

// A track the recovery cannot use may still hold the user's recording: it goes out of the way, never away.
void setAside(const QString &path, app::AsideReason reason, const QString &detail)
{
    qWarning("The recording %s cannot be mended: %s", qUtf8Printable(path), qUtf8Printable(detail));
    const QString name = QFileInfo(path).fileName();
    const auto aside = app::moveAside(path, reason);
    app::tellOnce(
        aside ? QCoreApplication::translate("qelo::jobs::RecordingRecovery",
                                            "上次未完成的錄音「%1」無法讀取或修復，沒有加入列表；檔案已原樣移到「%2」。")
                    .arg(name, *aside)
              : QCoreApplication::translate("qelo::jobs::RecordingRecovery",
                                            "上次未完成的錄音「%1」無法讀取或修復，也無法移開（%2），仍在原處。")
                    .arg(path, aside.error()));
}

// Mends a track. One that holds no sample is deleted (nothing was recorded in it); one that cannot be opened,
// has no header or is larger than a header can describe is set aside. Either counts as absent.
std::optional<QString> mendedTrack(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    if (QFileInfo(*path).size() == 0) {
        QFile::remove(*path);
        return std::nullopt;
    }
    if (const auto reason = unmendable(*path)) {
        setAside(*path, *reason, u"not a whole WAV file"_s);
        return std::nullopt;
    }
    const auto samples = audio::repairWavLengths(*path);
    if (!samples) {
        setAside(*path, app::AsideReason::damaged, samples.error());
        return std::nullopt;
    }
    if (*samples > 0)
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
        } else if (const std::optional<QString> mixed = mendedTrack(recording.mixedPath)) {
            for (const std::optional<QString> &source : {recording.micPath, recording.systemPath})
                if (source)
                    QFile::remove(*source);
            return mixed;
        }
        // A mix that cannot be used leaves its source, if one is left, to be kept instead.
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
