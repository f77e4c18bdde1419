#pragma once

// Helpers that the request methods of YqBackend share across the files of
// its API families (YqBackend.cpp holds the request itself).

#include "Cache.h"

#include <json11.hpp>

#include <string>

namespace yqbackendhelpers {

inline std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// Answers that the synchronous methods read members from.
inline bool IsContainer(const json11::Json &value) {
    return value.is_object() || value.is_array();
}

} // namespace yqbackendhelpers
