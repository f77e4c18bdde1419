#pragma once

// Tasks on the engine's threads. Every task posted to the UI thread asks the
// application for pump work from the posting thread.

#include "cef_base.h"
#include "cef_types.h"

#include <cstdint>
#include <functional>

class CefTask : public virtual CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

// False while the engine is down.
bool CefPostTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task, int64_t delayMs);
bool CefPostTask(cef_thread_id_t threadId, std::function<void()> task);
bool CefPostDelayedTask(cef_thread_id_t threadId, std::function<void()> task, int64_t delayMs);
bool CefCurrentlyOn(cef_thread_id_t threadId);
