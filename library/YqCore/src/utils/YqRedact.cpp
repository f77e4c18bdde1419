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

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A phone number's member or query key: not its SMS code (a secret) and not
// a flag about it ("isbindphone").
bool IsPhoneKey(const std::string &key) {
    const std::string lower = Lower(key);
    if (YqRedact::IsSensitiveKey(key) || lower.rfind("is", 0) == 0) {
        return false;
    }
    return EndsWith(lower, "phone") || EndsWith(lower, "phone_number") || EndsWith(lower, "phonenumber") ||
           EndsWith(lower, "mobile");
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
        const std::string key = eq != std::string::npos ? pair.substr(0, eq) : std::string();
        if (eq != std::string::npos && YqRedact::IsSensitiveKey(key) && eq + 1 < pair.size()) {
            out += pair.substr(0, eq + 1) + YqRedact::kMask;
        } else if (eq != std::string::npos && IsPhoneKey(key)) {
            out += pair.substr(0, eq + 1) + YqRedact::Phone(pair.substr(eq + 1));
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

// A number's text as it stands in the JSON text (phone numbers are doubles).
std::string NumberText(const json11::Json &value) {
    return value.dump();
}

json11::Json MaskMember(const std::string &key, const json11::Json &value);

json11::Json MaskJson(const json11::Json &value) {
    if (value.is_object()) {
        json11::Json::object members = value.object_items();
        for (auto &member : members) {
            member.second = MaskMember(member.first, member.second);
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

// Secrets are masked whether they are texts or numbers (a numeric SMS code).
json11::Json MaskMember(const std::string &key, const json11::Json &value) {
    const bool scalar = value.is_string() || value.is_number();
    if (scalar && YqRedact::IsSensitiveKey(key)) {
        return YqRedact::kMask;
    }
    if (scalar && IsPhoneKey(key)) {
        return YqRedact::Phone(value.is_string() ? value.string_value() : NumberText(value));
    }
    return MaskJson(value);
}

} // namespace

bool YqRedact::IsSensitiveKey(const std::string &strKey) {
    static const std::array<const char *, 10> kParts = {"token", "password", "passwd",     "pwd",    "phone_code",
                                                        "sms",   "verify",   "credential", "secret", "sig"};
    const std::string key = Lower(strKey);
    // A sign-in (attendance) flag is not a signature.
    if (key.find("sign_in") != std::string::npos) {
        return false;
    }
    // A QR-code login's state is that attempt's token; the WeChat page address carries it.
    if (key == "state" || key == "wx_auth_url") {
        return true;
    }
    return std::any_of(kParts.begin(), kParts.end(),
                       [&key](const char *part) { return key.find(part) != std::string::npos; });
}

std::string YqRedact::Phone(const std::string &strPhone) {
    if (strPhone.size() <= 7) {
        return std::string(strPhone.size(), '*');
    }
    return strPhone.substr(0, 3) + std::string(strPhone.size() - 7, '*') + strPhone.substr(strPhone.size() - 4);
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
