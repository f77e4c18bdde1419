#pragma once

// URL origins and schemes as the browser's policies compare them.

#include "YqCefExport.h"

#include <string>
#include <vector>

// "scheme://host[:port]", scheme and host lower-cased, the scheme's default
// port left out; "file://" for file URLs; "" when the URL has no host
// (about:, data:, javascript:) or does not parse. Such an empty origin is
// never trusted.
YQCEF_EXPORT std::string UrlOrigin(const std::string &url);

// http or https, whatever the case.
YQCEF_EXPORT bool IsWebUrl(const std::string &url);

// What trusting a page at url means: for an address with a host, its origin
// (as UrlOrigin); for a file address with no host, "file://" and the
// canonical folder the file lies in (links followed) with a closing "/";
// "" for anything else, a folder that does not exist among them.
YQCEF_EXPORT std::string UrlTrustEntry(const std::string &url);

// Whether a frame showing url is trusted by entries (made by UrlTrustEntry):
// an address with a host when its origin is one of them; a file address
// when its file, links followed, lies in one of the folders or below.
YQCEF_EXPORT bool IsTrustedUrl(const std::vector<std::string> &entries, const std::string &url);

// The entries a new browser trusts for page calls and page events: its own
// URL's, those of the manager's folder mappings, and the origins added with
// YqCefManager::addTrustedOrigin; no empty or repeated entry.
YQCEF_EXPORT std::vector<std::string> BrowserTrustedOrigins(const std::string &browserUrl);
