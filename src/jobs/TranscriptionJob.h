#pragma once

#include "app/SettingsEnums.h"
#include "store/Record.h"
#include "store/TranscriptSegment.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qelo::jobs {

// One file on its way to a stored transcript, as the queue lists it.
struct TranscriptionJob
{
    Q_DECLARE_TR_FUNCTIONS(qelo::jobs::TranscriptionJob)

public:
    // Where a job stands. Two stages are equal when they are the same case with equal payloads.
    struct Stage
    {
        enum class Kind { decoding, transcribing, speakers, processing, done, failed, waiting };

        Kind kind = Kind::waiting;
        double fraction = 0;          // decoding, transcribing, speakers
        QString message;              // processing, failed
        store::RecordId transcript{}; // done

        static Stage decoding(double fraction) { return {Kind::decoding, fraction, {}, {}}; }
        static Stage transcribing(double fraction) { return {Kind::transcribing, fraction, {}, {}}; }
        static Stage speakers(double fraction) { return {Kind::speakers, fraction, {}, {}}; }
        static Stage processing(QString message) { return {Kind::processing, 0, std::move(message), {}}; }
        static Stage done(store::RecordId transcript) { return {Kind::done, 0, {}, transcript}; }
        static Stage failed(QString message) { return {Kind::failed, 0, std::move(message), {}}; }
        static Stage waiting() { return {}; }

        bool isActive() const;
        bool isFinished() const { return kind == Kind::done || kind == Kind::failed; }

        friend bool operator==(const Stage &a, const Stage &b);
    };

    QUuid id = QUuid::createUuid();
    QUrl url;
    QString name;
    store::TranscriptKind kind = store::TranscriptKind::file;
    bool identifySpeakers = false;
    bool translate = false;
    std::optional<int> speakerCount;
    Stage stage;
    // The last 160 characters of the text recognised so far.
    QString preview;
    // The stored transcript the job fills; none creates a new one.
    std::optional<store::RecordId> transcriptID;
    // None follows the settings' spoken language.
    std::optional<app::SpokenLanguage> language;
    std::optional<app::TranslationTarget> translateTo;
    // Cues read from a subtitle file given with the media; a job with cues skips recognition.
    std::optional<QList<store::TranscriptSegment>> importedCues;
    // The file, in the queue's own folder, that keeps the imported cues across runs of the program (its name
    // only); a job put back by a later run has this and no cues in memory until it runs.
    QString importedCuesFile;

    bool hasImportedCues() const { return importedCues || !importedCuesFile.isEmpty(); }

    // The overall fraction for a progress bar; none when indeterminate (waiting, failed).
    std::optional<double> progress() const;
    // The job row's status text.
    QString stageText() const;

    friend bool operator==(const TranscriptionJob &, const TranscriptionJob &) = default;
};

inline constexpr qsizetype previewLength = 160;

// A job as it is kept across runs of the program: what it is to do, without its stage or preview (a kept job
// starts again from waiting) and without its imported cues, which are kept in a file of their own. Reading
// refuses a record that lacks its id, file or kind; it still takes cues written into the record itself, as
// earlier versions of the program kept them.
QJsonObject toJson(const TranscriptionJob &job);
std::optional<TranscriptionJob> jobFromJson(const QJsonValue &value);

} // namespace qelo::jobs
