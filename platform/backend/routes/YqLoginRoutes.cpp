/*
 * Simulates the login service of one test account. SMS-code and password logins issue tokens, and
 * QR-code logins create pending attempts that a test marks scanned. A confirm call turns either
 * kind into an active login until its log-out. The six handlers share the service's maps under one
 * mutex, and each route lambda holds the service by shared pointer, so the service lives as long
 * as the routes.
 */
#include "YqLoginRoutes.h"

#include <json11.hpp>

#include <random>

namespace yqbackend {
namespace {

constexpr const char *kGateway = "/_qt_client/";

// Refusals carry no data member, only code, msg and the fixed requestId.
BackendResponse Refused(int code, const std::string &msg) {
    return BackendResponse::Json(
        json11::Json(json11::Json::object{{"code", code}, {"msg", msg}, {"requestId", "test-request"}}).dump());
}

BackendResponse Accepted(const json11::Json &data) {
    return BackendResponse::Json(
        json11::Json(json11::Json::object{{"code", 0}, {"msg", "ok"}, {"data", data}, {"requestId", "test-request"}})
            .dump());
}

// A body that fails to parse yields a null value whose fields all read as null, so handlers see it
// as missing parameters.
json11::Json Body(const BackendRequest &request) {
    std::string err;
    return json11::Json::parse(request.strBody, err);
}

// Each character is drawn uniformly from the first alphabetSize characters. The engine is seeded
// once per thread, so concurrent handlers need no lock for it. alphabetSize must be non-zero.
std::string RandomText(const char *alphabet, size_t alphabetSize, size_t length) {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, alphabetSize - 1);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += alphabet[pick(engine)];
    }
    return text;
}

std::string RandomAlnum(size_t length) {
    // The alphabet leaves out I, O, l, 0 and 1, so secrets hold no look-alike characters; sizeof
    // minus one drops the terminating null.
    static const char kAlnum[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    return RandomText(kAlnum, sizeof(kAlnum) - 1, length);
}

} // namespace

TestAccount MakeTestAccount() {
    TestAccount account;
    account.strPassword = RandomAlnum(16);
    return account;
}

LoginService::LoginService() : LoginService(MakeTestAccount()) {}

LoginService::LoginService(TestAccount account) : m_account(std::move(account)) {}

std::string LoginService::LastSmsCode(const std::string &phone) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_smsCodes.find(phone);
    return it == m_smsCodes.end() ? std::string() : it->second;
}

// Unknown tokens are ignored, so scanning a confirmed or never-issued attempt changes nothing.
void LoginService::ScanQrCode(const std::string &token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_qrTokens.find(token);
    if (it != m_qrTokens.end()) {
        it->second = true;
    }
}

bool LoginService::IsLoggedIn(const std::string &token) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activeTokens.count(token) != 0;
}

std::string LoginService::NewSecret(const char *prefix, size_t length) {
    return prefix + RandomAlnum(length);
}

// Builds the confirmed-login record from the account with the binding and teacher flags fixed;
// Confirm parses this text back into JSON for its data field.
std::string LoginService::AccountRecord() const {
    return json11::Json(json11::Json::object{
                            {"openid", m_account.strOpenId},
                            {"nickname", m_account.strNickname},
                            {"sex", m_account.nSex},
                            {"language", m_account.nLanguage},
                            {"lumo_user_id", m_account.nLumoUserId},
                            {"city", m_account.strCity},
                            {"province", m_account.strProvince},
                            {"country", m_account.strCountry},
                            {"headimgurl", m_account.strHeadImg},
                            {"unionid", m_account.strUnionId},
                            {"is_bind_phone", 1},
                            {"is_teacher", 1},
                            {"b_user_id", m_account.strUserId},
                            {"phone_number", m_account.strPhone},
                            {"is_set_password", 1},
                            {"is_bind_wx", 0},
                            {"is_verified", 1},
                            {"corp_id", m_account.strCorpId},
                            {"app_id", m_account.strAppId},
                            {"is_training", 0},
                        })
        .dump();
}

BackendResponse LoginService::SendSmsCode(const BackendRequest &request) {
    const json11::Json body = Body(request);
    // Both fields must be JSON strings, so a numeric phone is a bad request rather than an unknown
    // phone.
    if (!body["phone"].is_string() || !body["nation_code"].is_string()) {
        return Refused(kBadRequest, "参数错误");
    }
    if (body["phone"].string_value() != m_account.strPhone ||
        body["nation_code"].string_value() != m_account.strNationCode) {
        return Refused(kUnknownPhone, "手机号未注册");
    }
    // Six random decimal digits, kept as text so leading zeros survive.
    const std::string code = RandomText("0123456789", 10, 6);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new code replaces any pending one, so only the latest code logs in.
    m_smsCodes[m_account.strPhone] = code;
    return Accepted(json11::Json::object());
}

BackendResponse LoginService::Login(const BackendRequest &request) {
    const json11::Json body = Body(request);
    const std::string type = body["type"].string_value();
    // type "1" is SMS-code login and "2" is password login; a numeric type reads as "" and is
    // refused.
    if (!body["phone"].is_string() || (type != "1" && type != "2")) {
        return Refused(kBadRequest, "参数错误");
    }
    if (body["phone"].string_value() != m_account.strPhone) {
        return Refused(kUnknownPhone, "手机号未注册");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (type == "1") {
        const auto it = m_smsCodes.find(m_account.strPhone);
        // A wrong or missing code keeps the pending one, so the user can retry with it.
        if (it == m_smsCodes.end() || !body["phone_code"].is_string() ||
            body["phone_code"].string_value() != it->second) {
            return Refused(kWrongSmsCode, "验证码错误");
        }
        m_smsCodes.erase(it); // one login per code
    } else if (!body["password"].is_string() || body["password"].string_value() != m_account.strPassword) {
        return Refused(kWrongPassword, "密码错误");
    }
    // The token is only issued here; IsLoggedIn reports it only after a Confirm.
    const std::string token = NewSecret("tk_", 32);
    m_issuedTokens.insert(token);
    return Accepted(json11::Json::object{{"token", token}});
}

BackendResponse LoginService::Confirm(const BackendRequest &request) {
    const std::string token = Body(request)["token"].string_value();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto qr = m_qrTokens.find(token);
    // A QR attempt not yet marked by ScanQrCode is refused with its own code and stays pending, so
    // it can still be confirmed after a scan.
    if (qr != m_qrTokens.end() && !qr->second) {
        return Refused(kNotScanned, "二维码未扫描");
    }
    // A token is known when it is a scanned QR attempt, an issued phone-login token or an active
    // login.
    const bool known = qr != m_qrTokens.end() || m_issuedTokens.count(token) != 0 || m_activeTokens.count(token) != 0;
    if (!known) {
        return Refused(kInvalidToken, "登录态无效");
    }
    // A confirmed token lives until its log-out; confirming it again is harmless.
    if (qr != m_qrTokens.end()) {
        m_qrTokens.erase(qr);
    }
    // Moves the token from pending to active; a QR attempt's entry is gone now, so a later scan of
    // it is ignored.
    m_issuedTokens.erase(token);
    m_activeTokens.insert(token);
    std::string err;
    return Accepted(json11::Json::parse(AccountRecord(), err));
}

BackendResponse LoginService::WeChatAuthUrl(const BackendRequest &) {
    // The state is also the QR attempt's token: ScanQrCode and Confirm take this same string.
    const std::string state = NewSecret("wx_", 24);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_qrTokens[state] = false;
    }
    return Accepted(json11::Json::object{
        {"wx_auth_url", "https://qr.yq.localhost/connect/qrconnect?appid=wx-test&state=" + state}, {"state", state}});
}

BackendResponse LoginService::WxWorkQrCode(const BackendRequest &) {
    const std::string token = NewSecret("qy_", 24);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_qrTokens[token] = false;
    }
    return Accepted(
        json11::Json::object{{"url", "https://qr.yq.localhost/wwlogin/qrcode?key=" + token}, {"token", token}});
}

BackendResponse LoginService::Logout(const BackendRequest &request) {
    const std::string token = Body(request)["token"].string_value();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only active tokens can log out; an issued but unconfirmed token is refused and stays
    // pending.
    if (m_activeTokens.erase(token) == 0) {
        return Refused(kInvalidToken, "登录态无效");
    }
    return Accepted(json11::Json::object());
}

void AddLoginRoutes(BackendServer &server, std::shared_ptr<LoginService> service) {
    using Handler = BackendResponse (LoginService::*)(const BackendRequest &);
    // Each path is joined to the gateway prefix, e.g. "/_qt_client/yq.base.open.login/1.0.0"; the
    // training_login path runs Confirm.
    const std::pair<const char *, Handler> routes[] = {
        {"yq.base.open.send_sms_code_not_verify/1.0.0", &LoginService::SendSmsCode},
        {"yq.base.open.login/1.0.0", &LoginService::Login},
        {"yq.base.open.training_login/1.0.0", &LoginService::Confirm},
        {"yq.base.open.get_auth_url/1.0.0", &LoginService::WeChatAuthUrl},
        {"yq.base.open.qy.login_qrcode/1.0.0", &LoginService::WxWorkQrCode},
        {"yq.base.open.logout/1.0.0", &LoginService::Logout},
    };
    for (const auto &route : routes) {
        const Handler handler = route.second;
        // The lambda copies the shared pointer and the member pointer, so it calls the same
        // service after AddLoginRoutes returns.
        server.Route(std::string(kGateway) + route.first,
                     [service, handler](const BackendRequest &request) { return ((*service).*handler)(request); });
    }
}

} // namespace yqbackend
