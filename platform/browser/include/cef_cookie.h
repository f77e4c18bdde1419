#pragma once

// The global cookie store: kept in memory, changed on the IO thread.

#include "cef_base.h"
#include "cef_types.h"

#include <vector>

class CefCompletionCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete() = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete(int numDeleted) = 0;
};

class CefCookieManager : public CefBaseRefCounted {
public:
    // Null while the engine is down. The callback, when given, runs on the
    // UI thread once the store is ready.
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    // False at once for a URL that is not http or https with a host, or a
    // cookie without a name. An empty domain makes a host-only cookie of
    // the URL's host; an empty path stands for "/".
    bool SetCookie(const CefString &url, const CefCookie &cookie, CefRefPtr<CefSetCookieCallback> callback);
    // Empty url: every cookie; empty name: every name the URL matches.
    bool DeleteCookies(const CefString &url, const CefString &cookieName, CefRefPtr<CefDeleteCookiesCallback> callback);
};

// The cookies a request to url would carry (domain, path and secure flag
// matched), for the engine's own loads.
std::vector<CefCookie> CefCookiesForUrl(const std::string &url);
