#include "YqNetworkManager.h"

#include "YqNetwork.h"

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

// ---- Live start, stop and push state ----

// ---- Audience counters ----

// ---- Connect-mic ----

// ---- Mix templates ----

// ---- Room materials ----

// ---- Login and account ----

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
    // Only the transfer decides: the answer's body is not read.
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        params, [this, eType](int code, const std::string &) { emit sigSetUserBeautyConfig(code, eType); });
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
