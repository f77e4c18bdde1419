/*
 * Keeps the engine's cookies in one process-wide vector guarded by a mutex, and matches them
 * against http and https URLs by host, path, expiry and the secure flag. CefCookieManager's entry
 * points parse and check their input on the calling thread, then post the change to the IO thread
 * and report to the callback on the UI thread. ParseHttpUrl supplies the scheme, host and path
 * that every lookup, deletion and domain check works from. CookieStore holds no state itself:
 * every member locks the same globals.
 */
#include "CookieStore.h"

#include "EngineState.h"
#include "cef_cookie.h"
#include "cef_task.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>

namespace browser_engine {

namespace {

// Guards g_cookies; every CookieStore member takes it for the whole of its work.
std::mutex g_mutex;
std::vector<cef_cookie_t> g_cookies;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The domain a cookie is kept under: without a leading dot, lower case.
std::string CookieDomain(const cef_cookie_t &cookie) {
    std::string domain = Lower(cookie.domain.ToString());
    // ".Example.com" and "example.com" both give "example.com", so the two forms count as one
    // domain.
    return !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
}

bool DomainMatches(const std::string &host, const cef_cookie_t &cookie) {
    const std::string domain = CookieDomain(cookie);
    if (host == domain) {
        return true;
    }
    // A host-only cookie (no leading dot) matches its host alone.
    const bool hostOnly = cookie.domain.empty() || cookie.domain.ToString()[0] != '.';
    // With domain ".example.com", host "a.example.com" matches because the suffix "example.com" is
    // preceded by '.', while "badexample.com" fails that dot check. A cookie whose domain is
    // "example.com" matches only "example.com".
    return !hostOnly && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(const std::string &path, const cef_cookie_t &cookie) {
    std::string cookiePath = cookie.path.ToString();
    if (cookiePath.empty()) {
        cookiePath = "/";
    }
    if (path.rfind(cookiePath, 0) != 0) {
        return false;
    }
    // Cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx"; a cookie path ending in
    // '/' matches any path that starts with it.
    return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

bool SameCookie(const cef_cookie_t &a, const cef_cookie_t &b) {
    // The path is compared as stored text, not normalised like the domain.
    return a.name == b.name && CookieDomain(a) == CookieDomain(b) && a.path == b.path;
}

} // namespace

bool ParseHttpUrl(const std::string &url, ParsedUrl &parsed) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        return false;
    }
    parsed.scheme = Lower(url.substr(0, colon));
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        return false;
    }
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    std::string host = authority.substr(0, authority.find(':'));
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") !=
                            std::string::npos) {
        return false;
    }
    parsed.host = Lower(host);
    parsed.path = "/";
    if (end != std::string::npos && url[end] == '/') {
        const size_t pathEnd = url.find_first_of("?#", end);
        parsed.path = url.substr(end, pathEnd == std::string::npos ? std::string::npos : pathEnd - end);
    }
    return true;
}

CookieStore &CookieStore::Instance() {
    static CookieStore store;
    return store;
}

// A stored cookie with the same name, domain and path is replaced, and the new one goes to the
// end.
void CookieStore::Set(const cef_cookie_t &cookie) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cookies.erase(std::remove_if(g_cookies.begin(), g_cookies.end(),
                                   [&](const cef_cookie_t &kept) { return SameCookie(kept, cookie); }),
                    g_cookies.end());
    g_cookies.push_back(cookie);
}

// An empty url removes matching names on every domain and path, an empty name removes every name,
// and an unparseable url removes nothing. Returns how many were removed.
int CookieStore::Delete(const std::string &url, const std::string &name) {
    ParsedUrl parsed;
    const bool any = url.empty();
    if (!any && !ParseHttpUrl(url, parsed)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const size_t before = g_cookies.size();
    g_cookies.erase(
        std::remove_if(g_cookies.begin(), g_cookies.end(),
                       [&](const cef_cookie_t &cookie) {
                           return (name.empty() || cookie.name.ToString() == name) &&
                                  (any || (DomainMatches(parsed.host, cookie) && PathMatches(parsed.path, cookie)));
                       }),
        g_cookies.end());
    return int(before - g_cookies.size());
}

std::vector<cef_cookie_t> CookieStore::All() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A copy, taken under the lock, so the caller reads it without holding it.
    return g_cookies;
}

std::vector<cef_cookie_t> CookieStore::ForUrl(const std::string &url) const {
    ParsedUrl parsed;
    std::vector<cef_cookie_t> matching;
    if (!ParseHttpUrl(url, parsed)) {
        return matching;
    }
    const int64_t now = int64_t(std::time(nullptr));
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const cef_cookie_t &cookie : g_cookies) {
        // An expired cookie is skipped here but stays stored until replaced, deleted or cleared.
        const bool expired = cookie.has_expires != 0 && cookie.expires.val <= now;
        if (!expired && DomainMatches(parsed.host, cookie) && PathMatches(parsed.path, cookie) &&
            (cookie.secure == 0 || parsed.scheme == "https")) {
            matching.push_back(cookie);
        }
    }
    return matching;
}

void CookieStore::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cookies.clear();
}

void ClearCookies() {
    CookieStore::Instance().Clear();
}

} // namespace browser_engine

using namespace browser_engine;

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
    // Null while the engine is not running. Otherwise every call returns the same manager and
    // posts the callback to the UI thread.
    if (!State().running.load()) {
        return nullptr;
    }
    static CefCookieManager *manager = [] {
        auto *created = new CefCookieManager();
        created->AddRef(); // the engine's own reference, held for the process
        return created;
    }();
    if (callback) {
        CefPostTask(TID_UI, [callback] { callback->OnComplete(); });
    }
    return manager;
}

bool CefCookieManager::SetCookie(const CefString &url, const CefCookie &cookie,
                                 CefRefPtr<CefSetCookieCallback> callback) {
    ParsedUrl parsed;
    if (!ParseHttpUrl(url.ToString(), parsed) || cookie.name.empty()) {
        return false;
    }
    cef_cookie_t stored = cookie;
    // An empty domain becomes the URL's host without a leading dot, which makes the cookie
    // host-only.
    if (stored.domain.empty()) {
        stored.domain = CefString(parsed.host);
    }
    // A page may only set cookies for its own host or a parent domain of it.
    const std::string domain = CookieDomain(stored);
    // From host "a.example.com", a domain of "example.com" or "a.example.com" is accepted, while
    // "other.com" is refused.
    if (parsed.host != domain &&
        !(parsed.host.size() > domain.size() + 1 &&
          parsed.host.compare(parsed.host.size() - domain.size(), domain.size(), domain) == 0 &&
          parsed.host[parsed.host.size() - domain.size() - 1] == '.')) {
        return false;
    }
    // A zero creation time gets the current std::time count.
    if (stored.creation.val == 0) {
        stored.creation.val = int64_t(std::time(nullptr));
    }
    // True means only that the task was posted: the store changes later on the IO thread, and the
    // callback then gets true on the UI thread.
    return CefPostTask(TID_IO, [stored, callback] {
        CookieStore::Instance().Set(stored);
        if (callback) {
            CefPostTask(TID_UI, [callback] { callback->OnComplete(true); });
        }
    });
}

bool CefCookieManager::DeleteCookies(const CefString &url, const CefString &cookieName,
                                     CefRefPtr<CefDeleteCookiesCallback> callback) {
    ParsedUrl parsed;
    const std::string target = url.ToString();
    // An empty url passes and deletes across all domains.
    if (!target.empty() && !ParseHttpUrl(target, parsed)) {
        return false;
    }
    const std::string name = cookieName.ToString();
    return CefPostTask(TID_IO, [target, name, callback] {
        const int deleted = CookieStore::Instance().Delete(target, name);
        if (callback) {
            CefPostTask(TID_UI, [callback, deleted] { callback->OnComplete(deleted); });
        }
    });
}

std::vector<CefCookie> CefCookiesForUrl(const std::string &url) {
    return CookieStore::Instance().ForUrl(url);
}
