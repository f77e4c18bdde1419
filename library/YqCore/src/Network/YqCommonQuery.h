#pragma once

#include <string>

// The query keys every backend request carries, shared by both clients.
class YqCommonQuery {
public:
    YqCommonQuery() = delete;

    // Percent-encodes everything but letters, digits and "-._~", so that no
    // value from the store or the configuration can add keys or change the path.
    static std::string Encode(const std::string &value);

    // Appends "?" (or "&" when the URL has a query already) and app_id,
    // alive_id, sw, sv, dn, real_user_id and token, in that order.
    static void AppendBase(std::string &url, const std::string &appId);
};
