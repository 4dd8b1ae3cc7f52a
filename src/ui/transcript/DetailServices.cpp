/*
 * Fills the detail view's service bundle from the application container. The two callbacks hold
 * the container by reference, so it must outlive the bundle and its copies. Members not set here
 * keep their defaults.
 */
#include "ui/transcript/DetailServices.h"

#include "services/AppServices.h"

namespace qelo::ui {

DetailServices detailServices(services::AppServices &services, jobs::TranscriptionQueue *queue)
{
    DetailServices made;
    made.context = &services.modelContainer();
    made.settings = &services.settings();
    made.summaries = &services.summaries();
    made.queue = queue;
    made.transcriberReady = [&services] { return services.transcriber().isReady(); };
    made.watchReadiness = [&services](QObject *receiver, std::function<void()> changed) {
        // With receiver as the context object, the connection ends when it is destroyed.
        return QObject::connect(&services, &services::AppServices::speechStateChanged, receiver, std::move(changed));
    };
    return made;
}

} // namespace qelo::ui
