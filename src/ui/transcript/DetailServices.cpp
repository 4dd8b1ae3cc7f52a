#include "ui/transcript/DetailServices.h"

#include "services/AppServices.h"
#include "ui/transcript/SummaryGeneration.h"

namespace qelo::ui {

DetailServices detailServices(services::AppServices &services, jobs::TranscriptionQueue *queue)
{
    DetailServices made;
    made.context = &services.modelContainer();
    made.settings = &services.settings();
    auto *summaries = services.findChild<SummaryGeneration *>(Qt::FindDirectChildrenOnly);
    if (!summaries)
        summaries = new SummaryGeneration(services.summarizer(), services.modelContainer(), &services);
    made.summaries = summaries;
    made.queue = queue;
    made.transcriberReady = [&services] { return services.transcriber().isReady(); };
    made.watchReadiness = [&services](QObject *receiver, std::function<void()> changed) {
        return QObject::connect(&services, &services::AppServices::speechStateChanged, receiver, std::move(changed));
    };
    return made;
}

} // namespace qelo::ui
