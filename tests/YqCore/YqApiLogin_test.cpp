/*
 * Exercises the login flows against a test backend that holds one account: SMS codes, phone and
 * password login, login confirmation, WeChat and WeCom QR codes, and log-out. Each flow runs on
 * both the asynchronous YqNetworkManager, whose signals are gathered through direct connections
 * into collectors, and the synchronous YqBackend. Every test shares the Cache singleton and the
 * login record file; SetUp and TearDown clear both and set up the connections and routes. Most
 * tests feed canned answers to map each kind of reply to a return code. Several also check that
 * tokens, passwords, ids and phone numbers never reach the log.
 */
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "Collector.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "YqCommonCache.h"
#include "YqLoginRoutes.h"
#include "YqRedact.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqbackend::LoginService;

namespace {

// Each gateway path is this prefix followed by the method name and its version.
const char *const kGateway = "/_qt_client/";

std::string Path(const char *method) {
    return std::string(kGateway) + method;
}

const std::string kSms = Path("yq.base.open.send_sms_code_not_verify/1.0.0");
const std::string kLogin = Path("yq.base.open.login/1.0.0");
const std::string kConfirm = Path("yq.base.open.training_login/1.0.0");
const std::string kWeChat = Path("yq.base.open.get_auth_url/1.0.0");
const std::string kWxWork = Path("yq.base.open.qy.login_qrcode/1.0.0");
const std::string kLogout = Path("yq.base.open.logout/1.0.0");

// A file that cannot be opened gives an empty string, which then fails to parse.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test starts logged out, on a backend with one test account. The
// asynchronous answers need the main thread's events (host look-ups run
// there), so waits pump them.
class LoginTest : public ::testing::Test {
protected:
    // The app id and the test_app_id override are set before both clients' Init calls. The tests
    // expect some requests to carry "test-app" and others the cached "app-1". Connect comes last,
    // after the clients are ready.
    void SetUp() override {
        YqCommonCache::GetInstance()->ClearLoginCache();
        // Start-up makes the cache folder; the login only writes into it.
        std::filesystem::create_directories(std::filesystem::path(YqCommonCache::LoginFilePath()).parent_path());
        Cache::GetInstance()->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        m_env.Set("test_app_id", "test-app");
        yqbackend::AddLoginRoutes(m_server, m_login);
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
        Connect();
    }
    // The manager is a singleton that outlives each test, and the slots capture this. Every
    // connection must be cut here, or a later emission would write into a destroyed test.
    void TearDown() override {
        for (const auto &connection : m_connections) {
            QObject::disconnect(connection);
        }
        YqCommonCache::GetInstance()->ClearLoginCache();
    }

    // With Qt::DirectConnection each slot runs inside the emit call itself. Without it, a signal
    // emitted during TrainingLogin would not reach m_confirms before the call returns.
    void Connect() {
        YqNetworkManager *manager = YqNetworkManager::GetInstance();
        m_connections = {
            QObject::connect(
                manager, &YqNetworkManager::sigGetPhoneVerificationCode, manager,
                [this](int ret, const std::string &msg) {
                    m_sms.Add({ret, msg});
                },
                Qt::DirectConnection),
            QObject::connect(
                manager, &YqNetworkManager::sigPhoneNumberLogin, manager,
                [this](int ret, int err, const std::string &token, const std::string &msg) {
                    m_logins.Add(LoginResult{ret, err, token, msg});
                },
                Qt::DirectConnection),
            QObject::connect(
                manager, &YqNetworkManager::sigTrainingLogin, manager, [this](int ret) { m_confirms.push_back(ret); },
                Qt::DirectConnection),
            QObject::connect(
                manager, &YqNetworkManager::sigLogout, manager, [this](int ret) { m_logouts.Add(ret); },
                Qt::DirectConnection),
        };
    }

    const yqbackend::TestAccount &Account() const { return m_login->Account(); }

    // A phone login with the asynchronous client; returns the token ("" on failure).
    std::string PhoneLogin(const std::string &type, const std::string &secret) {
        const size_t before = m_logins.Size();
        EXPECT_EQ(YqNetworkManager::GetInstance()->PhoneNumberLogin(Account().strPhone, type, secret), 0);
        EXPECT_TRUE(yqtest::PumpUntil([&] { return m_logins.Size() > before; }));
        return m_logins.Size() > before ? std::get<2>(m_logins.Items().back()) : std::string();
    }

    // -100 appears only when no confirmation signal has ever been recorded.
    int Confirm(const std::string &token) {
        const size_t before = m_confirms.size();
        YqNetworkManager::GetInstance()->TrainingLogin(token); // emits before it returns
        EXPECT_EQ(m_confirms.size(), before + 1);
        return m_confirms.empty() ? -100 : m_confirms.back();
    }

    // Returns a default-built request when the path has seen none, so callers can compare fields
    // without checking first.
    BackendRequest LastRequest(const std::string &path) const {
        const auto requests = m_server.RequestsFor(path);
        return requests.empty() ? BackendRequest() : requests.back();
    }

    using LoginResult = std::tuple<int, int, std::string, std::string>;

    // m_env is built from m_server, so m_server must be declared before it: members are
    // initialised in declaration order.
    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
    // Handed to AddLoginRoutes in SetUp. The tests read issued SMS codes, login sessions and QR
    // scans from this same object.
    std::shared_ptr<LoginService> m_login = std::make_shared<LoginService>();
    std::vector<QMetaObject::Connection> m_connections;
    Collector<std::pair<int, std::string>> m_sms;
    Collector<LoginResult> m_logins;
    std::vector<int> m_confirms;
    Collector<int> m_logouts;
};

// The asynchronous SMS signal is expected to carry a message only on success or on a refusal. A
// code-0 answer without msg and a string code each give 31 with "". An HTML page gives 20. A 500
// status gives 1, even with a good body.
TEST_F(LoginTest, SmsCodeSignalReadsTheWholeAnswer) {
    struct Case {
        const char *name;
        BackendResponse answer; // empty body: the test backend's own route
        std::pair<int, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"route", BackendResponse(), {0, "ok"}},
        {"refused", BackendResponse::Json(R"({"code": 1003, "msg": "手机号未注册"})"), {30, "手机号未注册"}},
        {"no msg", BackendResponse::Json(R"({"code": 0})"), {31, ""}},
        {"text code", BackendResponse::Json(R"({"code": "0", "msg": "ok"})"), {31, ""}},
        {"not json", BackendResponse::Text("<html>ok</html>"), {20, ""}},
        {"status 500", BackendResponse::Json(R"({"code": 0, "msg": "ok"})", 500), {1, ""}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // An empty body leaves the backend's own route in place, so the first round gets a real
        // SMS code.
        if (!cases[i].answer.strBody.empty()) {
            m_server.Answer(kSms, cases[i].answer);
        }
        EXPECT_EQ(YqNetworkManager::GetInstance()->GetPhoneVerificationCode(Account().strPhone, "86"), 0);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return m_sms.Size() > i; })) << cases[i].name;
        EXPECT_EQ(m_sms.Items()[i], cases[i].expected) << cases[i].name;
    }
    const BackendRequest request = m_server.RequestsFor(kSms).at(0);
    EXPECT_EQ(request.strMethod, "POST");
    EXPECT_EQ(request.strBody, R"({"nation_code": "86", "phone": ")" + Account().strPhone + R"("})");
    EXPECT_EQ(request.QueryValue("app_id"), "app-1"); // no test-app override here
    // The first request is the route round, so the backend has issued a six-character code for the
    // phone.
    EXPECT_EQ(m_login->LastSmsCode(Account().strPhone).size(), 6u);
}

// Each login type sends its own body: type 1 sends phone_code, type 2 sends password, type 3 sends
// neither secret. Every request has the same User-Agent and the test app id in its query. The
// password "s3" is wrong, so round 1 fails with kWrongPassword.
TEST_F(LoginTest, PhoneLoginBodiesAndAnswers) {
    struct BodyCase {
        const char *type;
        std::string body;
    };
    const std::string phone = Account().strPhone;
    for (const BodyCase &c : {BodyCase{"1", R"({"phone": ")" + phone + R"(", "phone_code": "s3", "type": "1"})"},
                              BodyCase{"2", R"({"password": "s3", "phone": ")" + phone + R"(", "type": "2"})"},
                              BodyCase{"3", R"({"phone": ")" + phone + R"(", "type": "3"})"}}) {
        PhoneLogin(c.type, "s3");
        const BackendRequest request = LastRequest(kLogin);
        EXPECT_EQ(request.strBody, c.body) << c.type;
        EXPECT_EQ(request.Header("User-Agent"), "Mivora");
        EXPECT_EQ(request.QueryValue("app_id"), "test-app");
    }
    EXPECT_EQ(m_logins.Items().at(1), (LoginResult{30, LoginService::kWrongPassword, "", ""}));
    EXPECT_EQ(std::get<0>(m_logins.Items().at(2)), 30);

    struct AnswerCase {
        BackendResponse answer;
        LoginResult expected;
    };
    // Only a string token counts. The number 77 gives 31. A fractional code of 1.5 is expected as
    // a refusal (30) with error 1. An empty object gives 31 and a 503 gives 10.
    for (const AnswerCase &c : {AnswerCase{BackendResponse::Envelope(R"({"token": "t-77"})"), {0, 0, "t-77", ""}},
                                AnswerCase{BackendResponse::Envelope(R"({"token": 77})"), {31, 0, "", ""}},
                                AnswerCase{BackendResponse::Json(R"({"code": 1.5, "data": {}})"), {30, 1, "", ""}},
                                AnswerCase{BackendResponse::Json("{}"), {31, 0, "", ""}},
                                AnswerCase{BackendResponse::Text("oops", 503), {10, 0, "", ""}}}) {
        m_server.Answer(kLogin, c.answer);
        PhoneLogin("2", "x");
        EXPECT_EQ(m_logins.Items().back(), c.expected) << c.answer.strBody;
    }
    // Only an answer with a token sets it; the record is saved by the confirmation alone.
    EXPECT_EQ(Cache::GetInstance()->GetString("YqLoginCache.strToken"), "t-77");
    EXPECT_FALSE(std::filesystem::exists(YqCommonCache::LoginFilePath()));
}

// A password login is confirmed, written to the cache and the record file, reloaded after a
// simulated restart, then logged out. The log is checked at the end for leaked secrets.
TEST_F(LoginTest, PasswordLoginIsConfirmedSavedAndLoggedOutWithoutSecretsInTheLog) {
    LogCapture log;
    const std::string token = PhoneLogin("2", Account().strPassword);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(Cache::GetInstance()->GetString("YqLoginCache.strToken"), token);
    EXPECT_EQ(Confirm(token), 0);
    EXPECT_TRUE(m_login->IsLoggedIn(token));
    EXPECT_EQ(LastRequest(kConfirm).strBody, R"({"token": ")" + token + R"("})");
    EXPECT_EQ(LastRequest(kConfirm).QueryValue("app_id"), "test-app");

    Cache *cache = Cache::GetInstance();
    EXPECT_EQ(cache->GetString("YqLoginCache.strOpenid"), Account().strOpenId);
    EXPECT_EQ(cache->GetString("YqLoginCache.strUserId"), Account().strUserId);
    EXPECT_EQ(cache->GetString("YqLoginCache.strHeadImg"), Account().strHeadImg);
    EXPECT_EQ(cache->GetString("YqLoginCache.strPhoneNumber"), Account().strPhone);
    EXPECT_EQ(cache->GetString("YqLoginCache.strAppId"), Account().strAppId);
    EXPECT_EQ(cache->GetInt("YqLoginCache.nLumoUserId"), Account().nLumoUserId);
    EXPECT_TRUE(cache->GetBool("YqLoginCache.bIsTeacher"));
    EXPECT_FALSE(cache->GetBool("YqLoginCache.bIsBindWx"));

    const std::string file = YqCommonCache::LoginFilePath();
    std::string err;
    const json11::Json saved = json11::Json::parse(ReadFile(file), err);
    ASSERT_TRUE(err.empty()) << err;
    EXPECT_EQ(saved["token"].string_value(), token);
    EXPECT_EQ(saved["userid"].string_value(), Account().strUserId);
    EXPECT_EQ(saved["lumouserid"].int_value(), Account().nLumoUserId);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The record holds the token, so its permission bits must be exactly owner read and write
    // (0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A restart finds the login in the record.
    cache->RemoveType("YqLoginCache.");
    YqCommonCache::GetInstance()->InitLoginCache();
    EXPECT_EQ(cache->GetString("YqLoginCache.strToken"), token);

    // Log-out sends the token read at the call, so the caller may clear at once.
    YqNetworkManager::GetInstance()->Logout();
    YqCommonCache::GetInstance()->ClearLoginCache();
    // By the time the log-out signal arrives, the file and the token key must both be gone.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_logouts.Size() == 1; }));
    EXPECT_EQ(m_logouts.Items().at(0), 0);
    EXPECT_EQ(LastRequest(kLogout).strBody, R"({"token": ")" + token + R"("})");
    EXPECT_FALSE(m_login->IsLoggedIn(token));
    EXPECT_FALSE(std::filesystem::exists(file));
    bool exist = true;
    // SafeGetString reports through exist whether the key is present at all, which GetString's
    // empty result cannot show.
    cache->SafeGetString("YqLoginCache.strToken", exist);
    EXPECT_FALSE(exist);

    EXPECT_TRUE(log.Contains("处理二维码轮询开始"));
    EXPECT_TRUE(log.Contains("jsonData: "));
    EXPECT_TRUE(log.Contains("处理二维码轮询结束， 状态成功"));
    // The account answer is not logged: its members stay out of the log.
    for (const std::string &secret :
         {token, Account().strPassword, Account().strOpenId, Account().strUnionId, Account().strPhone}) {
        EXPECT_FALSE(log.Contains(secret)) << "logged: " << secret << "\n" << log.All();
    }
}

// The backend accepts an SMS code for one login only. The second use must fail with kWrongSmsCode.
// The log may show the redacted phone but never the full phone, the quoted code or the token.
TEST_F(LoginTest, SmsLoginCodeIsGoodForOneLogin) {
    LogCapture log;
    YqNetworkManager::GetInstance()->GetPhoneVerificationCode(Account().strPhone, Account().strNationCode);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_sms.Size() == 1; }));
    const std::string code = m_login->LastSmsCode(Account().strPhone);
    ASSERT_EQ(code.size(), 6u);
    const std::string token = PhoneLogin("1", code);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(Confirm(token), 0);
    EXPECT_TRUE(PhoneLogin("1", code).empty());
    EXPECT_EQ(m_logins.Items().back(), (LoginResult{30, LoginService::kWrongSmsCode, "", ""}));
    EXPECT_FALSE(log.Contains("\"" + code + "\"")) << log.All();
    EXPECT_FALSE(log.Contains(token)) << log.All();
    EXPECT_FALSE(log.Contains(Account().strPhone)) << log.All();
    EXPECT_TRUE(log.Contains(YqRedact::Phone(Account().strPhone))) << log.All();
}

// Failed answers write neither the token nor the file, and the file's existence only ever grows.
// The "no code" case shows a missing code is accepted when data is present. After each writing
// round the token key is removed, so the next round starts from an empty token.
TEST_F(LoginTest, ConfirmationAnswersAndWhatTheyWrite) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqLoginCache.strCity", std::string("earlier"));
    struct Case {
        const char *name;
        BackendResponse answer;
        int ret;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"not json", BackendResponse::Text("<html></html>"), 31, false},
        {"empty", BackendResponse::Json(""), 31, false},
        {"refused", BackendResponse::Json(R"({"code": 10010, "msg": "wait"})"), 30, false},
        {"refused with 500", BackendResponse::Json(R"({"code": 5})", 500), 31, false}, // no body after a bad status
        {"no data", BackendResponse::Json(R"({"code": 0})"), 31, false},
        {"partial", BackendResponse::Envelope(R"({"openid": "o1", "sex": 1, "is_teacher": 2, "city": 7})"), 0, true},
        {"no code", BackendResponse::Json(R"({"data": {"is_teacher": 1, "sex": 2.7}})"), 0, true},
    };
    for (const Case &c : cases) {
        m_server.Answer(kConfirm, c.answer);
        const bool before = std::filesystem::exists(YqCommonCache::LoginFilePath());
        EXPECT_EQ(Confirm("tk-" + std::string(c.name)), c.ret) << c.name;
        EXPECT_EQ(cache->GetString("YqLoginCache.strToken"), c.writes ? "tk-" + std::string(c.name) : std::string())
            << c.name;
        EXPECT_EQ(std::filesystem::exists(YqCommonCache::LoginFilePath()), before || c.writes) << c.name;
        if (c.writes) {
            cache->RemoveType("YqLoginCache.strToken");
        }
    }
    // The family is not cleared first: members an answer lacks keep their keys.
    EXPECT_EQ(cache->GetString("YqLoginCache.strOpenid"), "o1");
    EXPECT_EQ(cache->GetString("YqLoginCache.strCity"), "earlier");
    EXPECT_EQ(cache->GetInt("YqLoginCache.nSex"), 2);
    EXPECT_TRUE(cache->GetBool("YqLoginCache.bIsTeacher"));
    bool exist = true;
    cache->SafeGetString("YqLoginCache.strNickname", exist);
    EXPECT_FALSE(exist);
}

// QR-code logins: a URL and state are obtained, then confirmation is polled until the backend
// marks the code scanned. Malformed WeChat and WeCom answers are expected to give 31 with a
// specific warning.
TEST_F(LoginTest, QrCodeLoginsArePolledUntilScanned) {
    Collector<std::tuple<int, std::string, std::string, std::string>> wechat;
    Collector<std::tuple<int, std::string, std::string>> wxwork;
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    m_connections.push_back(QObject::connect(
        manager, &YqNetworkManager::sigGetWeChatLoginQRCodeUrl, manager,
        [&](int ret, const std::string &url, const std::string &token, const std::string &msg) {
            wechat.Add({ret, url, token, msg});
        },
        Qt::DirectConnection));
    m_connections.push_back(QObject::connect(
        manager, &YqNetworkManager::sigGetWxWorkLoginQRCodeUrl, manager,
        [&](int ret, const std::string &url, const std::string &token) {
            wxwork.Add({ret, url, token});
        },
        Qt::DirectConnection));
    LogCapture log;

    manager->GetWeChatLoginQRCodeUrl("ignored-app");
    // No pump is needed: the URL signal is expected before the call returns.
    ASSERT_EQ(wechat.Size(), 1u);
    const auto [ret, url, state, msg] = wechat.Items().at(0);
    EXPECT_EQ(ret, 0);
    EXPECT_NE(url.find("state=" + state), std::string::npos);
    EXPECT_EQ(LastRequest(kWeChat).strMethod, "GET");
    EXPECT_EQ(LastRequest(kWeChat).QueryValue("app_id"), "test-app");

    // The caller's poll: bounded, and the code is scanned on the third round.
    int rounds = 0;
    int result = -1;
    // The scan happens at the start of round 2, and that round's confirmation returns 0. ++rounds
    // still runs once more before the condition stops the loop, so the count ends at 3, after two
    // "not scanned" rounds (30, 30).
    for (; rounds < 5 && result != 0; ++rounds) {
        if (rounds == 2) {
            m_login->ScanQrCode(state);
        }
        result = Confirm(state);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(m_confirms, (std::vector<int>{30, 30, 0}));
    EXPECT_EQ(log.Count("未扫码，二维码轮询中"), 2u);
    // The QR state doubles as the login token, so it must be cached but never logged.
    EXPECT_EQ(Cache::GetInstance()->GetString("YqLoginCache.strToken"), state);
    EXPECT_FALSE(log.Contains(state)) << log.All();

    manager->GetWxWorkLoginQRCodeUrl("corp app&x=1");
    manager->GetWxWorkLoginQRCodeUrl("");
    ASSERT_EQ(wxwork.Size(), 2u);
    EXPECT_EQ(std::get<0>(wxwork.Items().at(0)), 0);
    const auto wxRequests = m_server.RequestsFor(kWxWork);
    ASSERT_EQ(wxRequests.size(), 2u);
    // The caller's app id is percent-encoded (space %20, & %26, = %3D) and placed before the
    // cached app_id=app-1. An empty caller id adds nothing.
    EXPECT_EQ(wxRequests[0].strQuery.rfind("app_id=corp%20app%26x%3D1&app_id=app-1&alive_id=", 0), 0u)
        << wxRequests[0].strQuery;
    EXPECT_EQ(wxRequests[1].strQuery.rfind("app_id=app-1&alive_id=", 0), 0u) << wxRequests[1].strQuery;

    struct WeChatCase {
        const char *data;
        std::tuple<int, std::string, std::string, std::string> expected;
        const char *warning;
    };
    // A non-string state still lets the answer's msg "busy" through, while URL and token stay
    // empty. Each malformed member logs its own warning.
    for (const WeChatCase &c :
         {WeChatCase{R"({"wx_auth_url": "https://qr.yq.localhost/a", "state": 5, "msg": "busy"})",
                     {31, "", "", "busy"},
                     "Json response state null."},
          WeChatCase{R"({"wx_auth_url": 1})", {31, "", "", ""}, "Json response wx_auth_url null."},
          WeChatCase{"null", {31, "", "", ""}, "Json response data null."}}) {
        m_server.Answer(kWeChat, BackendResponse::Envelope(c.data));
        manager->GetWeChatLoginQRCodeUrl("");
        EXPECT_EQ(wechat.Items().back(), c.expected) << c.data;
        EXPECT_TRUE(log.Contains(c.warning)) << c.data;
    }
    m_server.Answer(kWeChat, BackendResponse::Text("<html>"));
    manager->GetWeChatLoginQRCodeUrl("");
    EXPECT_EQ(std::get<0>(wechat.Items().back()), 31);
    EXPECT_TRUE(log.Contains("Json response null."));

    struct WxWorkCase {
        const char *data;
        const char *warning;
    };
    // WeCom needs both url and token as strings. Lacking either, or all data, the call emits 31
    // with two empty strings.
    for (const WxWorkCase &c :
         {WxWorkCase{R"({"url": "u"})", "Json response token null."},
          WxWorkCase{R"({"token": "t"})", "Json response url null."}, WxWorkCase{"null", "Json response data null."}}) {
        m_server.Answer(kWxWork, BackendResponse::Envelope(c.data));
        manager->GetWxWorkLoginQRCodeUrl("");
        EXPECT_EQ(wxwork.Items().back(), std::make_tuple(31, std::string(), std::string())) << c.data;
        EXPECT_TRUE(log.Contains(c.warning)) << c.data;
    }
}

// The stored token was never issued, so the backend's own route refuses it inside a 2xx answer
// (30). Unlike confirmation, a code-0 answer without data still counts as success. An HTML page
// gives 20 and a 502 gives 10.
TEST_F(LoginTest, LogoutReportsARefusalInsideA2xxAnswer) {
    Cache::GetInstance()->Set("YqLoginCache.strToken", std::string("never-issued"));
    struct Case {
        const char *name;
        BackendResponse answer; // empty body: the test backend's own route
        int ret;
    };
    const std::vector<Case> cases = {
        {"unknown token", BackendResponse(), 30},
        {"accepted", BackendResponse::Envelope("{}"), 0},
        {"accepted without data", BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 0},
        {"refused", BackendResponse::Json(R"({"code": 40001, "msg": "no"})"), 30},
        {"not json", BackendResponse::Text("<html>portal</html>"), 20},
        {"status", BackendResponse::Json(R"({"code": 0})", 502), 10},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].answer.strBody.empty()) {
            m_server.Answer(kLogout, cases[i].answer);
        }
        YqNetworkManager::GetInstance()->Logout();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return m_logouts.Size() > i; })) << cases[i].name;
        EXPECT_EQ(m_logouts.Items()[i], cases[i].ret) << cases[i].name;
    }
}

// The synchronous client sends no query on SMS, login or log-out requests and no User-Agent on
// login, and never assigns err. It writes nothing to the cache. The phone login also triggers an
// immediate confirmation, carrying the test app id in both body and query.
TEST_F(LoginTest, SynchronousClientLogsInAndOut) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    std::string msg;
    EXPECT_TRUE(backend->GetPhoneVerificationCode(Account().strPhone, msg, Account().strNationCode));
    EXPECT_EQ(LastRequest(kSms).strQuery, "");
    EXPECT_FALSE(backend->GetPhoneVerificationCode("19900000000", msg, "86"));
    EXPECT_EQ(msg, "手机号未注册");

    int err = -5;
    msg.clear();
    EXPECT_TRUE(backend->PhoneNumberLogin(Account().strPhone, "2", Account().strPassword, err, msg));
    EXPECT_EQ(err, -5); // never assigned
    EXPECT_EQ(LastRequest(kLogin).strQuery, "");
    EXPECT_EQ(LastRequest(kLogin).Header("User-Agent"), "");
    // The phone login confirms its token at once, with the test app id in body and query.
    const BackendRequest confirm = LastRequest(kConfirm);
    std::string parseErr;
    const json11::Json confirmBody = json11::Json::parse(confirm.strBody, parseErr);
    EXPECT_EQ(confirmBody["app_id"].string_value(), "test-app");
    const std::string token = confirmBody["token"].string_value();
    EXPECT_TRUE(m_login->IsLoggedIn(token));
    EXPECT_EQ(confirm.QueryValue("app_id"), "test-app");
    bool exist = true;
    Cache::GetInstance()->SafeGetString("YqLoginCache.strToken", exist);
    EXPECT_FALSE(exist); // the synchronous client writes nothing

    EXPECT_FALSE(backend->PhoneNumberLogin(Account().strPhone, "2", "wrong", err, msg));
    EXPECT_EQ(msg, "密码错误");
    EXPECT_FALSE(backend->TrainingLogin("unknown"));

    std::string url;
    std::string state;
    EXPECT_TRUE(backend->GetWeChatLoginQRCodeUrl(url, state, msg));
    EXPECT_FALSE(state.empty());
    EXPECT_FALSE(backend->TrainingLogin(state)); // not scanned yet
    m_login->ScanQrCode(state);
    EXPECT_TRUE(backend->TrainingLogin(state));

    std::string qrToken;
    EXPECT_TRUE(backend->GetWxWorkLoginQRCodeUrl(url, qrToken));
    EXPECT_FALSE(qrToken.empty());
    const BackendRequest wx = LastRequest(kWxWork);
    EXPECT_EQ(wx.strQuery, "app_id=test-app");
    EXPECT_EQ(wx.Header("Content-Type"), "");
    // "test-request" is the request id the backend's WeCom route is expected to return, echoed in
    // the closing line.
    EXPECT_TRUE(log.Contains(">>> 获取企业微信登录二维码结束（状态：Success）. id: test-request"));

    const size_t logoutsBefore = m_server.CountFor(kLogout);
    // An empty token is refused before any request is made, so the log-out count stays unchanged.
    EXPECT_FALSE(backend->Logout(""));
    EXPECT_EQ(m_server.CountFor(kLogout), logoutsBefore);
    EXPECT_TRUE(backend->Logout(token));
    EXPECT_FALSE(m_login->IsLoggedIn(token));
    EXPECT_FALSE(backend->Logout(token)); // the backend refuses a second log-out
    EXPECT_EQ(LastRequest(kLogout).strQuery, "");

    for (const char *line :
         {"获取手机号登录验证码请求启动：", "获取手机号登录验证码请求结束（状态：true)",
          "获取手机号登录验证码请求结束（状态：false)", "手机号登录请求启动：", "手机号登录请求结束（状态：true)",
          "手机号登录请求结束（状态：false)", "轮询登录态启动：", "轮询登录态结束（状态：true）",
          "轮询登录态结束（状态：false）", "获取微信登录链接请求启动：", "获取微信登录链接请求结束（状态：true)",
          ">>> 获取企业微信登录二维码启动：", ">>> 请求参数：无.", ">>> 返回结果：", ">>> 请求耗时：", "登出启动：",
          "登出结束（状态：true）", "登出结束（状态：false）"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
    // Only the two non-empty tokens reach the log-out start line.
    EXPECT_EQ(log.Count("登出启动："), 2u); // none for the empty token
    for (const std::string &secret :
         {token, state, qrToken, Account().strPassword, Account().strOpenId, Account().strPhone}) {
        EXPECT_FALSE(log.Contains(secret)) << "logged: " << secret;
    }
}

// The WeCom call must leave url and token untouched on any failure. The number of failed closing
// lines that carry a request id depends on the kind of answer: 2 for a refusal with requestId, 1
// for a string code or missing data, 0 when the token is missing. An HTML page instead gives a
// failed line without an id.
TEST_F(LoginTest, SynchronousWeComFailuresAreLoggedByKind) {
    YqBackend *backend = YqBackend::GetInstance();
    struct Case {
        const char *name;
        BackendResponse answer;
        size_t failedLines; // closing lines with an id
        bool plainFailed;   // the closing line without an id
    };
    const std::vector<Case> cases = {
        {"refused", BackendResponse::Json(R"({"code": 7, "msg": "no", "requestId": "r-1"})"), 2, false},
        {"code text", BackendResponse::Json(R"({"code": "0", "data": {}})"), 1, false},
        {"no data", BackendResponse::Json(R"({"code": 0})"), 1, false},
        {"token missing", BackendResponse::Envelope(R"({"url": "u"})"), 0, false},
        {"not json", BackendResponse::Text("<html>"), 0, true},
    };
    for (const Case &c : cases) {
        LogCapture log;
        m_server.Answer(kWxWork, c.answer);
        std::string url = "keep";
        std::string token = "keep";
        EXPECT_FALSE(backend->GetWxWorkLoginQRCodeUrl(url, token)) << c.name;
        EXPECT_EQ(url, "keep") << c.name;
        EXPECT_EQ(token, "keep") << c.name;
        EXPECT_EQ(log.Count("（状态：Failed）. id: "), c.failedLines) << c.name << "\n" << log.All();
        // A failed line without an id is recognised either by the line ending right after the
        // failed marker, or by more failed markers than lines that carry an id.
        EXPECT_EQ(log.Contains("（状态：Failed）.\n") || log.Count("（状态：Failed）.") > c.failedLines, c.plainFailed)
            << c.name;
    }
    // A refused connection must still close with a failed line that carries an id.
    m_env.Set("GatewayHost", "refused.yq.localhost:1");
    backend->Init();
    LogCapture log;
    std::string url;
    std::string token;
    EXPECT_FALSE(backend->GetWxWorkLoginQRCodeUrl(url, token));
    EXPECT_TRUE(log.Contains("（状态：Failed）. id: ")) << log.All();
}

} // namespace
