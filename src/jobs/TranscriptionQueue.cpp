#include "jobs/TranscriptionQueue.h"

#include "jobs/TranscriptionJobsModel.h"

#include "app/AppSettings.h"
#include "app/SetAside.h"
#include "audio/AudioDecoder.h"
#include "common/CanonicalFormat.h"
#include "common/Graphemes.h"
#include "common/TimeText.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qelo::jobs {

// Quiet unless asked for (QT_LOGGING_RULES="qelo.jobs.debug=true"): which job the worker runs.
Q_LOGGING_CATEGORY(lcQueue, "qelo.jobs", QtInfoMsg)

using store::RecordId;
using store::TranscriptKind;

namespace {

// The name of a copy under way is this and the copy's name.
const QString unfinishedCopyPrefix = u".copying-"_s;

// Copies a file to `destination`, block by block; answers why it could not.
std::optional<QString> copyWhole(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0)
            return in.errorString();
        if (read == 0)
            break;
        if (out.write(block.constData(), read) != read)
            return out.errorString();
    }
    if (!out.flush())
        return out.errorString();
    return std::nullopt;
}

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString cueFileName(const QUuid &job)
{
    return store::canonicalUuidText(job) + u".json"_s;
}

// Writes the whole of `data`, or leaves what was there.
std::expected<void, QString> writeWhole(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return std::unexpected(file.errorString());
    return {};
}

// The cues in the store's own form of a segment list. Keeper thread.
bool writeCueFile(const QString &path, const Segments &cues)
{
    const std::optional<QByteArray> encoded = store::encodeSegments(cues);
    const auto written = encoded ? writeWhole(path, *encoded) : std::unexpected(u"a time is not a number"_s);
    if (!written)
        qWarning("The imported cues cannot be kept in %s: %s", qUtf8Printable(path), qUtf8Printable(written.error()));
    return written.has_value();
}

// Keeper thread. A file that is there but cannot be decoded is set aside, not deleted.
std::expected<Segments, QString> readCueFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("The imported cues cannot be read from %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return std::unexpected(TranscriptionQueue::tr("匯入的字幕已無法讀取，請再匯入一次字幕檔。"));
    }
    std::optional<Segments> cues = store::decodeSegments(file.readAll());
    file.close();
    if (!cues) {
        if (const auto aside = app::moveAside(path, app::AsideReason::damaged))
            app::tellOnce(TranscriptionQueue::tr("QELO 無法讀取一個等候轉錄的字幕專案所匯入的字幕；原本的檔案已原樣移到「%1」。")
                                  .arg(*aside));
        return std::unexpected(TranscriptionQueue::tr("匯入的字幕已無法讀取，請再匯入一次字幕檔。"));
    }
    return *cues;
}

// What an earlier run kept, read on the keeper thread: the jobs file (set aside when it cannot be read, in part
// or whole), cues kept in the file itself by earlier versions moved to files of their own, and cue files no job
// refers to any more (left by a run that ended between writing them and the jobs file) deleted.
QList<TranscriptionJob> readKeptJobs(const QString &path, const QString &cuesFolder)
{
    QList<TranscriptionJob> kept;
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        file.close();
    } else if (file.exists()) {
        qWarning("The kept jobs cannot be read from %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        if (const auto aside = app::moveAside(path, app::AsideReason::cannotOpen))
            app::tellOnce(TranscriptionQueue::tr("QELO 無法開啟等候轉錄的工作清單，清單裏的工作沒有放回佇列；原本的檔案已原樣移到「%1」。")
                                  .arg(*aside));
    }
    if (!data.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        qsizetype unreadable = 0;
        for (const QJsonValue &value : document.array()) {
            if (std::optional<TranscriptionJob> job = jobFromJson(value))
                kept.append(*job);
            else
                ++unreadable;
        }
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            // The file goes out of the way whole; the next write starts a new one.
            const auto aside = app::moveAside(path, app::AsideReason::damaged);
            app::tellOnce(aside ? TranscriptionQueue::tr("QELO 無法讀取等候轉錄的工作清單，清單裏的工作沒有放回佇列；原本的檔案已原樣移到「%1」。")
                                          .arg(*aside)
                                    : TranscriptionQueue::tr("QELO 無法讀取等候轉錄的工作清單「%1」，也無法把它移開：%2")
                                          .arg(path, aside.error()));
        } else if (unreadable > 0) {
            // The readable jobs are written back over it; the file as it was is kept beside it.
            if (const auto aside = app::copyAside(path, app::AsideReason::damaged))
                app::tellOnce(TranscriptionQueue::tr("等候轉錄的工作清單有 %n 項無法讀取，其餘的工作已放回佇列；原本的檔案已原樣保存到「%1」。",
                                                         nullptr, int(unreadable))
                                      .arg(*aside));
        }
    }

    QSet<QString> referenced;
    for (TranscriptionJob &job : kept) {
        if (job.importedCues && job.importedCuesFile.isEmpty()
            && writeCueFile(QDir(cuesFolder).filePath(cueFileName(job.id)), *job.importedCues)) {
            job.importedCuesFile = cueFileName(job.id);
            job.importedCues.reset();
        }
        referenced.insert(job.importedCuesFile);
    }
    static const QRegularExpression cueFile(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"_s);
    for (const QString &name : QDir(cuesFolder).entryList(QDir::Files))
        if (cueFile.match(name).hasMatch() && !referenced.contains(name))
            QFile::remove(QDir(cuesFolder).filePath(name));
    return kept;
}

} // namespace

// What one job's run keeps between its steps. The job is a copy taken at the start; the listed job is found
// again by id for every write.
struct TranscriptionQueue::Run
{
    quint64 serial = 0;
    // Counts the steps, so that a report of a step that is over is dropped.
    quint64 step = 0;
    Job job;
    std::stop_source stop;
    // Cancels the future the run waits for, if any.
    std::function<void()> cancelWait;
    QList<float> samples;
    Segments segments;
    std::optional<QString> language;
    double duration = 0;
    // A media copy made for a new transcript and not yet owned by a saved record.
    std::optional<QString> mediaCopy;
    // What to tell when the job is done, when its file held less audio than it states.
    QString cutShort;
};

namespace {

struct DecodedFile
{
    QList<float> samples;
    std::optional<double> statedSeconds;
};

// A file whose audio stops well before the length it states was cut short (a copy or download that stopped):
// a second or a fiftieth of it, past what a codec's padding or a rounded header can account for.
bool fileEndsEarly(double statedSeconds, double readSeconds)
{
    return statedSeconds - readSeconds > std::max(1.0, statedSeconds / 50);
}

} // namespace

TranscriptionQueue::TranscriptionQueue(JobServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_model = new TranscriptionJobsModel(this);
    m_keeper.setMaxThreadCount(1);
    if (!m_services.jobsFile.isEmpty())
        connect(this, &TranscriptionQueue::jobsChanged, this, &TranscriptionQueue::keepUnfinishedJobs);
}

TranscriptionQueue::~TranscriptionQueue()
{
    // The running job's workers see the stop; their late results find no run and are dropped.
    if (m_run) {
        m_run->stop.request_stop();
        if (m_run->cancelWait)
            m_run->cancelWait();
        if (m_run->mediaCopy && m_services.recordingsDirectory)
            QFile::remove(QDir(m_services.recordingsDirectory()).filePath(*m_run->mediaCopy));
    }
}

qsizetype TranscriptionQueue::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).id == id)
            return i;
    }
    return -1;
}

void TranscriptionQueue::setStage(const QUuid &id, const Stage &stage, const std::optional<QString> &preview)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    Job &job = m_jobs[index];
    const bool changed = job.stage != stage || (preview && job.preview != *preview);
    if (!changed)
        return;
    job.stage = stage;
    if (preview)
        job.preview = *preview;
    emit jobChanged(int(index));
    emit jobsChanged();
}

void TranscriptionQueue::setWorkerRunning(bool running)
{
    if (m_workerRunning == running)
        return;
    m_workerRunning = running;
    emit workerRunningChanged(running);
}

void TranscriptionQueue::enqueue(const QUrl &url, TranscriptKind kind, std::optional<RecordId> transcriptID,
                                 bool identifySpeakers, bool translate, std::optional<app::SpokenLanguage> language)
{
    store::Transcript *transcript = nullptr;
    if (transcriptID && m_services.store)
        if (store::StoreContext *context = m_services.store())
            transcript = context->transcript(*transcriptID);

    Job job;
    job.url = url;
    job.kind = kind;
    job.identifySpeakers = identifySpeakers;
    job.translate = translate;
    job.transcriptID = transcriptID;
    job.language = language;
    if (transcript)
        job.name = transcript->title().isEmpty() ? store::displayName(transcript->kind()) : transcript->title();
    else
        job.name = store::displayName(kind);
    if (kind == TranscriptKind::subtitle && translate) {
        std::optional<app::TranslationTarget> stored;
        if (transcript && transcript->translationLanguage())
            stored = app::fromRawValue<app::TranslationTarget>(*transcript->translationLanguage());
        job.translateTo = stored ? stored
                                 : (m_services.settings ? m_services.settings->translationTarget()
                                                        : app::TranslationTarget::english);
    }
    append(job);
}

void TranscriptionQueue::enqueueImported(const QList<QUrl> &urls, app::SpokenLanguage language,
                                         std::optional<app::TranslationTarget> translateTo,
                                         const QHash<QUrl, QList<store::TranscriptSegment>> &cuesByURL)
{
    for (const QUrl &url : urls) {
        Job job;
        job.url = url;
        job.name = url.fileName();
        job.kind = TranscriptKind::subtitle;
        job.translate = translateTo.has_value();
        job.language = language;
        job.translateTo = translateTo;
        if (const auto found = cuesByURL.constFind(url); found != cuesByURL.cend())
            job.importedCues = *found;
        insertJob(std::move(job));
    }
    startWorker();
}

void TranscriptionQueue::append(const Job &job)
{
    insertJob(job);
    startWorker();
}

void TranscriptionQueue::insertJob(Job job, qsizetype at)
{
    // The cues go to a file of their own on the keeper thread; the jobs file only names it, so that writing and
    // reading the list stays small whatever was imported. The job keeps them in memory for this run.
    if (!m_services.jobsFile.isEmpty() && job.importedCues && job.importedCuesFile.isEmpty()) {
        job.importedCuesFile = cueFileName(job.id);
        m_keeper.start([path = QDir(cuesFolder()).filePath(job.importedCuesFile), cues = *job.importedCues] {
            writeCueFile(path, cues);
        });
    }
    const int row = int(at < 0 ? m_jobs.size() : std::min(at, m_jobs.size()));
    emit jobAboutToBeInserted(row);
    m_jobs.insert(row, std::move(job));
    emit jobInserted(row);
    emit jobsChanged();
}

void TranscriptionQueue::removeJob(qsizetype index)
{
    emit jobAboutToBeRemoved(int(index));
    m_jobs.removeAt(index);
    emit jobRemoved(int(index));
    emit jobsChanged();
}

void TranscriptionQueue::startWorker()
{
    if (m_workerRunning)
        return;
    setWorkerRunning(true);
    QMetaObject::invokeMethod(this, &TranscriptionQueue::workerStep, Qt::QueuedConnection);
}

void TranscriptionQueue::cancelJob(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    // The running job stops whatever its stage: one still showing `waiting` (imported cues before their
    // translation) must not be saved either.
    if (m_run && m_run->job.id == id) {
        m_run->stop.request_stop();
        if (m_run->cancelWait)
            m_run->cancelWait();
    }
    removeJob(index);
}

void TranscriptionQueue::clearFinished()
{
    for (qsizetype i = m_jobs.size() - 1; i >= 0; --i) {
        if (m_jobs.at(i).stage.isFinished())
            removeJob(i);
    }
}

void TranscriptionQueue::clearDone()
{
    for (qsizetype i = m_jobs.size() - 1; i >= 0; --i) {
        if (m_jobs.at(i).stage.kind == Stage::Kind::done)
            removeJob(i);
    }
}

QString TranscriptionQueue::cuesFolder() const
{
    return QFileInfo(m_services.jobsFile).dir().filePath(u"Queue"_s);
}

void TranscriptionQueue::keepUnfinishedJobs()
{
    if (m_services.jobsFile.isEmpty() || m_restoring || m_quitting)
        return;
    // A job's task never changes once it is listed, so its id stands for all of it; progress writes nothing.
    QList<QUuid> ids;
    for (const Job &job : std::as_const(m_jobs))
        if (!job.stage.isFinished())
            ids.append(job.id);
    if (m_keptIds == ids)
        return;
    QJsonArray kept;
    QSet<QString> cueFiles;
    for (const Job &job : std::as_const(m_jobs)) {
        if (job.stage.isFinished())
            continue;
        kept.append(toJson(job));
        if (!job.importedCuesFile.isEmpty())
            cueFiles.insert(job.importedCuesFile);
    }
    QStringList dropped;
    for (const QString &name : std::as_const(m_keptCueFiles))
        if (!cueFiles.contains(name))
            dropped << QDir(cuesFolder()).filePath(name);
    // Written after the cue files asked for before it, and their jobs' files deleted only once the list no
    // longer names them.
    m_keeper.start([path = m_services.jobsFile, data = QJsonDocument(kept).toJson(QJsonDocument::Compact), dropped] {
        if (const auto written = writeWhole(path, data); !written) {
            qWarning("the queue cannot be kept in %s: %s", qUtf8Printable(path), qUtf8Printable(written.error()));
            return;
        }
        for (const QString &file : dropped)
            QFile::remove(file);
    });
    m_keptIds = ids;
    m_keptCueFiles = cueFiles;
}

void TranscriptionQueue::restoreKeptJobs()
{
    // The copies a program ended during a copy left are removed before any job runs and copies again.
    const QString recordings = m_services.recordingsDirectory ? m_services.recordingsDirectory() : QString();
    if (m_services.jobsFile.isEmpty()) {
        removeUnfinishedCopies(recordings);
        emit keptJobsRestored();
        return startWorker();
    }
    // Nothing is written over the kept jobs until they are back, so that the file never holds only some of them.
    m_restoring = true;
    QtConcurrent::run(&m_keeper, [path = m_services.jobsFile, folder = cuesFolder(), recordings] {
        removeUnfinishedCopies(recordings);
        return readKeptJobs(path, folder);
    }).then(this, [this](const QList<Job> &kept) { finishRestore(kept); });
}

void TranscriptionQueue::finishRestore(const QList<Job> &kept)
{
    // They were added before anything this run added, so they go first.
    qsizetype row = 0;
    for (const Job &job : kept)
        if (indexOf(job.id) < 0)
            insertJob(job, row++);
    m_restoring = false;
    keepUnfinishedJobs();
    emit keptJobsRestored();
    startWorker();
}

void TranscriptionQueue::stopForQuit()
{
    // From now on the jobs file stays as it is, no job starts and a stopped job keeps its place. What was
    // asked to be kept before is on disk when this returns.
    m_quitting = true;
    if (m_run) {
        m_run->stop.request_stop();
        if (m_run->cancelWait)
            m_run->cancelWait();
    }
    m_keeper.waitForDone();
}

void TranscriptionQueue::workerStep()
{
    if (m_run)
        return;
    if (m_quitting)
        return setWorkerRunning(false);
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).stage == Stage::waiting()) {
            runJob(i);
            return;
        }
    }
    setWorkerRunning(false);
}

// The road of one job -------------------------------------------------------------------------------------

template <typename T>
void TranscriptionQueue::await(QFuture<T> future, std::function<void(std::optional<T>)> next)
{
    const quint64 serial = m_run->serial;
    auto *watcher = new QFutureWatcher<T>(this);
    m_run->cancelWait = [future]() mutable { future.cancel(); };
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, next = std::move(next)] {
        watcher->deleteLater();
        if (!m_run || m_run->serial != serial)
            return;
        m_run->cancelWait = {};
        const QFuture<T> done = watcher->future();
        if (done.isCanceled() || done.resultCount() == 0)
            next(std::nullopt);
        else
            next(done.result());
    });
    watcher->setFuture(future);
}

std::function<void(const TranscriptionJob::Stage &, const std::optional<QString> &)> TranscriptionQueue::beginStep()
{
    ++m_run->step;
    // Posted through the application object, which outlives every queue; the guard is read on the main thread.
    QPointer<TranscriptionQueue> guard(this);
    const quint64 serial = m_run->serial;
    const quint64 step = m_run->step;
    const QUuid id = m_run->job.id;
    return [guard, serial, step, id](const Stage &stage, const std::optional<QString> &preview) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, serial, step, id, stage, preview] {
                if (!guard || !guard->m_run || guard->m_run->serial != serial || guard->m_run->step != step)
                    return;
                guard->setStage(id, stage, preview);
            },
            Qt::QueuedConnection);
    };
}

bool TranscriptionQueue::stopRequested() const
{
    return !m_run || m_run->stop.stop_requested();
}

void TranscriptionQueue::runJob(qsizetype index)
{
    m_run = std::make_unique<Run>();
    m_run->serial = ++m_runSerial;
    m_run->job = m_jobs.at(index);
    qCDebug(lcQueue, "job started: %s", qUtf8Printable(m_run->job.name));
    // A new transcript carries its job's id. A job whose transcript was written just before the program ended,
    // before the job could be taken off the list, finds it here rather than making a second one.
    store::StoreContext *context = m_services.store ? m_services.store() : nullptr;
    if (store::Transcript *written = !m_run->job.transcriptID && context ? context->transcriptWithId(m_run->job.id)
                                                                          : nullptr)
        return finish(written->persistentId());
    // Said plainly: a job kept from an earlier run may find its file moved, or on a drive no longer plugged in.
    if (const QString path = m_run->job.url.toLocalFile(); !QFileInfo::exists(path))
        return finish(std::unexpected(tr("找不到「%1」：檔案可能已移走或刪除，或所在的磁碟已經拔除。").arg(path)));
    if (m_run->job.hasImportedCues())
        runImported();
    else
        runRecognition();
}

void TranscriptionQueue::runImported()
{
    // No stage is shown before the translation: the job reads `waiting` until then. The media is checked
    // first: a project whose video cannot be played is no project, whatever its cues.
    const QString path = m_run->job.url.toLocalFile();
    const std::stop_token stop = m_run->stop.get_token();
    beginStep();
    using Length = std::expected<double, audio::DecodeError>;
    await<Length>(QtConcurrent::run([path, stop] { return audio::AudioDecoder::playableLength(path, stop); }),
                  [this](std::optional<Length> length) {
        if (!length || stopRequested() ||
            (!*length && length->error().kind() == audio::DecodeError::Kind::cancelled))
            return failCancelled();
        if (!*length)
            return finish(std::unexpected(length->error().message()));
        m_run->duration = **length;
        withImportedCues([this](Segments cues) {
            const auto save = [this](Segments segments) {
                // A job the user cancelled is never saved, whatever road it took.
                if (stopRequested())
                    return failCancelled();
                m_run->segments = std::move(segments);
                storeMediaThen([this] { this->save(); });
            };
            const bool anyTranslated = std::ranges::any_of(
                cues, [](const store::TranscriptSegment &cue) { return cue.translation.has_value(); });
            if (m_run->job.translateTo && !anyTranslated)
                translateThen(std::move(cues), std::nullopt, *m_run->job.translateTo, save);
            else
                save(std::move(cues));
        });
    });
}

void TranscriptionQueue::withImportedCues(std::function<void(Segments)> next)
{
    if (m_run->job.importedCues)
        return next(*m_run->job.importedCues);
    // Read after every write asked for before, on the keeper thread.
    using Read = std::expected<Segments, QString>;
    beginStep();
    await<Read>(QtConcurrent::run(&m_keeper, [path = QDir(cuesFolder()).filePath(m_run->job.importedCuesFile)] {
                    return readCueFile(path);
                }),
                [this, next = std::move(next)](std::optional<Read> read) {
        if (!read || stopRequested())
            return failCancelled();
        if (!*read)
            return finish(std::unexpected(read->error()));
        next(std::move(**read));
    });
}

void TranscriptionQueue::runRecognition()
{
    const QUuid id = m_run->job.id;
    setStage(id, Stage::decoding(0));
    const QString path = m_run->job.url.toLocalFile();
    const std::stop_token stop = m_run->stop.get_token();
    const auto report = beginStep();
    using Decoded = std::expected<DecodedFile, audio::DecodeError>;
    auto decode = [path, stop, report]() -> Decoded {
        // Gathered straight into the list the engines take, so the samples are held once; the decoder's own
        // buffer is one block.
        QList<float> samples;
        samples.reserve(qsizetype(audio::AudioDecoder::reservedSampleCount(audio::AudioDecoder::mediaDuration(path),
                                                                            QFileInfo(path).size())));
        auto decoded = audio::AudioDecoder::decodeInBlocks(
            path, common::kCanonicalSampleRate,
            [&samples](std::span<const float> block) {
                const qsizetype start = samples.size();
                samples.resize(start + qsizetype(block.size()));
                std::ranges::copy(block, samples.begin() + start);
            },
            [&report, reported = -1.0](double fraction) mutable {
                // The decoder reports every packet; the list hears a change of at least half a percent.
                fraction = std::clamp(fraction, 0.0, 1.0);
                if (fraction - reported < 0.005 && fraction < 1)
                    return;
                reported = fraction;
                report(Stage::decoding(fraction), std::nullopt);
            },
            stop);
        if (!decoded)
            return std::unexpected(decoded.error());
        return DecodedFile{std::move(samples), audio::AudioDecoder::statedLength(path)};
    };
    await<Decoded>(QtConcurrent::run(std::move(decode)), [this](std::optional<Decoded> decoded) {
        if (!decoded || stopRequested() ||
            (!*decoded && decoded->error().kind() == audio::DecodeError::Kind::cancelled))
            return failCancelled();
        if (!*decoded)
            return finish(std::unexpected(decoded->error().message()));
        const std::optional<double> stated = (*decoded)->statedSeconds;
        const double read = double((*decoded)->samples.size()) / common::kCanonicalSampleRate;
        if (stated && fileEndsEarly(*stated, read))
            m_run->cutShort = tr("「%1」不完整：只讀得到 %2 的音訊，檔案本應有 %3。已轉錄讀得到的部分。")
                                  .arg(m_run->job.url.fileName(), common::clockText(read), common::clockText(*stated));
        afterDecoding(std::move((*decoded)->samples));
    });
}

void TranscriptionQueue::afterDecoding(QList<float> samples)
{
    m_run->samples = std::move(samples);
    m_run->duration = double(m_run->samples.size()) / common::kCanonicalSampleRate;
    setStage(m_run->job.id, Stage::transcribing(0));
    const app::SpokenLanguage language =
        m_run->job.language.value_or(m_services.settings ? m_services.settings->spokenLanguage()
                                                         : app::SpokenLanguage::autoDetect);
    beginStep();
    await<speech::SpeechTranscriber *>(m_services.readyTranscriber(language),
                                       [this](std::optional<speech::SpeechTranscriber *> transcriber) {
        if (!transcriber || stopRequested())
            return failCancelled();
        if (!*transcriber)
            return finish(std::unexpected(speech::message(speech::TranscriptionError::noModel)));
        afterTranscriber(*transcriber);
    });
}

void TranscriptionQueue::afterTranscriber(speech::SpeechTranscriber *transcriber)
{
    speech::TranscriptionOptions options;
    options.wordTimestamps = true;
    if (m_services.transcriptionOptions)
        options = m_services.transcriptionOptions(true);
    if (m_run->job.language)
        options.language = *m_run->job.language;

    const auto report = beginStep();
    auto progress = [report](const QString &text, double fraction) {
        report(Stage::transcribing(std::clamp(fraction, 0.0, 1.0)), common::graphemeSuffix(text, previewLength));
    };
    await<speech::TranscriptionResult>(transcriber->transcribe(m_run->samples, options, std::move(progress)),
                                       [this](std::optional<speech::TranscriptionResult> result) {
        if (!result || stopRequested())
            return failCancelled();
        if (!*result)
            return finish(std::unexpected(result->error().message));
        afterRecognition(**result);
    });
}

void TranscriptionQueue::afterRecognition(const speech::TranscriptionOutput &output)
{
    m_run->segments = output.segments;
    m_run->language = output.language;
    if (!m_run->job.identifySpeakers || m_run->segments.isEmpty() || !m_services.identifySpeakers) {
        m_run->samples = {};
        return processText();
    }
    setStage(m_run->job.id, Stage::speakers(0));
    const auto report = beginStep();
    auto future = m_services.identifySpeakers(
        m_run->segments, std::exchange(m_run->samples, {}), m_run->job.speakerCount,
        [report](double fraction) { report(Stage::speakers(std::clamp(fraction, 0.0, 1.0)), std::nullopt); },
        m_run->stop.get_token());
    await<speech::SpeakerDiarizer::DiarizeResult>(
        std::move(future), [this](std::optional<speech::SpeakerDiarizer::DiarizeResult> result) {
            if (!result || stopRequested() ||
                (!*result && result->error().kind == speech::DiarizationError::Kind::cancelled))
                return failCancelled();
            if (!*result)
                return finish(std::unexpected(result->error().message));
            m_run->segments = **result;
            processText();
        });
}

void TranscriptionQueue::processText()
{
    setStage(m_run->job.id, Stage::processing(tr("整理文字")));
    const bool translate = m_run->job.translate && m_run->job.kind != TranscriptKind::subtitle;
    if (!m_services.processSegments)
        return afterProcessing(m_run->segments);
    const auto report = beginStep();
    auto work = [process = m_services.processSegments, segments = m_run->segments, language = m_run->language,
                 translate, report, stop = m_run->stop.get_token()] {
        return process(segments, language, translate,
                       [&report](const QString &message) { report(Stage::processing(message), std::nullopt); },
                       stop);
    };
    await<Segments>(QtConcurrent::run(std::move(work)), [this](std::optional<Segments> segments) {
        if (!segments || stopRequested())
            return failCancelled();
        afterProcessing(std::move(*segments));
    });
}

void TranscriptionQueue::afterProcessing(Segments segments)
{
    const auto saveStep = [this](Segments finished) {
        if (stopRequested())
            return failCancelled();
        m_run->segments = std::move(finished);
        storeMediaThen([this] { save(); });
    };
    if (m_run->job.kind != TranscriptKind::subtitle)
        return saveStep(std::move(segments));

    const int lineBase = m_services.settings ? int(m_services.settings->subtitleMaxChars()) : 18;
    Segments cues = m_services.subtitleCues ? m_services.subtitleCues(segments, lineBase, 6) : segments;
    if (m_run->job.translateTo)
        translateThen(std::move(cues), m_run->language, *m_run->job.translateTo, saveStep);
    else
        saveStep(std::move(cues));
}

void TranscriptionQueue::translateThen(Segments segments, std::optional<QString> source, app::TranslationTarget target,
                                       std::function<void(Segments)> next)
{
    setStage(m_run->job.id, Stage::processing(tr("翻譯中")));
    if (!m_services.translateLines)
        return next(std::move(segments));
    QStringList lines;
    for (const store::TranscriptSegment &segment : std::as_const(segments))
        lines << segment.text;
    const auto report = beginStep();
    auto work = [translate = m_services.translateLines, lines, source, target, report,
                 stop = m_run->stop.get_token()] {
        return translate(lines, source, target,
                         [&report](double fraction) {
                             const int percent = int(std::clamp(fraction, 0.0, 1.0) * 100);
                             report(Stage::processing(tr("翻譯中 ") + QString::number(percent) + u'%'),
                                    std::nullopt);
                         },
                         stop);
    };
    await<text::Translations>(QtConcurrent::run(std::move(work)),
                              [this, segments = std::move(segments), next = std::move(next)](
                                  std::optional<text::Translations> translations) mutable {
        if (!translations || stopRequested())
            return failCancelled();
        for (qsizetype i = 0; i < segments.size() && i < translations->size(); ++i) {
            if (const std::optional<QString> &line = translations->at(i))
                segments[i].translation = *line;
        }
        next(std::move(segments));
    });
}

void TranscriptionQueue::storeMediaThen(std::function<void()> next)
{
    // From the media copy until the record is written (minutes for a project of hundreds of thousands of cues).
    setStage(m_run->job.id, Stage::processing(tr("儲存中…")));
    // Only a new transcript gets a copy. The copy runs on a worker, since a video can be gigabytes.
    store::StoreContext *context = m_services.store ? m_services.store() : nullptr;
    const bool existing = context && m_run->job.transcriptID && context->transcript(*m_run->job.transcriptID);
    if (existing || !m_services.recordingsDirectory)
        return next();
    using Copied = std::expected<QString, QString>;
    auto copy = [source = m_run->job.url.toLocalFile(), folder = m_services.recordingsDirectory(),
                 id = m_run->job.id] { return storeMediaFile(source, folder, id); };
    beginStep();
    await<Copied>(QtConcurrent::run(std::move(copy)), [this, next = std::move(next)](std::optional<Copied> copied) {
        if (copied && *copied)
            m_run->mediaCopy = **copied;
        if (!copied || stopRequested())
            return failCancelled();
        if (!*copied)
            return finish(std::unexpected(copied->error()));
        next();
    });
}

void TranscriptionQueue::save()
{
    if (stopRequested())
        return failCancelled();
    // The text of a project of hundreds of thousands of cues takes a while to join: it is joined on a worker,
    // and the window's thread only hands the record over.
    beginStep();
    await<store::SegmentTexts>(
        QtConcurrent::run([segments = m_run->segments] { return store::transcriptTexts(segments); }),
        [this](std::optional<store::SegmentTexts> texts) {
        if (!texts || stopRequested())
            return failCancelled();
        beginStep();
        QPointer<TranscriptionQueue> guard(this);
        const quint64 serial = m_run->serial;
        const quint64 step = m_run->step;
        saveTranscript(m_run->job, m_run->segments, *texts, m_run->language, m_run->duration,
                       [guard, serial, step](std::expected<RecordId, QString> saved) {
            if (!guard || !guard->m_run || guard->m_run->serial != serial || guard->m_run->step != step)
                return;
            guard->afterSave(std::move(saved));
        });
    });
}

void TranscriptionQueue::afterSave(std::expected<RecordId, QString> saved)
{
    // A new transcript written while the user cancelled its job is taken out again: a cancelled job keeps
    // nothing. One written while the program ends stays, and its job, run again at the next start, finds it.
    if (saved && stopRequested() && !m_quitting && !m_run->job.transcriptID) {
        store::StoreContext *context = m_services.store ? m_services.store() : nullptr;
        if (context)
            context->remove(context->record(*saved));
        return failCancelled();
    }
    if (saved)
        m_run->mediaCopy.reset(); // the transcript's own now
    finish(std::move(saved));
}

void TranscriptionQueue::saveTranscript(const Job &job, const Segments &segments, const store::SegmentTexts &texts,
                                        const std::optional<QString> &language, double duration, Saved saved)
{
    store::StoreContext *context = m_services.store ? m_services.store() : nullptr;
    if (!context)
        return saved(std::unexpected(tr("無法開啟資料庫。")));
    const bool anyTranslation = texts.translation.has_value();
    const auto write = [&](store::Transcript &transcript) {
        transcript.setDuration(duration);
        if (job.kind == TranscriptKind::subtitle) {
            if (job.translateTo)
                transcript.setTranslationLanguage(app::rawValue(*job.translateTo));
            if (!transcript.subtitleStyleData() && m_services.setSubtitleStyle)
                m_services.setSubtitleStyle(transcript, anyTranslation);
        }
        transcript.setDetectedLanguage(language);
        transcript.setSegments(segments);
        transcript.setRawText(texts.text);
        transcript.setText(texts.text);
        if (anyTranslation)
            transcript.setTranslatedText(texts.translation);
    };

    if (store::Transcript *existing = job.transcriptID ? context->transcript(*job.transcriptID) : nullptr) {
        // A failed save puts back what was there, so the record never holds a half-written result.
        const double oldDuration = existing->duration();
        const auto oldLanguage = existing->translationLanguage();
        const auto oldStyle = existing->subtitleStyleData();
        const auto oldDetected = existing->detectedLanguage();
        const auto oldSegments = existing->segmentsData();
        const QString oldRaw = existing->rawText();
        const QString oldText = existing->text();
        const auto oldTranslated = existing->translatedText();
        write(*existing);
        if (auto written = context->save(); !written) {
            existing->setDuration(oldDuration);
            existing->setTranslationLanguage(oldLanguage);
            existing->setSubtitleStyleData(oldStyle);
            existing->setDetectedLanguage(oldDetected);
            existing->setSegmentsData(oldSegments);
            existing->setRawText(oldRaw);
            existing->setText(oldText);
            existing->setTranslatedText(oldTranslated);
            return saved(std::unexpected(store::userMessageLogged(written.error(), "save the transcript")));
        }
        return saved(existing->persistentId());
    }

    // A new transcript: the media copy is made before the record, and a record that cannot be saved is taken
    // out again with its copy, so neither is left behind half-made.
    if (!m_run->mediaCopy) {
        auto copied = storeMediaFile(job.url.toLocalFile(), m_services.recordingsDirectory(), job.id);
        if (!copied)
            return saved(std::unexpected(copied.error()));
        m_run->mediaCopy = *copied;
    }
    auto *transcript = new store::Transcript(job.kind, withoutExtension(job.name));
    transcript->setId(job.id);
    transcript->setSourceName(job.name);
    transcript->setSourcePath(job.url.toLocalFile());
    transcript->setAudioFileName(*m_run->mediaCopy);
    write(*transcript);
    // Written on the store's worker: a subtitle project of hundreds of thousands of cues, with its search index
    // entry, takes seconds. The job stays listed (and kept for the next start) until the record is written.
    context->insertInBackground(transcript, [transcript, saved = std::move(saved)](const auto &written) {
        if (!written)
            return saved(std::unexpected(store::userMessageLogged(written.error(), "save the transcript")));
        saved(transcript->persistentId()); // the record is the store's now
    });
}

void TranscriptionQueue::failCancelled()
{
    finish(std::unexpected(QString()));
}

void TranscriptionQueue::finish(std::expected<RecordId, QString> result)
{
    const std::unique_ptr<Run> run = std::move(m_run);
    if (run->mediaCopy && m_services.recordingsDirectory)
        QFile::remove(QDir(m_services.recordingsDirectory()).filePath(*run->mediaCopy));
    // A job stopped by the end of the program stays listed as it was, to run again at the next start.
    if (m_quitting)
        return;
    if (result && !run->cutShort.isEmpty())
        app::tellOnce(run->cutShort);
    if (result)
        setStage(run->job.id, Stage::done(*result));
    else if (result.error().isEmpty() || run->stop.stop_requested())
        setStage(run->job.id, Stage::failed(tr("已取消")));
    else
        setStage(run->job.id, Stage::failed(result.error()));
    QMetaObject::invokeMethod(this, &TranscriptionQueue::workerStep, Qt::QueuedConnection);
}

std::expected<QString, QString> TranscriptionQueue::storeMediaFile(const QString &source,
                                                                  const QString &recordingsDirectory, const QUuid &id)
{
    // A source without an extension gives a copy without one, not a name ending in a full stop.
    const QString extension = QFileInfo(source).suffix();
    const QString name = store::canonicalUuidText(id) + (extension.isEmpty() ? QString() : u'.' + extension);
    const QDir folder(recordingsDirectory);
    const QString destination = folder.filePath(name);
    // A copy bears its name only once whole: one made for the same id by a run that ended before its record was
    // written is taken again rather than made a second time.
    if (const QFileInfo made(destination); made.isFile() && made.size() == QFileInfo(source).size())
        return name;
    QFile::remove(destination);
    // A source that is a symbolic link is linked through to its file: a link to the link itself would break
    // (or follow the original) when the original moves.
    if (::linkat(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD, QFile::encodeName(destination).constData(),
                 AT_SYMLINK_FOLLOW)
        == 0)
        return name;
    // Copied under a name of its own and renamed when whole, so that a program ended meanwhile leaves no copy that
    // passes for whole; the next start removes what it left.
    const QString unfinished = folder.filePath(unfinishedCopyPrefix + name);
    if (const std::optional<QString> failed = copyWhole(source, unfinished)) {
        QFile::remove(unfinished);
        return std::unexpected(*failed);
    }
    if (QFile finished(unfinished); !finished.rename(destination)) {
        const QString reason = finished.errorString();
        QFile::remove(unfinished);
        return std::unexpected(reason);
    }
    return name;
}

void TranscriptionQueue::removeUnfinishedCopies(const QString &recordingsDirectory)
{
    if (recordingsDirectory.isEmpty())
        return;
    QDir folder(recordingsDirectory);
    const QStringList unfinished = folder.entryList({unfinishedCopyPrefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : unfinished) {
        if (!folder.remove(name))
            qCWarning(lcQueue, "could not remove the unfinished copy %s", qUtf8Printable(folder.filePath(name)));
    }
}

} // namespace qelo::jobs
