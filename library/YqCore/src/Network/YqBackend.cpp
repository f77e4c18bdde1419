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

// ---- Room entry and room information ----

// ---- Live start, stop and push state ----

// ---- Audience counters ----

#include "YqBackendLog.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

bool IsContainer(const json11::Json &value) {
    return value.is_object() || value.is_array();
}

// The leading decimal integer of a text (white space skipped, optional sign,
// digits up to the first other character; 0 otherwise), clamped to int.
int LeadingDecimal(const std::string &text) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = std::min<long long>(value * 10 + (text[pos] - '0'), 1LL + std::numeric_limits<int>::max());
    }
    value = negative ? -value : value;
    return static_cast<int>(std::max<long long>(std::numeric_limits<int>::min(),
                                                std::min<long long>(value, std::numeric_limits<int>::max())));
}

} // namespace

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
        nLikeValue = LeadingDecimal(likeCount.string_value());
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

// ---- Mix templates ----

// ---- Room materials ----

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

std::string EncodeQueryValue(const std::string &value) {
    static const char *kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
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
        url += "?app_id=" + EncodeQueryValue(m_strTestAppId);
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

// ---- Upload token and feedback ----

// ---- Link check, web token and community ----
