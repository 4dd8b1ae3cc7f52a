#pragma once

#include "store/Record.h"

#include <QMetaObject>
#include <QString>

#include <expected>
#include <functional>

class QObject;

namespace qelo::app {
class AppSettings;
}
namespace qelo::jobs {
class TranscriptionQueue;
}
namespace qelo::services {
class AppServices;
class SummaryGeneration;
}
namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store
namespace qelo::ui {

class SaveLocationChooser;

// What a transcript's detail view uses of the rest of the program. Everything lives on the main thread and
// outlives the views.
struct DetailServices
{
    store::StoreContext *context = nullptr;
    const app::AppSettings *settings = nullptr;
    // Writes the summaries; it outlives the views, so that a summary being written survives its view.
    services::SummaryGeneration *summaries = nullptr;
    // Re-transcriptions are queued here; without a queue none is offered.
    jobs::TranscriptionQueue *queue = nullptr;
    // Whether the selected speech engine can transcribe now.
    std::function<bool()> transcriberReady = [] { return false; };
    // Calls `changed` (in `receiver`'s lifetime) whenever that readiness may have changed.
    std::function<QMetaObject::Connection(QObject *receiver, std::function<void()> changed)> watchReadiness;
    // Where exports are saved; the desktop's save dialog when none.
    SaveLocationChooser *chooser = nullptr;
    // Makes a subtitle project of a transcript with the given line length and answers its identity, or the
    // failure's message; without it no project is offered.
    std::function<std::expected<store::RecordId, QString>(store::Transcript &transcript, int lineLimit)>
        makeSubtitleProject;
    // Shows a subtitle project in the subtitle editor.
    std::function<void(const store::RecordId &project)> openSubtitleProject;
};

// The services of the program's container, with the queue given beside it, and the desktop's save dialog. The
// summaries are written by one service kept with the container.
DetailServices detailServices(services::AppServices &services, jobs::TranscriptionQueue *queue);

} // namespace qelo::ui
