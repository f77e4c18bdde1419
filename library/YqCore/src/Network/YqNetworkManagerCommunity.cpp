/*
 * Link-check, web-token and community calls of the manager. Most of them build a body from
 * request-parameter and login cache keys, queue it through QueueEnvelopeRequest and emit one
 * signal with a text or an error code. The room's community is read in two ways that share
 * CommunityInfoBody and BoundCommunityId. GetAliveCommunityInfo emits the id from a queued
 * request. GetAliveCommunityInfoSync asks on the calling thread and checks the raw answer itself
 * before looking for the id.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqCommonQuery.h"
#include "YqNetwork.h"
#include "YqNetworkManagerRequest.h"
#include "YqNumberText.h"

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
    // Binding must be the number 1: 1 passes, while 0, "1" or a missing field return false.
    const json11::Json &bound = data["is_bind_community"];
    if (!bound.is_number() || bound.int_value() != 1) {
        return false;
    }
    const json11::Json &item = data["community_item"];
    // The id must be a string; a numeric id counts as absent, and the output is left untouched.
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
    // app_id is added only for a non-empty appId, so an empty one leaves the key out of the body.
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
    // live_type is the literal 1. A good envelope whose jumpUrl is not a string still reports
    // API_RET_BAD_FIELD with an empty URL.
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
                             // An unbound room and a missing id both end as API_RET_BAD_FIELD with
                             // an empty id, so receivers cannot tell them apart.
                             if (code == API_RET_OK && community::BoundCommunityId(data, id)) {
                                 emit sigGetAliveCommunityInfo(API_RET_OK, id);
                             } else {
                                 emit sigGetAliveCommunityInfo(code == API_RET_OK ? API_RET_BAD_FIELD : code,
                                                               std::string());
                             }
                         });
}

// Checks the raw answer itself instead of going through ValidBody, so a missing "code" or a null
// "data" is accepted rather than refused.
bool YqNetworkManager::GetAliveCommunityInfoSync(std::string &communityId) {
    YqHttpRequestParams params;
    params.strPath = "_alive/client/community/get_alive_community_info";
    params.strBody = community::CommunityInfoBody();
    std::string answer;
    // Runs on the calling thread and returns the request layer's code with the answer text.
    const int code = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, answer);
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    // A failed transfer or unparsable text both return false, with communityId untouched.
    if (code != API_RET_OK || !err.empty()) {
        return false;
    }
    // An error code is a failure, not a room without a known community.
    const json11::Json &serverCode = json["code"];
    if (serverCode.is_number() && serverCode.int_value() != 0) {
        return false;
    }
    const json11::Json &data = json["data"];
    // Example: {"code":0} without "data", or {} without "code", returns true and leaves
    // communityId as the caller set it.
    if (!serverCode.is_number() || data.is_null()) {
        return true;
    }
    const json11::Json &bound = data["is_bind_community"];
    // Only a numeric flag other than 1 refuses. A missing or non-numeric flag falls through,
    // BoundCommunityId then finds no id, and the call returns true without writing one.
    if (bound.is_number() && bound.int_value() != 1) {
        return false;
    }
    std::string id;
    // The id goes through a local, so communityId is written only on a full match.
    if (community::BoundCommunityId(data, id)) {
        communityId = id;
    }
    return true;
}
