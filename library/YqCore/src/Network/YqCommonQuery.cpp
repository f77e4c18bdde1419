/*
 * Builds the shared query suffix of backend URLs from the app id, the client version and the
 * percent-encoded values of the Cache store.
 */
#include "YqCommonQuery.h"

#include "Cache.h"
#include "YqConfig.h"

#include <cctype>

namespace {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

} // namespace

// Escapes byte by byte with uppercase hex, so a space becomes %20 and each byte of a multi-byte
// UTF-8 character gets its own escape.
std::string YqCommonQuery::Encode(const std::string &value) {
    static const char *kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Iterating as unsigned char keeps std::isalnum's argument non-negative and lets c >> 4 pick a
    // digit in 0..15.
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

void YqCommonQuery::AppendBase(std::string &url, const std::string &appId) {
    // Choosing the separator by the first '?' lets a path that already carries a query keep it.
    url += url.find('?') == std::string::npos ? "?" : "&";
    url += "app_id=" + Encode(appId);
    url += "&alive_id=" + Encode(CacheText("YqRequestParamCache.strAliveId"));
    url += std::string("&sw=") + YqConfig::kClientVersion;
    url += "&sv=" + Encode(CacheText("YqRequestParamCache.strCV"));
    url += "&dn=" + Encode(CacheText("YqRequestParamCache.strDN"));
    url += "&real_user_id=" + Encode(CacheText("YqRequestParamCache.strUserId"));
    url += "&token=" + Encode(CacheText("YqRequestParamCache.strToken"));
}
