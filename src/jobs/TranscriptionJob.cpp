/*
 * Answers what a queued job's stage means for the list (overall fraction, status text, active or
 * not) and turns a job into JSON and back for keeping across runs. The queue writes a list of
 * unfinished jobs with `toJson` and rebuilds them with `jobFromJson` at the next start. Stage and
 * preview stay out of the record, so a job read back is `waiting` and the worker picks it up
 * again.
 */
#include "jobs/TranscriptionJob.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace qelo::jobs {

using Kind = TranscriptionJob::Stage::Kind;

// `waiting` is neither active nor finished. An imported job under way still reads `waiting` until
// its translation or media copy begins, so false here does not mean the queue is idle on it.
bool TranscriptionJob::Stage::isActive() const
{
    return kind == Kind::decoding || kind == Kind::transcribing || kind == Kind::speakers || kind == Kind::processing;
}

// `setStage` relies on this to drop reports that change nothing, and `workerStep` to find waiting
// jobs. Only the payload belonging to the kind is compared.
bool operator==(const TranscriptionJob::Stage &a, const TranscriptionJob::Stage &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::decoding:
    case Kind::transcribing:
    case Kind::speakers:
        return a.fraction == b.fraction;
    case Kind::processing:
    case Kind::failed:
        return a.message == b.message;
    case Kind::done:
        return a.transcript == b.transcript;
    case Kind::waiting:
        return true;
    }
    return true;
}

// Each step owns a band of the bar: decoding 0 to 0.1, transcribing to 0.8, speakers to 0.95.
// Half-way through transcribing gives 0.1 + 0.7 * 0.5 = 0.45. A job that skips speakers jumps from
// 0.8 to 0.95.
std::optional<double> TranscriptionJob::progress() const
{
    switch (stage.kind) {
    case Kind::decoding:
        return 0.1 * stage.fraction;
    case Kind::transcribing:
        return 0.1 + 0.7 * stage.fraction;
    case Kind::speakers:
        return 0.8 + 0.15 * stage.fraction;
    case Kind::processing:
        return 0.95;
    case Kind::done:
        return 1.0;
    case Kind::failed:
    case Kind::waiting:
        return std::nullopt;
    }
    return std::nullopt;
}

QString TranscriptionJob::stageText() const
{
    switch (stage.kind) {
    case Kind::decoding:
        return tr("讀取音訊");
    case Kind::transcribing:
        return tr("轉錄中");
    case Kind::speakers:
        return tr("分辨說話者");
    case Kind::processing:
    case Kind::failed:
        return stage.message;
    case Kind::done:
        return tr("完成");
    case Kind::waiting:
        return tr("等候中");
    }
    return {};
}

QJsonObject toJson(const TranscriptionJob &job)
{
    QJsonObject object{
        {u"id"_s, store::canonicalUuidText(job.id)},
        {u"url"_s, job.url.toString(QUrl::FullyEncoded)},
        {u"name"_s, job.name},
        {u"kind"_s, store::rawValue(job.kind)},
        {u"identifySpeakers"_s, job.identifySpeakers},
        {u"translate"_s, job.translate},
    };
    // Optional values are left out when unset, so a missing key reads back as none.
    if (job.speakerCount)
        object.insert(u"speakerCount"_s, *job.speakerCount);
    // Only the row is kept; the reader supplies the entity, which is `transcript` for every job.
    if (job.transcriptID)
        object.insert(u"transcriptRow"_s, job.transcriptID->row);
    if (job.language)
        object.insert(u"language"_s, app::rawValue(*job.language));
    if (job.translateTo)
        object.insert(u"translateTo"_s, app::rawValue(*job.translateTo));
    if (!job.importedCuesFile.isEmpty())
        object.insert(u"importedCuesFile"_s, job.importedCuesFile);
    return object;
}

std::optional<TranscriptionJob> jobFromJson(const QJsonValue &value)
{
    // A value that is no object becomes an empty one, which then fails the id check below.
    const QJsonObject object = value.toObject();
    const auto id = store::uuidFromCanonicalText(object.value(u"id"_s).toString());
    const QUrl url(object.value(u"url"_s).toString(), QUrl::StrictMode);
    const auto kind = store::transcriptKindFromRaw(object.value(u"kind"_s).toString());
    if (!id || !url.isValid() || url.isEmpty() || !kind)
        return std::nullopt;
    TranscriptionJob job;
    job.id = *id;
    job.url = url;
    job.name = object.value(u"name"_s).toString();
    job.kind = *kind;
    job.identifySpeakers = object.value(u"identifySpeakers"_s).toBool();
    job.translate = object.value(u"translate"_s).toBool();
    // Tested by presence, so a stored 0 stays a count of 0 instead of turning into none.
    if (object.contains(u"speakerCount"_s))
        job.speakerCount = object.value(u"speakerCount"_s).toInt();
    // A missing key reads as 0, which leaves the job without a transcript.
    if (const qint64 row = object.value(u"transcriptRow"_s).toInteger(); row > 0)
        job.transcriptID = store::RecordId{store::Entity::transcript, row};
    job.language = app::fromRawValue<app::SpokenLanguage>(object.value(u"language"_s).toString());
    job.translateTo = app::fromRawValue<app::TranslationTarget>(object.value(u"translateTo"_s).toString());
    job.importedCuesFile = object.value(u"importedCuesFile"_s).toString();
    // Only a plain file name: the file lies in the queue's folder, and nowhere else.
    if (job.importedCuesFile.contains(u'/') || job.importedCuesFile.startsWith(u'.'))
        return std::nullopt;
    // One unreadable cue refuses the whole job, so it never runs with part of its subtitles.
    // `readKeptJobs` then moves accepted cues to a file of their own.
    if (object.contains(u"importedCues"_s)) {
        QList<store::TranscriptSegment> cues;
        for (const QJsonValue &cue : object.value(u"importedCues"_s).toArray()) {
            const auto segment = store::segmentFromJson(cue);
            if (!segment)
                return std::nullopt;
            cues.append(*segment);
        }
        job.importedCues = cues;
    }
    return job;
}

} // namespace qelo::jobs
