/*
 * Handles login and account calls: the SMS code, phone login, polling of a scanned training login,
 * fetching two kinds of login QR code URLs, and logout. A successful phone login stores its token
 * in the login cache. A successful training login stores the polled token, copies the account
 * record into the cache through the kAccountMembers table, and then calls
 * YqCommonCache::SetLoginCache. TrainingLogin and the two QR code calls block on RequestSync and
 * emit on the calling thread; the others are asynchronous. Answers that are logged first go
 * through LoggableLoginAnswer.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqCommonCache.h"
#include "YqCommonQuery.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNumberText.h"
#include "YqRedact.h"

#include <cctype>

// ---- Login and account ----

namespace {

// Decides which JSON type a member must have and how it is stored.
enum class AccountType { String, Number, Flag };

// Links one member name of the answer's data to the cache key that receives it.
struct AccountMember {
    const char *json;
    const char *key;
    AccountType type;
};

// The account record of a confirmed login, in the order it is applied.
const AccountMember kAccountMembers[] = {
    {"openid", "YqLoginCache.strOpenid", AccountType::String},
    {"nickname", "YqLoginCache.strNickname", AccountType::String},
    {"sex", "YqLoginCache.nSex", AccountType::Number},
    {"language", "YqLoginCache.nLanguage", AccountType::Number},
    {"lumo_user_id", "YqLoginCache.nLumoUserId", AccountType::Number},
    {"city", "YqLoginCache.strCity", AccountType::String},
    {"province", "YqLoginCache.strProvince", AccountType::String},
    {"country", "YqLoginCache.strCountry", AccountType::String},
    {"headimgurl", "YqLoginCache.strHeadImg", AccountType::String},
    {"unionid", "YqLoginCache.strUnionId", AccountType::String},
    {"is_bind_phone", "YqLoginCache.bIsBindPhone", AccountType::Flag},
    {"is_teacher", "YqLoginCache.bIsTeacher", AccountType::Flag},
    {"b_user_id", "YqLoginCache.strUserId", AccountType::String},
    {"phone_number", "YqLoginCache.strPhoneNumber", AccountType::String},
    {"is_set_password", "YqLoginCache.bIsSetPassword", AccountType::Flag},
    {"is_bind_wx", "YqLoginCache.bIsBindWx", AccountType::Flag},
    {"is_verified", "YqLoginCache.bIsVerified", AccountType::Flag},
    {"corp_id", "YqLoginCache.corpId", AccountType::String},
    {"app_id", "YqLoginCache.strAppId", AccountType::String},
    {"is_training", "YqLoginCache.bIsTraining", AccountType::Flag},
};

// Members present with the expected JSON type are written; others leave their key.
void ApplyAccount(const json11::Json &data) {
    Cache *cache = Cache::GetInstance();
    for (const AccountMember &member : kAccountMembers) {
        const json11::Json &value = data[member.json];
        // Strings are stored as they are and numbers as int_value. A flag becomes true only for
        // exactly 1, so 2 gives false, while a JSON true is not a number and leaves the key
        // untouched.
        if (member.type == AccountType::String && value.is_string()) {
            cache->Set(member.key, value.string_value());
        } else if (member.type == AccountType::Number && value.is_number()) {
            cache->Set(member.key, value.int_value());
        } else if (member.type == AccountType::Flag && value.is_number()) {
            cache->Set(member.key, value.int_value() == 1);
        }
    }
}

// An answer as it may be logged: the account record is personal data and
// the login members are secrets, so "data" keeps only its member names.
std::string LoggableLoginAnswer(const json11::Json &answer) {
    // A non-object, such as the null left by a parse failure, is redacted as a whole.
    if (!answer.is_object()) {
        return YqRedact::Body(answer.dump());
    }
    // Works on a copy, so the caller's answer is not changed.
    json11::Json::object members = answer.object_items();
    const auto data = members.find("data");
    if (data != members.end() && data->second.is_object()) {
        json11::Json::object masked;
        // For example data {"token":"t","openid":"o"} is logged as {"token":mask,"openid":mask};
        // the member names stay readable.
        for (const auto &member : data->second.object_items()) {
            masked[member.first] = YqRedact::kMask;
        }
        data->second = masked;
    } else if (data != members.end() && !data->second.is_null()) {
        // A string or number data is masked as a whole; a null data stays null.
        data->second = YqRedact::kMask;
    }
    return YqRedact::Body(json11::Json(members).dump());
}

} // namespace

int YqNetworkManager::GetPhoneVerificationCode(const std::string &strPhone, const std::string &strNationCode) {
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.send_sms_code_not_verify/1.0.0";
    params.strBody = json11::Json(json11::Json::object{{"phone", strPhone}, {"nation_code", strNationCode}}).dump();
    return YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        if (code != API_RET_OK) {
            // Any transport failure is reported as API_RET_CURL_ERROR, whatever its code, with an
            // empty message.
            emit sigGetPhoneVerificationCode(API_RET_CURL_ERROR, std::string());
            return;
        }
        std::string err;
        const json11::Json json = json11::Json::parse(resp, err);
        if (!err.empty()) {
            emit sigGetPhoneVerificationCode(API_RET_NOT_JSON, std::string());
        } else if (!json["msg"].is_string() || !json["code"].is_number()) {
            emit sigGetPhoneVerificationCode(API_RET_BAD_FIELD, std::string());
        } else {
            // The server's message is passed on with a refusal as well as with a success.
            emit sigGetPhoneVerificationCode(json["code"].int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK,
                                             json["msg"].string_value());
        }
    });
}

int YqNetworkManager::PhoneNumberLogin(const std::string &strPhone, const std::string &strType,
                                       const std::string &strCodeOrPassword) {
    json11::Json::object body{{"phone", strPhone}, {"type", strType}};
    // Type "1" sends the code as phone_code and type "2" sends it as password. Any other type
    // sends only phone and type.
    if (strType == "1") {
        body["phone_code"] = strCodeOrPassword;
    } else if (strType == "2") {
        body["password"] = strCodeOrPassword;
    }
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.login/1.0.0";
    params.bUseTestAppId = true;
    params.strUserAgent = "Mivora";
    params.strBody = json11::Json(body).dump();
    return YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        const bool ok = ValidBody(code, resp, data);
        // A numeric data is checked before ok, so it always reaches the second signal argument,
        // whatever ValidBody decided.
        if (data.is_number()) { // the server's code
            emit sigPhoneNumberLogin(code, data.int_value(), std::string(), std::string());
        } else if (!ok) {
            emit sigPhoneNumberLogin(code, 0, std::string(), std::string());
        } else if (data["token"].is_string()) {
            const std::string token = data["token"].string_value();
            // The token is cached before the signal, so slots can already read it from the login
            // cache.
            Cache::GetInstance()->Set("YqLoginCache.strToken", token);
            emit sigPhoneNumberLogin(API_RET_OK, 0, token, std::string());
        } else {
            emit sigPhoneNumberLogin(API_RET_BAD_FIELD, 0, std::string(), std::string());
        }
    });
}

void YqNetworkManager::TrainingLogin(const std::string &strToken) {
    YQ_LOG_INFO("处理二维码轮询开始");
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.training_login/1.0.0";
    params.bUseTestAppId = true;
    params.strBody = json11::Json(json11::Json::object{{"token", strToken}}).dump();
    std::string resp;
    // The transport code is not read. An empty or unparseable answer fails to parse below and is
    // reported as API_RET_BAD_FIELD.
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp); // the answer alone decides
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    if (!err.empty()) {
        YQ_LOG_WARN("Json response state null.");
        emit sigTrainingLogin(API_RET_BAD_FIELD);
        return;
    }
    YQ_LOG_INFO("jsonData: %s", LoggableLoginAnswer(json).c_str());
    // A missing code reads as 0 and passes. A nonzero code means the login is not yet confirmed,
    // and it is reported as API_RET_SERVER_CODE so the caller polls again.
    if (json["code"].int_value() != 0) {
        YQ_LOG_WARN("未扫码，二维码轮询中");
        emit sigTrainingLogin(API_RET_SERVER_CODE);
        return;
    }
    const json11::Json &data = json["data"];
    if (data.is_null()) {
        YQ_LOG_WARN("Json response data null.");
        emit sigTrainingLogin(API_RET_BAD_FIELD);
        return;
    }
    // The polled token, not one from the answer, is stored. The token and the account record are
    // both cached before SetLoginCache runs and before the success is emitted.
    Cache::GetInstance()->Set("YqLoginCache.strToken", strToken);
    ApplyAccount(data);
    YqCommonCache::GetInstance()->SetLoginCache();
    emit sigTrainingLogin(API_RET_OK);
    YQ_LOG_INFO("处理二维码轮询结束， 状态成功");
}

void YqNetworkManager::GetWeChatLoginQRCodeUrl(const std::string &) {
    YQ_LOG_INFO("获取二维码接口请求开始");
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.strPath = "yq.base.open.get_auth_url/1.0.0";
    params.bUseTestAppId = true;
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    // The answer is logged before any check, including after a parse failure, when json is null.
    YQ_LOG_INFO("jsonData: %s", LoggableLoginAnswer(json).c_str());
    const json11::Json &data = json["data"];
    if (!err.empty()) {
        YQ_LOG_WARN("Json response null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), std::string());
    } else if (data.is_null()) {
        YQ_LOG_WARN("Json response data null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), std::string());
    } else if (!data["wx_auth_url"].is_string()) {
        YQ_LOG_WARN("Json response wx_auth_url null.");
        // The server's "msg" is read from inside data and is empty when it is missing.
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), data["msg"].string_value());
    } else if (!data["state"].is_string()) {
        YQ_LOG_WARN("Json response state null.");
        emit sigGetWeChatLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string(), data["msg"].string_value());
    } else {
        emit sigGetWeChatLoginQRCodeUrl(API_RET_OK, data["wx_auth_url"].string_value(), data["state"].string_value(),
                                        std::string());
        YQ_LOG_INFO("获取二维码接口请求结束");
    }
}

void YqNetworkManager::GetWxWorkLoginQRCodeUrl(const std::string &strAppId) {
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.strPath = "yq.base.open.qy.login_qrcode/1.0.0";
    // The app id is URL-encoded into the query only when it is not empty.
    if (!strAppId.empty()) {
        params.strPath += "?app_id=" + YqCommonQuery::Encode(strAppId);
    }
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    const json11::Json &data = json["data"];
    // Holds the first failed check in order. Every failure emits API_RET_BAD_FIELD with an empty
    // url and token.
    const char *warning = nullptr;
    if (!err.empty()) {
        warning = "Json response null.";
    } else if (data.is_null()) {
        warning = "Json response data null.";
    } else if (!data["url"].is_string()) {
        warning = "Json response url null.";
    } else if (!data["token"].is_string()) {
        warning = "Json response token null.";
    }
    if (warning != nullptr) {
        YQ_LOG_WARN("%s", warning);
        emit sigGetWxWorkLoginQRCodeUrl(API_RET_BAD_FIELD, std::string(), std::string());
        return;
    }
    emit sigGetWxWorkLoginQRCodeUrl(API_RET_OK, data["url"].string_value(), data["token"].string_value());
}

void YqNetworkManager::Logout() {
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.logout/1.0.0";
    params.strBody =
        json11::Json(json11::Json::object{{"token", Cache::GetInstance()->GetString("YqLoginCache.strToken")}}).dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        // A 2xx answer counts only when the server did not refuse the log-out.
        if (code == API_RET_OK) {
            std::string err;
            const json11::Json json = json11::Json::parse(resp, err);
            if (!err.empty()) {
                // A 2xx answer that does not parse becomes API_RET_NOT_JSON, and {"code":4}
                // becomes API_RET_SERVER_CODE. An answer with no numeric code keeps API_RET_OK.
                code = API_RET_NOT_JSON;
            } else if (json["code"].is_number() && json["code"].int_value() != 0) {
                code = API_RET_SERVER_CODE;
            }
        }
        emit sigLogout(code);
    });
}
