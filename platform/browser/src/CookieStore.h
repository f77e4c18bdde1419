#pragma once

// The engine's cookie store, in memory. Changed on the IO thread only;
// read from any thread under its lock.

#include "cef_types.h"

#include <string>
#include <vector>

namespace browser_engine {

struct ParsedUrl {
    std::string scheme; // lower case
    std::string host;   // lower case
    std::string path;   // "/" when none
};

// http and https URLs with a host; false for anything else.
bool ParseHttpUrl(const std::string &url, ParsedUrl &parsed);

class CookieStore {
public:
    static CookieStore &Instance();

    // Replaces the cookie of the same name, domain and path.
    void Set(const cef_cookie_t &cookie);
    // Cookies matching url (all for an empty url) and name (all for an empty name).
    int Delete(const std::string &url, const std::string &name);
    std::vector<cef_cookie_t> All() const;
    std::vector<cef_cookie_t> ForUrl(const std::string &url) const;
    void Clear();
};

} // namespace browser_engine
