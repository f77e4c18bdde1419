#pragma once

// Loads of the browser process: a document or a script for a frame. The
// client's resource hooks run on the IO thread first; what they leave goes
// to files (file://) or to the network (http and https on loopback only).

#include "BrowserImpl.h"

#include <functional>
#include <string>

namespace browser_engine {

struct FetchResult {
    cef_errorcode_t error = ERR_NONE;
    int status = 0;
    std::string mimeType;
    std::string body;
    std::string finalUrl;
};

// done runs on the UI thread, once.
void FetchResource(const CefRefPtr<BrowserImpl> &browser, const CefRefPtr<FrameImpl> &frame, const std::string &url,
                   cef_resource_type_t type, bool isNavigation, std::function<void(const FetchResult &)> done);

// Blocking; on the network thread. Only loopback hosts are contacted;
// other hosts fail with ERR_NAME_NOT_RESOLVED without any lookup.
FetchResult NetworkGet(const std::string &url);

// 127.0.0.0/8, ::1, "localhost" and names under ".localhost".
bool IsLoopbackHost(const std::string &host);

// A Set-Cookie value (or a script's cookie line) for url into the store; on
// the IO thread. fromScript: httponly cookies are refused.
void StoreCookieLine(const std::string &url, const std::string &line, bool fromScript);

// The cookies a page at url may read: "name=value; ..." without httponly ones.
std::string ScriptCookies(const std::string &url);

} // namespace browser_engine
