/*
 * Builds the JSON bodies and request parameters used by the room API calls and turns their text
 * answers into int results. The body builders read identifiers from the shared Cache under the
 * YqRequestParamCache keys. Parse returns null on any parser error, and TransportResult and
 * SyncResult both rely on that to tell text that is not JSON from a real answer. The remaining
 * functions are standalone checks: a DNS-label test, a URL builder and a scan of relay tasks.
 */
#include "YqRoomApiHelper.h"

#include "Cache.h"

json11::Json::object YqRoomApiHelper::CacheAu() {
    Cache *cache = Cache::GetInstance();
    return json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                {"user_id", cache->GetString("YqRequestParamCache.strUserId")}};
}

YqHttpRequestParams YqRoomApiHelper::Post(const std::string &strPath, const json11::Json &body) {
    YqHttpRequestParams request;
    // Post sets the method and host type itself; PostText leaves both at the struct's defaults.
    request.nMethod = 2;
    request.nHostType = HOST_API;
    request.strPath = strPath;
    request.strBody = body.dump();
    return request;
}

json11::Json::object YqRoomApiHelper::CacheAliveApp() {
    Cache *cache = Cache::GetInstance();
    return json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                {"app_id", cache->GetString("YqRequestParamCache.strAppId")}};
}

YqHttpRequestParams YqRoomApiHelper::PostText(const std::string &strPath, const std::string &strBody) {
    YqHttpRequestParams request;
    request.strPath = strPath;
    request.strBody = strBody;
    return request;
}

json11::Json YqRoomApiHelper::Parse(const std::string &strText, std::string &strErr) {
    strErr.clear();
    json11::Json json = json11::Json::parse(strText, strErr);
    // Null instead of whatever the parser returned, so every caller can test a failure with
    // is_null.
    return strErr.empty() ? json : json11::Json();
}

json11::Json YqRoomApiHelper::Parse(const std::string &strText) {
    std::string err;
    return Parse(strText, err);
}

int YqRoomApiHelper::TransportResult(int nRet, const std::string &strText) {
    if (nRet != API_RET_OK) {
        return nRet;
    }
    const json11::Json answer = Parse(strText);
    const json11::Json &code = answer["code"];
    // Only a numeric non-zero code is a failure: {"code":5} gives API_RET_SERVER_CODE, while
    // {"code":0}, {"code":"5"}, a body with no code and text that does not parse all give
    // API_RET_OK.
    return code.is_number() && code.int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

int YqRoomApiHelper::SyncResult(const std::string &strText, json11::Json &answer) {
    // Parsed before the empty check so the out parameter is written on every path; empty text
    // leaves it null.
    answer = Parse(strText);
    if (strText.empty()) {
        return kEmptyAnswer;
    }
    // Text that parses to a scalar such as 5 or "ok" still counts as kNotJson.
    if (!answer.is_object() && !answer.is_array()) {
        return kNotJson;
    }
    const json11::Json &code = answer["code"];
    // {"code":401} gives 401, {"code":0} gives 0, and {"msg":"x"} gives kNoCode.
    return code.is_number() ? code.int_value() : kNoCode;
}

bool YqRoomApiHelper::IsDnsLabel(const std::string &strText) {
    // The length checks come first, so front() and back() are never called on an empty string.
    if (strText.empty() || strText.size() > 63 || strText.front() == '-' || strText.back() == '-') {
        return false;
    }
    for (const char c : strText) {
        // Explicit ASCII ranges, so an underscore, a dot or any non-ASCII byte is rejected.
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-') {
            return false;
        }
    }
    return true;
}

std::string YqRoomApiHelper::RushStartUrl(const std::string &strAppId, const std::string &strH5Host) {
    return "https://" + strAppId + "." + strH5Host + "/" + kRushStartPath;
}

bool YqRoomApiHelper::HasOpenRelayTask(const json11::Json &data) {
    if (!data.is_array()) {
        return false;
    }
    for (const json11::Json &task : data.array_items()) {
        const json11::Json &state = task["task_state"];
        // A task that is not an object, or has no task_state, reads as state 0 and so counts as
        // open.
        const int value = state.is_number() ? state.int_value() : 0;
        // Returns at the first open task; a list whose tasks are all in other states, such as 2,
        // gives false.
        if (value == 0 || value == 1) {
            return true;
        }
    }
    return false;
}
