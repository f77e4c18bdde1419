/*
 * Live-room calls: entering and leaving, basic and additional room information, start and stop of
 * the mixed stream, push state, quality, share links, relay tasks and audience counters. Requests
 * are built with PostRequest or by hand and sent through SendBackendRequestWithResponse.
 * Successful answers are written into shared Cache keys or the YqLiveRoomCache singleton. Several
 * calls take their ids from the cache through YqRoomApiHelper rather than from arguments, so the
 * request-parameter cache must be filled first. Entering the room, setting the teacher and
 * starting live also send a link report of their outcome.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqBackendLog.h"
#include "YqConfig.h"
#include "YqHttpRequestParams.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqRoomApiHelper.h"
#include "YqRoomInfoReader.h"
#include "YqUtils.h"

using yqbackendhelpers::CacheText;
using yqbackendhelpers::IsContainer;
using yqbackendhelpers::PostRequest;

// ---- Room entry and room information ----

namespace {
namespace roomapi {

// Non-string members read as empty. In WriteBasicRoomInfo this means a missing key clears the
// cache entry instead of keeping an old value.
std::string StringOf(const json11::Json &value) {
    return value.is_string() ? value.string_value() : std::string();
}

// Missing or non-numeric: 0; a fraction is cut.
int IntOf(const json11::Json &value) {
    return value.is_number() ? value.int_value() : 0;
}

// Alive, app and user id from the caller: the body of the basic-info query.
json11::Json::object ParamAu(const YqBackendModel::YqRequestParam &param) {
    return json11::Json::object{
        {"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"user_id", param.strUserId}};
}

// Every listed key is written on each call. A member missing from the answer therefore stores
// empty text or 0, rather than leaving the previous room's value in place.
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
    // Push state and the round-table flag are stored as ints; a missing or non-numeric member
    // stores 0.
    cache->Set("YqRoomConfigCache.nPushState", IntOf(data["push_state"]));
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", IntOf(data["is_round_table_on"]));
    for (const auto &key : kMore) {
        cache->Set(key.first, StringOf(data[key.second]));
    }
}

} // namespace roomapi
} // namespace

bool YqBackend::EnterRoom() {
    YQ_LOG_INFO("真人进房启动：");
    json11::Json out;
    // The ids come from the cache through CacheAu, not from arguments.
    const bool ok =
        SendBackendRequestWithResponse(PostRequest("_live_client/v2/enter_room", YqRoomApiHelper::CacheAu()), out);
    YQ_LOG_INFO("真人进房结束（状态：%s）", ok ? "true" : "false");
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    info.strKpiKey = ok ? "enter_room_success" : "enter_room_failure";
    // The outcome is reported on success and on failure alike. The report's own result does not
    // change the return value.
    StandardApiReport(ok, out, info);
    return ok;
}

bool YqBackend::LeaveLiveRoom(const YqBackendModel::YqRequestParam &param, const std::string &strUserId,
                              const std::string &strRequestUnionId) {
    YQ_BACKEND_LOG_BEGIN("讲师离房");
    // The user id is the strUserId argument, not param.strUserId, so the leaving user can differ
    // from the one in param.
    const json11::Json body = json11::Json::object{{"alive_id", param.strAliveId},
                                                   {"app_id", param.strAppId},
                                                   {"user_id", strUserId},
                                                   {"request_union_id", strRequestUnionId}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/v2/leave_room", body), out);
    YQ_BACKEND_LOG_END("讲师离房", ok);
    return ok;
}

bool YqBackend::GetBasicLiveRoomInfoV3(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取直播间基本信息");
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(
        PostRequest("_live_client/v3/get_basic_room_info", roomapi::ParamAu(param)), out);
    // Only a container answer is written. A successful call with another shape leaves the cache
    // untouched but still returns true.
    if (ok && IsContainer(out)) {
        roomapi::WriteBasicRoomInfo(out);
    }
    YQ_BACKEND_LOG_END("获取直播间基本信息", ok);
    return ok;
}

bool YqBackend::GetAdditionalLiveRoomInfoV3() {
    YQ_BACKEND_LOG_BEGIN("获取直播间额外信息");
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(
        PostRequest("_live_client/v3/get_additional_room_info", YqRoomApiHelper::CacheAu()), out);
    if (ok && IsContainer(out)) {
        YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
        // Read-modify-write on a copy. ReadAdditional and the two counters change only their own
        // fields, other fields keep their cached values, and the copy is then stored whole.
        YqRoomCache room = roomCache->GetRoomCache();
        YqRoomInfoReader::ReadAdditional(out, room);
        room.nViewCount = roomapi::IntOf(out["view_count"]);
        room.nIsShowReward = roomapi::IntOf(out["is_show_reward"]);
        const YqCurrentBackground background = YqRoomInfoReader::BackgroundOf(out);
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
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/set_current_teacher", body), out);
    YQ_BACKEND_LOG_END("设置当前讲师", ok);
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "";
    info.strKpiKey = ok ? "set_current_teacher_success" : "set_current_teacher_failure";
    StandardApiReport(ok, out, info);
    return ok;
}

bool YqBackend::GetCanRushStartLive(bool &bCanRushStart) {
    YQ_BACKEND_LOG_BEGIN("获取是否可以抢播");
    // Cleared first, so every failure path reports that no rush start is possible.
    bCanRushStart = false;
    bool ok = false;
    // The common query carries the token: only a label under the configured
    // H5 host may receive it.
    const std::string appId = Cache::GetInstance()->GetString("YqRequestParamCache.strAppId");
    // The app id becomes a label of a host name under the H5 host, so anything that is not a DNS
    // label is refused before any request is made. An empty H5 host means the backend has no host
    // to build on.
    if (!YqRoomApiHelper::IsDnsLabel(appId) || m_strH5Host.empty()) {
        YQ_LOG_ERROR("[Api] rush start not asked: app id '%s' is not a host label or the backend is not initialised.",
                     appId.c_str());
    } else {
        YqBackendModel::RequestUrlParams request =
            PostRequest(YqRoomApiHelper::RushStartUrl(appId, m_strH5Host), YqRoomApiHelper::CacheAu());
        // RushStartUrl builds a whole address, so the base type is set to the full-URL kind rather
        // than a host base.
        request.nBaseType = HOST_FULL_URL;
        json11::Json out;
        ok = SendBackendRequestWithResponse(request, out);
        if (ok && IsContainer(out)) {
            const json11::Json &successful = out["is_successful"];
            // Only a numeric 1 allows a rush start: 1 and 1.0 do, while "1", true or 2 do not.
            bCanRushStart = successful.is_number() && successful.number_value() == 1.0;
        }
    }
    YQ_BACKEND_LOG_END("获取是否可以抢播", ok);
    return ok;
}

bool YqBackend::ManualStop(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqManualStopParam &stop) {
    YQ_BACKEND_LOG_BEGIN("结束直播");
    // The ids of the stopped room go nested under buz_data, while the user id stays at the top
    // level beside app_id.
    const json11::Json::object buzData{
        {"room_id", stop.strRoomId}, {"alive_id", stop.strAliveId}, {"action", stop.strAction}};
    const json11::Json body =
        json11::Json::object{{"app_id", param.strAppId}, {"user_id", stop.strUserId}, {"buz_data", buzData}};
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("_alive/client/manual_stop", body), out);
    YQ_BACKEND_LOG_END("结束直播", ok);
    return ok;
}

bool YqBackend::GetRoomShareURL(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取直播间分享链接");
    const json11::Json::object bizData{{"alive_id", param.strAliveId}, {"is_anchor", 0}};
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(
        PostRequest("_alive/pc_teacher/teacher_go_to_alive", json11::Json::object{{"bizData", bizData}}), out);
    // A successful transfer without a container answer counts as a failure, so the share cache is
    // replaced only after a container answer. Missing members store empty text.
    ok = ok && IsContainer(out);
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
    YqBackendModel::RequestUrlParams request = PostRequest("_live_client_inside/retweet/get_trtc_retweet_list", body);
    // Raw mode, so the business code is read from the formatted answer rather than taken from the
    // transport result.
    request.bRawResponse = true;
    json11::Json out;
    const bool sent = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(out, answer);
    bool ok = false;
    // ok needs the transfer, a container answer and code 0. The tip flag is only ever set to true
    // here, never cleared, so the caller must reset it before the call.
    if (sent && IsContainer(answer) && answer["code"].is_number()) {
        ok = answer["code"].int_value() == 0;
        if (YqRoomApiHelper::HasOpenRelayTask(answer["data"])) {
            bShowTip = true;
        }
    }
    YQ_BACKEND_LOG_END("获取转推任务列表", ok);
    return ok;
}

// ---- Live start, stop and push state ----

namespace {
namespace liveapi {

// The start request's time-out: [Basic] StartLiveTimeOut seconds, else 10.
int StartLiveTimeout() {
    // Absent, zero or negative values all give 10 seconds.
    const int seconds = YqConfig::GetInstance()->GetIntValue(0, "Basic", "StartLiveTimeOut");
    return seconds > 0 ? seconds : 10;
}

// The result of a start from the core's out value (raw mode).
int StartResult(bool ok, const json11::Json &out, const json11::Json &answer) {
    // The checks run in order. A time-out code in out wins over everything. Then a null out means
    // no answer at all. Then a failed send or a non-container answer counts as not JSON. Last
    // comes the server's own code. So out {"code":kTimeoutCode} gives kTimeoutCode even when ok is
    // false, and a parsed answer {"code":0} gives 0.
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
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["wy_roomid"] = param.strRoomId;
    body["user_id"] = param.strUserId;
    body["client_type"] = 1;
    body["is_trova"] = param.bIsTrova;
    body["universal_union_id"] = param.strUnionId;
    body["universal_open_id"] = param.strOpenId;
    YqBackendModel::RequestUrlParams request = PostRequest("_live_client/start_live", body);
    request.bRawResponse = true;
    // The start uses its own time-out, in seconds from configuration, in place of the request
    // layer's default.
    request.nTimeout = liveapi::StartLiveTimeout();
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    // In raw mode the server's reply is text under "data". It is parsed here into answer, which
    // stays null when that text is absent.
    if (out["data"].is_string()) {
        answer = YqRoomApiHelper::Parse(out["data"].string_value());
    }
    const int result = liveapi::StartResult(ok, out, answer);
    // The server message is copied whatever the code, so the reason for a refusal reaches the
    // caller.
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
    // Returns 0 on success. Any other value is either the server's code or one of the codes from
    // StartResult.
    return result;
}

bool YqBackend::StopLive(const YqBackendModel::YqStreamParam &param, const std::string &strRequestUnionId) {
    YQ_LOG_INFO("结束混流启动：");
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["user_id"] = param.strUserId;
    body["wy_roomid"] = param.strRoomId;
    body["is_trova"] = param.bIsTrova;
    body["universal_union_id"] = param.strUnionId;
    body["universal_open_id"] = param.strOpenId;
    body["request_union_id"] = strRequestUnionId;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/stop_live", body), out);
    YQ_LOG_INFO("结束混流结束(状态：%s)", ok ? "true" : "false");
    return ok;
}

bool YqBackend::GetLiveRoomPushState(json11::Json &out) {
    YQ_BACKEND_LOG_BEGIN("查询直播间推流状态");
    const bool sent = SendBackendRequestWithResponse(
        PostRequest("_live_client/v2/get_push_state", YqRoomApiHelper::CacheAliveApp()), out);
    // A non-container reply makes the call fail even after a successful transfer.
    const bool ok = sent && (out.is_object() || out.is_array());
    if (ok && out["push_state"].is_number()) {
        // Keeps the cached push state in step with the value WriteBasicRoomInfo stored.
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
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/update_quality", body), out);
    YQ_BACKEND_LOG_END("修改混流清晰度", ok);
    return ok;
}

// ---- Audience counters ----

bool YqBackend::GetOnlineUserList(int &nTotal, json11::Json &data) {
    YQ_BACKEND_LOG_BEGIN("获取在线学员列表");
    Cache *cache = Cache::GetInstance();
    YqBackendModel::RequestUrlParams params;
    params.strPath = "_live_client/online_user_list";
    params.jsonBody = json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                           {"app_id", cache->GetString("YqRequestParamCache.strAppId")}};
    // data doubles as the out parameter, so the caller sees whatever arrived even when the call
    // fails.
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
    // Reset first, so a failed or non-numeric reply reports 0 heat.
    nHeat = 0;
    YqBackendModel::RequestUrlParams params;
    params.nBaseType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/heat";
    params.nHttpMethod = 1;
    params.jsonBody = json11::Json();
    json11::Json data;
    // The reply's data must be a bare number; any other shape fails the call.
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
    // This call writes no log lines. On failure, both outputs keep their previous values.
    if (!SendBackendRequestWithResponse(params, data) || !IsContainer(data)) {
        return false;
    }
    const json11::Json &likeSwitch = data["thumb_switch"];
    // The switch may arrive as text or as a number. "0" or any number of 0 or below turns it off,
    // any other text (even empty) or a positive number turns it on, and any other type leaves
    // bSwitch unchanged.
    if (likeSwitch.is_string()) {
        bSwitch = likeSwitch.string_value() != "0";
    } else if (likeSwitch.is_number()) {
        bSwitch = likeSwitch.int_value() > 0;
    }
    const json11::Json &likeCount = data["thumb_count"];
    if (likeCount.is_string()) {
        // Text counts are read by LeadingInt. Numbers are clamped at 0, so -5 becomes 0.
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
    // The heat breakdown is sent as a JSON text inside the body, not as a nested object.
    params.jsonBody = json11::Json::object{{"heat", heat.dump()},
                                           {"app_id", param.strAppId},
                                           {"alive_id", param.strAliveId},
                                           {"user_id", param.strUserId}};
    // Sent without reading a response, so success depends only on the request layer.
    const bool ok = SendBackendRequestWithOutResponse(params);
    YQ_BACKEND_LOG_END("上报直播间热度", ok);
    return ok;
}
