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

// The origins a new browser trusts for page calls and page events: its own
// URL's, those of the manager's folder mappings, and those added with
// YqCefManager::addTrustedOrigin; no empty or repeated entry.
YQCEF_EXPORT std::vector<std::string> BrowserTrustedOrigins(const std::string &browserUrl);
