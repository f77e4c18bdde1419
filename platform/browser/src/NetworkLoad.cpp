// Network loads over libcurl, to loopback hosts only, and the cookies they
// carry.
#include "CookieStore.h"
#include "EngineState.h"
#include "ResourceFetch.h"
#include "cef_cookie.h"
#include "cef_log.h"
#include "cef_task.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace browser_engine {

namespace {

// Cap on the body as OnBody receives it; OnBody aborts the transfer once the cap would be passed.
constexpr size_t kMaxBody = 32u * 1024 * 1024;
// NetworkGet makes at most kMaxRedirects + 1 requests, so a chain of 10 redirects is followed and
// an 11th fails.
constexpr int kMaxRedirects = 10;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Strips spaces, tabs, CR and LF at both ends, which also removes the CRLF libcurl leaves on each
// header line. All-blank input yields an empty string.
std::string Trim(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

bool IsLoopbackIpv4(const std::string &host) {
    int parts[4];
    char tail = 0;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return false;
    }
    for (const int part : parts) {
        if (part < 0 || part > 255) {
            return false;
        }
    }
    return parts[0] == 127 && host.find_first_not_of("0123456789.") == std::string::npos;
}

// Filled by the libcurl callbacks during one request; location and cookies restart when a new
// status line arrives.
struct Transfer {
    std::string body;
    std::string mimeType;
    std::string location;
    std::vector<std::string> setCookies;
    bool tooLarge = false;
};

// Returning fewer bytes than were given makes libcurl abort the transfer. tooLarge lets GetOnce
// report that case as ERR_FAILED rather than as a write error.
size_t OnBody(char *data, size_t size, size_t count, void *user) {
    Transfer &transfer = *static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (transfer.body.size() + bytes > kMaxBody) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
    Transfer &transfer = *static_cast<Transfer *>(user);
    const std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "content-type") {
            // Keeps the media type without parameters: "Text/HTML; charset=utf-8" becomes
            // "text/html".
            transfer.mimeType = Lower(Trim(value.substr(0, value.find(';'))));
        } else if (name == "location") {
            transfer.location = value;
        } else if (name == "set-cookie") {
            transfer.setCookies.push_back(value);
        }
    } else if (line.rfind("HTTP/", 0) == 0) {
        transfer.setCookies.clear(); // a new response (after a 100 Continue)
        transfer.location.clear();
    }
    // Any other return value would make libcurl abort.
    return size * count;
}

// Codes with no specific mapping all become ERR_FAILED.
cef_errorcode_t ErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return ERR_CONNECTION_REFUSED;
    case CURLE_OPERATION_TIMEDOUT:
        return ERR_TIMED_OUT;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ERR_CERT_AUTHORITY_INVALID;
    case CURLE_GOT_NOTHING:
        return ERR_EMPTY_RESPONSE;
    default:
        return ERR_FAILED;
    }
}

std::string CaBundle() {
    const CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
    // An empty result leaves libcurl's default CA store in use.
    return commandLine ? commandLine->GetSwitchValue("yq-ca-bundle").ToString() : std::string();
}

// Joins the stored cookies for the URL as "a=1; b=2". Unlike ScriptCookies, httponly ones are
// included.
std::string CookieHeader(const std::string &url) {
    std::string header;
    for (const CefCookie &cookie : CefCookiesForUrl(url)) {
        header += (header.empty() ? "" : "; ") + cookie.name.ToString() + "=" + cookie.value.ToString();
    }
    return header;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One request without following redirects.
FetchResult GetOnce(const QUrl &url, Transfer &transfer) {
    FetchResult result;
    // Lowercased so the loopback check and the resolve entry both use one spelling.
    const std::string host = Lower(url.host().toStdString());
    if (!IsLoopbackHost(host)) {
        result.error = ERR_NAME_NOT_RESOLVED;
        return result;
    }
    // The resolve entry below must name the port the request connects to.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = ERR_FAILED;
        return result;
    }
    // Names are pinned to the loopback address: the system resolver is never asked.
    CurlList resolve(nullptr, &curl_slist_free_all);
    // IPv4 literals (only digits and dots) and IPv6 literals (containing a colon) are connected to
    // directly; only names need a pinned address.
    const bool literal =
        host.find_first_not_of("0123456789.") == std::string::npos || host.find(':') != std::string::npos;
    if (!literal) {
        resolve.reset(curl_slist_append(nullptr, (host + ":" + std::to_string(port) + ":127.0.0.1").c_str()));
    }
    CurlList headers(nullptr, &curl_slist_free_all);
    const std::string cookies = CookieHeader(text);
    if (!cookies.empty()) {
        headers.reset(curl_slist_append(nullptr, ("Cookie: " + cookies).c_str()));
    }
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, text.c_str());
    // Limits the request to HTTP and HTTPS; redirects are followed by NetworkGet, not by libcurl.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Disables proxies for every host, so requests go straight to the pinned address.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // An empty string offers every encoding libcurl supports and decodes the body before OnBody
    // sees it, so the size cap applies to decoded bytes.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (resolve) {
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
    }
    if (headers) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    }
    const std::string caBundle = CaBundle();
    if (!caBundle.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
    }
    const CURLcode code = curl_easy_perform(handle);
    // Checked first because an aborted write also ends with an error code.
    if (transfer.tooLarge) {
        result.error = ERR_FAILED;
        return result;
    }
    if (code != CURLE_OK) {
        LOG(WARNING) << "Load of " << text << " failed: " << curl_easy_strerror(code);
        result.error = ErrorOf(code);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    result.mimeType = transfer.mimeType;
    // Each hop records its own URL, so after redirects this is the last URL requested.
    result.finalUrl = text;
    return result;
}

} // namespace

// Lowercases the host and drops one trailing dot. It then accepts localhost, ::1 with or without
// brackets, any name ending in .localhost (but not ".localhost" itself), and 127.x.x.x quads;
// "Foo.LocalHost." passes.
bool IsLoopbackHost(const std::string &hostIn) {
    std::string host = Lower(hostIn);
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host == "localhost" || host == "::1" || host == "[::1]") {
        return true;
    }
    const std::string suffix = ".localhost";
    if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return true;
    }
    return IsLoopbackIpv4(host);
}

// Follows redirects itself, so every hop passes the loopback check in GetOnce.
FetchResult NetworkGet(const std::string &urlText) {
    QUrl url(QString::fromStdString(urlText));
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        Transfer transfer;
        FetchResult result = GetOnce(url, transfer);
        const std::string current = url.toString(QUrl::FullyEncoded).toStdString();
        for (const std::string &line : transfer.setCookies) {
            // Cookies are posted to the IO thread before the error check, so Set-Cookie headers
            // received before a failure are still stored. The captured copies keep each task
            // independent of this loop.
            CefPostTask(TID_IO, [current, line] { StoreCookieLine(current, line, false); });
        }
        if (result.error != ERR_NONE) {
            return result;
        }
        // 304 is treated like a final response, and so is a 3xx without a Location header; both
        // return their body.
        const bool redirect = result.status >= 300 && result.status < 400 && result.status != 304;
        if (!redirect || transfer.location.empty()) {
            result.body = std::move(transfer.body);
            return result;
        }
        // A relative Location resolves against the current URL. A jump to any scheme but http or
        // https ends the chain with ERR_UNKNOWN_URL_SCHEME.
        url = url.resolved(QUrl(QString::fromStdString(transfer.location)));
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
            result.error = ERR_UNKNOWN_URL_SCHEME;
            return result;
        }
    }
    // Reached only when the response after the tenth redirect is again a redirect.
    FetchResult tooMany;
    tooMany.error = ERR_FAILED;
    return tooMany;
}

// Drops the whole cookie when the first part has no name=value, when Domain does not match the
// URL's host, or on HttpOnly from a script. Attributes other than Domain, Path, Secure and
// HttpOnly are ignored, and a repeated one overwrites the earlier.
void StoreCookieLine(const std::string &url, const std::string &line, bool fromScript) {
    ParsedUrl parsed;
    if (!ParseHttpUrl(url, parsed)) {
        return;
    }
    cef_cookie_t cookie;
    size_t start = 0;
    bool first = true;
    // The <= lets the last part run when the line has no final semicolon; stepping past the end
    // then stops the loop.
    while (start <= line.size()) {
        size_t end = line.find(';', start);
        if (end == std::string::npos) {
            end = line.size();
        }
        const std::string part = line.substr(start, end - start);
        const size_t equals = part.find('=');
        const std::string key = Trim(part.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : Trim(part.substr(equals + 1));
        if (first) {
            if (equals == std::string::npos || key.empty()) {
                return;
            }
            cookie.name = CefString(key);
            cookie.value = CefString(value);
            first = false;
        } else if (Lower(key) == "domain" && !value.empty()) {
            // One leading dot is dropped. For example, host "a.app.localhost" matches Domain
            // ".app.localhost", while "xapp.localhost" fails because the character before the
            // suffix must be a dot.
            const std::string domain = Lower(value[0] == '.' ? value.substr(1) : value);
            const bool matches = parsed.host == domain ||
                                 (parsed.host.size() > domain.size() &&
                                  parsed.host.compare(parsed.host.size() - domain.size(), domain.size(), domain) == 0 &&
                                  parsed.host[parsed.host.size() - domain.size() - 1] == '.');
            if (!matches) {
                return; // a cookie for another site
            }
            // Stored with a leading dot, unlike the bare host used below when no Domain was given.
            cookie.domain = CefString("." + domain);
        } else if (Lower(key) == "path" && !value.empty() && value[0] == '/') {
            cookie.path = CefString(value);
        } else if (Lower(key) == "secure") {
            cookie.secure = 1;
        } else if (Lower(key) == "httponly") {
            if (fromScript) {
                return;
            }
            cookie.httponly = 1;
        }
        start = end + 1;
    }
    if (cookie.domain.empty()) {
        cookie.domain = CefString(parsed.host);
    }
    if (cookie.path.empty()) {
        cookie.path = CefString("/");
    }
    CookieStore::Instance().Set(cookie);
}

// Builds document.cookie text: the same join as CookieHeader, but without httponly cookies.
std::string ScriptCookies(const std::string &url) {
    std::string line;
    for (const CefCookie &cookie : CefCookiesForUrl(url)) {
        if (cookie.httponly == 0) {
            line += (line.empty() ? "" : "; ") + cookie.name.ToString() + "=" + cookie.value.ToString();
        }
    }
    return line;
}

} // namespace browser_engine
