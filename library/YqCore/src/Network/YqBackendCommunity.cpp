/*
 * Implements the link-check, web-token and community calls. Each builds a RequestUrlParams
 * directly and sends it through SendBackendRequestWithResponse. It requires "data" to pass the
 * container check plus one typed member, and only then writes an out-parameter or the live-room
 * cache. CheckUrl and GetH5KoToken take their ids from arguments. The two community calls read
 * alive id, app id and user id from Cache's "YqRequestParamCache.*" keys, so those must be set
 * first.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqBackendLog.h"
#include "YqCommonDef.h"
#include "YqHttpRequestParams.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqUtils.h"

// ---- Link check, web token and community ----

namespace {
namespace community {

bool IsContainer(const json11::Json &value) {
    return YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT);
}

} // namespace community
} // namespace

// The common query is off and the test app id is used. On success data receives the whole "data"
// object serialised; otherwise data keeps its value.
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

// token is written only when "ko_token" is a string, so a numeric or missing token leaves it
// unchanged and returns false.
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

// A null communityId is sent as an empty string, and live_type is always 1. On success only
// strJumpUrl of the room record changes, because the record is read, modified and written back.
bool YqBackend::AliveJumpCommunity(const char *communityId) {
    YQ_BACKEND_LOG_BEGIN("获取圈子跳转链接");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/alive_jump_community";
    request.jsonBody = json11::Json::object{
        {"alive_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAppId")},
        {"community_id", communityId != nullptr ? communityId : ""},
        {"live_type", 1},
        {"user_id", yqbackendhelpers::CacheText("YqRequestParamCache.strUserId")},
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

// For example {"is_bind_community":1,"community_item":{"community_id":"c1"}} writes "c1". A value
// of 0, or "1" as text, fails and communityId keeps its value.
bool YqBackend::GetAliveCommunityInfo(std::string &communityId) {
    YQ_BACKEND_LOG_BEGIN("获取圈子信息");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/community/get_alive_community_info";
    request.jsonBody = json11::Json::object{
        {"alive_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", yqbackendhelpers::CacheText("YqRequestParamCache.strAppId")},
    };
    json11::Json out;
    bool ok = SendBackendRequestWithResponse(request, out) && community::IsContainer(out) &&
              out["is_bind_community"].is_number() && out["is_bind_community"].int_value() == 1;
    // Taken even after a failure: json11 operator[] on a non-object returns a static null, so the
    // reference stays valid and the && below short-circuits.
    const json11::Json &item = out["community_item"];
    ok = ok && item.is_object() && item["community_id"].is_string();
    if (ok) {
        communityId = item["community_id"].string_value();
    }
    YQ_BACKEND_LOG_END("获取圈子信息", ok);
    return ok;
}
