#pragma once

// Stand-in for the page bridge's browser end until the bridge work lands;
// the same path and members, replaced wholly then.

#include "cef_browser.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class YqCefEvent;

class CefJSBridge {
public:
    bool AddNativeFunction(const std::string &name);
    bool RemoveNativeFunction(const std::string &name);
    bool IsNativeFunction(const std::string &name) const;
    void SetBrowser(CefRefPtr<CefBrowser> browser);
    bool TriggerEvent(const YqCefEvent &event, int64_t frameId);
    void SetTrustedOrigins(const std::vector<std::string> &origins);

private:
    CefRefPtr<CefBrowser> m_browser;
    std::unordered_set<std::string> m_names;
    std::vector<std::string> m_trustedOrigins;
};
