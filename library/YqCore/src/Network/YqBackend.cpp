/*
 * Sends JSON requests to the backend hosts through YqHttp and unwraps their answers. Init must run
 * first: it fills the base URLs, sets the HTTP defaults and records the start time that
 * RefusedBeforeInit checks. Until then, requests to any base other than a full URL are refused.
 * BuildUrl joins a base, the path and an optional common query. SendBackendRequestWithResponse
 * posts or gets, logs redacted text and returns the data member on success.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendEnv.h"
#include "YqBackendHelpers.h"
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

using yqbackendhelpers::CacheText;

YqBackend *YqBackend::sm_pInstance = nullptr;
std::mutex YqBackend::sm_createMutex;

// Double-checked creation: the fast path is an acquire load, and the object is built once under
// the mutex. The release store publishes the built object to later fast-path readers.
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
    YqHttp::SetDefaultMaxResponseBytes(YqBackendEnv::MaxResponseBytes());
    // A nonzero start time is what marks Init as done for RefusedBeforeInit.
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
    YQ_LOG_INFO("初始化后端服务完成.");
}

std::string YqBackend::BuildUrl(const YqBackendModel::RequestUrlParams &params) const {
    std::string url;
    // HOST_FULL_URL leaves the base empty, so strPath is the whole URL; unknown types go to the
    // API gateway base.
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
    // The test app id is used only when it is asked for and configured; otherwise the cached app
    // id is used.
    const std::string appId =
        params.bUseTestAppId && !m_strTestAppId.empty() ? m_strTestAppId : CacheText("YqRequestParamCache.strAppId");
    YqCommonQuery::AppendBase(url, appId);
    return url;
}

bool YqBackend::RefusedBeforeInit(const std::string &strPath) const {
    if (m_nStartTime != 0) {
        return false;
    }
    YQ_LOG_ERROR("后端服务未初始化, 请求未发送: %s", strPath.c_str());
    return true;
}

bool YqBackend::SendBackendRequestWithResponse(const YqBackendModel::RequestUrlParams &params, json11::Json &jsonOut) {
    // Full URLs skip the init check because they need no base from Init.
    if (params.nBaseType != HOST_FULL_URL && RefusedBeforeInit(params.strPath)) {
        return false;
    }
    YqHttp http;
    http.AddHeader("Content-Type", "application/json");
    if (params.nTimeout > 0) {
        http.SetTimeout(params.nTimeout);
    }
    const std::string url = BuildUrl(params);
    const std::string body = params.jsonBody.is_null() ? std::string() : params.jsonBody.dump();
    const std::string logUrl = YqRedact::Url(url);
    YQ_LOG_INFO("请求链接begin：%s", logUrl.c_str());
    YQ_LOG_INFO("请求参数：%s.", YqRedact::Body(body).c_str());
    YqUseTime stopwatch;

    bool sent = false;
    // Method 0 posts the body and 1 gets; any other method sends nothing, so sent stays false.
    if (params.nHttpMethod == 0) {
        sent = http.Post(url.c_str(), body.c_str());
    } else if (params.nHttpMethod == 1) {
        sent = http.Get(url.c_str());
    }

    std::string requestId;
    if (sent) {
        const std::string &answer = http.GetResponse();
        std::string err;
        // A failed parse leaves err set and json null; indexing a null json11 value yields null,
        // so the lookups below need no guard.
        const json11::Json json = json11::Json::parse(answer, err);
        if (json["requestId"].is_string()) {
            requestId = json["requestId"].string_value();
        }
        YQ_LOG_INFO("[Api] req.url = %s, resp.body = %s, time = %dms.", logUrl.c_str(),
                    params.bPrivateAnswer ? YqRedact::kMask : YqRedact::Body(answer).c_str(), stopwatch.Result());
        // Raw mode returns the body text under "data" before any parse or code check, so even an
        // unparsable answer succeeds.
        if (params.bRawResponse) {
            jsonOut = json11::Json::object{{"data", answer}};
            YQ_LOG_INFO("请求结束（状态：CustomHandleCode）, id: %s", requestId.c_str());
            return true;
        }
        if (err.empty() && (json.is_object() || json.is_array())) {
            // A missing or non-numeric code counts as 0.
            const int code = json["code"].is_number() ? json["code"].int_value() : 0;
            // A nonzero code copies the whole answer out but still returns false, so the caller
            // can read the code. Code 0 with null data fails and leaves jsonOut untouched.
            if (code != 0) {
                jsonOut = json;
            } else if (!json["data"].is_null()) {
                jsonOut = json["data"];
                YQ_LOG_INFO("请求结束（状态：Success）, id: %s", requestId.c_str());
                return true;
            }
        }
    }
    // On a timeout, jsonOut is overwritten with kTimeoutCode, replacing any error answer copied
    // above; this happens only for methods 0 and 1.
    if (http.GetErrorCode() == CURLE_OPERATION_TIMEDOUT && params.nHttpMethod >= 0 && params.nHttpMethod <= 1) {
        jsonOut = json11::Json::object{{"code", kTimeoutCode}};
    }
    YQ_LOG_ERROR("请求结束（状态：Failed）, id: %s", requestId.c_str());
    return false;
}

// Same request, with the unwrapped answer thrown away.
bool YqBackend::SendBackendRequestWithOutResponse(const YqBackendModel::RequestUrlParams &params) {
    json11::Json out;
    return SendBackendRequestWithResponse(params, out);
}

bool YqBackend::ErrorReport(const YqBackendModel::YqErrorReportParam &) {
    return true;
}
