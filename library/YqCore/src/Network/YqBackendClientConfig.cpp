/*
 * Implements the client-configuration calls of YqBackend. Each call builds a JSON body, sends it
 * through the synchronous request core, and checks the shape of the returned "data". Only then
 * does it fill an out-parameter or write into YqCommonCache. Two local helpers are shared:
 * IsContainer wraps the object check of YqUtils, and DecimalText reads a number that the server
 * sends as decimal text. GetUserSettingConfig and SetUserSettingConfig move the same settings text
 * in opposite directions between the backend and YqCommonCache.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqBackendLog.h"
#include "YqCommonCache.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqSoftVersionJson.h"
#include "YqUtils.h"

#include <cstdlib>

// ---- Client configuration ----

namespace {
namespace clientconfig {

bool IsContainer(const json11::Json &value) {
    return YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT);
}

// Parses only JSON strings, base 10, with strtol. For example "1" gives 1, "12abc" gives 12 and
// "abc" gives 0. A JSON number such as 1 also gives 0, because it is not a string.
int DecimalText(const json11::Json &value) {
    return value.is_string() ? static_cast<int>(std::strtol(value.string_value().c_str(), nullptr, 10)) : 0;
}

} // namespace clientconfig
} // namespace

// The token and role come from param, not from the cache. version is filled only when "data"
// passes the container check; on any failure it is left untouched.
bool YqBackend::CheckUpdateInfo(const YqSoftwareVersion::tagYqCheckUpdateParam &param,
                                YqSoftwareVersion::tagYqSoftVersion &version) {
    YQ_LOG_INFO("检查更新请求启动：");
    json11::Json::object body{
        {"token", param.strToken}, {"role", param.nRole}, {"sv", param.strSv}, {"sw", param.strSw}, {"dn", param.strDn},
    };
    // app_id goes into the body only when Init read a test app id. Otherwise the key is absent
    // rather than empty.
    if (!m_strTestAppId.empty()) {
        body["app_id"] = m_strTestAppId;
    }
    YQ_LOG_INFO("app_id: %s", m_strTestAppId.c_str());
    auto request = yqbackendhelpers::PostRequest("yq.base.open.check_version/1.0.0", body);
    // With the common query off, the request carries only the body's keys.
    request.bAddCommonQuery = false;
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data) && clientconfig::IsContainer(data);
    if (ok) {
        YqReadSoftVersion(data, version);
    }
    YQ_LOG_INFO("检查更新请求结束（状态：%s）.", ok ? "true" : "false");
    return ok;
}

// Returns the request core's result even when "data" is not a container and the cache was not
// touched. Missing members fall back to json11 defaults: false, 0 or "".
bool YqBackend::GetWelcomeParam(const YqBackendModel::YqRequestParam &param) {
    YQ_BACKEND_LOG_BEGIN("获取欢迎窗口设置");
    const json11::Json body = json11::Json::object{{"dn", param.strDn}, {"sv", param.strSv}, {"sw", param.strSw}};
    json11::Json data;
    const bool ok =
        SendBackendRequestWithResponse(yqbackendhelpers::PostRequest("yq.base.open.get_welcome/1.0.0", body), data);
    if (ok && clientconfig::IsContainer(data)) {
        // Read, modify, write back, so fields of the welcome record other than these four survive.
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

// about is not cleared, so pairs are appended after whatever the caller passed in.
bool YqBackend::GetAboutConfig(std::vector<std::pair<std::string, std::string>> &about) {
    YQ_LOG_INFO("获取关于信息启动：");
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(
        yqbackendhelpers::PostRequest("yq.config.about/1.0.0", json11::Json::object()), data);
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

// param is unused. The body is a null JSON value, and the app id comes from the test id.
bool YqBackend::GetUserSettingConfig(const YqBackendModel::YqRequestParam &) {
    YQ_BACKEND_LOG_BEGIN("获取个人直播参数");
    auto request = yqbackendhelpers::PostRequest("yq.config.live.get/1.0.0", json11::Json()); // an empty body
    request.bUseTestAppId = true;
    json11::Json data;
    // A missing "user_live_config" reads as null through json11 operator[], so it fails here. Any
    // other JSON type is stored, re-serialised by dump.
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
    // If the stored text is not valid JSON, json11 returns null and err is ignored. The body then
    // carries "user_live_config": null.
    const json11::Json body = json11::Json::object{{"user_live_config", json11::Json::parse(settings, err)}};
    auto request = yqbackendhelpers::PostRequest("yq.config.live.set/1.0.0", body);
    request.bUseTestAppId = true;
    const bool ok = SendBackendRequestWithOutResponse(request);
    YQ_BACKEND_LOG_END("设置个人直播参数", ok);
    return ok;
}

bool YqBackend::GetToolsInfo(const YqBackendModel::YqRequestParam &param, std::string &strToolsInfo) {
    YQ_BACKEND_LOG_BEGIN("获取工具箱信息");
    const json11::Json body =
        json11::Json::object{{"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"token", param.strToken}};
    auto request = yqbackendhelpers::PostRequest("yq.toolbox.get_layout/1.0.0", body);
    // In raw mode the core hands back the answer text unparsed. FormatCustomResponseToJson turns
    // it into the answer object checked below.
    request.bRawResponse = true;
    json11::Json raw;
    json11::Json answer;
    bool ok = SendBackendRequestWithResponse(request, raw);
    YqUtils::FormatCustomResponseToJson(raw, answer);
    // For example {"code":0,"msg":"ok"} passes. {"code":"0"} fails because "code" is text, and
    // strToolsInfo is then left unchanged.
    ok = ok && clientconfig::IsContainer(answer) && answer["code"].is_number() && answer["code"].int_value() == 0;
    if (ok) {
        strToolsInfo = answer.dump(); // the whole answer, code and msg included
    }
    YQ_BACKEND_LOG_END("获取工具箱信息", ok);
    return ok;
}
