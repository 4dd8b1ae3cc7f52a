/*
 * Sets up ggml and the libraries on top of it behind a once-flag, with one log callback that
 * passes on error-level messages.
 */
#include "speech/GgmlRuntime.h"

#include <ggml-backend.h>
#include <llama.h>
#include <mtmd-helper.h>
#include <whisper.h>

#include <QtLogging>

#include <mutex>

namespace qelo::speech {

namespace {

void logErrorsOnly(ggml_log_level level, const char *text, void *library)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        qWarning("%s: %s", static_cast<const char *>(library), text);
}

} // namespace

void startGgmlRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The callbacks go in first, so messages from loading the backends are filtered too.
        whisper_log_set(logErrorsOnly, const_cast<char *>("whisper.cpp"));
        llama_log_set(logErrorsOnly, const_cast<char *>("llama.cpp"));
        mtmd_helper_log_set(logErrorsOnly, const_cast<char *>("llama.cpp"));
        ggml_backend_load_all();
        llama_backend_init();
    });
}

} // namespace qelo::speech
