#pragma once

// Login and account routes of the local test backend: SMS codes, phone login
// by SMS code or password, WeChat and WeCom QR-code logins, confirmation of
// a token and log-out, for one test account.
//
//     auto login = std::make_shared<yqbackend::LoginService>();
//     yqbackend::AddLoginRoutes(server, login);
//     ... the client asks for an SMS code ...
//     const std::string code = login->LastSmsCode(login->Account().strPhone);
//
// The account's password and every SMS code and token are made at random,
// so no secret is built into a program that uses the test backend.

#include "BackendServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace yqbackend {

// The one account of the test backend and the record that a confirmed login answers.
struct TestAccount {
    std::string strPhone = "13800000001";
    std::string strNationCode = "86";
    std::string strPassword;
    std::string strOpenId = "o-test-teacher-01";
    std::string strUnionId = "un-test-teacher-01";
    std::string strUserId = "u_test_teacher_01";
    std::string strNickname = "测试老师";
    std::string strHeadImg = "https://h5.yq.localhost/avatar/teacher-01.png";
    std::string strCity = "杭州";
    std::string strProvince = "浙江";
    std::string strCountry = "中国";
    std::string strCorpId = "corp-test-01";
    std::string strAppId = "app-test-01";
    int nSex = 1;
    int nLanguage = 0;
    int nLumoUserId = 10001;
};

// The account with a fresh random password.
TestAccount MakeTestAccount();

// State of the login routes; thread-safe (handlers run on server threads).
class LoginService {
public:
    // Server codes of refused requests.
    static constexpr int kUnknownPhone = 1003;
    static constexpr int kWrongPassword = 1001;
    static constexpr int kWrongSmsCode = 1002;
    static constexpr int kBadRequest = 400;
    static constexpr int kNotScanned = 10010;
    static constexpr int kInvalidToken = 40001;

    LoginService();
    explicit LoginService(TestAccount account);

    const TestAccount &Account() const { return m_account; }

    // The SMS code last sent to the phone, "" when none is pending (what the
    // teacher reads on the phone). A code is good for one login.
    std::string LastSmsCode(const std::string &phone) const;
    // Marks a QR-code login attempt (its state or token) as scanned.
    void ScanQrCode(const std::string &token);
    // True while a confirmed login of that token has not been logged out.
    bool IsLoggedIn(const std::string &token) const;

    BackendResponse SendSmsCode(const BackendRequest &request);
    BackendResponse Login(const BackendRequest &request);
    BackendResponse Confirm(const BackendRequest &request);
    BackendResponse WeChatAuthUrl(const BackendRequest &request);
    BackendResponse WxWorkQrCode(const BackendRequest &request);
    BackendResponse Logout(const BackendRequest &request);

private:
    std::string NewSecret(const char *prefix, size_t length);
    std::string AccountRecord() const;

    const TestAccount m_account;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_smsCodes; // phone -> pending code
    std::set<std::string> m_issuedTokens;          // phone logins to confirm
    std::map<std::string, bool> m_qrTokens;        // QR attempts -> scanned
    std::set<std::string> m_activeTokens;          // confirmed logins
};

void AddLoginRoutes(BackendServer &server, std::shared_ptr<LoginService> service);

} // namespace yqbackend
