/*
 * Login and account calls: SMS code, phone login, training-login polling, two QR-code flows and
 * logout. Most of them go through SendBackendRequestWithResponse or
 * SendBackendRequestWithOutResponse, and they copy a server "msg" into the caller's error text
 * only when the transfer failed. The work-chat QR-code call instead builds its own URL from
 * m_strApiBase and issues a direct YqHttp GET, so it does its own JSON checks and logging. It
 * masks the token-bearing fields of the reply before writing them to the log. PhoneNumberLogin
 * passes a returned token straight on to TrainingLogin.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqCommonQuery.h"
#include "YqHttp.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqUseTime.h"

#include <cctype>

// ---- Login and account ----

// The closing line of a failed WeCom QR-code request (a literal: it is a log format).
#define YQ_WXWORK_FAILED ">>> 获取企业微信登录二维码结束（状态：Failed）."

namespace {

// Copies a text "msg" of a failed request's out value.
void CopyErrorMsg(const json11::Json &out, std::string &strErrorMsg) {
    // Only a container can be indexed for "msg". In any other case, or when msg is not text, the
    // error text keeps its previous value.
    if ((out.is_object() || out.is_array()) && out["msg"].is_string()) {
        strErrorMsg = out["msg"].string_value();
    }
}

// A QR-code answer as it may be logged: the code's address carries the
// login attempt's token, so it is masked along with the token itself.
std::string LoggableQrAnswer(const std::string &answer) {
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    // An answer that does not parse, or has no data object, is logged through the generic body
    // redaction only.
    if (!err.empty() || !json["data"].is_object()) {
        return YqRedact::Body(answer);
    }
    json11::Json::object members = json.object_items();
    json11::Json::object data = json["data"].object_items();
    // Masks only the keys that are present, so the logged shape matches the reply and the other
    // members of data are logged as they came.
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
    // This request goes out without the common query, as do the login and logout requests below.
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
    // Type "1" sends the text as phone_code and "2" sends it as password. Any other type sends
    // neither, leaving only phone and type in the body.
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
    // A reply that is neither object nor array is a failure even when the transfer succeeded, and
    // no error text is copied in that case.
    if (!out.is_object() && !out.is_array()) {
        ok = false;
    } else if (sent && out["token"].is_string()) {
        // The login counts as done once a token is present, whatever TrainingLogin returns.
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
    // The test app id joins the body only when it is set.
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
    const std::string path = "yq.base.open.qy.login_qrcode/1.0.0";
    if (RefusedBeforeInit(path)) {
        return false;
    }
    // The URL is built by hand because this call bypasses the request layer. The test app id is
    // URL-encoded into the query.
    std::string url = m_strApiBase + path;
    if (!m_strTestAppId.empty()) {
        url += "?app_id=" + YqCommonQuery::Encode(m_strTestAppId);
    }
    YQ_LOG_INFO(">>> 获取企业微信登录二维码启动：");
    YQ_LOG_INFO(">>> 请求链接：%s.", YqRedact::Url(url).c_str());
    YQ_LOG_INFO(">>> 请求参数：无.");
    YqHttp http;
    YqUseTime stopwatch;
    // A failed transfer logs an empty id, since no reply was read.
    if (!http.Get(url.c_str())) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", "");
        return false;
    }
    const std::string &answer = http.GetResponse();
    // Logged through LoggableQrAnswer so the QR address and token are masked in the log.
    YQ_LOG_INFO(">>> 返回结果：%s.", LoggableQrAnswer(answer).c_str());
    YQ_LOG_INFO(">>> 请求耗时：%dms.", stopwatch.Result());
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    if (!err.empty()) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED);
        return false;
    }
    // The request id is used only in log lines; a missing one logs as empty.
    const std::string requestId = json["requestId"].is_string() ? json["requestId"].string_value() : std::string();
    const json11::Json &code = json["code"];
    if (!code.is_number()) {
        YQ_LOG_ERROR(YQ_WXWORK_FAILED " id: %s", requestId.c_str());
        return false;
    }
    // A nonzero code is a server refusal. Every failure path leaves strUrl and strToken unchanged.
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
    // A missing url or token fails with no closing log line.
    if (!data["url"].is_string() || !data["token"].is_string()) {
        return false;
    }
    strUrl = data["url"].string_value();
    strToken = data["token"].string_value();
    YQ_LOG_INFO(">>> 获取企业微信登录二维码结束（状态：Success）. id: %s", requestId.c_str());
    return true;
}

bool YqBackend::Logout(const std::string &strToken) {
    // An empty token sends nothing and logs nothing.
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
