/*
 * Client-configuration calls of the manager. Each one builds a JSON body from the login and
 * request-parameter cache keys, queues it through QueueEnvelopeRequest and passes the checked
 * "data" to its signal, mostly as dumped text. SetUserBeautyConfig goes to the request layer
 * directly and grades the raw answer with SaveResult, so a save answer without "data" still counts
 * as done. The welcome, beauty and screen-share answers are also written into caches: the
 * upload-log switch, the beauty families and the soft list.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqBeautyConfigCache.h"
#include "YqCommonQuery.h"
#include "YqConfig.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNetworkManagerRequest.h"
#include "YqNumberText.h"
#include "YqScreenShareSilenceSoftList.h"

#include <cstdlib>

// ---- Client configuration ----

namespace {
namespace clientconfig {

// Read at each call, so a body carries the token that is current when the request is built.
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
    // Example: "12abc" gives 12 and " -3" gives -3, while the JSON number 5 gives 0 because only
    // strings are read.
    return value.is_string() ? static_cast<int>(std::strtol(value.string_value().c_str(), nullptr, 10)) : 0;
}

// The transfer's code, 20 for a 2xx answer that is not JSON, 30 for one whose
// numeric "code" is not 0 (a refusal is not a save).
int SaveResult(int code, const std::string &resp) {
    // A transfer failure passes through unchanged, so receivers see 1 or 10 as the request layer
    // gave them.
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    if (!err.empty()) {
        return API_RET_NOT_JSON;
    }
    // A missing or non-numeric "code" counts as a save here: {"code":0} and {} both give 0, while
    // {"code":2} gives 30.
    return json["code"].is_number() && json["code"].int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

// Text that does not parse is sent as null.
json11::Json ParsedOrNull(const std::string &text) {
    std::string err;
    const json11::Json parsed = json11::Json::parse(text, err);
    // Text such as "{" fails to parse and goes out as null, so the request is still sent instead
    // of failing locally.
    return err.empty() ? parsed : json11::Json();
}

} // namespace clientconfig
} // namespace

// Teachers send role 0 and everyone else 1. The token is read from the cache now, and bInit only
// rides in the capture back to the signal.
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
                             // A failed check sends empty text, so receivers get the "data" dump
                             // only with code 0.
                             emit sigCheckUpdateInfo(code, code == API_RET_OK ? data.dump() : std::string(), bInit);
                         });
}

// Here "sv" is the cached strCV value and "sw" is the caller's version; CheckUpdateInfo instead
// sends the platform name and the built-in version.
void YqNetworkManager::GetWelcomeParam(const std::string &strDeviceName, const std::string &strClientVersion) {
    const std::string body = clientconfig::Body({
        {"dn", strDeviceName},
        {"sv", Cache::GetInstance()->GetString("YqRequestParamCache.strCV")},
        {"sw", strClientVersion},
    });
    QueueEnvelopeRequest("yq.base.open.get_welcome/1.0.0", body, false, [this](int code, const json11::Json &data) {
        if (code != API_RET_OK) {
            // On failure the switch is reported as -1, and the cached switch keeps its previous
            // value.
            emit sigGetWelcomeParam(code, false, -1, std::string(), std::string());
            return;
        }
        // A missing "welcome" yields empty texts, because json11 gives null for absent keys and an
        // empty string_value for null.
        const json11::Json &welcome = data["welcome"];
        const bool available = data["is_available"].bool_value();
        // The switch arrives as text: "1" is stored and sent as 1, and a missing field as 0. It is
        // cached before the emit, so a receiver reading YqWelcomeCache.nUploadLogSwitch sees the
        // new value.
        const int uploadLogSwitch = clientconfig::DecimalText(data["upload_log_switch"]);
        Cache::GetInstance()->Set("YqWelcomeCache.nUploadLogSwitch", uploadLogSwitch);
        emit sigGetWelcomeParam(API_RET_OK, available, uploadLogSwitch, welcome["chinese"].string_value(),
                                welcome["english"].string_value());
    });
}

void YqNetworkManager::GetAboutConfig() {
    // Sends an empty body; the whole "data" comes back as text.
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
        // A null or absent beauty_config is refused before anything is stored, so the beauty
        // families keep their previous values.
        if (data["beauty_config"].is_null()) {
            emit sigGetUserBeautyConfig(API_RET_BAD_FIELD, std::string());
            return;
        }
        const std::string beauty = data["beauty_config"].dump();
        // Stored before the signal, so the beauty families already hold the new text when
        // receivers react and when SetUserBeautyConfig next builds its body.
        YqBeautyConfigCache::SetBeautyConfig(beauty);
        YQ_LOG_INFO("SetBeautyConfig: %s", beauty.c_str());
        emit sigGetUserBeautyConfig(API_RET_OK, beauty);
    });
}

// Bypasses QueueEnvelopeRequest and grades the raw answer with SaveResult. eType is never sent and
// only returns in the signal.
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
    // Uses the test-app-id flag, as GetPosition does. There is no signal: a failure is dropped and
    // the stored list stays as it was.
    QueueEnvelopeRequest("yq.config.screen_share_config_list/1.0.0", body, true,
                         [](int code, const json11::Json &data) {
                             if (code == API_RET_OK) {
                                 YqScreenShareSilenceSoftList::SetSoftList(data);
                             }
                         });
}

// The app, token and room come from the request-parameter cache keys; the layout's whole "data"
// comes back as text.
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
    // Sends an empty body with the test-app-id flag; sigGetPosition gets the "data" text, or an
    // empty string on failure.
    QueueEnvelopeRequest("get_nation_code_by_ip", std::string(), true, [this](int code, const json11::Json &data) {
        emit sigGetPosition(code, code == API_RET_OK ? data.dump() : std::string());
    });
}
