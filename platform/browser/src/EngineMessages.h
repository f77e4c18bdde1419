#pragma once

// The engine's own messages between a browser and its renderer. They share
// the channel with the clients' process messages and use names no client
// message can have (they begin with "yq-engine."); frame ids travel as
// doubles (exact up to 2^53).

#include "cef_process_message.h"

#include <cstdint>
#include <string>

namespace engine_messages {

constexpr const char *kPrefix = "yq-engine.";
// Browser to renderer.
constexpr const char *kBrowser = "yq-engine.browser";      // browser id, main frame id, is pop-up, extra info
constexpr const char *kLoad = "yq-engine.load";            // see BrowserLoading.cpp
constexpr const char *kFrameGone = "yq-engine.frame-gone"; // frame id
constexpr const char *kExecute = "yq-engine.execute";      // frame id, code, script URL, start line
constexpr const char *kClick = "yq-engine.click";          // frame id, element id
constexpr const char *kFocus = "yq-engine.focus";          // frame id, element id
// Both ways: a client's process message through a frame.
constexpr const char *kFrameMessage = "yq-engine.message"; // frame id, name, argument list, document id
// Renderer to browser.
constexpr const char *kLoaded = "yq-engine.loaded";        // frame id, load sequence
constexpr const char *kNavigate = "yq-engine.navigate";    // frame id, URL, user gesture
constexpr const char *kPopup = "yq-engine.popup";          // frame id, URL, target name, user gesture
constexpr const char *kSetCookie = "yq-engine.set-cookie"; // frame id, cookie line, document id

bool IsEngineMessage(const CefRefPtr<CefProcessMessage> &message);

CefRefPtr<CefProcessMessage> Make(const char *name, int64_t frameId);
int64_t FrameIdOf(const CefRefPtr<CefProcessMessage> &message);

CefRefPtr<CefProcessMessage> Execute(int64_t frameId, const std::string &code, const std::string &scriptUrl,
                                     int startLine);
// A client's message wrapped for the channel with the document it is bound
// to, and back (null when malformed; the document id becomes the message's).
CefRefPtr<CefProcessMessage> Wrap(int64_t frameId, const CefRefPtr<CefProcessMessage> &message, int64_t documentId);
CefRefPtr<CefProcessMessage> Unwrap(const CefRefPtr<CefProcessMessage> &wrapped);

} // namespace engine_messages
