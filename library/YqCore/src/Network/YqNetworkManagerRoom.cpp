/*
 * Handles the room and live-stream calls: entering and leaving the room, extra room info and
 * error-page settings, switching lecturer or current teacher, the rush-start check, starting and
 * stopping the live, push state, quality updates and audience counters. Bodies are built from
 * Cache values, mostly through YqRoomApiHelper::CacheAu or CacheAliveApp, and sent through the
 * YqNetwork singleton. Asynchronous calls answer on a signal; the Sync variants block and return a
 * code. Room entry, setting the current teacher and starting the live also report success or
 * failure under one KPI topic through StandardApiReport. Both push-state readers write the state
 * back to the room-config cache.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqBackendEnv.h"
#include "YqBackendHelpers.h"
#include "YqCommonQuery.h"
#include "YqConfig.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNumberText.h"
#include "YqRoomApiHelper.h"

#include <algorithm>
#include <cctype>
#include <limits>

// ---- Room entry and room information ----

namespace {
namespace roomapi {

// The KPI topic used by the enter-room and set-current-teacher reports; StartLive writes the same
// text as a literal.
constexpr const char *kReportTopic = "startLive:coreAPI";

std::string StringOf(const json11::Json &value) {
    // A missing member is null and reads as "", like any other non-string.
    return value.is_string() ? value.string_value() : std::string();
}

// The CacheAu body plus the caller's request_union_id; it is shared by leave_room and both
// set_current_teacher calls.
json11::Json::object AuWithUnionId(const std::string &strRequestUnionId) {
    json11::Json::object body = YqRoomApiHelper::CacheAu();
    body["request_union_id"] = strRequestUnionId;
    return body;
}

} // namespace roomapi
} // namespace

void YqNetworkManager::EnterRoom() {
    const YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/v2/enter_room", YqRoomApiHelper::CacheAu());
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        std::string err;
        json11::Json answer = YqRoomApiHelper::Parse(text, err);
        if (!err.empty()) {
            // An unparseable answer is replaced by a code 1 record, so the report still says why
            // the entry failed.
            answer = json11::Json::object{{"code", 1}, {"msg", "Parse response error: " + err}};
        }
        // A missing or non-numeric code counts as 1, that is, as a failure.
        const int nCode = answer["code"].is_number() ? answer["code"].int_value() : 1;
        // Both parts are needed: ret OK with {"code":2} is reported as enter_room_failure. The
        // signal still carries only ret.
        const bool ok = ret == API_RET_OK && nCode == 0;
        YqBackendModel::YqLinkReportInfoParam info;
        info.strKpiTopic = roomapi::kReportTopic;
        info.strKpiKey = ok ? "enter_room_success" : "enter_room_failure";
        StandardApiReport(ok, answer, info);
        json11::Json data;
        ValidBody(ret, text, data);
        emit sigEnterRoom(ret);
    });
}

void YqNetworkManager::LeaveLiveRoom(const std::string &strRequestUnionId) {
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client/v2/leave_room", roomapi::AuWithUnionId(strRequestUnionId));
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        // The signal carries only what TransportResult makes of the transport code and the text.
        emit sigLeaveLiveRoom(YqRoomApiHelper::TransportResult(ret, text));
    });
}

void YqNetworkManager::GetAdditionalLiveRoomInfoV3() {
    YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client/v3/get_additional_room_info", YqRoomApiHelper::CacheAu());
    // Sent under the test app id, as GetMivoraErrConfig is.
    request.bUseTestAppId = true;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        const bool ok = ValidBody(ret, text, data);
        emit sigGetAdditionalLiveRoomInfoV3(ret, ok ? data.dump() : std::string());
    });
}

void YqNetworkManager::GetMivoraErrConfig() {
    // The token comes from the login cache; the alive id and app id come from the request-param
    // cache.
    const json11::Json body =
        json11::Json::object{{"alive_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAliveId")},
                             {"token", yqbackendhelpers::CacheText("YqLoginCache.strToken")},
                             {"app_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAppId")}};
    YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/v3/get_trova_err_config", body);
    request.bUseTestAppId = true;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        ValidBody(ret, text, data); // on failure data is null or the code: every member reads ""
        // When ret is not OK, fields is null and every member emitted is "".
        const json11::Json fields = ret == API_RET_OK ? data : json11::Json();
        emit sigGetMivoraErrConfig(ret, roomapi::StringOf(fields["button_type"]),
                                   roomapi::StringOf(fields["content_text"]), roomapi::StringOf(fields["button_text"]),
                                   roomapi::StringOf(fields["button_url"]));
    });
}

int YqNetworkManager::ChangeLecturerSync(std::string &strMsg) {
    Cache *cache = Cache::GetInstance();
    // buz_data carries the group id as wy_roomid, not the room id that other calls send under that
    // name; is_web is always 1.
    const json11::Json::object buzData{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                       {"is_web", 1},
                                       {"wy_roomid", cache->GetString("YqRoomConfigCache.strGroupId")}};
    const json11::Json body = json11::Json::object{{"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                                   {"user_id", cache->GetString("YqRoomConfigCache.strUserId")},
                                                   {"buz_data", buzData}};
    std::string text;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        YqRoomApiHelper::Post("_alive/client/change_lecturer", body), text);
    if (ret != API_RET_OK) {
        // A transport failure returns its code and leaves strMsg as the caller passed it.
        return ret;
    }
    json11::Json answer;
    const int result = YqRoomApiHelper::SyncResult(text, answer);
    // strMsg is overwritten only when the answer has a string "msg", so a refusal carries its
    // message too.
    if (answer["msg"].is_string()) {
        strMsg = answer["msg"].string_value();
    }
    return result;
}

void YqNetworkManager::SetCurrentTeacher(const std::string &strRequestUnionId, bool bInit) {
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client/set_current_teacher", roomapi::AuWithUnionId(strRequestUnionId));
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this, bInit](int ret, const std::string &text) {
        json11::Json data;
        const bool ok = ValidBody(ret, text, data);
        // The signal is emitted before the report is sent.
        emit sigSetCurrentTeacher(ret, bInit);
        YqBackendModel::YqLinkReportInfoParam info;
        info.strKpiTopic = roomapi::kReportTopic;
        info.strKpiKey = ok ? "set_current_teacher_success" : "set_current_teacher_failure";
        StandardApiReport(ok, YqRoomApiHelper::Parse(text), info);
    });
}

int YqNetworkManager::SetCurrentTeacherSync(const std::string &strRequestUnionId) {
    std::string text;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        YqRoomApiHelper::Post("_live_client/set_current_teacher", roomapi::AuWithUnionId(strRequestUnionId)), text);
    json11::Json answer;
    // After a transport failure, answer stays null and the report gets that null answer with a
    // failure key.
    const int result = ret != API_RET_OK ? ret : YqRoomApiHelper::SyncResult(text, answer);
    // Only an answer with code 0 counts as success, not every 2xx answer.
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = roomapi::kReportTopic;
    info.strKpiKey = result == 0 ? "set_current_teacher_success" : "set_current_teacher_failure";
    StandardApiReport(result == 0, answer, info);
    return result;
}

void YqNetworkManager::GetCanRushStartLive(const std::string &strBody, const std::string &strAppId,
                                           const std::string &strH5Host) {
    // The common query carries the login token: the request may only go to
    // a label under the configured H5 host.
    const std::string configured = YqBackendEnv::Load().strH5;
    // Refuses when the app id is not a single DNS label, when the host is empty, or when it
    // differs from the configured H5 host. A refusal emits API_RET_CURL_ERROR with false and sends
    // nothing.
    if (!YqRoomApiHelper::IsDnsLabel(strAppId) || strH5Host.empty() || strH5Host != configured) {
        YQ_LOG_ERROR("[Api] rush start refused: app id '%s' or H5 host '%s' is not allowed.", strAppId.c_str(),
                     strH5Host.c_str());
        emit sigGetCanRushStartLive(API_RET_CURL_ERROR, false);
        return;
    }
    YqHttpRequestParams request;
    request.nMethod = 2;
    // With HOST_FULL_URL, strPath holds the whole URL built by RushStartUrl instead of a path
    // under a configured host.
    request.nHostType = HOST_FULL_URL;
    request.strPath = YqRoomApiHelper::RushStartUrl(strAppId, strH5Host);
    request.strBody = strBody;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        const bool ok = ValidBody(ret, text, data);
        const json11::Json &successful = data["is_successful"];
        // Only ValidBody passing together with an is_successful equal to the number 1 gives true;
        // a text "1" or a JSON true gives false.
        emit sigGetCanRushStartLive(ret, ok && successful.is_number() && successful.number_value() == 1.0);
    });
}

void YqNetworkManager::ManualStop(std::string strBody) {
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.strPath = "_alive/client/manual_stop";
    // strBody is taken by value and moved into the request.
    request.strBody = std::move(strBody);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        emit sigManualStop(YqRoomApiHelper::TransportResult(ret, text));
    });
}

void YqNetworkManager::GetRoomShareURL(bool bInit) {
    // is_anchor is always 0. Only the bizData wrapper is sent, without a top-level app id or
    // token.
    const json11::Json::object bizData{{"alive_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAliveId")},
                                       {"is_anchor", 0}};
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_alive/pc_teacher/teacher_go_to_alive", json11::Json::object{{"bizData", bizData}});
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this, bInit](int ret, const std::string &text) {
        json11::Json data;
        if (!ValidBody(ret, text, data)) {
            emit sigGetRoomShareURL(ret, "", "", "", "", false);
            return;
        }
        std::vector<std::string> urls;
        // The order of names fixes the order of the URLs on the signal. The first member that is
        // not a string aborts with API_RET_BAD_FIELD, and bInit is echoed only on success.
        for (const char *name : {"page_url", "short_url", "little_program", "short_page_url"}) {
            if (!data[name].is_string()) {
                emit sigGetRoomShareURL(API_RET_BAD_FIELD, "", "", "", "", false);
                return;
            }
            urls.push_back(data[name].string_value());
        }
        emit sigGetRoomShareURL(API_RET_OK, urls[0], urls[1], urls[2], urls[3], bInit);
    });
}

void YqNetworkManager::GetRetweetList() {
    const json11::Json body =
        json11::Json::object{{"app_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAppId")},
                             {"token", yqbackendhelpers::CacheText("YqRequestParamCache.strToken")},
                             {"alive_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAliveId")}};
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client_inside/retweet/get_trtc_retweet_list", body);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        // Each failure stage gives its own code: transport, API_RET_NOT_JSON, API_RET_BAD_FIELD
        // for a non-numeric code, then API_RET_SERVER_CODE.
        if (ret != API_RET_OK) {
            emit sigGetRetweetList(ret, false);
            return;
        }
        std::string err;
        const json11::Json answer = YqRoomApiHelper::Parse(text, err);
        if (!err.empty()) {
            emit sigGetRetweetList(API_RET_NOT_JSON, false);
            return;
        }
        const json11::Json &code = answer["code"];
        if (!code.is_number()) {
            emit sigGetRetweetList(API_RET_BAD_FIELD, false);
            return;
        }
        if (code.int_value() != 0) {
            emit sigGetRetweetList(API_RET_SERVER_CODE, false);
            return;
        }
        // Whether the data holds an open relay task is left to HasOpenRelayTask.
        emit sigGetRetweetList(API_RET_OK, YqRoomApiHelper::HasOpenRelayTask(answer["data"]));
    });
}

// ---- Live start, stop and push state ----

namespace {
namespace liveapi {

// Seconds: the start may take the backend a while, but not hours.
constexpr int kStartLiveTimeout = 10;

} // namespace liveapi
} // namespace

void YqNetworkManager::StartLive(const std::string &strBody) {
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.strPath = "_live_client/start_live";
    request.strBody = strBody;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        YqBackendModel::YqLinkReportInfoParam info;
        info.strKpiTopic = "startLive:coreAPI";
        if (ret != API_RET_OK) {
            info.strKpiKey = "start_live_failure";
            // After a transport failure the signal is emitted first, then a report with a null
            // answer; the parse-failure branch below reports first.
            emit sigStartLive(ret, 1);
            StandardApiReport(false, json11::Json(), info);
            return;
        }
        std::string err;
        const json11::Json answer = YqRoomApiHelper::Parse(text, err);
        if (!err.empty()) {
            info.strKpiKey = "start_live_failure";
            StandardApiReport(false, json11::Json::object{{"code", 1}, {"msg", "Parse response error: " + err}}, info);
            emit sigStartLive(API_RET_NOT_JSON, 1);
            return;
        }
        const int nCode = answer["code"].is_number() ? answer["code"].int_value() : 1;
        info.strKpiKey = nCode == 0 ? "start_live_success" : "start_live_failure";
        // A 2xx answer always emits API_RET_OK; the server's verdict is the second argument, so
        // {"code":3} emits (API_RET_OK, 3) and reports start_live_failure.
        emit sigStartLive(API_RET_OK, nCode);
        StandardApiReport(nCode == 0, answer, info);
    });
}

int YqNetworkManager::StartLiveSync(std::string &strMsg) {
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流启动：");
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["wy_roomid"] = cache->GetString("YqRoomConfigCache.strRoomId");
    body["user_id"] = cache->GetString("YqRoomConfigCache.strUserId");
    body["client_type"] = 1;
    body["is_trova"] = false;
    body["universal_union_id"] = "";
    body["universal_open_id"] = "";
    body["profile"] = cache->GetString("YqVideoProfileCache.strProfile");
    body["device_type"] = "trova_client";
    body["bitrate"] = cache->GetInt("YqVideoProfileCache.nBitrate");
    body["is_use_camera_1080p"] = cache->GetBool("YqVideoProfileCache.bIsUseCamera1080p");
    YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/start_live", body);
    const int timeout = YqConfig::GetInstance()->GetIntValue(0, "Basic", "StartLiveTimeOut");
    // A configured StartLiveTimeOut above 0 is used as it is, so 25 stays 25; 0 or a negative
    // value falls back to 10 seconds.
    request.nTimeout = timeout > 0 ? timeout : liveapi::kStartLiveTimeout;
    std::string text;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(request, text); // a failed transfer leaves text empty
    json11::Json answer;
    // An answer that is not JSON or has no numeric code is no started live.
    const int result = YqRoomApiHelper::SyncResult(text, answer);
    // strMsg changes only when "msg" is present, and a non-string msg sets it to "".
    if (!answer["msg"].is_null()) {
        strMsg = answer["msg"].is_string() ? answer["msg"].string_value() : std::string();
    }
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流结束 code = %d", result);
    return result;
}

void YqNetworkManager::StopLive(const std::string &strRequestUnionId) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    // user_id is taken from the request-param cache here, but from the room-config cache in
    // StartLiveSync.
    body["user_id"] = cache->GetString("YqRequestParamCache.strUserId");
    body["wy_roomid"] = cache->GetString("YqRoomConfigCache.strRoomId");
    body["is_trova"] = false;
    body["universal_union_id"] = "";
    body["universal_open_id"] = "";
    body["request_union_id"] = strRequestUnionId;
    const YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/stop_live", body);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        emit sigStopLive(YqRoomApiHelper::TransportResult(ret, text));
    });
}

void YqNetworkManager::GetLiveRoomPushState(int nCallSource) {
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client/v2/get_push_state", YqRoomApiHelper::CacheAliveApp());
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this, nCallSource](int ret, const std::string &text) {
        json11::Json data;
        if (!ValidBody(ret, text, data)) {
            // On failure listeners get push state 0 with the code.
            emit sigGetLiveRoomPushState(ret, 0, nCallSource);
            return;
        }
        const json11::Json &state = data["push_state"];
        if (!state.is_number()) {
            emit sigGetLiveRoomPushState(API_RET_BAD_FIELD, 0, nCallSource);
            return;
        }
        const int nPushState = state.int_value();
        // The state is cached before the signal, so slots reading nPushState see the new value.
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", nPushState);
        emit sigGetLiveRoomPushState(API_RET_OK, nPushState, nCallSource);
    });
}

int YqNetworkManager::GetLiveRoomPushStateSync(int &nPushState) {
    std::string text;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        YqRoomApiHelper::Post("_live_client/v2/get_push_state", YqRoomApiHelper::CacheAliveApp()), text);
    YQ_LOG_INFO("[Streaming] [push_state] code = %d", ret);
    if (ret != API_RET_OK) {
        // A transport failure returns kEmptyAnswer, not the transport code.
        return YqRoomApiHelper::kEmptyAnswer;
    }
    const json11::Json data = YqRoomApiHelper::Parse(text)["data"];
    // An answer without "data" returns 0 and leaves nPushState and the cache unchanged.
    if (data.is_null()) {
        return 0;
    }
    if (data["push_state"].is_number()) {
        nPushState = data["push_state"].int_value();
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", nPushState);
        YQ_LOG_INFO("[Streaming] [push_state] push_state = %d", nPushState);
    }
    // The code is read from inside "data", not from the answer's top level; when it is missing or
    // not a number, 0 is returned.
    return data["code"].is_number() ? data["code"].int_value() : 0;
}

// This version posts the given room id and the byte and frame rates to the v1 endpoint. The
// profile version posts to v2, and both emit the same sigUpdateQuality.
void YqNetworkManager::UpdateQuality(const std::string &strRoomId, int nVideoByterate, int nVideoFramerate) {
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["wy_roomid"] = strRoomId;
    body["video_byterate"] = nVideoByterate;
    body["video_framerate"] = nVideoFramerate;
    const YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/update_quality", body);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        ValidBody(ret, text, data);
        emit sigUpdateQuality(ret);
    });
}

void YqNetworkManager::UpdateQuality(const YqVideoProfile &profile) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["wy_roomid"] = cache->GetString("YqRoomConfigCache.strRoomId");
    body["user_id"] = cache->GetString("YqRequestParamCache.strUserId");
    body["profile"] = profile.strProfile;
    body["device_type"] = "trova_client";
    body["bitrate"] = profile.nBitrate;
    body["is_use_camera_1080p"] = profile.bIsUseCamera1080p;
    const YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/v2/update_quality", body);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        ValidBody(ret, text, data);
        emit sigUpdateQuality(ret);
    });
}

// ---- Audience counters ----

namespace {

// The like switch: a text is on unless it is "0", a number when above 0.
bool LikeSwitch(const json11::Json &value) {
    if (value.is_string()) {
        // For example "0" gives false, while "1", "" and "abc" give true.
        return value.string_value() != "0";
    }
    // For a number, 3 gives true and 0 or -1 gives false; null, booleans and other types give
    // false.
    return value.is_number() && value.int_value() > 0;
}

// The like count: a text's leading integer (sign kept), a number raised to 0.
int LikeCount(const json11::Json &value) {
    if (value.is_string()) {
        return YqNumberText::LeadingInt(value.string_value());
    }
    // For a number, -5 becomes 0 and 12 stays 12; other non-text types give 0.
    return value.is_number() ? std::max(value.int_value(), 0) : 0;
}

std::string AliveAppBody() {
    Cache *cache = Cache::GetInstance();
    // The alive id and app id body shared by the like-count and v1 online-count calls.
    return json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                             {"app_id", cache->GetString("YqRequestParamCache.strAppId")}})
        .dump();
}

// Reads an online-count answer: false when nothing may be emitted; else the
// server's code and, when it is 0, the total.
bool ReadOnlineCount(int nRet, const std::string &strResp, int &nCode, int &nTotal, bool bCodeZeroOnly) {
    // An empty answer is refused before parsing.
    if (nRet != API_RET_OK || strResp.empty()) {
        return false;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    // An answer without a numeric code or without "data" emits nothing.
    if (!err.empty() || !json["code"].is_number() || json["data"].is_null()) {
        return false;
    }
    nCode = json["code"].int_value();
    // Reset so that a nonzero code is emitted with a total of 0.
    nTotal = 0;
    if (nCode != 0) {
        return !bCodeZeroOnly;
    }
    if (!json["data"]["total"].is_number()) {
        return false;
    }
    // For example {"code":0,"data":{"total":42}} gives code 0 and total 42; {"code":7,"data":{}}
    // gives code 7 and total 0, emitted only when bCodeZeroOnly is false.
    nTotal = json["data"]["total"].int_value();
    return true;
}

} // namespace

void YqNetworkManager::GetLiveRoomHotValue() {
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    // A GET sent to the interactive host instead of the default one.
    params.nHostType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/heat";
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        // -1 marks a rejected answer.
        int heat = -1;
        if (ValidBody(code, resp, data)) {
            heat = data.int_value(); // a "data" that is no number counts as 0
        }
        emit sigGetLiveRoomHotValue(code, heat);
    });
}

void YqNetworkManager::GetLiveRoomLikeValue() {
    YqHttpRequestParams params;
    params.nHostType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/thumb_count";
    params.strBody = AliveAppBody();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        if (!ValidBody(code, resp, data)) {
            emit sigGetLiveRoomLikeValue(code, -1, false);
            return;
        }
        const json11::Json &likeSwitch = data["thumb_switch"];
        const json11::Json &likeCount = data["thumb_count"];
        // Both members must be present, in any type; LikeCount and LikeSwitch then turn them into
        // a count and a flag.
        if (likeSwitch.is_null() || likeCount.is_null()) {
            emit sigGetLiveRoomLikeValue(API_RET_BAD_FIELD, -1, false);
            return;
        }
        emit sigGetLiveRoomLikeValue(API_RET_OK, LikeCount(likeCount), LikeSwitch(likeSwitch));
    });
}

void YqNetworkManager::GetOnlineUserListSync() {
    YqHttpRequestParams params;
    params.strPath = "_live_client/online_user_list";
    params.strBody = AliveAppBody();
    std::string resp;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    int code = 0;
    int total = 0;
    // Passing false lets a nonzero server code through. When ReadOnlineCount refuses the answer,
    // no signal is emitted at all, so a caller must not wait for one.
    if (ReadOnlineCount(ret, resp, code, total, false)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}

void YqNetworkManager::GetOnlineUserListV2Sync() {
    Cache *cache = Cache::GetInstance();
    YqHttpRequestParams params;
    params.strPath = "_live_client/online_user_count/2.0.0";
    // The room is named by the group id, and user_type is the text "2".
    params.strBody = json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                                       {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                                       {"room_id", cache->GetString("YqRoomConfigCache.strGroupId")},
                                                       {"user_type", "2"}})
                         .dump();
    std::string resp;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    int code = 0;
    int total = 0;
    // Passing true means a nonzero server code emits nothing; both versions answer on the same
    // sigGetOnlineUserListSync.
    if (ReadOnlineCount(ret, resp, code, total, true)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}
