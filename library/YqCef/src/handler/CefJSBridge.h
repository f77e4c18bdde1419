#pragma once

// The browser-process end of the page bridge of one browser: the native
// function names its pages may call, and events sent to its frames as
// "YqCefClientBrowser.TriggerEvent" messages.
//
// Events carry program data (room data among it), so they only go to frames
// the trusted list covers (a web origin, or a local folder and below); an
// empty list trusts nothing.

#include "YqCefEvent.h"
#include "YqCefExport.h"
#include "cef_browser.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class YQCEF_EXPORT CefJSBridge : public CefBaseRefCounted {
public:
    CefJSBridge() = default;

    bool AddNativeFunction(const std::string &name);    // always true
    bool RemoveNativeFunction(const std::string &name); // always true
    bool IsNativeFunction(const std::string &name) const;

    void SetBrowser(CefRefPtr<CefBrowser> browser);
    // Origins ("scheme://host[:port]", or any URL: only its origin counts;
    // a file URL stands for its folder and below) whose frames may receive
    // events; replaces the earlier list.
    void SetTrustedOrigins(const std::vector<std::string> &origins);
    // frameId: 0 the main frame, -1 every frame, other values one frame.
    // False for an empty name, a missing browser or a missing frame.
    bool TriggerEvent(const YqCefEvent &event, int64_t frameId);

    // "scheme://host[:port]" of a URL (lower case, default ports left out);
    // "" when the URL has no scheme.
    static std::string OriginOf(const std::string &url);

private:
    bool IsTrustedFrame(const CefRefPtr<CefFrame> &frame) const;

    CefRefPtr<CefBrowser> m_browser;
    std::unordered_set<std::string> m_nativeFunctions;
    std::vector<std::string> m_trustedOrigins;
};
