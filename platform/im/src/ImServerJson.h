#pragma once

#include <json11.hpp>

#include <string>

namespace imserver {

// The SDK's JSON arguments: null, malformed or non-object text is refused.
inline bool ParseObject(const char *text, json11::Json &out) {
    if (!text) {
        return false;
    }
    std::string err;
    out = json11::Json::parse(text, err);
    return err.empty() && out.is_object();
}

} // namespace imserver
