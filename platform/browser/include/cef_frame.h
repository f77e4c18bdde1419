#pragma once

// A frame of a browser: the main frame or an <iframe>. The same interface
// serves both processes: in the browser process a frame sends process
// messages to the browser's renderer; in the render process to the browser
// process. Frame identifiers are unique within the engine.

#include "cef_base.h"
#include "cef_process_message.h"
#include "cef_string.h"
#include "cef_types.h"
#include "cef_v8.h"

#include <cstdint>

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
public:
    // False once the frame is gone (navigated away from, or its browser closed).
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    virtual bool IsFocused() = 0;
    virtual CefString GetName() = 0;
    virtual int64_t GetIdentifier() = 0;
    virtual CefRefPtr<CefFrame> GetParent() = 0;
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // The id of the frame's document, unique within the engine and never
    // reused: in the browser process the one committed last (its URL is
    // GetURL), in the render process the one loaded now. A render process
    // still runs the old document for a while after the browser process has
    // committed the next, so this, not the URL, tells whose message arrived.
    // 0: no document.
    virtual int64_t GetDocumentId() { return 0; }

    // Navigates the frame without a user gesture.
    virtual void LoadURL(const CefString &url) = 0;
    // Runs code in the frame's script context; scriptUrl and startLine name
    // the source in log lines and exceptions.
    virtual void ExecuteJavaScript(const CefString &code, const CefString &scriptUrl, int startLine) = 0;

    // Render process only: the frame's script context (null elsewhere).
    virtual CefRefPtr<CefV8Context> GetV8Context() = 0;

    // Browser process: targetProcess must be PID_RENDERER; render process:
    // PID_BROWSER. The message is sent as it is now; the caller keeps it.
    virtual void SendProcessMessage(cef_process_id_t targetProcess, CefRefPtr<CefProcessMessage> message) = 0;
};
