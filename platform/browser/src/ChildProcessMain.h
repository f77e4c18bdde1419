#pragma once

#include "cef_app.h"

namespace browser_engine {

// The child side of cef_execute_process: -1 when args carry no "type"
// switch (the browser process), else the child's exit code.
int RunChildProcess(const CefMainArgs &args, CefRefPtr<CefApp> app);

} // namespace browser_engine
