#pragma once

#include "cef_log.h"

// The handler's lines in the engine's log name one source for all of its
// files.
#define BROWSER_HANDLER_LOG(severity)                                                                                  \
    if (CEF_LOG_SEVERITY_##severity < cef_get_min_log_level()) {                                                       \
    } else                                                                                                             \
        cef_logging::LogMessage("library/YqCef/src/handler/browser_handler", __LINE__, CEF_LOG_SEVERITY_##severity)    \
            .stream()
