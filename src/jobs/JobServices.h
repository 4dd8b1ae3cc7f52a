#pragma once

#include "app/SettingsEnums.h"
#include "speech/SpeakerDiarizer.h"
#include "speech/SpeechTranscriber.h"
#include "store/TranscriptSegment.h"
#include "text/Translator.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

namespace qelo::app {
class AppSettings;
}

namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

namespace qelo::jobs {

using Segments = QList<store::TranscriptSegment>;

// What the transcription queue takes from the rest of the program. The service container fills it in; tests
// fill in what they exercise. Everything is called on the main thread unless its comment says otherwise.
struct JobServices
{
    // The store's main context; the queue resolves, creates and saves transcripts in it.
    std::function<store::StoreContext *()> store = {};
    // Read for the spoken language, the subtitle line base and the translation target.
    const app::AppSettings *settings = nullptr;
    // The folder media copies and recordings live in; created when missing.
    std::function<QString()> recordingsDirectory = {};
    // The file that keeps the waiting and running jobs across runs of the program; none are kept when empty.
    QString jobsFile = {};

    // Options with the settings' spoken language, translate off, the given word-timestamps flag and the
    // vocabulary when the settings put it in the prompt.
    std::function<speech::TranscriptionOptions(bool wordTimestamps)> transcriptionOptions = {};
    // The transcriber for a spoken language: the language specialist once it is ready, else the engine of the
    // selected model. Never fails; a cancelled future ends the job as cancelled.
    std::function<QFuture<speech::SpeechTranscriber *>(app::SpokenLanguage)> readyTranscriber = {};
    // Labels the segments with speakers. `progress` may be called on any thread; a stop ends the future with the
    // diarizer's `cancelled` error.
    std::function<QFuture<speech::SpeakerDiarizer::DiarizeResult>(
        Segments segments, QList<float> samples, std::optional<int> speakerCount,
        std::function<void(double)> progress, std::stop_token stop)>
        identifySpeakers = {};

    // The text pipeline over a file's segments; blocks, and is called on a worker thread. `progress` hears the
    // stage texts.
    std::function<Segments(Segments segments, const std::optional<QString> &language, bool translate,
                           const std::function<void(const QString &)> &progress, std::stop_token stop)>
        processSegments = {};
    // Translation of subtitle lines; blocks, called on a worker thread. The result may be shorter than `lines`.
    std::function<text::Translations(const QStringList &lines, const std::optional<QString> &source,
                                     app::TranslationTarget target, const std::function<void(double)> &progress,
                                     std::stop_token stop)>
        translateLines = {};

    // The subtitle code's re-cutting of segments into cues within the reading limits.
    std::function<Segments(const Segments &segments, int lineBase, double longestCue)> subtitleCues = {};
    // Stores the subtitle style showing both lines (`bilingual`) or the original only.
    std::function<void(store::Transcript &transcript, bool bilingual)> setSubtitleStyle = {};
};

} // namespace qelo::jobs
