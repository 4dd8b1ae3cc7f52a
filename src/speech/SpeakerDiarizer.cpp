/*
 * Labels a transcript by speaker: it fetches two networks where needed, loads an engine, runs it
 * over the samples and matches its turns to the transcript's words. prepare() comes before each
 * run: its first caller starts the chain fetchModels(), loadEngine(), finishPreparation(), and
 * callers arriving meanwhile wait in m_waiters. Once m_kit is set, it answers at once. The engine
 * is created and run on pool threads, while m_kit, m_waiters and m_state have no lock, so calls
 * belong on this object's thread. The matching, from turnsFromSegments() to speakerLabel(), uses
 * only its arguments.
 */
#include "speech/SpeakerDiarizer.h"

#include "common/CjkText.h"
#include "hub/HubCache.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace qelo::speech {

using store::TranscriptSegment;
using store::TranscriptWord;

namespace {

// A word shorter than this still covers this much time when its speaker is looked up.
constexpr double shortestWordSpan = 0.05;

// Consecutive words that become one segment. speakerRuns() never leaves a group without words, and
// segmentOfGroup() relies on that.
struct WordGroup
{
    // Unset only when there were no turns to choose from.
    std::optional<qint64> speaker;
    QList<TranscriptWord> words;
};

QList<WordGroup> speakerRuns(const QList<TranscriptWord> &words, const QList<SpeakerDiarizer::Turn> &turns)
{
    QList<WordGroup> runs;
    for (const TranscriptWord &word : words) {
        // A word with equal start and end, say 2.00, is looked up as 2.00–2.05; without a length
        // it could overlap no turn.
        const std::optional<qint64> speaker = SpeakerDiarizer::dominantSpeaker(
            turns, word.start, std::max(word.end, word.start + shortestWordSpan));
        if (runs.isEmpty() || runs.last().speaker != speaker)
            runs.append({speaker, {}});
        runs.last().words.append(word);
    }
    return runs;
}

// Runs of one or two words join the group before them whatever its speaker; longer runs join it only when
// the speaker is the same.
QList<WordGroup> mergeShortRuns(const QList<WordGroup> &runs)
{
    QList<WordGroup> groups;
    for (const WordGroup &run : runs) {
        // Compares with the group's speaker, not with the run just before: five words of A, two of
        // B and four of A become one group of eleven. The first run opens a group even when it is
        // short, so it keeps its own speaker.
        const bool joins = !groups.isEmpty() && (run.words.size() <= 2 || groups.last().speaker == run.speaker);
        if (joins)
            groups.last().words.append(run.words);
        else
            groups.append(run);
    }
    return groups;
}

TranscriptSegment segmentOfGroup(const WordGroup &group, const SpeakerDiarizer::Ordinals &ordinals)
{
    TranscriptSegment segment;
    // Times and text are rebuilt from the words, since the original segment may have been split
    // into several groups.
    segment.start = group.words.first().start;
    segment.end = group.words.last().end;
    for (const TranscriptWord &word : group.words)
        segment.text = common::joinCueText(segment.text, word.text);
    if (group.speaker)
        segment.speaker = SpeakerDiarizer::speakerLabel(*group.speaker, ordinals);
    segment.words = group.words;
    return segment;
}

} // namespace

// The downloads are set up from the member because the parameter has been moved from by then, so
// m_modelsDirectory must stay declared before m_downloads.
SpeakerDiarizer::SpeakerDiarizer(QString modelsDirectory, QObject *parent)
    : QObject(parent)
    , m_modelsDirectory(std::move(modelsDirectory))
    , m_downloads(hub::HubCache::rootIn(m_modelsDirectory), markerFolder(m_modelsDirectory))
{
    const QStringList repositories = {QString::fromLatin1(segmentationModel.repository),
                                      QString::fromLatin1(embeddingModel.repository)};
    // Earlier versions kept the two networks straight in the models folder; they now share the hub cache of
    // every other model.
    hub::HubCache(hub::HubCache::rootIn(m_modelsDirectory)).adoptRepositories(m_modelsDirectory, repositories);
    const QString legacyMarker = QDir(m_modelsDirectory).filePath(QString::fromLatin1(readyMarkerName));
    // The old marker goes only once both repositories have their new ones. If writing one fails,
    // it stays and the next construction tries again.
    if (QFile::exists(legacyMarker)
        && std::ranges::all_of(repositories, [this](const QString &id) { return m_downloads.markComplete(id); }))
        QFile::remove(legacyMarker);
    // Ready here means that the files are marked complete; the engine itself is loaded by the
    // first prepare(). The state is set without a signal, as nobody can be connected yet.
    if (modelsMarked())
        m_state.kind = State::Kind::ready;
}

QString SpeakerDiarizer::markerFolder(const QString &modelsDirectory)
{
    return hub::HubCache::rootIn(modelsDirectory) + QStringLiteral("/.qel-ready-diarization");
}

bool SpeakerDiarizer::modelsMarked() const
{
    return m_downloads.isComplete(QString::fromLatin1(segmentationModel.repository))
           && m_downloads.isComplete(QString::fromLatin1(embeddingModel.repository));
}

SpeakerDiarizer::~SpeakerDiarizer() = default;

std::optional<QString> SpeakerDiarizer::modelPath(const QString &modelsDirectory, const ModelFile &model)
{
    return hub::HubCache(hub::HubCache::rootIn(modelsDirectory))
        .completeFile(QString::fromLatin1(model.repository), QString::fromLatin1(modelRevision),
                      QString::fromLatin1(model.file));
}

void SpeakerDiarizer::deleteModels()
{
    // A running preparation may be writing or loading these files, and would set the engine again
    // after the deletion.
    if (m_state.kind == State::Kind::preparing)
        return;
    // Otherwise prepare() would go on handing out the old engine after its files are gone.
    m_kit.reset();
    const hub::HubCache cache(hub::HubCache::rootIn(m_modelsDirectory));
    for (const ModelFile &model : {segmentationModel, embeddingModel}) {
        const QString repository = QString::fromLatin1(model.repository);
        // The marker goes before the files, so an interrupted deletion does not leave a
        // half-removed repository marked complete.
        m_downloads.removeMarker(repository);
        QDir(cache.repositoryFolder(repository)).removeRecursively();
    }
    setState({});
}

void SpeakerDiarizer::setState(const State &state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that asks for the state sees the new one.
    m_state = state;
    emit stateChanged(m_state);
}

QFuture<SpeakerDiarizer::PrepareResult> SpeakerDiarizer::prepare()
{
    if (m_kit)
        return QtFuture::makeReadyValueFuture(PrepareResult(m_kit));

    QPromise<PrepareResult> &waiter = m_waiters.emplace_back();
    waiter.start();
    // Taken before the work starts, because finishPreparation() empties m_waiters and `waiter`
    // would then refer to nothing.
    QFuture<PrepareResult> future = waiter.future();
    // A waiter already in the list means that a preparation is under way, and its result will
    // answer this one too. After a failure the list is empty again, so the next call makes a fresh
    // attempt.
    if (m_waiters.size() > 1)
        return future;

    setState({State::Kind::preparing, {}});
    fetchModels(0);
    return future;
}

// Downloads the models that are not complete in the models folder yet, one after the other, then loads them.
void SpeakerDiarizer::fetchModels(int index)
{
    static constexpr ModelFile models[] = {segmentationModel, embeddingModel};
    if (index == int(std::size(models))) {
        loadEngine();
        return;
    }
    const ModelFile &model = models[index];
    // Looks at the file itself, not at the marker, so models that are present but unmarked are not
    // downloaded again.
    if (modelPath(m_modelsDirectory, model)) {
        fetchModels(index + 1);
        return;
    }
    const QString repository = QString::fromLatin1(model.repository);
    m_downloads.start(repository, {repository, QString::fromLatin1(modelRevision), {QString::fromLatin1(model.file)}},
                      [this, index](const std::expected<QString, QString> &snapshot) {
                          // A failure ends the whole chain: later models are not tried, and all
                          // waiters get this error.
                          if (!snapshot) {
                              const QString message = tr("無法下載說話者辨識模型：%1").arg(snapshot.error());
                              finishPreparation(std::unexpected(
                                  DiarizationError{DiarizationError::Kind::downloadFailed, message}));
                              return;
                          }
                          fetchModels(index + 1);
                      });
}

void SpeakerDiarizer::loadEngine()
{
    const DiarizationEngine::Configuration configuration{
        // A file gone since it was fetched is reported missing under its own name.
        .segmentationModel = modelPath(m_modelsDirectory, segmentationModel).value_or(segmentationModel.file),
        .embeddingModel = modelPath(m_modelsDirectory, embeddingModel).value_or(embeddingModel.file),
        .workers = std::nullopt,
    };
    // Creating the engine runs on a pool thread with its own copy of the configuration. Passing
    // `this` brings the result back to this object's thread and drops the continuation if the
    // object has been destroyed.
    QtConcurrent::run([configuration] { return DiarizationEngine::create(configuration); })
        .then(this, [this](const PrepareResult &result) { finishPreparation(result); });
}

void SpeakerDiarizer::finishPreparation(const PrepareResult &result)
{
    if (result) {
        m_kit = *result;
        // Also for files found complete without markers; one that cannot be written only means the next
        // launch starts as not downloaded.
        m_downloads.markComplete(QString::fromLatin1(segmentationModel.repository));
        m_downloads.markComplete(QString::fromLatin1(embeddingModel.repository));
        setState({State::Kind::ready, {}});
    } else {
        setState(State::failed(result.error().message));
    }
    // The list is emptied before anyone is answered, so a prepare() called in response starts or
    // skips a preparation of its own instead of growing the list being walked. The engine and
    // state are already set by then.
    for (QPromise<PrepareResult> &waiter : std::exchange(m_waiters, {})) {
        waiter.addResult(result);
        waiter.finish();
    }
}

QFuture<SpeakerDiarizer::DiarizeResult> SpeakerDiarizer::diarize(QList<TranscriptSegment> segments,
                                                                 std::vector<float> samples,
                                                                 std::optional<int> speakerCount,
                                                                 std::function<void(double)> progress,
                                                                 std::stop_token stop)
{
    // Shared rather than copied: an hour of samples is a quarter of a gigabyte.
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    // Points into the shared vector's storage, which stays in place when the pointer is moved into
    // the call below.
    const std::span<const float> view(*shared);
    return diarizeShared(std::move(segments), std::move(shared), view, speakerCount, std::move(progress), stop);
}

QFuture<SpeakerDiarizer::DiarizeResult> SpeakerDiarizer::diarize(QList<TranscriptSegment> segments,
                                                                 QList<float> samples,
                                                                 std::optional<int> speakerCount,
                                                                 std::function<void(double)> progress,
                                                                 std::stop_token stop)
{
    auto shared = std::make_shared<const QList<float>>(std::move(samples));
    const std::span<const float> view(shared->constData(), size_t(shared->size()));
    return diarizeShared(std::move(segments), std::move(shared), view, speakerCount, std::move(progress), stop);
}

// Both diarize() overloads end here. `owner` is never read: holding it keeps the memory behind
// `samples` alive until the run is over, whichever container it came from.
QFuture<SpeakerDiarizer::DiarizeResult> SpeakerDiarizer::diarizeShared(QList<TranscriptSegment> segments,
                                                                       std::shared_ptr<const void> owner,
                                                                       std::span<const float> samples,
                                                                       std::optional<int> speakerCount,
                                                                       std::function<void(double)> progress,
                                                                       std::stop_token stop)
{
    auto run = [segments = std::move(segments), owner = std::move(owner), samples, speakerCount,
                progress = std::move(progress), stop](const PrepareResult &engine) -> QFuture<DiarizeResult> {
        // A failed preparation becomes this call's error, and nothing is run.
        if (!engine)
            return QtFuture::makeReadyValueFuture(DiarizeResult(std::unexpected(engine.error())));
        return QtConcurrent::run([engine = *engine, segments, owner, samples, speakerCount, progress, stop] {
            auto result = engine->diarize(samples, {.numberOfSpeakers = speakerCount}, progress, stop);
            if (!result)
                return DiarizeResult(std::unexpected(result.error()));
            // Matching happens on the pool thread as well, on the segments captured with the task.
            return DiarizeResult(assignSpeakers(segments, turnsFromSegments(*result)));
        });
    };
    // The continuation returns a future itself, so unwrap() flattens the two into the one the
    // caller waits for.
    return prepare().then(this, std::move(run)).unwrap();
}

QList<SpeakerDiarizer::Turn> SpeakerDiarizer::turnsFromSegments(const std::vector<DiarizedSegment> &segments)
{
    QList<Turn> turns;
    for (const DiarizedSegment &segment : segments)
        if (segment.speakers.size() == 1)
            turns.append({double(segment.start), double(segment.end), segment.speakers.front()});
    return turns;
}

QList<TranscriptSegment> SpeakerDiarizer::assignSpeakers(const QList<TranscriptSegment> &segments,
                                                         const QList<Turn> &turns)
{
    // Without turns the segments come back unchanged, including speaker labels they already had.
    if (turns.isEmpty())
        return segments;
    const Ordinals ordinals = speakerOrdinals(turns);
    QList<TranscriptSegment> result;
    for (const TranscriptSegment &segment : segments) {
        // From two words on, a segment can be split where the speaker changes. With fewer there is
        // nothing to split, and the whole segment takes one speaker.
        if (segment.words && segment.words->size() >= 2) {
            for (const WordGroup &group : mergeShortRuns(speakerRuns(*segment.words, turns)))
                result.append(segmentOfGroup(group, ordinals));
            continue;
        }
        TranscriptSegment labelled = segment;
        if (const std::optional<qint64> speaker = dominantSpeaker(turns, segment.start, segment.end))
            labelled.speaker = speakerLabel(*speaker, ordinals);
        result.append(labelled);
    }
    return result;
}

// Picks the single turn with the longest overlap; a speaker's turns are not added up. For 1.0–2.0,
// a turn covering 0.4 s wins over two turns of another speaker covering 0.3 s each. Without any
// overlap the nearest turn decides, so a speaker is found whenever there are turns.
std::optional<qint64> SpeakerDiarizer::dominantSpeaker(const QList<Turn> &turns, double start, double end)
{
    if (turns.isEmpty())
        return std::nullopt;
    const Turn *best = nullptr;
    double bestOverlap = 0;
    for (const Turn &turn : turns) {
        const double overlap = std::min(turn.end, end) - std::max(turn.start, start);
        // Turns that only touch the span or lie outside it give zero or less and never win. On a
        // tie the turn listed first stays.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &turn;
        }
    }
    if (best)
        return best->speaker;
    if (turns.size() == 1)
        return turns.first().speaker;
    const double middle = (start + end) / 2;
    double nearest = 0;
    for (const Turn &turn : turns) {
        // Distance runs from middle to middle, not to the nearest edge: for 5.0–5.2, a turn at 7–8
        // is 2.4 s away and one at 0–4 is 3.1 s away, so the first is taken.
        const double distance = std::abs((turn.start + turn.end) / 2 - middle);
        if (!best || distance < nearest) {
            nearest = distance;
            best = &turn;
        }
    }
    return best->speaker;
}

SpeakerDiarizer::Ordinals SpeakerDiarizer::speakerOrdinals(const QList<Turn> &turns)
{
    QList<Turn> byStart = turns;
    // Numbers follow who speaks first, whatever the engine's ids or the order of the list: id 7 at
    // 0 s and id 3 at 2 s become 1 and 2. The stable sort keeps list order for equal starts.
    std::ranges::stable_sort(byStart, {}, &Turn::start);
    Ordinals ordinals;
    for (const Turn &turn : byStart)
        if (!ordinals.contains(turn.speaker))
            ordinals.insert(turn.speaker, int(ordinals.size()) + 1);
    return ordinals;
}

QString SpeakerDiarizer::speakerLabel(qint64 id, const Ordinals &ordinals)
{
    // An id without an ordinal falls back to its own value plus one, so id 4 becomes "S5".
    if (const auto ordinal = ordinals.constFind(id); ordinal != ordinals.constEnd())
        return QStringLiteral("S%1").arg(*ordinal);
    // id + 1 computed without overflowing at the largest id.
    const QString next = id < 0 ? QString::number(id + 1) : QString::number(quint64(id) + 1);
    return QStringLiteral("S") + next;
}

} // namespace qelo::speech
