#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendEnv.h"
#include "YqConfig.h"
#include "YqHttp.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqRedact.h"
#include "YqUseTime.h"

#include <curl/curl.h>

#include <atomic>
#include <ctime>

namespace {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// Values are percent-encoded so that none of them can add keys to the query.
std::string Encode(const std::string &value) {
    char *encoded = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
    if (encoded == nullptr) {
        return std::string();
    }
    std::string out(encoded);
    curl_free(encoded);
    return out;
}

} // namespace

YqBackend *YqBackend::sm_pInstance = nullptr;
std::mutex YqBackend::sm_createMutex;

YqBackend *YqBackend::GetInstance() {
    static std::atomic<YqBackend *> instance{nullptr};
    YqBackend *current = instance.load(std::memory_order_acquire);
    if (current != nullptr) {
        return current;
    }
    std::lock_guard<std::mutex> lock(sm_createMutex);
    if (sm_pInstance == nullptr) {
        sm_pInstance = new YqBackend(); // lives until the process ends
        instance.store(sm_pInstance, std::memory_order_release);
    }
    return sm_pInstance;
}

// OpenSSL 3 locks its shared state itself, so libcurl's library-wide set-up
// is all that is needed here.
YqBackend::YqBackend() {
    curl_global_init(CURL_GLOBAL_ALL);
}

YqBackend::~YqBackend() {
    curl_global_cleanup();
}

void YqBackend::Init() {
    const YqBackendHosts hosts = YqBackendEnv::Load();
    m_strApiBase = "https://" + hosts.strGateway + "/_qt_client/";
    m_strReportBase = "https://" + hosts.strReport + "/";
    m_strH5Host = hosts.strH5;
    m_strInteractiveBase = "https://" + hosts.strInteractive + "/";
    m_strWeChatQrBase = YqBackendEnv::WeChatQrBase();
    m_strTestAppId = YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "test_app_id");
    const std::string ca = YqBackendEnv::CaBundle();
    if (!ca.empty()) {
        YqHttp::SetDefaultCaInfo(ca);
    }
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
    YQ_LOG_INFO("初始化后端服务完成.");
}

std::string YqBackend::BuildUrl(const YqBackendModel::RequestUrlParams &params) const {
    std::string url;
    switch (params.nBaseType) {
    case HOST_REPORT:
        url = m_strReportBase;
        break;
    case HOST_H5:
        url = m_strH5Host;
        break;
    case HOST_INTERACTIVE:
        url = m_strInteractiveBase;
        break;
    case HOST_WECHAT_QR:
        url = m_strWeChatQrBase;
        break;
    case HOST_FULL_URL:
        break;
    default:
        url = m_strApiBase;
        break;
    }
    url += params.strPath;
    if (!params.bAddCommonQuery) {
        return url;
    }
    url += url.find('?') == std::string::npos ? "?" : "&";
    const std::string appId =
        params.bUseTestAppId && !m_strTestAppId.empty() ? m_strTestAppId : CacheText("YqRequestParamCache.strAppId");
    url += "app_id=" + Encode(appId);
    url += "&alive_id=" + Encode(CacheText("YqRequestParamCache.strAliveId"));
    url += std::string("&sw=") + YqConfig::kClientVersion;
    url += "&sv=" + Encode(CacheText("YqRequestParamCache.strCV"));
    url += "&dn=" + Encode(CacheText("YqRequestParamCache.strDN"));
    url += "&real_user_id=" + Encode(CacheText("YqRequestParamCache.strUserId"));
    url += "&token=" + Encode(CacheText("YqRequestParamCache.strToken"));
    return url;
}

bool YqBackend::SendBackendRequestWithResponse(const YqBackendModel::RequestUrlParams &params, json11::Json &jsonOut) {
    YqHttp http;
    http.AddHeader("Content-Type", "application/json");
    const std::string url = BuildUrl(params);
    const std::string body = params.jsonBody.is_null() ? std::string() : params.jsonBody.dump();
    const std::string logUrl = YqRedact::Url(url);
    YQ_LOG_INFO("请求链接begin：%s", logUrl.c_str());
    YQ_LOG_INFO("请求参数：%s.", YqRedact::Body(body).c_str());
    YqUseTime stopwatch;

    bool sent = false;
    if (params.nHttpMethod == 0) {
        sent = http.Post(url.c_str(), body.c_str());
    } else if (params.nHttpMethod == 1) {
        sent = http.Get(url.c_str());
    }

    std::string requestId;
    if (sent) {
        const std::string &answer = http.GetResponse();
        std::string err;
        const json11::Json json = json11::Json::parse(answer, err);
        if (json["requestId"].is_string()) {
            requestId = json["requestId"].string_value();
        }
        YQ_LOG_INFO("[Api] req.url = %s, resp.body = %s, time = %dms.", logUrl.c_str(), YqRedact::Body(answer).c_str(),
                    stopwatch.Result());
        if (params.bRawResponse) {
            jsonOut = json11::Json::object{{"data", answer}};
            YQ_LOG_INFO("请求结束（状态：CustomHandleCode）, id: %s", requestId.c_str());
            return true;
        }
        if (err.empty() && (json.is_object() || json.is_array())) {
            const int code = json["code"].is_number() ? json["code"].int_value() : 0;
            if (code != 0) {
                jsonOut = json;
            } else if (!json["data"].is_null()) {
                jsonOut = json["data"];
                YQ_LOG_INFO("请求结束（状态：Success）, id: %s", requestId.c_str());
                return true;
            }
        }
    }
    if (http.GetErrorCode() == CURLE_OPERATION_TIMEDOUT && params.nHttpMethod >= 0 && params.nHttpMethod <= 1) {
        jsonOut = json11::Json::object{{"code", kTimeoutCode}};
    }
    YQ_LOG_ERROR("请求结束（状态：Failed）, id: %s", requestId.c_str());
    return false;
}

bool YqBackend::SendBackendRequestWithOutResponse(const YqBackendModel::RequestUrlParams &params) {
    json11::Json out;
    return SendBackendRequestWithResponse(params, out);
}

bool YqBackend::ErrorReport(const YqBackendModel::YqErrorReportParam &) {
    return true;
}

// ---- Link reports ----

#include "YqBackendLog.h"
#include "YqLinkReportBody.h"

bool YqBackend::AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                                const std::vector<std::pair<std::string, std::string>> &params) {
    YQ_BACKEND_LOG_BEGIN("链路上报");
    bool ok = false;
    if (m_nStartTime == 0) {
        // Before Init the report host is unknown: nothing may go to a half-built address.
        YQ_LOG_WARN("Link report '%s'/'%s' not sent: the backend is not initialised.", info.strKpiTopic.c_str(),
                    info.strKpiKey.c_str());
    } else {
        YqBackendModel::RequestUrlParams request;
        request.bAddCommonQuery = false;
        request.nBaseType = HOST_REPORT;
        request.nHttpMethod = 0;
        request.strPath = YqLinkReportBody::kPath;
        request.jsonBody = YqLinkReportBody::Sync(info, params, m_nStartTime);
        json11::Json out;
        ok = SendBackendRequestWithResponse(request, out);
    }
    YQ_BACKEND_LOG_END("链路上报", ok);
    return ok;
}

bool YqBackend::AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info) {
    return AliveLinkReport(info, {});
}

bool YqBackend::StandardApiReport(bool bOk, const json11::Json &response,
                                  const YqBackendModel::YqLinkReportInfoParam &info) {
    return AliveLinkReport(info, YqLinkReportBody::OutcomePairs(bOk, response));
}

// ---- Room entry and room information ----

#include "YqLiveRoomCache.h"
#include "YqRoomApiHelper.h"
#include "YqUtils.h"

namespace {
namespace roomapi {

std::string StringOf(const json11::Json &value) {
    return value.is_string() ? value.string_value() : std::string();
}

// Missing or non-numeric: 0; a fraction is cut.
int IntOf(const json11::Json &value) {
    return value.is_number() ? value.int_value() : 0;
}

bool IsObjectOrArray(const json11::Json &value) {
    return value.is_object() || value.is_array();
}

YqBackendModel::RequestUrlParams Post(const std::string &strPath, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = strPath;
    request.jsonBody = body;
    return request;
}

json11::Json::object ParamAu(const YqBackendModel::YqRequestParam &param) {
    return json11::Json::object{
        {"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"user_id", param.strUserId}};
}

void WriteBasicRoomInfo(const json11::Json &data) {
    static const std::pair<const char *, const char *> kTexts[] = {
        {"YqRoomConfigCache.strAppId", "app_id"},
        {"YqRoomConfigCache.strAliveId", "alive_id"},
        {"YqRoomConfigCache.strUserId", "user_id"},
        {"YqRoomConfigCache.strMainTeacherName", "main_teacher_name"},
        {"YqRoomConfigCache.strMainTeacherUserId", "main_teacher_user_id"},
        {"YqRoomConfigCache.strMainTeacherAvatar", "main_teacher_avatar"},
    };
    static const std::pair<const char *, const char *> kMore[] = {
        {"YqRoomConfigCache.strTrtcPcSdkAppId", "trtc_pc_sdk_app_id"},
        {"YqRoomConfigCache.strTrtcPcSign", "trtc_pc_sign"},
        {"YqRoomConfigCache.strRoomId", "room_id"},
        {"YqRoomConfigCache.strGroupId", "group_id"},
        {"YqRoomConfigCache.strAliveTitle", "alive_title"},
    };
    Cache *cache = Cache::GetInstance();
    for (const auto &key : kTexts) {
        cache->Set(key.first, StringOf(data[key.second]));
    }
    cache->Set("YqRoomConfigCache.nPushState", IntOf(data["push_state"]));
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", IntOf(data["is_round_table_on"]));
    for (const auto &key : kMore) {
        cache->Set(key.first, StringOf(data[key.second]));
    }
}

void FillRoomCache(const json11::Json &data, YqRoomCache &room) {
    const json11::Json &board = data["white_board"];
    room.stWhiteBoard.strUserId = StringOf(board["user_id"]);
    room.stWhiteBoard.strTaskId = StringOf(board["task_id"]);
    room.stWhiteBoard.nPushState = IntOf(board["push_state"]);
    room.strUserTitle = StringOf(data["user_title"]);
    const std::pair<int YqRoomCache::*, const char *> ints[] = {
        {&YqRoomCache::nViewCount, "view_count"},
        {&YqRoomCache::nAppVersionType, "app_version_type"},
        {&YqRoomCache::nVersionTypeSub, "version_type_sub"},
        {&YqRoomCache::nIsCanExceptional, "is_can_exceptional"},
        {&YqRoomCache::nIsShowViewCount, "is_show_view_count"},
        {&YqRoomCache::nIsShowReward, "is_show_reward"},
        {&YqRoomCache::nIsOnlineOn, "is_online_on"},
        {&YqRoomCache::nIsOnlineList, "is_online_list"},
        {&YqRoomCache::nIsPrizeOn, "is_prize_on"},
        {&YqRoomCache::nIsSignInOn, "is_sign_in_on"},
        {&YqRoomCache::nIsRedPacketOn, "is_red_packet_on"},
        {&YqRoomCache::nIsOpenVote, "is_open_vote"},
        {&YqRoomCache::nIsOpenQus, "is_open_qus"},
        {&YqRoomCache::nZbStartAt, "zb_start_at"},
        {&YqRoomCache::nLivePushTimeLimitMinutes, "live_push_time_limit_minutes"},
        {&YqRoomCache::nFirstActualStartTime, "first_actual_start_time"},
    };
    for (const auto &member : ints) {
        room.*member.first = IntOf(data[member.second]);
    }
}

YqCurrentBackground BackgroundOf(const json11::Json &data) {
    YqCurrentBackground background;
    background.nType = IntOf(data["current_background_type"]);
    if (background.nType == 1) {
        background.strImage = StringOf(data["current_background_value"]);
    } else if (background.nType == 2) {
        background.strValue = StringOf(data["current_background_value"]);
    }
    return background;
}

} // namespace roomapi
} // namespace

bool YqBackend::EnterRoom() {
    YQ_LOG_INFO("真人进房启动：");
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(roomapi::Post("_live_client/v2/enter_room", YqRoomApiHelper::CacheAu()), out);
    YQ_LOG_INFO("真人进房结束（状态：%s）", ok ? "true" : "false");
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    info.strKpiKey = ok ? "enter_room_success" : "enter_room_failure";
    StandardApiReport(ok, out, info);
    return ok;
}

bool YqBackend::LeaveLiveRoom(const YqBackendModel::YqRequestParam &param, const std::string &strUserId,
                              const std::string &strRequestUnionId) {
    YQ_BACKEND_LOG_BEGIN("讲师离房");
    const json11::Json body = json11::Json::object{{"alive_id", param.strAliveId},
                                                   {"app_id", param.strAppId},
                                                   {"user_id", strUserId},
                                                   {"request_union_id", strRequestUnionId}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(roomapi::Post("_live_client/v2/leave_room", body), out);
    YQ_BACKEND_LOG_END("讲师离房", ok);
    return ok;
}

bool YqBackend::GetBasicLiveRoomInfoV3(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取直播间基本信息");
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(
        roomapi::Post("_live_client/v3/get_basic_room_info", roomapi::ParamAu(param)), out);
    if (ok && roomapi::IsObjectOrArray(out)) {
        roomapi::WriteBasicRoomInfo(out);
    }
    YQ_BACKEND_LOG_END("获取直播间基本信息", ok);
    return ok;
}

bool YqBackend::GetAdditionalLiveRoomInfoV3() {
    YQ_BACKEND_LOG_BEGIN("获取直播间额外信息");
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(
        roomapi::Post("_live_client/v3/get_additional_room_info", YqRoomApiHelper::CacheAu()), out);
    if (ok && roomapi::IsObjectOrArray(out)) {
        YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
        YqRoomCache room = roomCache->GetRoomCache();
        roomapi::FillRoomCache(out, room);
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.nUserType", roomapi::IntOf(out["user_type"]));
        cache->Set("YqRoomConfigCache.nIsHeatOn", roomapi::IntOf(out["is_heat_on"]));
        cache->Set("YqRoomConfigCache.strWxNickname", roomapi::StringOf(out["wx_nickname"]));
        if (cache->GetString("YqRoomConfigCache.strWxAvatar").empty()) {
            cache->Set("YqRoomConfigCache.strWxAvatar", roomapi::StringOf(out["wx_avatar"]));
        }
        const YqCurrentBackground background = roomapi::BackgroundOf(out);
        roomCache->SetRoomCache(room);
        roomCache->SetBackgroundInfoCache(background);
    }
    YQ_BACKEND_LOG_END("获取直播间额外信息", ok);
    return ok;
}

bool YqBackend::SetCurrentTeacher(const std::string &strRequestUnionId, std::string &) {
    YQ_BACKEND_LOG_BEGIN("设置当前讲师");
    json11::Json::object body = YqRoomApiHelper::CacheAu();
    body["request_union_id"] = strRequestUnionId;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(roomapi::Post("_live_client/set_current_teacher", body), out);
    YQ_BACKEND_LOG_END("设置当前讲师", ok);
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "";
    info.strKpiKey = ok ? "set_current_teacher_success" : "set_current_teacher_failure";
    StandardApiReport(ok, out, info);
    return ok;
}

bool YqBackend::GetCanRushStartLive(bool &bCanRushStart) {
    YQ_BACKEND_LOG_BEGIN("获取是否可以抢播");
    bCanRushStart = false;
    bool ok = false;
    // The common query carries the token: only a label under the configured
    // H5 host may receive it.
    const std::string appId = Cache::GetInstance()->GetString("YqRequestParamCache.strAppId");
    if (!YqRoomApiHelper::IsDnsLabel(appId) || m_strH5Host.empty()) {
        YQ_LOG_ERROR("[Api] rush start not asked: app id '%s' is not a host label or the backend is not initialised.",
                     appId.c_str());
    } else {
        YqBackendModel::RequestUrlParams request =
            roomapi::Post(YqRoomApiHelper::RushStartUrl(appId, m_strH5Host), YqRoomApiHelper::CacheAu());
        request.nBaseType = HOST_FULL_URL;
        json11::Json out;
        ok = SendBackendRequestWithResponse(request, out);
        if (ok && roomapi::IsObjectOrArray(out)) {
            const json11::Json &successful = out["is_successful"];
            bCanRushStart = successful.is_number() && successful.number_value() == 1.0;
        }
    }
    YQ_BACKEND_LOG_END("获取是否可以抢播", ok);
    return ok;
}

bool YqBackend::ManualStop(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqManualStopParam &stop) {
    YQ_BACKEND_LOG_BEGIN("结束直播");
    const json11::Json::object buzData{
        {"room_id", stop.strRoomId}, {"alive_id", stop.strAliveId}, {"action", stop.strAction}};
    const json11::Json body =
        json11::Json::object{{"app_id", param.strAppId}, {"user_id", stop.strUserId}, {"buz_data", buzData}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(roomapi::Post("_alive/client/manual_stop", body), out);
    YQ_BACKEND_LOG_END("结束直播", ok);
    return ok;
}

bool YqBackend::GetRoomShareURL(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取直播间分享链接");
    const json11::Json::object bizData{{"alive_id", param.strAliveId}, {"is_anchor", 0}};
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(
        roomapi::Post("_alive/pc_teacher/teacher_go_to_alive", json11::Json::object{{"bizData", bizData}}), out);
    ok = ok && roomapi::IsObjectOrArray(out);
    if (ok) {
        YqShareLivingRoomCache share;
        share.strShortUrl = roomapi::StringOf(out["short_url"]);
        share.strLittleProgram = roomapi::StringOf(out["little_program"]);
        share.strPageUrl = roomapi::StringOf(out["page_url"]);
        share.strShortPageUrl = roomapi::StringOf(out["short_page_url"]);
        YqLiveRoomCache::GetInstance()->SetShareLivingRoomCache(share);
    }
    YQ_BACKEND_LOG_END("获取直播间分享链接", ok);
    return ok;
}

bool YqBackend::GetRetweetList(const YqBackendModel::YqRequestParam &param, bool &bShowTip) {
    YQ_BACKEND_LOG_BEGIN("获取转推任务列表");
    const json11::Json body =
        json11::Json::object{{"app_id", param.strAppId}, {"token", param.strToken}, {"alive_id", param.strAliveId}};
    YqBackendModel::RequestUrlParams request = roomapi::Post("_live_client_inside/retweet/get_trtc_retweet_list", body);
    request.bRawResponse = true;
    json11::Json out;
    const bool sent = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(out, answer);
    bool ok = false;
    if (sent && roomapi::IsObjectOrArray(answer) && answer["code"].is_number()) {
        ok = answer["code"].int_value() == 0;
        if (YqRoomApiHelper::HasOpenRelayTask(answer["data"])) {
            bShowTip = true;
        }
    }
    YQ_BACKEND_LOG_END("获取转推任务列表", ok);
    return ok;
}

// ---- Live start, stop and push state ----

#include "YqRoomApiHelper.h"

namespace {
namespace liveapi {

json11::Json::object CacheAliveApp() {
    return json11::Json::object{{"alive_id", Cache::GetInstance()->GetString("YqRequestParamCache.strAliveId")},
                                {"app_id", Cache::GetInstance()->GetString("YqRequestParamCache.strAppId")}};
}

YqBackendModel::RequestUrlParams Post(const std::string &strPath, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = strPath;
    request.jsonBody = body;
    return request;
}

// The result of a start from the core's out value (raw mode).
int StartResult(bool ok, const json11::Json &out, const json11::Json &answer) {
    if (out["code"].is_number() && out["code"].int_value() == YqBackend::kTimeoutCode) {
        return YqBackend::kTimeoutCode;
    }
    if (out.is_null()) {
        return YqRoomApiHelper::kEmptyAnswer;
    }
    if (!ok || (!answer.is_object() && !answer.is_array())) {
        return YqRoomApiHelper::kNotJson;
    }
    return answer["code"].is_number() ? answer["code"].int_value() : YqRoomApiHelper::kNoCode;
}

} // namespace liveapi
} // namespace

int YqBackend::StartLive(const YqBackendModel::YqStreamParam &param, std::string &strMsg) {
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流启动：");
    json11::Json::object body = liveapi::CacheAliveApp();
    body["wy_roomid"] = param.strRoomId;
    body["user_id"] = param.strUserId;
    body["client_type"] = 1;
    body["is_trova"] = param.bIsTrova;
    body["universal_union_id"] = param.strUnionId;
    body["universal_open_id"] = param.strOpenId;
    YqBackendModel::RequestUrlParams request = liveapi::Post("_live_client/start_live", body);
    request.bRawResponse = true;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    if (out["data"].is_string()) {
        answer = YqRoomApiHelper::Parse(out["data"].string_value());
    }
    const int result = liveapi::StartResult(ok, out, answer);
    if (ok && (answer.is_object() || answer.is_array()) && answer["msg"].is_string()) {
        strMsg = answer["msg"].string_value();
    }
    YQ_LOG_INFO("[Api] [LiveRoom] [Streaming] 开始混流结束 code = %d", result);
    // A refusal by the server is a failed start too; the report carries the
    // server's own code and message where an answer arrived.
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    info.strKpiKey = result == 0 ? "start_live_success" : "start_live_failure";
    StandardApiReport(result == 0, answer.is_object() ? answer : out, info);
    return result;
}

bool YqBackend::StopLive(const YqBackendModel::YqStreamParam &param, const std::string &strRequestUnionId) {
    YQ_LOG_INFO("结束混流启动：");
    json11::Json::object body = liveapi::CacheAliveApp();
    body["user_id"] = param.strUserId;
    body["wy_roomid"] = param.strRoomId;
    body["is_trova"] = param.bIsTrova;
    body["universal_union_id"] = param.strUnionId;
    body["universal_open_id"] = param.strOpenId;
    body["request_union_id"] = strRequestUnionId;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(liveapi::Post("_live_client/stop_live", body), out);
    YQ_LOG_INFO("结束混流结束(状态：%s)", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetLiveRoomPushState(json11::Json &out) {
    YQ_BACKEND_LOG_BEGIN("查询直播间推流状态");
    const bool sent =
        SendBackendRequestWithResponse(liveapi::Post("_live_client/v2/get_push_state", liveapi::CacheAliveApp()), out);
    const bool ok = sent && (out.is_object() || out.is_array());
    if (ok && out["push_state"].is_number()) {
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", out["push_state"].int_value());
    }
    YQ_BACKEND_LOG_END("查询直播间推流状态", ok);
    return ok;
}

bool YqBackend::UpdateQuality(const YqBackendModel::YqRequestParam &param,
                              const YqBackendModel::YqUpdateQualityParam &quality) {
    YQ_BACKEND_LOG_BEGIN("修改混流清晰度");
    const json11::Json body = json11::Json::object{{"alive_id", param.strAliveId},
                                                   {"app_id", param.strAppId},
                                                   {"wy_roomid", quality.strRoomId},
                                                   {"video_byterate", quality.nVideoByterate},
                                                   {"video_framerate", quality.nVideoFramerate}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(liveapi::Post("_live_client/update_quality", body), out);
    YQ_BACKEND_LOG_END("修改混流清晰度", ok);
    return ok;
}

// ---- Audience counters ----

// ---- Connect-mic ----

// ---- Mix templates ----

// ---- Room materials ----

// ---- Login and account ----

// ---- Client configuration ----

// ---- Upload token and feedback ----

// ---- Link check, web token and community ----
