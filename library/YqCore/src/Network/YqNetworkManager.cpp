#include "YqNetworkManager.h"

#include "YqCommonQuery.h"
#include "YqNetwork.h"
#include "YqNumberText.h"

#include <QMetaType>

#include <ctime>

YqNetworkManager::YqNetworkManager(QObject *parent) : QObject(parent) {
    qRegisterMetaType<YqSetBeautyConfigType>("YqSetBeautyConfigType");
    qRegisterMetaType<YqSwitchDeviceType>("YqSwitchDeviceType");
    qRegisterMetaType<YqCommonDef::USER_ROLE_TPYE>("YqCommonDef::USER_ROLE_TPYE");
    qRegisterMetaType<YqCommonDef>("YqCommonDef");
    qRegisterMetaType<YqSwitchDeviceParam>("YqSwitchDeviceParam");
    qRegisterMetaType<std::string>("std::string");
}

YqNetworkManager::~YqNetworkManager() = default;

void YqNetworkManager::Init() {
    YqSingleton<YqNetwork>::GetInstance()->Init();
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
}

void YqNetworkManager::ErrorReport(const std::string &, const std::string &) {}

bool YqNetworkManager::ValidBody(int &nCode, const std::string &strResp, json11::Json &jsonData) {
    jsonData = json11::Json();
    if (nCode != API_RET_OK) {
        return false;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    if (!err.empty()) {
        nCode = API_RET_NOT_JSON;
        return false;
    }
    const json11::Json &code = json["code"];
    if (!code.is_number()) {
        nCode = API_RET_BAD_FIELD;
        return false;
    }
    if (code.int_value() != 0) {
        nCode = API_RET_SERVER_CODE;
        jsonData = code;
        return false;
    }
    if (json["data"].is_null()) {
        nCode = API_RET_BAD_FIELD;
        return false;
    }
    jsonData = json["data"];
    return true;
}

// ---- Link reports ----

// ---- Room entry and room information ----

#include "Cache.h"
#include "YqBackendEnv.h"
#include "YqLogDef.h"
#include "YqRoomApiHelper.h"

namespace {
namespace roomapi {

constexpr const char *kReportTopic = "startLive:coreAPI";

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

std::string StringOf(const json11::Json &value) {
    return value.is_string() ? value.string_value() : std::string();
}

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
            answer = json11::Json::object{{"code", 1}, {"msg", "Parse response error: " + err}};
        }
        const int nCode = answer["code"].is_number() ? answer["code"].int_value() : 1;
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
        emit sigLeaveLiveRoom(YqRoomApiHelper::TransportResult(ret, text));
    });
}

void YqNetworkManager::GetAdditionalLiveRoomInfoV3() {
    YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client/v3/get_additional_room_info", YqRoomApiHelper::CacheAu());
    request.bUseTestAppId = true;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        const bool ok = ValidBody(ret, text, data);
        emit sigGetAdditionalLiveRoomInfoV3(ret, ok ? data.dump() : std::string());
    });
}

void YqNetworkManager::GetMivoraErrConfig() {
    const json11::Json body = json11::Json::object{{"alive_id", roomapi::CacheText("YqRequestParamCache.strAliveId")},
                                                   {"token", roomapi::CacheText("YqLoginCache.strToken")},
                                                   {"app_id", roomapi::CacheText("YqRequestParamCache.strAppId")}};
    YqHttpRequestParams request = YqRoomApiHelper::Post("_live_client/v3/get_trova_err_config", body);
    request.bUseTestAppId = true;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        ValidBody(ret, text, data); // on failure data is null or the code: every member reads ""
        const json11::Json fields = ret == API_RET_OK ? data : json11::Json();
        emit sigGetMivoraErrConfig(ret, roomapi::StringOf(fields["button_type"]),
                                   roomapi::StringOf(fields["content_text"]), roomapi::StringOf(fields["button_text"]),
                                   roomapi::StringOf(fields["button_url"]));
    });
}

int YqNetworkManager::ChangeLecturerSync(std::string &strMsg) {
    Cache *cache = Cache::GetInstance();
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
        return ret;
    }
    json11::Json answer;
    const int result = YqRoomApiHelper::SyncResult(text, answer);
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
    if (!YqRoomApiHelper::IsDnsLabel(strAppId) || strH5Host.empty() || strH5Host != configured) {
        YQ_LOG_ERROR("[Api] rush start refused: app id '%s' or H5 host '%s' is not allowed.", strAppId.c_str(),
                     strH5Host.c_str());
        emit sigGetCanRushStartLive(API_RET_CURL_ERROR, false);
        return;
    }
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.nHostType = HOST_FULL_URL;
    request.strPath = YqRoomApiHelper::RushStartUrl(strAppId, strH5Host);
    request.strBody = strBody;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        json11::Json data;
        const bool ok = ValidBody(ret, text, data);
        const json11::Json &successful = data["is_successful"];
        emit sigGetCanRushStartLive(ret, ok && successful.is_number() && successful.number_value() == 1.0);
    });
}

void YqNetworkManager::ManualStop(std::string strBody) {
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.strPath = "_alive/client/manual_stop";
    request.strBody = std::move(strBody);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
        emit sigManualStop(YqRoomApiHelper::TransportResult(ret, text));
    });
}

void YqNetworkManager::GetRoomShareURL(bool bInit) {
    const json11::Json::object bizData{{"alive_id", roomapi::CacheText("YqRequestParamCache.strAliveId")},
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
    const json11::Json body = json11::Json::object{{"app_id", roomapi::CacheText("YqRequestParamCache.strAppId")},
                                                   {"token", roomapi::CacheText("YqRequestParamCache.strToken")},
                                                   {"alive_id", roomapi::CacheText("YqRequestParamCache.strAliveId")}};
    const YqHttpRequestParams request =
        YqRoomApiHelper::Post("_live_client_inside/retweet/get_trtc_retweet_list", body);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int ret, const std::string &text) {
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
        emit sigGetRetweetList(API_RET_OK, YqRoomApiHelper::HasOpenRelayTask(answer["data"]));
    });
}

// ---- Live start, stop and push state ----

#include "Cache.h"
#include "YqLogDef.h"
#include "YqRoomApiHelper.h"

namespace {
namespace liveapi {

// Seconds: the start may take the backend a while, but not hours.
constexpr int kStartLiveTimeout = 10;

json11::Json::object CacheAliveApp() {
    Cache *cache = Cache::GetInstance();
    return json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                {"app_id", cache->GetString("YqRequestParamCache.strAppId")}};
}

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
        emit sigStartLive(API_RET_OK, nCode);
        StandardApiReport(nCode == 0, answer, info);
    });
}

int YqNetworkManager::StartLiveSync(std::string &strMsg) {
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流启动：");
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = liveapi::CacheAliveApp();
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
    request.nTimeout = liveapi::kStartLiveTimeout;
    std::string text;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(request, text); // a failed transfer leaves text empty
    json11::Json answer;
    // An answer that is not JSON or has no numeric code is no started live.
    const int result = YqRoomApiHelper::SyncResult(text, answer);
    if (!answer["msg"].is_null()) {
        strMsg = answer["msg"].is_string() ? answer["msg"].string_value() : std::string();
    }
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流结束 code = %d", result);
    return result;
}

void YqNetworkManager::StopLive(const std::string &strRequestUnionId) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = liveapi::CacheAliveApp();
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
        YqRoomApiHelper::Post("_live_client/v2/get_push_state", liveapi::CacheAliveApp());
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this, nCallSource](int ret, const std::string &text) {
        json11::Json data;
        if (!ValidBody(ret, text, data)) {
            emit sigGetLiveRoomPushState(ret, 0, nCallSource);
            return;
        }
        const json11::Json &state = data["push_state"];
        if (!state.is_number()) {
            emit sigGetLiveRoomPushState(API_RET_BAD_FIELD, 0, nCallSource);
            return;
        }
        const int nPushState = state.int_value();
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", nPushState);
        emit sigGetLiveRoomPushState(API_RET_OK, nPushState, nCallSource);
    });
}

int YqNetworkManager::GetLiveRoomPushStateSync(int &nPushState) {
    std::string text;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        YqRoomApiHelper::Post("_live_client/v2/get_push_state", liveapi::CacheAliveApp()), text);
    YQ_LOG_INFO("[Streaming] [push_state] code = %d", ret);
    if (ret != API_RET_OK) {
        return YqRoomApiHelper::kEmptyAnswer;
    }
    const json11::Json data = YqRoomApiHelper::Parse(text)["data"];
    if (data.is_null()) {
        return 0;
    }
    if (data["push_state"].is_number()) {
        nPushState = data["push_state"].int_value();
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", nPushState);
        YQ_LOG_INFO("[Streaming] [push_state] push_state = %d", nPushState);
    }
    return data["code"].is_number() ? data["code"].int_value() : 0;
}

void YqNetworkManager::UpdateQuality(const std::string &strRoomId, int nVideoByterate, int nVideoFramerate) {
    json11::Json::object body = liveapi::CacheAliveApp();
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
    json11::Json::object body = liveapi::CacheAliveApp();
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

#include "Cache.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// The like switch: a text is on unless it is "0", a number when above 0.
bool LikeSwitch(const json11::Json &value) {
    if (value.is_string()) {
        return value.string_value() != "0";
    }
    return value.is_number() && value.int_value() > 0;
}

// The like count: a text's leading integer (sign kept), a number raised to 0.
int LikeCount(const json11::Json &value) {
    if (value.is_string()) {
        return YqNumberText::LeadingInt(value.string_value());
    }
    return value.is_number() ? std::max(value.int_value(), 0) : 0;
}

std::string AliveAppBody() {
    Cache *cache = Cache::GetInstance();
    return json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                             {"app_id", cache->GetString("YqRequestParamCache.strAppId")}})
        .dump();
}

// Reads an online-count answer: false when nothing may be emitted; else the
// server's code and, when it is 0, the total.
bool ReadOnlineCount(int nRet, const std::string &strResp, int &nCode, int &nTotal, bool bCodeZeroOnly) {
    if (nRet != API_RET_OK || strResp.empty()) {
        return false;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    if (!err.empty() || !json["code"].is_number() || json["data"].is_null()) {
        return false;
    }
    nCode = json["code"].int_value();
    nTotal = 0;
    if (nCode != 0) {
        return !bCodeZeroOnly;
    }
    if (!json["data"]["total"].is_number()) {
        return false;
    }
    nTotal = json["data"]["total"].int_value();
    return true;
}

} // namespace

void YqNetworkManager::GetLiveRoomHotValue() {
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.nHostType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/heat";
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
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
    if (ReadOnlineCount(ret, resp, code, total, false)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}

void YqNetworkManager::GetOnlineUserListV2Sync() {
    Cache *cache = Cache::GetInstance();
    YqHttpRequestParams params;
    params.strPath = "_live_client/online_user_count/2.0.0";
    params.strBody = json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                                       {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                                       {"room_id", cache->GetString("YqRoomConfigCache.strGroupId")},
                                                       {"user_type", "2"}})
                         .dump();
    std::string resp;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    int code = 0;
    int total = 0;
    if (ReadOnlineCount(ret, resp, code, total, true)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}

// ---- Connect-mic ----

#include "Cache.h"
#include "YqConfig.h"
#include "YqConnectMicUserList.h"
#include "YqJoinLiveReport.h"

namespace connect_mic_api {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

YqHttpRequestParams Request(const char *path, const json11::Json::object &body) {
    YqHttpRequestParams request;
    request.strPath = path;
    request.strBody = json11::Json(body).dump();
    return request;
}

YqHttpRequestParams Request(const char *path, const std::string &body) {
    YqHttpRequestParams request;
    request.strPath = path;
    request.strBody = body;
    return request;
}

json11::Json::object AppAndAlive() {
    return {{"alive_id", CacheText("YqRequestParamCache.strAliveId")},
            {"app_id", CacheText("YqRequestParamCache.strAppId")}};
}

json11::Json::object AutoConnectMicBody() {
    json11::Json::object body = AppAndAlive();
    body["user_id"] = CacheText("YqRequestParamCache.strUserId");
    body["wy_roomid"] = CacheText("YqRoomConfigCache.strRoomId");
    body["sw"] = YqConfig::kClientVersion;
    return body;
}

json11::Json Parse(const std::string &text) {
    std::string err;
    json11::Json json = json11::Json::parse(text, err);
    return err.empty() ? json : json11::Json();
}

// A 2xx answer whose numeric "code" is not 0 is a refusal, not a success.
int RefusedOrTransportCode(int code, const std::string &body) {
    if (code != API_RET_OK) {
        return code;
    }
    const json11::Json answer = Parse(body);
    const json11::Json &serverCode = answer["code"];
    return serverCode.is_number() && serverCode.int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

// The switch answer carries the server's verdict in "code", "bizCode" and
// "msg"; msg is handed on whenever the three are readable.
int SwitchDeviceResult(int code, const std::string &body, std::string &msg) {
    msg.clear();
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(body, err);
    if (!err.empty()) {
        return API_RET_NOT_JSON;
    }
    if (!json["code"].is_number()) {
        return API_RET_SERVER_CODE;
    }
    if (!json["bizCode"].is_number() || !json["msg"].is_string()) {
        return API_RET_BAD_FIELD;
    }
    msg = json["msg"].string_value();
    return json["code"].int_value() == 0 ? API_RET_OK : API_RET_SERVER_CODE;
}

// A refused or slow switch must not hold a pool thread for long.
constexpr int kSwitchDeviceTimeoutSec = 10;

} // namespace connect_mic_api

void YqNetworkManager::GetConnectMicUserList(bool bInit) {
    using namespace connect_mic_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/connect/connect_user_list", AppAndAlive()),
        [this, bInit](int code, const std::string &body) {
            json11::Json data;
            const bool ok = ValidBody(code, body, data);
            emit sigGetConnectMicUserList(code, ok ? data.dump() : std::string(), bInit);
        });
}

bool YqNetworkManager::GetConnectMicUserListSync() {
    using namespace connect_mic_api;
    std::string body;
    const int code = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        Request("_live_client/connect/connect_user_list", AppAndAlive()), body);
    std::string err;
    const json11::Json json = json11::Json::parse(body, err);
    if (code != API_RET_OK || !err.empty()) {
        return false;
    }
    const json11::Json &serverCode = json["code"];
    if (serverCode.is_null() || (serverCode.is_number() && serverCode.int_value() != 0) || json["data"].is_null()) {
        return false;
    }
    return YqConnectMicUserList::Store(json["data"]);
}

void YqNetworkManager::AgreeStudentConnectMic(const std::string &strToUserId, const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = AppAndAlive();
    body["from_user_id"] = CacheText("YqRoomConfigCache.strUserId");
    body["from_user_name"] = CacheText("YqRoomConfigCache.strWxNickname");
    body["from_user_avatar"] = CacheText("YqRoomConfigCache.strWxAvatar");
    body["to_user_id"] = strToUserId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(Request("_live_client/connect/agree-applied", body),
                                                        [this, strEvent](int code, const std::string &answer) {
                                                            json11::Json data;
                                                            ValidBody(code, answer, data);
                                                            emit sigAgreeStudentConnectMic(code, strEvent);
                                                        });
}

void YqNetworkManager::InviteConnect(const std::string &strBody, const std::string &strEvent) {
    using namespace connect_mic_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/connect/invite_connect", strBody), [this, strEvent](int code, const std::string &answer) {
            emit sigInviteConnect(RefusedOrTransportCode(code, answer), strEvent);
        });
}

void YqNetworkManager::JoinLiveV2(int nCallSource) {
    using namespace connect_mic_api;
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = AppAndAlive();
    body["user_id"] = CacheText("YqRequestParamCache.strUserId");
    body["camera_on"] = cache->GetBool("YqDeviceInfoCache.bCameraActive") ? 1 : 0;
    body["mic_on"] = cache->GetBool("YqDeviceInfoCache.bMicphoneActive") ? 1 : 0;
    body["can_switch_camera"] = 1;
    body["from_user_name"] = CacheText("YqRoomConfigCache.strWxNickname");
    body["from_user_avatar"] = CacheText("YqRoomConfigCache.strWxAvatar");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/v2/join_live", body), [this, nCallSource](int code, const std::string &answer) {
            json11::Json data;
            const bool ok = ValidBody(code, answer, data);
            // Only an accepted entry is a success, in the report as in the signal.
            StandardApiReport(ok, Parse(answer), YqJoinLiveReport::Info(ok));
            emit sigJoinLiveV2(code, nCallSource);
        });
}

void YqNetworkManager::QuitLiveV2(const std::string &strTargetUserId, const std::string &strDestUserId,
                                  YqCommonDef::USER_ROLE_TPYE nDestUserType, const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = AppAndAlive();
    body["user_id"] = CacheText("YqRoomConfigCache.strUserId");
    body["wy_roomid"] = CacheText("YqRoomConfigCache.strRoomId");
    body["target_user_id"] = strTargetUserId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/v2/quit_live", body),
        [this, strDestUserId, nDestUserType, strEvent](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigQuitLiveV2(code, strDestUserId, nDestUserType, strEvent);
        });
}

void YqNetworkManager::GetAutoConnectMicState() {
    using namespace connect_mic_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/v2/get_auto_connect_mic_state", AutoConnectMicBody()),
        [this](int code, const std::string &answer) {
            json11::Json data;
            const bool ok = ValidBody(code, answer, data);
            emit sigGetAutoConnectMicState(code, ok ? data.dump() : std::string());
        });
}

void YqNetworkManager::SetAutoConnectMicState(const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = AutoConnectMicBody();
    body["state"] = Cache::GetInstance()->GetBool("YqRoomConfigCache.bAutoConnectMicState");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(Request("_live_client/v2/update_auto_connect_mic_state", body),
                                                        [this, strEvent](int code, const std::string &answer) {
                                                            json11::Json data;
                                                            ValidBody(code, answer, data);
                                                            emit sigSetAutoConnectMicState(code, strEvent);
                                                        });
}

void YqNetworkManager::SwitchDeviceV3(const std::string &strBody, YqSwitchDeviceType eType, YqSwitchDeviceParam stParam,
                                      bool bCamera, const std::string &strEvent) {
    using namespace connect_mic_api;
    YqHttpRequestParams request = Request("_live_client/v3/switch_device", strBody);
    request.nTimeout = kSwitchDeviceTimeoutSec;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        request, [this, eType, stParam, bCamera, strEvent](int code, const std::string &answer) {
            std::string msg;
            const int ret = SwitchDeviceResult(code, answer, msg);
            emit sigSwitchDeviceV3(ret, msg, eType, stParam, bCamera, strEvent);
        });
}

void YqNetworkManager::GetInviteTeacherUrl() {
    using namespace connect_mic_api;
    json11::Json::object body = AppAndAlive();
    body["token"] = CacheText("YqRequestParamCache.strToken");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("yq.base.get_invite_short_url/1.0.0", body), [this](int code, const std::string &answer) {
            json11::Json data;
            std::string inviteUrl;
            std::string wxCodeUrl;
            if (ValidBody(code, answer, data)) {
                if (data["invite_url"].is_string() && data["wx_code_url"].is_string()) {
                    inviteUrl = data["invite_url"].string_value();
                    wxCodeUrl = data["wx_code_url"].string_value();
                } else {
                    code = API_RET_BAD_FIELD;
                }
            }
            emit sigGetInviteTeacherUrl(code, inviteUrl, wxCodeUrl);
        });
}

// ---- Mix templates ----

#include "Cache.h"

namespace mix_template_api {

YqHttpRequestParams Request(const char *path, const std::string &body) {
    YqHttpRequestParams request;
    request.strPath = path;
    request.strBody = body;
    return request;
}

json11::Json::object AppAndAlive() {
    Cache *cache = Cache::GetInstance();
    return {{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
            {"app_id", cache->GetString("YqRequestParamCache.strAppId")}};
}

} // namespace mix_template_api

void YqNetworkManager::UpdateTemplateV2(const std::string &strBody) {
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        mix_template_api::Request("_live_client/v2/update_template", strBody),
        [this](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigUpdateTemplateV2(code);
        });
}

void YqNetworkManager::GetCurrentCustomTemplateV2(bool bOperateScene, bool bIsCheck) {
    using namespace mix_template_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/v2/get_current_custom_template", json11::Json(AppAndAlive()).dump()),
        [this, bOperateScene, bIsCheck](int code, const std::string &answer) {
            json11::Json data;
            const bool ok = ValidBody(code, answer, data);
            emit sigGetCurrentCustomTemplateV2(code, ok ? data.dump() : std::string(), bOperateScene, bIsCheck);
        });
}

void YqNetworkManager::UpdateCustomTemplateV2(const std::string &strUpdateCustomTemplateV2Data,
                                              const std::string &strUserId, const std::string &sharedUserId,
                                              int nPIPState, int nOperateScene, int nCurrentScene) {
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        mix_template_api::Request("_live_client/v2/update_custom_template", strUpdateCustomTemplateV2Data),
        [=](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigUpdateCustomTemplateV2(code, strUpdateCustomTemplateV2Data, strUserId, sharedUserId, nPIPState,
                                           nOperateScene, nCurrentScene);
        });
}

void YqNetworkManager::UpdateSort(const std::vector<std::string> &vecUserIds, const std::string &strSrcUserId,
                                  const std::string &strDestUserId) {
    using namespace mix_template_api;
    json11::Json::object body = AppAndAlive();
    body["wy_roomid"] = Cache::GetInstance()->GetString("YqRoomConfigCache.strRoomId");
    body["user_ids"] = json11::Json::array(vecUserIds.begin(), vecUserIds.end());
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        Request("_live_client/update_sort", json11::Json(body).dump()),
        [this, strSrcUserId, strDestUserId](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigUpdateSort(code, strSrcUserId, strDestUserId);
        });
}

// ---- Room materials ----

#include "Cache.h"

void YqNetworkManager::BackgroundInfo() {
    // Before Init the gateway is not known yet: nothing is sent. Room entry
    // asks for the background whether or not the client was initialised.
    if (m_nStartTime == 0) {
        emit sigBackgroundInfo(API_RET_CURL_ERROR, std::string());
        return;
    }
    Cache *cache = Cache::GetInstance();
    YqHttpRequestParams request;
    request.strPath = "_live_client/background_info";
    request.strBody =
        json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                          {"app_id", cache->GetString("YqRequestParamCache.strAppId")}})
            .dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int code, const std::string &answer) {
        json11::Json data;
        const bool ok = ValidBody(code, answer, data);
        emit sigBackgroundInfo(code, ok ? data.dump() : std::string());
    });
}

// ---- Login and account ----

#include "Cache.h"
#include "YqCommonCache.h"
#include "YqLogDef.h"
#include "YqRedact.h"

#include <cctype>

namespace {

enum class AccountType { String, Number, Flag };

struct AccountMember {
    const char *json;
    const char *key;
    AccountType type;
};

// The account record of a confirmed login, in the order it is applied.
const AccountMember kAccountMembers[] = {
    {"openid", "YqLoginCache.strOpenid", AccountType::String},
    {"nickname", "YqLoginCache.strNickname", AccountType::String},
    {"sex", "YqLoginCache.nSex", AccountType::Number},
    {"language", "YqLoginCache.nLanguage", AccountType::Number},
    {"lumo_user_id", "YqLoginCache.nLumoUserId", AccountType::Number},
    {"city", "YqLoginCache.strCity", AccountType::String},
    {"province", "YqLoginCache.strProvince", AccountType::String},
    {"country", "YqLoginCache.strCountry", AccountType::String},
    {"headimgurl", "YqLoginCache.strHeadImg", AccountType::String},
    {"unionid", "YqLoginCache.strUnionId", AccountType::String},
    {"is_bind_phone", "YqLoginCache.bIsBindPhone", AccountType::Flag},
    {"is_teacher", "YqLoginCache.bIsTeacher", AccountType::Flag},
    {"b_user_id", "YqLoginCache.strUserId", AccountType::String},
    {"phone_number", "YqLoginCache.strPhoneNumber", AccountType::String},
    {"is_set_password", "YqLoginCache.bIsSetPassword", AccountType::Flag},
    {"is_bind_wx", "YqLoginCache.bIsBindWx", AccountType::Flag},
    {"is_verified", "YqLoginCache.bIsVerified", AccountType::Flag},
    {"corp_id", "YqLoginCache.corpId", AccountType::String},
    {"app_id", "YqLoginCache.strAppId", AccountType::String},
    {"is_training", "YqLoginCache.bIsTraining", AccountType::Flag},
};

// Members present with the expected JSON type are written; others leave their key.
void ApplyAccount(const json11::Json &data) {
    Cache *cache = Cache::GetInstance();
    for (const AccountMember &member : kAccountMembers) {
        const json11::Json &value = data[member.json];
        if (member.type == AccountType::String && value.is_string()) {
            cache->Set(member.key, value.string_value());
        } else if (member.type == AccountType::Number && value.is_number()) {
            cache->Set(member.key, value.int_value());
        } else if (member.type == AccountType::Flag && value.is_number()) {
            cache->Set(member.key, value.int_value() == 1);
        }
    }
}

// An answer as it may be logged: the account record is personal data and
// the login members are secrets, so "data" keeps only its member names.
std::string LoggableLoginAnswer(const json11::Json &answer) {
    if (!answer.is_object()) {
        return YqRedact::Body(answer.dump());
    }
    json11::Json::object members = answer.object_items();
    const auto data = members.find("data");
    if (data != members.end() && data->second.is_object()) {
        json11::Json::object masked;
        for (const auto &member : data->second.object_items()) {
            masked[member.first] = YqRedact::kMask;
        }
        data->second = masked;
    } else if (data != members.end() && !data->second.is_null()) {
        data->second = YqRedact::kMask;
    }
    return YqRedact::Body(json11::Json(members).dump());
}

} // namespace

int YqNetworkManager::GetPhoneVerificationCode(const std::string &strPhone, const std::string &strNationCode) {
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.send_sms_code_not_verify/1.0.0";
    params.strBody = json11::Json(json11::Json::object{{"phone", strPhone}, {"nation_code", strNationCode}}).dump();
    return YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        if (code != API_RET_OK) {
            emit sigGetPhoneVerificationCode(API_RET_CURL_ERROR, std::string());
            return;
        }
        std::string err;
        const json11::Json json = json11::Json::parse(resp, err);
        if (!err.empty()) {
            emit sigGetPhoneVerificationCode(API_RET_NOT_JSON, std::string());
        } else if (!json["msg"].is_string() || !json["code"].is_number()) {
            emit sigGetPhoneVerificationCode(API_RET_BAD_FIELD, std::string());
        } else {
            emit sigGetPhoneVerificationCode(json["code"].int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK,
                                             json["msg"].string_value());
        }
    });
}

int YqNetworkManager::PhoneNumberLogin(const std::string &strPhone, const std::string &strType,
                                       const std::string &strCodeOrPassword) {
    json11::Json::object body{{"phone", strPhone}, {"type", strType}};
    if (strType == "1") {
        body["phone_code"] = strCodeOrPassword;
    } else if (strType == "2") {
        body["password"] = strCodeOrPassword;
    }
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.login/1.0.0";
    params.bUseTestAppId = true;
    params.strUserAgent = "Mivora";
    params.strBody = json11::Json(body).dump();
    return YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        const bool ok = ValidBody(code, resp, data);
        if (data.is_number()) { // the server's code
            emit sigPhoneNumberLogin(code, data.int_value(), std::string(), std::string());
        } else if (!ok) {
            emit sigPhoneNumberLogin(code, 0, std::string(), std::string());
        } else if (data["token"].is_string()) {
            const std::string token = data["token"].string_value();
            Cache::GetInstance()->Set("YqLoginCache.strToken", token);
            emit sigPhoneNumberLogin(API_RET_OK, 0, token, std::string());
        } else {
            emit sigPhoneNumberLogin(API_RET_BAD_FIELD, 0, std::string(), std::string());
        }
    });
}

void YqNetworkManager::TrainingLogin(const std::string &strToken) {
    YQ_LOG_INFO("处理二维码轮询开始");
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.training_login/1.0.0";
    params.bUseTestAppId = true;
    params.strBody = json11::Json(json11::Json::object{{"token", strToken}}).dump();
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp); // the answer alone decides
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    if (!err.empty()) {
        YQ_LOG_WARN("Json response state null.");
        emit sigTrainingLogin(API_RET_BAD_FIELD);
        return;
    }
    YQ_LOG_INFO("jsonData: %s", LoggableLoginAnswer(json).c_str());
    if (json["code"].int_value() != 0) {
        YQ_LOG_WARN("未扫码，二维码轮询中");
        emit sigTrainingLogin(API_RET_SERVER_CODE);
        return;
    }
    const json11::Json &data = json["data"];
    if (data.is_null()) {
        YQ_LOG_WARN("Json response data null.");
        emit sigTrainingLogin(API_RET_BAD_FIELD);
        return;
    }
    Cache::GetInstance()->Set("YqLoginCache.strToken", strToken);
    ApplyAccount(data);
    YqCommonCache::GetInstance()->SetLoginCache();
    emit sigTrainingLogin(API_RET_OK);
    YQ_LOG_INFO("处理二维码轮询结束， 状态成功");
}

void YqNetworkManager::GetWeChatLoginQRCodeUrl(const std::string &) {
    YQ_LOG_INFO("获取二维码接口请求开始");
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.strPath = "yq.base.open.get_auth_url/1.0.0";
    params.bUseTestAppId = true;
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    YQ_LOG_INFO("jsonData: %s", LoggableLoginAnswer(json).c_str());
    const json11::Json &data = json["data"];
    if (!err.empty()) {
        YQ_LOG_WARN("Json response null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), std::string());
    } else if (data.is_null()) {
        YQ_LOG_WARN("Json response data null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), std::string());
    } else if (!data["wx_auth_url"].is_string()) {
        YQ_LOG_WARN("Json response wx_auth_url null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), data["msg"].string_value());
    } else if (!data["state"].is_string()) {
        YQ_LOG_WARN("Json response state null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), data["msg"].string_value());
    } else {
        emit sigGetWeChatLoginQRCodeUrl(API_RET_OK, data["wx_auth_url"].string_value(), data["state"].string_value(),
                                        std::string());
        YQ_LOG_INFO("获取二维码接口请求结束");
    }
}

void YqNetworkManager::GetWxWorkLoginQRCodeUrl(const std::string &strAppId) {
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.strPath = "yq.base.open.qy.login_qrcode/1.0.0";
    if (!strAppId.empty()) {
        params.strPath += "?app_id=" + YqCommonQuery::Encode(strAppId);
    }
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    const json11::Json &data = json["data"];
    const char *warning = nullptr;
    if (!err.empty()) {
        warning = "Json response null.";
    } else if (data.is_null()) {
        warning = "Json response data null.";
    } else if (!data["url"].is_string()) {
        warning = "Json response url null.";
    } else if (!data["token"].is_string()) {
        warning = "Json response token null.";
    }
    if (warning != nullptr) {
        YQ_LOG_WARN("%s", warning);
        emit sigGetWxWorkLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string());
        return;
    }
    emit sigGetWxWorkLoginQRCodeUrl(API_RET_OK, data["url"].string_value(), data["token"].string_value());
}

void YqNetworkManager::Logout() {
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.logout/1.0.0";
    params.strBody =
        json11::Json(json11::Json::object{{"token", Cache::GetInstance()->GetString("YqLoginCache.strToken")}}).dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        // A 2xx answer counts only when the server did not refuse the log-out.
        if (code == API_RET_OK) {
            std::string err;
            const json11::Json json = json11::Json::parse(resp, err);
            if (!err.empty()) {
                code = API_RET_NOT_JSON;
            } else if (json["code"].is_number() && json["code"].int_value() != 0) {
                code = API_RET_SERVER_CODE;
            }
        }
        emit sigLogout(code);
    });
}

// ---- Client configuration ----
#include "Cache.h"
#include "YqBeautyConfigCache.h"
#include "YqConfig.h"
#include "YqLogDef.h"
#include "YqScreenShareSilenceSoftList.h"

#include <cstdlib>

namespace {
namespace clientconfig {

std::string LoginToken() {
    return Cache::GetInstance()->GetString("YqLoginCache.strToken");
}

// The request's body: json11 writes the members in key order.
std::string Body(const json11::Json::object &members) {
    return json11::Json(members).dump();
}

// A decimal text read as strtol does (leading blanks and a sign, stops at
// the first other character); 0 for anything but a string.
int DecimalText(const json11::Json &value) {
    return value.is_string() ? static_cast<int>(std::strtol(value.string_value().c_str(), nullptr, 10)) : 0;
}

// The transfer's code, 20 for a 2xx answer that is not JSON, 30 for one whose
// numeric "code" is not 0 (a refusal is not a save).
int SaveResult(int code, const std::string &resp) {
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    if (!err.empty()) {
        return API_RET_NOT_JSON;
    }
    return json["code"].is_number() && json["code"].int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

// Text that does not parse is sent as null.
json11::Json ParsedOrNull(const std::string &text) {
    std::string err;
    const json11::Json parsed = json11::Json::parse(text, err);
    return err.empty() ? parsed : json11::Json();
}

} // namespace clientconfig
} // namespace

template <typename Handler>
void YqNetworkManager::QueueEnvelopeRequest(const char *path, const std::string &strBody, bool bUseTestAppId,
                                            Handler handler) {
    YqHttpRequestParams params;
    params.strPath = path;
    params.strBody = strBody;
    params.bUseTestAppId = bUseTestAppId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [handler](int code, const std::string &resp) {
        json11::Json data;
        ValidBody(code, resp, data);
        handler(code, data);
    });
}

void YqNetworkManager::CheckUpdateInfo(const std::string &strDeviceName, bool bInit) {
    Cache *cache = Cache::GetInstance();
    const std::string body = clientconfig::Body({
        {"token", cache->GetString("YqLoginCache.strToken")},
        {"role", cache->GetBool("YqLoginCache.bIsTeacher") ? 0 : 1},
        {"sv", "Windows"},
        {"sw", YqConfig::kClientVersion},
        {"dn", strDeviceName},
        {"client_bitness", cache->GetString("YqRequestParamCache.strClientBitness")},
        {"os_bitness", cache->GetString("YqRequestParamCache.strOSBitness")},
    });
    QueueEnvelopeRequest("yq.base.open.check_version/1.0.0", body, false,
                         [this, bInit](int code, const json11::Json &data) {
                             emit sigCheckUpdateInfo(code, code == API_RET_OK ? data.dump() : std::string(), bInit);
                         });
}

void YqNetworkManager::GetWelcomeParam(const std::string &strDeviceName, const std::string &strClientVersion) {
    const std::string body = clientconfig::Body({
        {"dn", strDeviceName},
        {"sv", Cache::GetInstance()->GetString("YqRequestParamCache.strCV")},
        {"sw", strClientVersion},
    });
    QueueEnvelopeRequest("yq.base.open.get_welcome/1.0.0", body, false, [this](int code, const json11::Json &data) {
        if (code != API_RET_OK) {
            emit sigGetWelcomeParam(code, false, -1, std::string(), std::string());
            return;
        }
        const json11::Json &welcome = data["welcome"];
        const bool available = data["is_available"].bool_value();
        const int uploadLogSwitch = clientconfig::DecimalText(data["upload_log_switch"]);
        Cache::GetInstance()->Set("YqWelcomeCache.nUploadLogSwitch", uploadLogSwitch);
        emit sigGetWelcomeParam(API_RET_OK, available, uploadLogSwitch, welcome["chinese"].string_value(),
                                welcome["english"].string_value());
    });
}

void YqNetworkManager::GetAboutConfig() {
    QueueEnvelopeRequest("yq.config.about/1.0.0", std::string(), false, [this](int code, const json11::Json &data) {
        emit sigGetAboutConfig(code, code == API_RET_OK ? data.dump() : std::string());
    });
}

void YqNetworkManager::GetUserSettingConfig() {
    const std::string body = clientconfig::Body({{"token", clientconfig::LoginToken()}});
    QueueEnvelopeRequest("yq.config.live.get/1.0.0", body, false, [this](int code, const json11::Json &data) {
        if (code != API_RET_OK) {
            emit sigGetUserSettingConfig(code, std::string());
        } else if (data["user_live_config"].is_null()) {
            emit sigGetUserSettingConfig(API_RET_BAD_FIELD, std::string());
        } else {
            emit sigGetUserSettingConfig(API_RET_OK, data["user_live_config"].dump());
        }
    });
}

void YqNetworkManager::SetUserSettingConfig(const std::string &strSettingJson) {
    const std::string body = clientconfig::Body({
        {"token", clientconfig::LoginToken()},
        {"user_live_config", clientconfig::ParsedOrNull(strSettingJson)},
    });
    QueueEnvelopeRequest("yq.config.live.set/1.0.0", body, false,
                         [this](int code, const json11::Json &) { emit sigSetUserSettingConfig(code); });
}

void YqNetworkManager::GetUserBeautyConfig() {
    const std::string body = clientconfig::Body({{"token", clientconfig::LoginToken()}});
    QueueEnvelopeRequest("yq.config.beauty.get/1.0.0", body, false, [this](int code, const json11::Json &data) {
        if (code != API_RET_OK) {
            emit sigGetUserBeautyConfig(code, std::string());
            return;
        }
        if (data["beauty_config"].is_null()) {
            emit sigGetUserBeautyConfig(API_RET_BAD_FIELD, std::string());
            return;
        }
        const std::string beauty = data["beauty_config"].dump();
        YqBeautyConfigCache::SetBeautyConfig(beauty);
        YQ_LOG_INFO("SetBeautyConfig: %s", beauty.c_str());
        emit sigGetUserBeautyConfig(API_RET_OK, beauty);
    });
}

void YqNetworkManager::SetUserBeautyConfig(YqSetBeautyConfigType eType) {
    std::string beauty;
    YqBeautyConfigCache::GetBeautyConfig(beauty);
    YqHttpRequestParams params;
    params.strPath = "yq.config.beauty.set/1.0.0";
    params.strBody = clientconfig::Body({
        {"token", clientconfig::LoginToken()},
        {"beauty_config", clientconfig::ParsedOrNull(beauty)},
    });
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this, eType](int code, const std::string &resp) {
        emit sigSetUserBeautyConfig(clientconfig::SaveResult(code, resp), eType);
    });
}

void YqNetworkManager::GetScreenShareSoftList() {
    const std::string body = clientconfig::Body({{"token", clientconfig::LoginToken()}});
    QueueEnvelopeRequest("yq.config.screen_share_config_list/1.0.0", body, true,
                         [](int code, const json11::Json &data) {
                             if (code == API_RET_OK) {
                                 YqScreenShareSilenceSoftList::SetSoftList(data);
                             }
                         });
}

void YqNetworkManager::GetToolsInfo() {
    Cache *cache = Cache::GetInstance();
    const std::string body = clientconfig::Body({
        {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
        {"token", cache->GetString("YqRequestParamCache.strToken")},
        {"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
    });
    QueueEnvelopeRequest("yq.toolbox.get_layout/1.0.0", body, false, [this](int code, const json11::Json &data) {
        emit sigGetToolsInfo(code, code == API_RET_OK ? data.dump() : std::string());
    });
}

void YqNetworkManager::GetPosition() {
    QueueEnvelopeRequest("get_nation_code_by_ip", std::string(), true, [this](int code, const json11::Json &data) {
        emit sigGetPosition(code, code == API_RET_OK ? data.dump() : std::string());
    });
}

// ---- Upload token and feedback ----
namespace {
namespace uploadfeedback {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// The caller's feedback text as json11 writes it: {} for an empty text,
// null for one that does not parse.
std::string FeedbackBody(const std::string &text) {
    if (text.empty()) {
        return json11::Json(json11::Json::object()).dump();
    }
    std::string err;
    const json11::Json parsed = json11::Json::parse(text, err);
    return err.empty() ? parsed.dump() : json11::Json().dump();
}

// Whether the server took the feedback: a JSON answer whose numeric "code",
// when it has one, is 0.
int FeedbackResult(int code, const std::string &answer) {
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    if (!err.empty() || !(json.is_object() || json.is_array())) {
        return API_RET_NOT_JSON;
    }
    const json11::Json &serverCode = json["code"];
    return serverCode.is_number() && serverCode.int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

} // namespace uploadfeedback
} // namespace

void YqNetworkManager::GetCosToken(const std::string &strTimestamp, const std::string &strLocalPath) {
    const std::string body = json11::Json(json11::Json::object{
                                              {"app_id", uploadfeedback::CacheText("YqRequestParamCache.strAppId")},
                                              {"token", uploadfeedback::CacheText("YqLoginCache.strToken")},
                                          })
                                 .dump();
    // The credentials travel only in the signal; nothing of them is logged here.
    QueueEnvelopeRequest("_alive/client/uploader_file_auth", body, false,
                         [this, strTimestamp, strLocalPath](int code, const json11::Json &data) {
                             emit sigGetCosToken(code, code == API_RET_OK ? data.dump() : std::string(), strTimestamp,
                                                 strLocalPath);
                         });
}

void YqNetworkManager::GetFeedbackQuestionNew() {
    const std::string body = json11::Json(json11::Json::object{
                                              {"app_id", uploadfeedback::CacheText("YqRequestParamCache.strAppId")},
                                              {"token", uploadfeedback::CacheText("YqRequestParamCache.strToken")},
                                              {"alive_id", uploadfeedback::CacheText("YqRequestParamCache.strAliveId")},
                                          })
                                 .dump();
    QueueEnvelopeRequest("yq.log.common.get_question/1.0.0", body, false, [this](int code, const json11::Json &data) {
        emit sigGetFeedbackQuestionNew(code, code == API_RET_OK ? data.dump() : std::string());
    });
}

void YqNetworkManager::SendFeedback(const std::string &strBody) {
    YqHttpRequestParams params;
    params.strPath = "bcs/v1/log/yq.big_class.user.feedback_add";
    params.strBody = uploadfeedback::FeedbackBody(strBody);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &answer) {
        emit sigSendFeedback(uploadfeedback::FeedbackResult(code, answer));
    });
}

// ---- Link check, web token and community ----

namespace {
namespace community {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

std::string CommunityInfoBody() {
    return json11::Json(json11::Json::object{
                            {"alive_id", CacheText("YqRequestParamCache.strAliveId")},
                            {"app_id", CacheText("YqRequestParamCache.strAppId")},
                        })
        .dump();
}

// The bound community's id from the answer's "data", or false when the room
// is not bound or the answer lacks the id.
bool BoundCommunityId(const json11::Json &data, std::string &id) {
    const json11::Json &bound = data["is_bind_community"];
    if (!bound.is_number() || bound.int_value() != 1) {
        return false;
    }
    const json11::Json &item = data["community_item"];
    if (!item.is_object() || !item["community_id"].is_string()) {
        return false;
    }
    id = item["community_id"].string_value();
    return true;
}

} // namespace community
} // namespace

void YqNetworkManager::CheckUrl(const std::string &queryContent, const std::string &appId) {
    json11::Json::object body{
        {"query_content", queryContent},
        {"token", community::CacheText("YqLoginCache.strToken")},
    };
    if (!appId.empty()) {
        body["app_id"] = appId;
    }
    QueueEnvelopeRequest("yq.base.alive.info_by_link/1.0.0", json11::Json(body).dump(), false,
                         [this](int code, const json11::Json &data) {
                             emit sigCheckUrl(code, code == API_RET_OK ? data.dump() : std::string());
                         });
}

void YqNetworkManager::GetH5KoToken() {
    const std::string body = json11::Json(json11::Json::object{
                                              {"app_id", community::CacheText("YqRequestParamCache.strAppId")},
                                              {"user_id", community::CacheText("YqRequestParamCache.strUserId")},
                                              {"token", community::CacheText("YqLoginCache.strToken")},
                                              {"alive_id", community::CacheText("YqRequestParamCache.strAliveId")},
                                          })
                                 .dump();
    QueueEnvelopeRequest("yq.base.get_ko_token/1.0.0", body, false, [this](int code, const json11::Json &data) {
        if (code != API_RET_OK) {
            emit sigGetH5KoToken(code, std::string());
        } else if (data["ko_token"].is_null()) {
            emit sigGetH5KoToken(API_RET_BAD_FIELD, std::string());
        } else {
            emit sigGetH5KoToken(API_RET_OK, data["ko_token"].string_value());
        }
    });
}

void YqNetworkManager::AliveJumpCommunity(const std::string &communityId) {
    const std::string body = json11::Json(json11::Json::object{
                                              {"alive_id", community::CacheText("YqRequestParamCache.strAliveId")},
                                              {"app_id", community::CacheText("YqRequestParamCache.strAppId")},
                                              {"community_id", communityId},
                                              {"live_type", 1},
                                              {"user_id", community::CacheText("YqRequestParamCache.strUserId")},
                                          })
                                 .dump();
    QueueEnvelopeRequest("_alive/client/alive_jump_community", body, false, [this](int code, const json11::Json &data) {
        if (code == API_RET_OK && data["jumpUrl"].is_string()) {
            emit sigAliveJumpCommunity(API_RET_OK, data["jumpUrl"].string_value());
        } else {
            emit sigAliveJumpCommunity(code == API_RET_OK ? API_RET_BAD_FIELD : code, std::string());
        }
    });
}

void YqNetworkManager::GetAliveCommunityInfo() {
    QueueEnvelopeRequest("_alive/client/community/get_alive_community_info", community::CommunityInfoBody(), false,
                         [this](int code, const json11::Json &data) {
                             std::string id;
                             if (code == API_RET_OK && community::BoundCommunityId(data, id)) {
                                 emit sigGetAliveCommunityInfo(API_RET_OK, id);
                             } else {
                                 emit sigGetAliveCommunityInfo(code == API_RET_OK ? API_RET_BAD_FIELD : code,
                                                               std::string());
                             }
                         });
}

bool YqNetworkManager::GetAliveCommunityInfoSync(std::string &communityId) {
    YqHttpRequestParams params;
    params.strPath = "_alive/client/community/get_alive_community_info";
    params.strBody = community::CommunityInfoBody();
    std::string answer;
    const int code = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, answer);
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    if (code != API_RET_OK || !err.empty()) {
        return false;
    }
    // An error code is a failure, not a room without a known community.
    const json11::Json &serverCode = json["code"];
    if (serverCode.is_number() && serverCode.int_value() != 0) {
        return false;
    }
    const json11::Json &data = json["data"];
    if (!serverCode.is_number() || data.is_null()) {
        return true;
    }
    const json11::Json &bound = data["is_bind_community"];
    if (bound.is_number() && bound.int_value() != 1) {
        return false;
    }
    std::string id;
    if (community::BoundCommunityId(data, id)) {
        communityId = id;
    }
    return true;
}
