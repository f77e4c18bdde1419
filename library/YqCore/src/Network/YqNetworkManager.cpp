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

#include "Cache.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// The leading decimal integer of a text, as the like count may come as one:
// white space skipped, an optional sign, digits up to the first other
// character; 0 when the text starts otherwise. Clamped to the int range.
int LeadingInt(const std::string &text) {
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
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The like switch: a text is on unless it is "0", a number when above 0.
bool LikeSwitch(const json11::Json &value) {
    if (value.is_string()) {
        return value.string_value() != "0";
    }
    return value.is_number() && value.int_value() > 0;
}

// The like count: a text's leading integer (sign kept), a number raised to 0.
int LikeCount(const json11::Json &value) {
    if (value.is_string()) {
        return LeadingInt(value.string_value());
    }
    return value.is_number() ? std::max(value.int_value(), 0) : 0;
}

std::string AliveAppBody() {
    Cache *cache = Cache::GetInstance();
    return json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                             {"app_id", cache->GetString("YqRequestParamCache.strAppId")}})
        .dump();
}

// Reads an online-count answer: false when nothing may be emitted; else the
// server's code and, when it is 0, the total.
bool ReadOnlineCount(int nRet, const std::string &strResp, int &nCode, int &nTotal, bool bCodeZeroOnly) {
    if (nRet != API_RET_OK || strResp.empty()) {
        return false;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    if (!err.empty() || !json["code"].is_number() || json["data"].is_null()) {
        return false;
    }
    nCode = json["code"].int_value();
    nTotal = 0;
    if (nCode != 0) {
        return !bCodeZeroOnly;
    }
    if (!json["data"]["total"].is_number()) {
        return false;
    }
    nTotal = json["data"]["total"].int_value();
    return true;
}

} // namespace

void YqNetworkManager::GetLiveRoomHotValue() {
    YqHttpRequestParams params;
    params.nMethod = 1; // GET, no body
    params.nHostType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/heat";
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        int heat = -1;
        if (ValidBody(code, resp, data)) {
            heat = data.int_value(); // a "data" that is no number counts as 0
        }
        emit sigGetLiveRoomHotValue(code, heat);
    });
}

void YqNetworkManager::GetLiveRoomLikeValue() {
    YqHttpRequestParams params;
    params.nHostType = HOST_INTERACTIVE;
    params.strPath = "_thumbs/thumb_count";
    params.strBody = AliveAppBody();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        json11::Json data;
        if (!ValidBody(code, resp, data)) {
            emit sigGetLiveRoomLikeValue(code, -1, false);
            return;
        }
        const json11::Json &likeSwitch = data["thumb_switch"];
        const json11::Json &likeCount = data["thumb_count"];
        if (likeSwitch.is_null() || likeCount.is_null()) {
            emit sigGetLiveRoomLikeValue(API_RET_BAD_FIELD, -1, false);
            return;
        }
        emit sigGetLiveRoomLikeValue(API_RET_OK, LikeCount(likeCount), LikeSwitch(likeSwitch));
    });
}

void YqNetworkManager::GetOnlineUserListSync() {
    YqHttpRequestParams params;
    params.strPath = "_live_client/online_user_list";
    params.strBody = AliveAppBody();
    std::string resp;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    int code = 0;
    int total = 0;
    if (ReadOnlineCount(ret, resp, code, total, false)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}

void YqNetworkManager::GetOnlineUserListV2Sync() {
    Cache *cache = Cache::GetInstance();
    YqHttpRequestParams params;
    params.strPath = "_live_client/online_user_count/2.0.0";
    params.strBody = json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                                       {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                                       {"room_id", cache->GetString("YqRoomConfigCache.strGroupId")},
                                                       {"user_type", "2"}})
                         .dump();
    std::string resp;
    const int ret = YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    int code = 0;
    int total = 0;
    if (ReadOnlineCount(ret, resp, code, total, true)) {
        emit sigGetOnlineUserListSync(code, total);
    }
}

// ---- Connect-mic ----

// ---- Mix templates ----

// ---- Room materials ----

// ---- Login and account ----

#include "Cache.h"
#include "YqCommonCache.h"
#include "YqLogDef.h"
#include "YqRedact.h"

#include <cctype>

namespace {

enum class AccountType { String, Number, Flag };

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
    if (!answer.is_object()) {
        return YqRedact::Body(answer.dump());
    }
    json11::Json::object members = answer.object_items();
    const auto data = members.find("data");
    if (data != members.end() && data->second.is_object()) {
        json11::Json::object masked;
        for (const auto &member : data->second.object_items()) {
            masked[member.first] = YqRedact::kMask;
        }
        data->second = masked;
    } else if (data != members.end() && !data->second.is_null()) {
        data->second = YqRedact::kMask;
    }
    return YqRedact::Body(json11::Json(members).dump());
}

std::string PercentEncode(const std::string &value) {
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

} // namespace

int YqNetworkManager::GetPhoneVerificationCode(const std::string &strPhone, const std::string &strNationCode) {
    YqHttpRequestParams params;
    params.strPath = "yq.base.open.send_sms_code_not_verify/1.0.0";
    params.strBody = json11::Json(json11::Json::object{{"phone", strPhone}, {"nation_code", strNationCode}}).dump();
    return YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &resp) {
        if (code != API_RET_OK) {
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
            emit sigGetPhoneVerificationCode(json["code"].int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK,
                                             json["msg"].string_value());
        }
    });
}

int YqNetworkManager::PhoneNumberLogin(const std::string &strPhone, const std::string &strType,
                                       const std::string &strCodeOrPassword) {
    json11::Json::object body{{"phone", strPhone}, {"type", strType}};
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
        if (data.is_number()) { // the server's code
            emit sigPhoneNumberLogin(code, data.int_value(), std::string(), std::string());
        } else if (!ok) {
            emit sigPhoneNumberLogin(code, 0, std::string(), std::string());
        } else if (data["token"].is_string()) {
            const std::string token = data["token"].string_value();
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
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp); // the answer alone decides
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    if (!err.empty()) {
        YQ_LOG_WARN("Json response state null.");
        emit sigTrainingLogin(API_RET_BAD_FIELD);
        return;
    }
    YQ_LOG_INFO("jsonData: %s", LoggableLoginAnswer(json).c_str());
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
    if (!strAppId.empty()) {
        params.strPath += "?app_id=" + PercentEncode(strAppId);
    }
    std::string resp;
    YqSingleton<YqNetwork>::GetInstance()->RequestSync(params, resp);
    std::string err;
    const json11::Json json = json11::Json::parse(resp, err);
    const json11::Json &data = json["data"];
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
                code = API_RET_NOT_JSON;
            } else if (json["code"].is_number() && json["code"].int_value() != 0) {
                code = API_RET_SERVER_CODE;
            }
        }
        emit sigLogout(code);
    });
}

// ---- Client configuration ----

// ---- Upload token and feedback ----

// ---- Link check, web token and community ----
