#pragma once

// Helpers that the request methods of YqBackend share across the files of
// its API families (YqBackend.cpp holds the request itself).

#include "Cache.h"
#include "YqBackendModel.h"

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

// A POST of the body's JSON text to a path under the gateway's API base.
inline YqBackendModel::RequestUrlParams PostRequest(const std::string &path, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = path;
    request.jsonBody = body;
    return request;
}

// "alive_id" and "app_id" of the request's parameters.
inline json11::Json::object AppAndAlive(const YqBackendModel::YqRequestParam &param) {
    return {{"alive_id", param.strAliveId}, {"app_id", param.strAppId}};
}

} // namespace yqbackendhelpers
