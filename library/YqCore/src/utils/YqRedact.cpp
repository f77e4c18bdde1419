#include "YqRedact.h"

#include <json11.hpp>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Masks "key=value" pairs of a query or form text; stops a value at '&' or '#'.
std::string MaskPairs(const std::string &text, size_t start) {
    std::string out = text.substr(0, start);
    size_t pos = start;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("&#", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string pair = text.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && YqRedact::IsSensitiveKey(pair.substr(0, eq)) && eq + 1 < pair.size()) {
            out += pair.substr(0, eq + 1) + YqRedact::kMask;
        } else {
            out += pair;
        }
        if (end >= text.size()) {
            break;
        }
        out += text[end];
        if (text[end] == '#') { // the fragment is not a query
            out += text.substr(end + 1);
            break;
        }
        pos = end + 1;
    }
    return out;
}

json11::Json MaskJson(const json11::Json &value) {
    if (value.is_object()) {
        json11::Json::object members = value.object_items();
        for (auto &member : members) {
            if (member.second.is_string() && YqRedact::IsSensitiveKey(member.first)) {
                member.second = YqRedact::kMask;
            } else {
                member.second = MaskJson(member.second);
            }
        }
        return members;
    }
    if (value.is_array()) {
        json11::Json::array items = value.array_items();
        for (auto &item : items) {
            item = MaskJson(item);
        }
        return items;
    }
    return value;
}

} // namespace

bool YqRedact::IsSensitiveKey(const std::string &strKey) {
    static const std::array<const char *, 10> kParts = {"token", "password", "passwd",     "pwd",    "phone_code",
                                                        "sms",   "verify",   "credential", "secret", "sig"};
    const std::string key = Lower(strKey);
    // A QR-code login's state is that attempt's token; the WeChat page address carries it.
    if (key == "state" || key == "wx_auth_url") {
        return true;
    }
    return std::any_of(kParts.begin(), kParts.end(),
                       [&key](const char *part) { return key.find(part) != std::string::npos; });
}

std::string YqRedact::Url(const std::string &strUrl) {
    const size_t query = strUrl.find('?');
    if (query == std::string::npos) {
        return strUrl;
    }
    return MaskPairs(strUrl, query + 1);
}

std::string YqRedact::Body(const std::string &strBody) {
    if (strBody.empty()) {
        return strBody;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strBody, err);
    if (err.empty()) {
        return MaskJson(json).dump();
    }
    return MaskPairs(strBody, 0);
}
