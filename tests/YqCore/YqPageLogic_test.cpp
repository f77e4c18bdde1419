/*
 * Exercises the login and listing page logic against an in-process backend. PageLogicTest clears
 * the login cache, registers the login routes and initialises the network and backend singletons
 * before each test. It also resets YqLoginLogic's static login flag and token, which every
 * instance shares. Tests call the logic and then parse the body of the last request to a gateway
 * path to check what was sent. Some paths are re-answered with Answer to force a failure, or held
 * until ReleaseHangs.
 */
#include "IYqListing.h"
#include "IYqLogin.h"
#include "YqBackend.h"
#include "YqListingLogic.h"
#include "YqLoginLogic.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "YqCommonCache.h"
#include "YqLoginRoutes.h"

#include <json11.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqbackend::LoginService;

namespace {

// Every endpoint path is the gateway prefix plus a versioned method name; Last and CountFor look
// requests up by these full strings.
const std::string kGateway = "/_qt_client/";
const std::string kSms = kGateway + "yq.base.open.send_sms_code_not_verify/1.0.0";
const std::string kLogin = kGateway + "yq.base.open.login/1.0.0";
const std::string kConfirm = kGateway + "yq.base.open.training_login/1.0.0";
const std::string kWeChat = kGateway + "yq.base.open.get_auth_url/1.0.0";
const std::string kWxWork = kGateway + "yq.base.open.qy.login_qrcode/1.0.0";
const std::string kLogout = kGateway + "yq.base.open.logout/1.0.0";

// Show does nothing; the tests use these views only for their logic pointer and the shared login
// state.
class View : public IYqLogin {
public:
    void Show() override {}
};

class ListingView : public IYqListing {
public:
    void Show() override {}
};

// The parse error is ignored: a bad or empty body gives a null Json, whose lookups yield empty
// strings, so a failed check reads as a mismatch.
json11::Json Body(const BackendRequest &request) {
    std::string err;
    return json11::Json::parse(request.strBody, err);
}

// Logged out on a backend with one test account; the login state starts clear.
class PageLogicTest : public ::testing::Test {
protected:
    // The login flag and token are static, so without this reset a login from an earlier test
    // would carry over. The cache folder is created so writing the login file can succeed.
    void SetUp() override {
        YqCommonCache::GetInstance()->ClearLoginCache();
        std::filesystem::create_directories(std::filesystem::path(YqCommonCache::LoginFilePath()).parent_path());
        yqbackend::AddLoginRoutes(m_server, m_login);
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
        YqLoginLogic::m_bIsLogin = false;
        YqLoginLogic::m_strToken.clear();
    }
    void TearDown() override { YqCommonCache::GetInstance()->ClearLoginCache(); }

    // With no request to path, it returns a default request whose empty body parses to null.
    BackendRequest Last(const std::string &path) const {
        const auto requests = m_server.RequestsFor(path);
        return requests.empty() ? BackendRequest() : requests.back();
    }

    BackendServer m_server;
    // m_env is declared after m_server and built from it, so member order makes the server exist
    // first.
    yqtest::NetworkTestEnv m_env{m_server};
    std::shared_ptr<LoginService> m_login = std::make_shared<LoginService>();
};

} // namespace

// VerifyIsLogin returns false without a logic pointer even while the static flag is true. LogOut
// returns false here yet still clears the flag. A copied view shares the pointer, and destroying
// any YqLoginLogic clears both the flag and the token.
TEST(LoginViewTest, VerifyIsLoginFollowsTheSharedStateAndAnyLogicResetsIt) {
    View view;
    YqLoginLogic::m_bIsLogin = true;
    EXPECT_FALSE(view.VerifyIsLogin()) << "no logic set";

    YqLoginLogic logic;
    view.m_pLogic = &logic;
    logic.UpdateIsLogin(false);
    EXPECT_FALSE(view.VerifyIsLogin());
    logic.UpdateIsLogin(true);
    EXPECT_TRUE(view.VerifyIsLogin());
    EXPECT_FALSE(logic.LogOut());
    EXPECT_FALSE(view.VerifyIsLogin());

    // The views copy their pointer; any logic going away clears the shared state.
    logic.UpdateIsLogin(true);
    YqLoginLogic::m_strToken = "pending";
    const View copy = view;
    EXPECT_EQ(copy.m_pLogic, &logic);
    { YqLoginLogic other; }
    EXPECT_FALSE(YqLoginLogic::m_bIsLogin);
    EXPECT_EQ(YqLoginLogic::m_strToken, "");
}

// The SMS call leaves out alone, and errorCode keeps 7 through a failed and a successful login.
// The logic itself writes neither.
TEST_F(PageLogicTest, PhoneCallsReachTheBackendUnchanged) {
    YqLoginLogic logic;
    const auto &account = m_login->Account();
    std::string out = "untouched";
    EXPECT_TRUE(logic.GetPhoneVerificationCode(account.strPhone, out, account.strNationCode));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(Body(Last(kSms))["phone"].string_value(), account.strPhone);
    EXPECT_EQ(Body(Last(kSms))["nation_code"].string_value(), account.strNationCode);

    int errorCode = 7;
    std::string result;
    EXPECT_TRUE(
        logic.PhoneNumberLogin(account.strPhone, "1", m_login->LastSmsCode(account.strPhone), errorCode, result));
    EXPECT_EQ(Body(Last(kLogin))["type"].string_value(), "1");
    EXPECT_FALSE(logic.PhoneNumberLogin(account.strPhone, "2", "wrong", errorCode, result));
    EXPECT_EQ(Body(Last(kLogin))["password"].string_value(), "wrong");
    EXPECT_TRUE(logic.PhoneNumberLogin(account.strPhone, "2", account.strPassword, errorCode, result));
    EXPECT_EQ(errorCode, 7) << "the error code is the backend client's to fill";
}

// The WeChat state becomes the token and appears in the URL. Login posts it to the confirm path
// and fails until the state is scanned. A failed WeChat fetch empties the token, while a failed
// WeCom fetch keeps the old one.
TEST_F(PageLogicTest, QrCodeTokensAreKeptAsEachLoginRoadSays) {
    YqLoginLogic logic;
    std::string url;

    // WeChat: the state is kept on success, and replaced on failure too.
    EXPECT_TRUE(logic.GetWeChatLoginQRCodeUrl(url));
    const std::string state = YqLoginLogic::m_strToken;
    EXPECT_FALSE(state.empty());
    EXPECT_NE(url.find(state), std::string::npos);
    EXPECT_FALSE(logic.Login()) << "not scanned yet";
    EXPECT_EQ(Body(Last(kConfirm))["token"].string_value(), state);
    m_login->ScanQrCode(state);
    EXPECT_TRUE(logic.Login());
    EXPECT_TRUE(YqLoginLogic::VerifyIsLogin());

    m_server.Answer(kWeChat, BackendResponse::Json(R"({"code": 0})", 500));
    EXPECT_FALSE(logic.GetWeChatLoginQRCodeUrl(url));
    EXPECT_EQ(YqLoginLogic::m_strToken, "");

    // WeCom: the token changes only on success.
    YqLoginLogic::m_strToken = "kept";
    m_server.Answer(kWxWork, BackendResponse::Json(R"({"code": 0})", 500));
    EXPECT_FALSE(logic.GetWeWorkLoginQRCodeUrl(url));
    EXPECT_EQ(YqLoginLogic::m_strToken, "kept");
    // Dropping the failing answer and adding the routes again restores the normal WeCom reply.
    m_server.RemoveRoute(kWxWork);
    yqbackend::AddLoginRoutes(m_server, m_login);
    EXPECT_TRUE(logic.GetWeWorkLoginQRCodeUrl(url));
    EXPECT_NE(YqLoginLogic::m_strToken, "kept");
    EXPECT_FALSE(YqLoginLogic::m_strToken.empty());

    // An empty token is still asked about, and the answer is kept.
    YqLoginLogic::m_strToken.clear();
    YqLoginLogic::m_bIsLogin = true;
    const size_t before = m_server.CountFor(kConfirm);
    EXPECT_FALSE(logic.Login());
    EXPECT_EQ(m_server.CountFor(kConfirm), before + 1);
    EXPECT_EQ(Body(Last(kConfirm))["token"].string_value(), "");
    EXPECT_FALSE(YqLoginLogic::VerifyIsLogin());
}

// Attach keeps nulls and duplicates, so four calls give four entries. Detach removes every copy of
// its argument: 4 to 2 for a, 2 to 1 for null, and no change for an absent view.
TEST(ListingLogicTest, ViewsAttachInOrderAndDetachWhole) {
    YqListingLogic logic;
    ListingView a;
    ListingView b;
    logic.Attach(&a);
    logic.Attach(nullptr);
    logic.Attach(&a);
    logic.Attach(&b);
    EXPECT_EQ(logic.ViewCount(), 4u);
    logic.Detach(&a);
    EXPECT_EQ(logic.ViewCount(), 2u);
    logic.Detach(nullptr);
    EXPECT_EQ(logic.ViewCount(), 1u);
    logic.Detach(&a);
    EXPECT_EQ(logic.ViewCount(), 1u);
    EXPECT_TRUE(logic.OpenSetting());
    EXPECT_TRUE(logic.OpenFileDesk());
}

// Logout must delete the login file and log its start before returning, then send the token in the
// background. The hung answer is only released afterwards, so a result of 0 proves the reply came
// from the backend. The final pump gives late log lines time to appear before checking that the
// token was never logged.
TEST_F(PageLogicTest, LogoutDeletesTheRecordAtOnceWhileTheBackendHangs) {
    const std::string token = "LOGOUT-TOKEN-8c1f";
    Cache::GetInstance()->Set("YqLoginCache.strToken", token);
    YqCommonCache::GetInstance()->SetLoginCache();
    const std::string path = YqCommonCache::LoginFilePath();
    ASSERT_TRUE(std::filesystem::exists(path));
    BackendResponse hang = BackendResponse::Envelope("{}");
    hang.bHang = true;
    m_server.Answer(kLogout, hang);

    LogCapture log;
    YqListingLogic logic;
    // The answer is held until Logout has returned: a Logout that waited for
    // it would have come back with its time-out's result instead.
    std::atomic<int> logouts{0};
    std::atomic<int> result{-1};
    // heard only scopes the connection. DirectConnection runs the lambda on the emitting thread,
    // and the counters are atomic because that thread may differ from this one.
    QObject heard;
    QObject::connect(
        YqNetworkManager::GetInstance(), &YqNetworkManager::sigLogout, &heard,
        [&](int ret) {
            result = ret;
            ++logouts;
        },
        Qt::DirectConnection);
    logic.Logout();
    EXPECT_EQ(logouts, 0) << "must not wait for the answer";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(log.Contains("<<<[Logout] 用户登出开始"));
    // Events are pumped until the request arrives, since Logout sent it asynchronously.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_server.CountFor(kLogout) == 1; }));
    EXPECT_EQ(Body(Last(kLogout))["token"].string_value(), token);
    m_server.ReleaseHangs();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return logouts == 1; }));
    EXPECT_EQ(result, 0) << "the answer held back, not a time-out";
    yqtest::PumpFor(100);
    EXPECT_FALSE(log.Contains(token)) << log.All();
}
