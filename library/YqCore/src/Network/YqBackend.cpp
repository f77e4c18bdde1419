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

// ---- Room entry and room information ----

// ---- Live start, stop and push state ----

// ---- Audience counters ----

// ---- Connect-mic ----

// ---- Mix templates ----

// ---- Room materials ----

// ---- Login and account ----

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
