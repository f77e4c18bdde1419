#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendEnv.h"
#include "YqCommonQuery.h"
#include "YqConfig.h"
#include "YqHttp.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqUseTime.h"

#include <curl/curl.h>

#include <atomic>
#include <ctime>

namespace {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// Answers that the synchronous methods read members from.
bool IsContainer(const json11::Json &value) {
    return value.is_object() || value.is_array();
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
    const std::string appId =
        params.bUseTestAppId && !m_strTestAppId.empty() ? m_strTestAppId : CacheText("YqRequestParamCache.strAppId");
    YqCommonQuery::AppendBase(url, appId);
    return url;
}

bool YqBackend::SendBackendRequestWithResponse(const YqBackendModel::RequestUrlParams &params, json11::Json &jsonOut) {
    if (m_nStartTime == 0 && params.nBaseType != HOST_FULL_URL) {
        // Without Init there is no base address: the path alone would be
        // looked up as a host name.
        YQ_LOG_ERROR("后端服务未初始化, 请求未发送: %s", params.strPath.c_str());
        return false;
    }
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
        YQ_LOG_INFO("[Api] req.url = %s, resp.body = %s, time = %dms.", logUrl.c_str(),
                    params.bPrivateAnswer ? YqRedact::kMask : YqRedact::Body(answer).c_str(), stopwatch.Result());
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

#include "YqBackendLog.h"

bool YqBackend::GetOnlineUserList(int &nTotal, json11::Json &data) {
    YQ_BACKEND_LOG_BEGIN("获取在线学员列表");
    Cache *cache = Cache::GetInstance();
    YqBackendModel::RequestUrlParams params;
    params.strPath = "_live_client/online_user_list";
    params.jsonBody = json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                           {"app_id", cache->GetString("YqRequestParamCache.strAppId")}};
    if (!SendBackendRequestWithResponse(params, data)) {
        YQ_BACKEND_LOG_END("获取在线学员列表", false);
        return false;
    }
    if (!IsContainer(data) || !data["total"].is_number()) {
        return false; // no closing line without a total
    }
    nTotal = data["total"].int_value();
    YQ_BACKEND_LOG_END("获取在线学员列表", true);
    return true;
}

bool YqBackend::GetLiveRoomHotValue(const YqBackendModel::YqRequestParam &, int &nHeat) {
    YQ_BACKEND_LOG_BEGIN("获取直播间热度");
    nHeat = 0;
    YqBackendModel::RequestUrlParams params;
    params.nBaseType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/heat";
    params.nHttpMethod = 1;
    params.jsonBody = json11::Json();
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(params, data) && data.is_number();
    if (ok) {
        nHeat = data.int_value();
    }
    YQ_BACKEND_LOG_END("获取直播间热度", ok);
    return ok;
}

bool YqBackend::GetLiveRoomLikeValue(const YqBackendModel::YqRequestParam &param, int &nLikeValue, bool &bSwitch) {
    YqBackendModel::RequestUrlParams params;
    params.nBaseType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/thumb_count";
    params.jsonBody = json11::Json::object{{"alive_id", param.strAliveId}, {"app_id", param.strAppId}};
    json11::Json data;
    if (!SendBackendRequestWithResponse(params, data) || !IsContainer(data)) {
        return false;
    }
    const json11::Json &likeSwitch = data["thumb_switch"];
    if (likeSwitch.is_string()) {
        bSwitch = likeSwitch.string_value() != "0";
    } else if (likeSwitch.is_number()) {
        bSwitch = likeSwitch.int_value() > 0;
    }
    const json11::Json &likeCount = data["thumb_count"];
    if (likeCount.is_string()) {
        nLikeValue = YqNumberText::LeadingInt(likeCount.string_value());
    } else if (likeCount.is_number()) {
        nLikeValue = std::max(likeCount.int_value(), 0);
    }
    return true;
}

bool YqBackend::ReportLiveRoomHotValue(const YqBackendModel::YqRequestParam &param,
                                       const YqBackendModel::_YqLiveRoomHeatInfo &heatInfo) {
    YQ_BACKEND_LOG_BEGIN("上报直播间热度");
    const json11::Json heat = json11::Json::object{{"teacher_in_heat", heatInfo.nTeacherInHeat},
                                                   {"comment_heat", heatInfo.nCommentHeat},
                                                   {"connect_heat", heatInfo.nConnectHeat},
                                                   {"share_heat", heatInfo.nShareHeat}};
    YqBackendModel::RequestUrlParams params;
    params.nBaseType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/report_heat";
    params.jsonBody = json11::Json::object{{"heat", heat.dump()},
                                           {"app_id", param.strAppId},
                                           {"alive_id", param.strAliveId},
                                           {"user_id", param.strUserId}};
    const bool ok = SendBackendRequestWithOutResponse(params);
    YQ_BACKEND_LOG_END("上报直播间热度", ok);
    return ok;
}

// ---- Connect-mic ----

#include "YqBackendLog.h"
#include "YqConnectMicUserList.h"
#include "YqJoinLiveReport.h"
#include "YqUtils.h"

namespace connect_mic_sync {

YqBackendModel::RequestUrlParams Request(const char *path, const json11::Json::object &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = path;
    request.jsonBody = body;
    return request;
}

json11::Json::object AppAndAlive(const YqBackendModel::YqRequestParam &param) {
    return {{"alive_id", param.strAliveId}, {"app_id", param.strAppId}};
}

json11::Json::object AutoConnectMicBody(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId) {
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = param.strUserId;
    body["wy_roomid"] = strRoomId;
    body["sw"] = param.strSw;
    return body;
}

json11::Json::object SwitchBody(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device) {
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = device.strUserId;
    body["target_user_id"] = device.strTargetUserId;
    if (device.nCameraOn != -1) {
        body["camera_on"] = device.nCameraOn;
    }
    if (device.nMicOn != -1) {
        body["mic_on"] = device.nMicOn;
    }
    return body;
}

} // namespace connect_mic_sync

bool YqBackend::GetConnectMicUserList() {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取连麦用户列表");
    const json11::Json::object body{{"alive_id", CacheText("YqRequestParamCache.strAliveId")},
                                    {"app_id", CacheText("YqRequestParamCache.strAppId")}};
    json11::Json out;
    if (!SendBackendRequestWithResponse(Request("_live_client/connect/connect_user_list", body), out) ||
        !IsContainer(out)) {
        YQ_BACKEND_LOG_END("获取连麦用户列表", false);
        return false;
    }
    if (!YqConnectMicUserList::Store(out)) {
        return false;
    }
    YQ_BACKEND_LOG_END("获取连麦用户列表", true);
    return true;
}

bool YqBackend::AgreeStudentConnectMic(const YqBackendModel::YqRequestParam &param,
                                       const YqIMCustomMsgData_t &msgData) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("同意学员连麦申请");
    json11::Json::object body = AppAndAlive(param);
    body["from_user_id"] = msgData.strFromUserId;
    body["from_user_name"] = msgData.strFromUserName;
    body["from_user_avatar"] = msgData.strFromUserAvatar;
    body["to_user_id"] = msgData.strTargetUserId;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/connect/agree-applied", body));
    YQ_BACKEND_LOG_END("同意学员连麦申请", ok);
    return ok;
}

bool YqBackend::InviteConnect(const YqBackendModel::YqRequestParam &param, const YqIMCustomMsgData_t &msgData,
                              int nSource) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("邀请学员连麦");
    json11::Json::object body = AppAndAlive(param);
    body["source"] = nSource;
    body["from_user_id"] = msgData.strFromUserId;
    body["from_user_name"] = msgData.strFromUserName;
    body["from_user_avatar"] = msgData.strFromUserAvatar;
    body["invite_user_id"] = msgData.strTargetUserId;
    body["invite_user_name"] = msgData.strTargetUserName;
    body["invite_user_avatar"] = msgData.strTargetUserAvatar;
    body["connect_mode"] = msgData.nConnectMode;
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(Request("_live_client/connect/invite_connect", body), out) && IsContainer(out);
    YQ_BACKEND_LOG_END("邀请学员连麦", ok);
    return ok;
}

bool YqBackend::JoinLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqJoinLiveParam &join) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("真人上台");
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = join.strUserId;
    body["camera_on"] = join.nCameraOn;
    body["mic_on"] = join.nMicOn;
    body["can_switch_camera"] = join.nCanSwitchCamera;
    body["from_user_name"] = join.strFromUserName;
    body["from_user_avatar"] = join.strFromUserAvatar;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(Request("_live_client/v2/join_live", body), out);
    YQ_LOG_INFO("真人上台结束（状态：%s）", ok ? "true" : "false");
    StandardApiReport(ok, out, YqJoinLiveReport::Info(ok));
    return ok;
}

bool YqBackend::QuitLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqQuitLiveParam &quit) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("真人下台");
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = quit.strUserId;
    body["wy_roomid"] = quit.strRoomId;
    body["target_user_id"] = quit.strTargetUserId;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/quit_live", body));
    YQ_BACKEND_LOG_END("真人下台", ok);
    return ok;
}

bool YqBackend::GetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取自动连麦状态");
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(
                  Request("_live_client/v2/get_auto_connect_mic_state", AutoConnectMicBody(param, strRoomId)), out) &&
              IsContainer(out) && out["state"].is_bool();
    if (ok) {
        Cache::GetInstance()->Set("YqRoomConfigCache.bAutoConnectMicState", out["state"].bool_value());
    }
    YQ_BACKEND_LOG_END("获取自动连麦状态", ok);
    return ok;
}

bool YqBackend::SetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId,
                                       bool bState) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("设置自动连麦状态");
    json11::Json::object body = AutoConnectMicBody(param, strRoomId);
    body["state"] = bState;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/update_auto_connect_mic_state", body));
    YQ_BACKEND_LOG_END("设置自动连麦状态", ok);
    return ok;
}

bool YqBackend::SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("开关设备");
    const bool ok =
        SendBackendRequestWithOutResponse(Request("_live_client/v3/switch_device", SwitchBody(param, device)));
    YQ_BACKEND_LOG_END("开关设备", ok);
    return ok;
}

bool YqBackend::SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device,
                               std::string &strMsg) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("开关设备");
    YqBackendModel::RequestUrlParams request = Request("_live_client/v3/switch_device", SwitchBody(param, device));
    request.bRawResponse = true;
    json11::Json out;
    const bool sent = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(out, answer);
    bool ok = false;
    if (sent && IsContainer(answer) && answer["code"].is_number() && answer["bizCode"].is_number() &&
        answer["msg"].is_string()) {
        if (answer["bizCode"].int_value() == 1) {
            strMsg = answer["msg"].string_value();
        }
        ok = answer["code"].int_value() == 0;
    }
    YQ_BACKEND_LOG_END("开关设备", ok);
    return ok;
}

bool YqBackend::GetInviteTeacherUrl(const YqBackendModel::YqRequestParam &param) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取讲师邀请链接");
    json11::Json::object body = AppAndAlive(param);
    body["token"] = param.strToken;
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(Request("yq.base.get_invite_short_url/1.0.0", body), out) && IsContainer(out);
    if (ok) {
        YqInviteTeacherCache invite;
        if (out["invite_url"].is_string()) {
            invite.strInviteUrl = out["invite_url"].string_value();
        }
        invite.strWxCodeUrl = out["wx_code_url"].string_value(); // "" when absent or not a string
        YqLiveRoomCache::GetInstance()->SetInviteTeacherCache(invite);
    }
    YQ_BACKEND_LOG_END("获取讲师邀请链接", ok);
    return ok;
}

// ---- Mix templates ----

#include "YqBackendLog.h"

namespace mix_template_sync {

YqBackendModel::RequestUrlParams Request(const char *path, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = path;
    request.jsonBody = body;
    return request;
}

json11::Json::object AppAndAlive(const YqBackendModel::YqRequestParam &param) {
    return {{"alive_id", param.strAliveId}, {"app_id", param.strAppId}};
}

void TakeInt(const json11::Json &from, const char *key, int &field) {
    if (from[key].is_number()) {
        field = from[key].int_value();
    }
}

YqBackendModel::_MixStreamItemInfo ParseItem(const json11::Json &from) {
    YqBackendModel::_MixStreamItemInfo item;
    if (from["user_id"].is_string()) {
        item.strUserId = from["user_id"].string_value();
    }
    TakeInt(from, "image_width", item.nImageWidth);
    TakeInt(from, "image_height", item.nImageHeight);
    TakeInt(from, "location_x", item.nLocationX);
    TakeInt(from, "location_y", item.nLocationY);
    TakeInt(from, "z_order", item.nZOrder);
    TakeInt(from, "append_stream_type", item.nAppendStreamType);
    TakeInt(from, "render_mode", item.nRenderMode);
    return item;
}

// A template as the backend answers it; members of the wrong type keep the
// values of a fresh record.
YqCustomMixStreamCache ParseTemplate(const json11::Json &data) {
    YqCustomMixStreamCache mix;
    TakeInt(data, "layout_type", mix.nLayoutType);
    TakeInt(data, "mcu_mix_scene", mix.nMcuMixScene);
    TakeInt(data, "operating_scene", mix.nOperatingScene);
    if (data["shared_user_id"].is_string()) {
        mix.strSharedUserId = data["shared_user_id"].string_value();
    }
    TakeInt(data, "pip_state", mix.nPipState);
    for (const json11::Json &element : data["custom_layout_arr"].array_items()) {
        if (element.is_object()) {
            mix.vecItems.push_back(ParseItem(element));
        }
    }
    return mix;
}

json11::Json::array LayoutItems(const YqCustomMixStreamCache &mix) {
    json11::Json::array items;
    for (const YqBackendModel::_MixStreamItemInfo &item : mix.vecItems) {
        items.push_back(json11::Json::object{
            {"user_id", item.strUserId},
            {"image_width", item.nImageWidth},
            {"image_height", item.nImageHeight},
            {"location_x", item.nLocationX},
            {"location_y", item.nLocationY},
            {"z_order", item.nZOrder},
            {"append_stream_type", item.nAppendStreamType},
            {"render_mode", item.nRenderMode},
        });
    }
    return items;
}

} // namespace mix_template_sync

bool YqBackend::UpdateTemplateV2(const YqBackendModel::YqUpdateTemplateParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新混流");
    const json11::Json::object body{
        {"alive_id", CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", CacheText("YqRequestParamCache.strAppId")},
        {"user_id", param.strUserId},
        {"append_stream", param.strAppendStream},
        {"append_stream_id", param.strAppendStreamId},
        {"is_round_table", param.nIsRoundTable},
        {"camera_x", param.nCameraX},
        {"camera_y", param.nCameraY},
        {"camera_width", param.nCameraWidth},
        {"camera_height", param.nCameraHeight},
        {"append_stream_x", param.nAppendStreamX},
        {"append_stream_y", param.nAppendStreamY},
        {"append_stream_width", param.nAppendStreamWidth},
        {"append_stream_height", param.nAppendStreamHeight},
        {"background_color", param.nBackgroundColor},
    };
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/update_template", body));
    YQ_BACKEND_LOG_END("更新混流", ok);
    return ok;
}

bool YqBackend::GetCurrentCustomTemplateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("获取当前自定义模板数据");
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(Request("_live_client/v2/get_current_custom_template", AppAndAlive(param)), out);
    if (ok && (out.is_object() || out.is_array())) {
        YqLiveRoomCache::GetInstance()->SetCustomMixStreamCache(ParseTemplate(out));
    }
    YQ_BACKEND_LOG_END("获取当前自定义模板数据", ok);
    return ok;
}

bool YqBackend::UpdateCustomTemplateV2(const YqBackendModel::YqRequestParam &param, const YqCustomMixStreamCache &mix) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新自定义混流模板");
    json11::Json::object body = AppAndAlive(param);
    body["layout_type"] = mix.nLayoutType;
    body["mcu_mix_scene"] = mix.nMcuMixScene;
    body["operating_scene"] = mix.nOperatingScene;
    body["is_need_notified_others"] = true;
    body["shared_user_id"] = mix.strSharedUserId;
    if (mix.nPipState != -1) {
        body["pip_state"] = mix.nPipState;
    }
    body["custom_layout_arr"] = LayoutItems(mix);
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/update_custom_template", body));
    YQ_BACKEND_LOG_END("更新自定义混流模板", ok);
    return ok;
}

bool YqBackend::UpdateCustomTemplateV2(const std::string &strBody) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新自定义混流模板");
    std::string err;
    json11::Json body = json11::Json::parse(strBody, err);
    if (!err.empty()) {
        body = json11::Json(); // sent as an empty body
    }
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/update_custom_template", body));
    YQ_BACKEND_LOG_END("更新自定义混流模板", ok);
    return ok;
}

bool YqBackend::UseCustomTemplateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("使用自定义模式直播");
    const bool ok =
        SendBackendRequestWithOutResponse(Request("_live_client/v2/use_custom_template", AppAndAlive(param)));
    YQ_BACKEND_LOG_END("使用自定义模式直播", ok);
    return ok;
}

bool YqBackend::GetCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("获取素材状态");
    const bool ok =
        SendBackendRequestWithOutResponse(Request("_live_client/v2/get_custom_material_state", AppAndAlive(param)));
    YQ_BACKEND_LOG_END("获取素材状态", ok);
    return ok;
}

bool YqBackend::UpdateCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param, const char *szUserId,
                                            bool bState) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("设置素材状态");
    bool ok = false;
    if (szUserId == nullptr) {
        YQ_LOG_ERROR("No user id given: nothing is sent.");
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["user_id"] = szUserId;
        body["state"] = bState;
        ok = SendBackendRequestWithOutResponse(Request("_live_client/v2/update_custom_material_state", body));
    }
    YQ_BACKEND_LOG_END("设置素材状态", ok);
    return ok;
}

bool YqBackend::UpdateSort(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqUpdateSortParam &sort) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("修改摄像头排序");
    bool ok = false;
    if (sort.nUserIdCount < 0 || (sort.nUserIdCount > 0 && sort.pUserIds == nullptr)) {
        YQ_LOG_ERROR("Bad user id run (%d ids): nothing is sent.", sort.nUserIdCount);
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["wy_roomid"] = sort.strRoomId;
        json11::Json::array ids;
        for (int i = 0; i < sort.nUserIdCount; ++i) {
            ids.push_back(sort.pUserIds[i]);
        }
        body["user_ids"] = ids;
        ok = SendBackendRequestWithOutResponse(Request("_live_client/update_sort", body));
    }
    YQ_BACKEND_LOG_END("修改摄像头排序", ok);
    return ok;
}

// ---- Room materials ----

#include "YqBackendLog.h"

namespace room_materials_sync {

YqBackendModel::RequestUrlParams Request(const char *path, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = path;
    request.jsonBody = body;
    return request;
}

json11::Json::object AppAndAlive(const YqBackendModel::YqRequestParam &param) {
    return {{"alive_id", param.strAliveId}, {"app_id", param.strAppId}};
}

bool IsInUse(const json11::Json &part) {
    return part["state"].is_number() && part["state"].int_value() == 2;
}

// Reads the background answer; false when neither part is an object.
bool ParseBackground(const json11::Json &data, YqCurrentBackground &background) {
    const json11::Json &image = data["background_image"];
    const json11::Json &colour = data["background_color"];
    if (image.is_object()) {
        if (IsInUse(image)) {
            background.nType = 1;
        }
        if (image["background_value"].is_string()) {
            background.strImage = image["background_value"].string_value();
        }
    }
    if (colour.is_object()) {
        if (IsInUse(colour)) {
            background.nType = 2; // the colour wins when both are marked
        }
        if (colour["background_value"].is_string()) {
            background.strValue = colour["background_value"].string_value();
        }
    }
    return image.is_object() || colour.is_object();
}

} // namespace room_materials_sync

bool YqBackend::BackgroundInfo(const YqBackendModel::YqRequestParam &param) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("获取直播间背景信息");
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(Request("_live_client/background_info", AppAndAlive(param)), out) &&
              (out.is_object() || out.is_array());
    if (ok) {
        YqCurrentBackground background;
        ok = ParseBackground(out, background);
        if (ok) {
            YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(background);
        }
    }
    YQ_BACKEND_LOG_END("获取直播间背景信息", ok);
    return ok;
}

bool YqBackend::BackgroundImageSave(const YqBackendModel::YqRequestParam &param,
                                    const YqBackendModel::YqBackgroundImageSaveParam &image) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("保存并启用背景图");
    json11::Json::object body = AppAndAlive(param);
    body["source_type"] = image.nSourceType;
    body["background_image"] = image.strBackgroundImage;
    body["user_id"] = image.strUserId;
    body["user_name"] = image.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/background_image_save", body));
    YQ_BACKEND_LOG_END("保存并启用背景图", ok);
    return ok;
}

bool YqBackend::BackgroundSave(const YqBackendModel::YqRequestParam &param,
                               const YqBackendModel::YqBackgroundSaveParam &background) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("保存背景");
    json11::Json::object body = AppAndAlive(param);
    body["source_type"] = background.nSourceType;
    body["background_type"] = background.nBackgroundType;
    body["background_value"] = json11::Json::object{{"background_color", background.nBackgroundColor},
                                                    {"background_image", background.strBackgroundImage}};
    body["user_id"] = background.strUserId;
    body["user_name"] = background.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/background_save", body));
    YQ_BACKEND_LOG_END("保存背景", ok);
    return ok;
}

bool YqBackend::BackgroundSet(const YqBackendModel::YqRequestParam &param,
                              const YqBackendModel::YqBackgroundSetParam &background) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("删除/启用背景");
    json11::Json::object body = AppAndAlive(param);
    body["operation_type"] = background.nOperationType;
    body["background_type"] = background.nBackgroundType;
    body["background_value"] = background.nBackgroundValue;
    body["source_type"] = background.nSourceType;
    body["user_id"] = background.strUserId;
    body["user_name"] = background.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/background_set", body));
    YQ_BACKEND_LOG_END("删除/启用背景", ok);
    return ok;
}

bool YqBackend::ClearVirtualBgBeautyConfig(const YqBackendModel::YqRequestParam &, int) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("清空虚拟背景美颜参数");
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/clear_user_client_conf", json11::Json()));
    YQ_BACKEND_LOG_END("清空虚拟背景美颜配置", ok);
    return ok;
}

bool YqBackend::CoursewareCreate(const YqBackendModel::YqRequestParam &param,
                                 const YqBackendModel::YqCoursewareCreateParam &courseware) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("新增课件");
    json11::Json::object body = AppAndAlive(param);
    body["fid"] = courseware.strFid;
    body["file_id"] = courseware.strFileId;
    body["file_name"] = courseware.strFileName;
    body["file_type"] = courseware.nFileType;
    body["active_page"] = courseware.nActivePage;
    body["active_user_id"] = courseware.strActiveUserId;
    body["active_user_name"] = courseware.strActiveUserName;
    body["thumbnail_url"] = courseware.strThumbnailUrl;
    body["page_count"] = courseware.nPageCount;
    body["upload_user_id"] = courseware.strUploadUserId;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/coursewares/create", body));
    YQ_BACKEND_LOG_END("新增课件", ok);
    return ok;
}

bool YqBackend::CoursewareDelete(const YqBackendModel::YqRequestParam &param, const char *szFileId,
                                 const char *szUserId) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("删除课件");
    bool ok = false;
    if (szFileId == nullptr || szUserId == nullptr) {
        YQ_LOG_ERROR("No file id or user id given: nothing is sent.");
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["file_id"] = szFileId;
        body["user_id"] = szUserId;
        ok = SendBackendRequestWithOutResponse(Request("_live_client/coursewares/delete", body));
    }
    YQ_BACKEND_LOG_END("删除课件", ok);
    return ok;
}

bool YqBackend::CoursewareUpdate(const YqBackendModel::YqRequestParam &param,
                                 const YqBackendModel::YqCoursewareUpdateParam &courseware) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("更新课件使用记录");
    json11::Json::object body = AppAndAlive(param);
    body["file_id"] = courseware.strFileId;
    body["active_page"] = courseware.nActivePage;
    body["active_user_name"] = courseware.strActiveUserName;
    body["active_user_id"] = courseware.strActiveUserId;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/coursewares/update", body));
    YQ_BACKEND_LOG_END("更新课件使用记录", ok);
    return ok;
}

bool YqBackend::UpdateUsingWhiteboard(const YqBackendModel::YqRequestParam &param,
                                      const YqBackendModel::UpdateUsingWhiteboardParam &whiteboard) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("更新当前使用中白板");
    json11::Json::object body = AppAndAlive(param);
    body["active"] = whiteboard.bActive;
    body["active_page"] = whiteboard.nActivePage;
    body["active_user_name"] = whiteboard.strActiveUserName;
    body["active_user_id"] = whiteboard.strActiveUserId;
    const bool ok = SendBackendRequestWithOutResponse(Request("_live_client/whiteboard/update_using_whiteboard", body));
    YQ_BACKEND_LOG_END("更新当前使用中白板", ok);
    return ok;
}

// ---- Login and account ----

#include <cctype>

// The closing line of a failed WeCom QR-code request (a literal: it is a log format).
#define YQ_WXWORK_FAILED ">>> 获取企业微信登录二维码结束（状态：Failed）."

namespace {

// Copies a text "msg" of a failed request's out value.
void CopyErrorMsg(const json11::Json &out, std::string &strErrorMsg) {
    if ((out.is_object() || out.is_array()) && out["msg"].is_string()) {
        strErrorMsg = out["msg"].string_value();
    }
}

// A QR-code answer as it may be logged: the code's address carries the
// login attempt's token, so it is masked along with the token itself.
std::string LoggableQrAnswer(const std::string &answer) {
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    if (!err.empty() || !json["data"].is_object()) {
        return YqRedact::Body(answer);
    }
    json11::Json::object members = json.object_items();
    json11::Json::object data = json["data"].object_items();
    for (const char *key : {"url", "token"}) {
        if (data.count(key) != 0) {
            data[key] = YqRedact::kMask;
        }
    }
    members["data"] = data;
    return YqRedact::Body(json11::Json(members).dump());
}

} // namespace

bool YqBackend::GetPhoneVerificationCode(const std::string &strPhone, std::string &strErrorMsg,
                                         const std::string &strNationCode) {
    YQ_LOG_INFO("获取手机号登录验证码请求启动：");
    YqBackendModel::RequestUrlParams params;
    params.bAddCommonQuery = false;
    params.strPath = "yq.base.open.send_sms_code_not_verify/1.0.0";
    params.jsonBody = json11::Json::object{{"phone", strPhone}, {"nation_code", strNationCode}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(params, out);
    if (!ok) {
        CopyErrorMsg(out, strErrorMsg);
    }
    YQ_LOG_INFO("获取手机号登录验证码请求结束（状态：%s)", ok ? "true" : "false");
    return ok;
}

bool YqBackend::PhoneNumberLogin(const std::string &strPhone, const std::string &strType,
                                 const std::string &strCodeOrPassword, int &, std::string &strErrorMsg) {
    YQ_LOG_INFO("手机号登录请求启动：");
    json11::Json::object body{{"phone", strPhone}, {"type", strType}};
    if (strType == "1") {
        body["phone_code"] = strCodeOrPassword;
    } else if (strType == "2") {
        body["password"] = strCodeOrPassword;
    }
    YqBackendModel::RequestUrlParams params;
    params.bAddCommonQuery = false;
    params.strPath = "yq.base.open.login/1.0.0";
    params.jsonBody = body;
    json11::Json out;
    const bool sent = SendBackendRequestWithResponse(params, out);
    bool ok = false;
    if (!out.is_object() && !out.is_array()) {
        ok = false;
    } else if (sent && out["token"].is_string()) {
        TrainingLogin(out["token"].string_value());
        ok = true;
    } else if (!sent) {
        CopyErrorMsg(out, strErrorMsg);
    }
    YQ_LOG_INFO("手机号登录请求结束（状态：%s)", ok ? "true" : "false");
    return ok;
}

bool YqBackend::TrainingLogin(const std::string &strToken) {
    YQ_LOG_INFO("轮询登录态启动：");
    json11::Json::object body{{"token", strToken}};
    if (!m_strTestAppId.empty()) {
        body["app_id"] = m_strTestAppId;
    }
    YqBackendModel::RequestUrlParams params;
    params.bUseTestAppId = true;
    params.strPath = "yq.base.open.training_login/1.0.0";
    params.jsonBody = body;
    params.bPrivateAnswer = true;
    const bool ok = SendBackendRequestWithOutResponse(params);
    YQ_LOG_INFO("轮询登录态结束（状态：%s）", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetWeChatLoginQRCodeUrl(std::string &strUrl, std::string &strToken, std::string &strErrorMsg) {
    YQ_LOG_INFO("获取微信登录链接请求启动：");
    YqBackendModel::RequestUrlParams params;
    params.bUseTestAppId = true;
    params.nHttpMethod = 1;
    params.strPath = "yq.base.open.get_auth_url/1.0.0";
    params.jsonBody = json11::Json();
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(params, out);
    if (ok && out["wx_auth_url"].is_string() && out["state"].is_string()) {
        strUrl = out["wx_auth_url"].string_value();
        strToken = out["state"].string_value();
    } else {
        if (!ok) {
            CopyErrorMsg(out, strErrorMsg);
        }
        ok = false;
    }
    YQ_LOG_INFO("获取微信登录链接请求结束（状态：%s)", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetWxWorkLoginQRCodeUrl(std::string &strUrl, std::string &strToken) {
    std::string url = m_strApiBase + "yq.base.open.qy.login_qrcode/1.0.0";
    if (!m_strTestAppId.empty()) {
        url += "?app_id=" + YqCommonQuery::Encode(m_strTestAppId);
    }
    YQ_LOG_INFO(">>> 获取企业微信登录二维码启动：");
    YQ_LOG_INFO(">>> 请求链接：%s.", YqRedact::Url(url).c_str());
    YQ_LOG_INFO(">>> 请求参数：无.");
    YqHttp http;
    YqUseTime stopwatch;
    if (!http.Get(url.c_str())) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", "");
        return false;
    }
    const std::string &answer = http.GetResponse();
    YQ_LOG_INFO(">>> 返回结果：%s.", LoggableQrAnswer(answer).c_str());
    YQ_LOG_INFO(">>> 请求耗时：%dms.", stopwatch.Result());
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    if (!err.empty()) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED);
        return false;
    }
    const std::string requestId = json["requestId"].is_string() ? json["requestId"].string_value() : std::string();
    const json11::Json &code = json["code"];
    if (!code.is_number()) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", requestId.c_str());
        return false;
    }
    if (code.int_value() != 0) {
        YQ_LOG_INFO(YQ_WXWORK_FAILED " id: %s", requestId.c_str());
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", requestId.c_str());
        return false;
    }
    const json11::Json &data = json["data"];
    if (data.is_null()) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", requestId.c_str());
        return false;
    }
    if (!data["url"].is_string() || !data["token"].is_string()) {
        return false;
    }
    strUrl = data["url"].string_value();
    strToken = data["token"].string_value();
    YQ_LOG_INFO(">>> 获取企业微信登录二维码结束（状态：Success）. id: %s", requestId.c_str());
    return true;
}

bool YqBackend::Logout(const std::string &strToken) {
    if (strToken.empty()) {
        return false;
    }
    YQ_LOG_INFO("登出启动：");
    YqBackendModel::RequestUrlParams params;
    params.bAddCommonQuery = false;
    params.strPath = "yq.base.open.logout/1.0.0";
    params.jsonBody = json11::Json::object{{"token", strToken}};
    const bool ok = SendBackendRequestWithOutResponse(params);
    YQ_LOG_INFO("登出结束（状态：%s）", ok ? "true" : "false");
    return ok;
}

// ---- Client configuration ----
#include "YqBackendLog.h"
#include "YqCommonCache.h"
#include "YqSoftVersionJson.h"
#include "YqUtils.h"

#include <cstdlib>

namespace {
namespace clientconfig {

bool IsContainer(const json11::Json &value) {
    return YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT);
}

YqBackendModel::RequestUrlParams Gateway(const char *path, const json11::Json &body) {
    YqBackendModel::RequestUrlParams request;
    request.strPath = path;
    request.jsonBody = body;
    return request;
}

int DecimalText(const json11::Json &value) {
    return value.is_string() ? static_cast<int>(std::strtol(value.string_value().c_str(), nullptr, 10)) : 0;
}

} // namespace clientconfig
} // namespace

bool YqBackend::CheckUpdateInfo(const YqSoftwareVersion::tagYqCheckUpdateParam &param,
                                YqSoftwareVersion::tagYqSoftVersion &version) {
    YQ_LOG_INFO("检查更新请求启动：");
    json11::Json::object body{
        {"token", param.strToken}, {"role", param.nRole}, {"sv", param.strSv}, {"sw", param.strSw}, {"dn", param.strDn},
    };
    if (!m_strTestAppId.empty()) {
        body["app_id"] = m_strTestAppId;
    }
    YQ_LOG_INFO("app_id: %s", m_strTestAppId.c_str());
    auto request = clientconfig::Gateway("yq.base.open.check_version/1.0.0", body);
    request.bAddCommonQuery = false;
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data) && clientconfig::IsContainer(data);
    if (ok) {
        YqReadSoftVersion(data, version);
    }
    YQ_LOG_INFO("检查更新请求结束（状态：%s）.", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetWelcomeParam(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取欢迎窗口设置");
    const json11::Json body = json11::Json::object{{"dn", param.strDn}, {"sv", param.strSv}, {"sw", param.strSw}};
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(clientconfig::Gateway("yq.base.open.get_welcome/1.0.0", body), data);
    if (ok && clientconfig::IsContainer(data)) {
        YqWelcomeCache welcome = YqCommonCache::GetInstance()->GetWelcomeCache();
        welcome.bIsAvailable = data["is_available"].bool_value();
        welcome.nUploadLogSwitch = clientconfig::DecimalText(data["upload_log_switch"]);
        welcome.strChinese = data["welcome"]["chinese"].string_value();
        welcome.strEnglish = data["welcome"]["english"].string_value();
        YqCommonCache::GetInstance()->SetWelcomeCache(welcome);
    }
    YQ_BACKEND_LOG_END("获取欢迎窗口设置", ok);
    return ok;
}

bool YqBackend::GetAboutConfig(std::vector<std::pair<std::string, std::string>> &about) {
    YQ_LOG_INFO("获取关于信息启动：");
    json11::Json data;
    const bool ok =
        SendBackendRequestWithResponse(clientconfig::Gateway("yq.config.about/1.0.0", json11::Json::object()), data);
    if (!ok || !data.is_array()) {
        YQ_LOG_INFO("获取关于信息结束");
        return false;
    }
    for (const json11::Json &item : data.array_items()) {
        if (!item["name"].is_string() || !item["url"].is_string()) {
            return false; // the pairs before the bad element stay
        }
        about.emplace_back(item["name"].string_value(), item["url"].string_value());
    }
    YQ_LOG_INFO("获取关于信息结束");
    return true;
}

bool YqBackend::GetUserSettingConfig(const YqBackendModel::YqRequestParam &) {
    YQ_BACKEND_LOG_BEGIN("获取个人直播参数");
    auto request = clientconfig::Gateway("yq.config.live.get/1.0.0", json11::Json()); // an empty body
    request.bUseTestAppId = true;
    json11::Json data;
    bool ok = SendBackendRequestWithResponse(request, data) && clientconfig::IsContainer(data) &&
              !data["user_live_config"].is_null();
    if (ok) {
        YqCommonCache::GetInstance()->SetSettingConfig(data["user_live_config"].dump());
    }
    YQ_BACKEND_LOG_END("获取个人直播参数", ok);
    return ok;
}

bool YqBackend::SetUserSettingConfig(const YqBackendModel::YqRequestParam &) {
    YQ_BACKEND_LOG_BEGIN("设置个人直播参数");
    std::string settings;
    YqCommonCache::GetInstance()->GetSettingConfigJson(settings);
    std::string err;
    const json11::Json body = json11::Json::object{{"user_live_config", json11::Json::parse(settings, err)}};
    auto request = clientconfig::Gateway("yq.config.live.set/1.0.0", body);
    request.bUseTestAppId = true;
    const bool ok = SendBackendRequestWithOutResponse(request);
    YQ_BACKEND_LOG_END("设置个人直播参数", ok);
    return ok;
}

bool YqBackend::GetToolsInfo(const YqBackendModel::YqRequestParam &param, std::string &strToolsInfo) {
    YQ_BACKEND_LOG_BEGIN("获取工具箱信息");
    const json11::Json body =
        json11::Json::object{{"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"token", param.strToken}};
    auto request = clientconfig::Gateway("yq.toolbox.get_layout/1.0.0", body);
    request.bRawResponse = true;
    json11::Json raw;
    json11::Json answer;
    bool ok = SendBackendRequestWithResponse(request, raw);
    YqUtils::FormatCustomResponseToJson(raw, answer);
    ok = ok && clientconfig::IsContainer(answer) && answer["code"].is_number() && answer["code"].int_value() == 0;
    if (ok) {
        strToolsInfo = answer.dump(); // the whole answer, code and msg included
    }
    YQ_BACKEND_LOG_END("获取工具箱信息", ok);
    return ok;
}

// ---- Upload token and feedback ----
#include "YqTextLookup.h"

namespace {
namespace uploadfeedback {

json11::Json RequestBody(const YqBackendModel::YqRequestParam &param) {
    return json11::Json::object{{"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"token", param.strToken}};
}

void ReadTexts(const json11::Json &list, std::vector<std::string> &out) {
    for (const json11::Json &item : list.array_items()) {
        out.push_back(item.string_value());
    }
}

// Appends one entry per element of a catalogue array; anything else adds nothing.
void ReadCatalogue(const json11::Json &catalogue, std::vector<YqBackendModel::FeedbackBackendData> &out) {
    if (!catalogue.is_array()) {
        return;
    }
    for (const json11::Json &group : catalogue.array_items()) {
        YqBackendModel::FeedbackBackendData entry;
        ReadTexts(group["list"], entry.vecList);
        ReadTexts(group["list_en"], entry.vecListEn);
        entry.strName = group["name"].string_value();
        entry.strNameEn = group["name_en"].string_value();
        out.push_back(std::move(entry));
    }
}

void SetText(const json11::Json &value, std::string &field) {
    if (value.is_string()) {
        field = value.string_value();
    }
}

} // namespace uploadfeedback
} // namespace

bool YqBackend::GetCosToken(std::string &strRegion, std::string &strBucket, int64_t &nAppId,
                            std::string &strTmpSecretKey, std::string &strTmpSecretId, std::string &strSessionToken,
                            std::string &strGroupImgPath) {
    YQ_LOG_INFO("获取COS令牌信息：");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/uploader_file_auth";
    request.jsonBody = json11::Json::object{
        {"app_id", Cache::GetInstance()->GetString("YqRequestParamCache.strAppId")},
        {"token", Cache::GetInstance()->GetString("YqRequestParamCache.strToken")},
    };
    json11::Json data;
    // Without a credentials object there is nothing to upload with: a failure.
    const bool ok = SendBackendRequestWithResponse(request, data) && data["credentials"].is_object();
    if (ok) {
        const json11::Json &credentials = data["credentials"];
        uploadfeedback::SetText(data["cos_region"], strRegion);
        uploadfeedback::SetText(data["cos_bucket"], strBucket);
        uploadfeedback::SetText(data["group_img_path"], strGroupImgPath);
        if (data["cos_app_id"].is_string()) {
            nAppId = std::strtoll(data["cos_app_id"].string_value().c_str(), nullptr, 10);
        }
        uploadfeedback::SetText(credentials["tmpSecretKey"], strTmpSecretKey);
        uploadfeedback::SetText(credentials["tmpSecretId"], strTmpSecretId);
        uploadfeedback::SetText(credentials["sessionToken"], strSessionToken);
    }
    YQ_BACKEND_LOG_END("获取COS令牌信息", ok);
    return ok;
}

bool YqBackend::GetFeedbackQuestionNew(const YqBackendModel::YqRequestParam &param,
                                       std::vector<YqBackendModel::FeedbackBackendData> &out) {
    YQ_BACKEND_LOG_BEGIN("获取反馈问题");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "yq.log.common.get_question/1.0.0";
    request.jsonBody = uploadfeedback::RequestBody(param);
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data);
    if (ok) {
        uploadfeedback::ReadCatalogue(data, out);
    } else {
        // The default catalogue of the UI texts: {"data": [...]}.
        std::string err;
        const json11::Json defaults =
            json11::Json::parse(YqTextLookup::GetInstance()->Str("YqBackend.FeedbackDefault"), err);
        uploadfeedback::ReadCatalogue(defaults["data"], out);
    }
    YQ_BACKEND_LOG_END("获取反馈问题", ok);
    return ok;
}

bool YqBackend::GetFeedbackQuestion(const YqBackendModel::YqRequestParam &param, std::vector<std::string> &out) {
    YQ_BACKEND_LOG_BEGIN("获取反馈问题");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "bcs/v1/log/yq.big_class.common.question";
    request.jsonBody = uploadfeedback::RequestBody(param);
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data);
    if (ok && YqUtils::CheckJsonIsValid(data, YqCommonDef::BASIC_DATA_TYPE_OBJECT) && data["alive"].is_array()) {
        uploadfeedback::ReadTexts(data["alive"], out);
    }
    YQ_BACKEND_LOG_END("获取反馈问题", ok);
    return ok;
}

bool YqBackend::SendFeedback(const YqBackendModel::YqRequestParam &, const std::string &strBody) {
    YQ_BACKEND_LOG_BEGIN("发送反馈");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "bcs/v1/log/yq.big_class.user.feedback_add";
    request.bRawResponse = true;
    if (strBody.empty()) {
        request.jsonBody = json11::Json::object();
    } else {
        std::string err;
        request.jsonBody = json11::Json::parse(strBody, err); // null (an empty body) when it does not parse
    }
    json11::Json raw;
    bool ok = SendBackendRequestWithResponse(request, raw);
    // The transfer alone is not enough: the server must have taken it.
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(raw, answer);
    const json11::Json &code = answer["code"];
    ok = ok && YqUtils::CheckJsonIsValid(answer, YqCommonDef::BASIC_DATA_TYPE_OBJECT) &&
         !(code.is_number() && code.int_value() != 0);
    YQ_BACKEND_LOG_END("发送反馈", ok);
    return ok;
}

// ---- Link check, web token and community ----
#include "YqLiveRoomCache.h"

namespace {
namespace community {

bool IsContainer(const json11::Json &value) {
    return YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT);
}

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

} // namespace community
} // namespace

bool YqBackend::CheckUrl(const std::string &queryContent, const std::string &token, std::string &data) {
    YQ_BACKEND_LOG_BEGIN("校验直播间链接");
    json11::Json::object body{{"query_content", queryContent}, {"token", token}};
    if (!m_strTestAppId.empty()) {
        body["app_id"] = m_strTestAppId;
    }
    YqBackendModel::RequestUrlParams request;
    request.strPath = "yq.base.alive.info_by_link/1.0.0";
    request.bAddCommonQuery = false;
    request.bUseTestAppId = true;
    request.jsonBody = body;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(request, out) && community::IsContainer(out);
    if (ok) {
        data = out.dump();
    }
    YQ_LOG_INFO("校验直播间链接结束（状态：%s）", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetH5KoToken(const YqBackendModel::YqRequestParam &param, std::string &token) {
    YQ_BACKEND_LOG_BEGIN("获取H5直播间登录token");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "yq.base.get_ko_token/1.0.0";
    request.jsonBody = json11::Json::object{
        {"alive_id", param.strAliveId},
        {"app_id", param.strAppId},
        {"token", param.strToken},
        {"user_id", param.strUserId},
    };
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(request, out) && community::IsContainer(out) && out["ko_token"].is_string();
    if (ok) {
        token = out["ko_token"].string_value();
    }
    YQ_BACKEND_LOG_END("获取H5直播间登录token", ok);
    return ok;
}

bool YqBackend::AliveJumpCommunity(const char *communityId) {
    YQ_BACKEND_LOG_BEGIN("获取圈子跳转链接");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/alive_jump_community";
    request.jsonBody = json11::Json::object{
        {"alive_id", community::CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", community::CacheText("YqRequestParamCache.strAppId")},
        {"community_id", communityId != nullptr ? communityId : ""},
        {"live_type", 1},
        {"user_id", community::CacheText("YqRequestParamCache.strUserId")},
    };
    json11::Json out;
    const bool ok =
        SendBackendRequestWithResponse(request, out) && community::IsContainer(out) && out["jumpUrl"].is_string();
    if (ok) {
        YqRoomCache room = YqLiveRoomCache::GetInstance()->GetRoomCache();
        room.strJumpUrl = out["jumpUrl"].string_value();
        YqLiveRoomCache::GetInstance()->SetRoomCache(room);
    }
    YQ_BACKEND_LOG_END("获取圈子跳转链接", ok);
    return ok;
}

bool YqBackend::GetAliveCommunityInfo(std::string &communityId) {
    YQ_BACKEND_LOG_BEGIN("获取圈子信息");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/community/get_alive_community_info";
    request.jsonBody = json11::Json::object{
        {"alive_id", community::CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", community::CacheText("YqRequestParamCache.strAppId")},
    };
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(request, out) && community::IsContainer(out) &&
              out["is_bind_community"].is_number() && out["is_bind_community"].int_value() == 1;
    const json11::Json &item = out["community_item"];
    ok = ok && item.is_object() && item["community_id"].is_string();
    if (ok) {
        communityId = item["community_id"].string_value();
    }
    YQ_BACKEND_LOG_END("获取圈子信息", ok);
    return ok;
}
