#pragma once

// The render side of the engine's page tests, run in BrowserTestChild
// renderers. Every frame's page gets a global function "native" (read-only,
// hidden, not deletable) whose calls go to the browser as "native-call"
// with the arguments as strings ("s:text", "i:3", "d:3.5", "b:true",
// "null", "undefined", "function", "date", "arraybuffer", "array:<length>",
// "object"); it returns the argument count.
// native("throw", text) throws text instead. Messages from the browser:
//   "run" [code]: evaluates code in the frame; answers "run-result"
//     ["ok", result as above] or ["exception", message];
//   "quit": CefQuitMessageLoop() from another thread;
//   "call" [global function name, string argument]: calls the function in
//     the frame's context; answers "call-result" with the same two forms;
//   "flood" [count, bytes]: sends count messages "flood-item", each with a
//     string of that many bytes;
//   "break-protocol" [marker path]: writes bytes that are no frame on the
//     channel; "drop-channel" [marker path]: shuts the channel down. Either
//     way the renderer then hangs, creating the marker file on each SIGTERM
//     without ending: only SIGKILL ends it.
// Hooks are reported as "context-created", "context-released" [url] and
// "focus" ["none" | "editable" | "plain", tag name].

#include "cef_app.h"

CefRefPtr<CefApp> MakeTestRenderApp();
