/*
 * Tests the synchronous YqBackend client against a local BackendServer. The areas covered are host
 * selection from configuration, the common query added to each request, the rules that turn an
 * answer into success and an out value, full URLs, refused and timed-out transfers, the response
 * size cap, log masking of credentials, and the begin and end log macros. SetUp fills the request
 * parameters in the Cache and sets test_app_id in the environment before Init, so every request
 * carries known query values.
 */
#include "YqBackend.h"

#include "YqBackendLog.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "YqHttpRequestParams.h"

#include <gtest/gtest.h>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;

namespace {

class YqBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cache::GetInstance()->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        Cache::GetInstance()->Set("YqRequestParamCache.strAliveId", std::string("alive 2"));
        Cache::GetInstance()->Set("YqRequestParamCache.strCV", std::string("Linux"));
        Cache::GetInstance()->Set("YqRequestParamCache.strDN", std::string("desk"));
        Cache::GetInstance()->Set("YqRequestParamCache.strUserId", std::string("user-3"));
        Cache::GetInstance()->Set("YqRequestParamCache.strToken", std::string("SECRET-TOKEN-9"));
        m_env.Set("test_app_id", "test-app");
        YqBackend::GetInstance()->Init();
    }

    // Only the path is set. The other fields keep their defaults: the gateway base, which serves
    // paths under /_qt_client/, POST, the common query and a "{}" body.
    static YqBackendModel::RequestUrlParams Request(const std::string &path) {
        YqBackendModel::RequestUrlParams params;
        params.strPath = path;
        return params;
    }

    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
};

// Gateway, report and interactive addresses are https with a trailing path. The H5 address is the
// bare host with no scheme.
TEST_F(YqBackendTest, InitChoosesTheConfiguredHosts) {
    YqBackend *backend = YqBackend::GetInstance();
    EXPECT_EQ(backend->GetAliveClientGatewayUrl(), "https://" + m_server.HttpsHost("gw.yq.localhost") + "/_qt_client/");
    EXPECT_EQ(backend->GetAliveLinkReportUrl(), "https://" + m_server.HttpsHost("report.yq.localhost") + "/");
    EXPECT_EQ(backend->GetH5Url(), m_server.HttpHost("h5.yq.localhost"));
    EXPECT_EQ(backend->GetInteractiveUrl(), "https://" + m_server.HttpsHost("interact.yq.localhost") + "/");
    EXPECT_EQ(backend->GetTestAppId(), "test-app");
    EXPECT_GT(backend->GetStartTime(), 0);
}

TEST(YqBackendEnv, EnvironmentChoiceIsExactAndCaseSensitive) {
    // A temporary configuration home, so writing BackendEnv does not touch real settings.
    ScopedConfigHome home;
    yqtest::EnsureApp();
    YqConfig::GetInstance()->Init();
    struct Case {
        const char *env;
        const char *gateway;
    };
    // Only the exact values "current" and "test" select their own gateways. "Current", an empty
    // value and any other text all fall back to the inside gateway.
    for (const Case &c :
         {Case{"current", "client-api.mivora.example"}, Case{"test", "client-api.test.mivora.example"},
          Case{"Current", "client-api.inside.mivora.example"}, Case{"", "client-api.inside.mivora.example"},
          Case{"inside", "client-api.inside.mivora.example"}}) {
        YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "BackendEnv", c.env);
        // Init is repeated after each setting, because the gateway is chosen when Init runs.
        YqBackend::GetInstance()->Init();
        EXPECT_EQ(YqBackend::GetInstance()->GetAliveClientGatewayUrl(),
                  std::string("https://") + c.gateway + "/_qt_client/")
            << c.env;
    }
    YqConfig::GetInstance()->Release();
}

TEST_F(YqBackendTest, CommonQueryHasSevenEncodedKeys) {
    m_server.Answer("/_qt_client/q", BackendResponse::Envelope("{}"));
    json11::Json out;
    ASSERT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(Request("q"), out));
    const BackendRequest request = m_server.RequestsFor("/_qt_client/q").at(0);
    // The keys appear in this fixed order, token last.
    const std::vector<std::string> keys = {"app_id", "alive_id", "sw", "sv", "dn", "real_user_id", "token"};
    EXPECT_EQ(request.QueryKeys(), keys);
    EXPECT_EQ(request.QueryValue("alive_id"), "alive 2");
    EXPECT_EQ(request.QueryValue("app_id"), "app-1");
    EXPECT_EQ(request.QueryValue("sw"), "3.8.0.2");
    EXPECT_EQ(request.strBody, "{}"); // the default body is an empty object
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("User-Agent"), "");

    // bUseTestAppId replaces the cached app id with test_app_id in the query.
    auto params = Request("q");
    params.bUseTestAppId = true;
    params.bAddCommonQuery = true;
    ASSERT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/q").at(1).QueryValue("app_id"), "test-app");
    // Turning off the common query and passing a null body sends no query string and an empty
    // body, not the text "null".
    params.bAddCommonQuery = false;
    params.jsonBody = json11::Json();
    ASSERT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/q").at(2).strQuery, "");
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/q").at(2).strBody, "");
}

TEST_F(YqBackendTest, AnswersAreReadByTheCoreRules) {
    m_server.Answer("/_qt_client/ok", BackendResponse::Envelope(R"({"v": 1})"));
    m_server.Answer("/_qt_client/err500", BackendResponse::Json(R"({"code": 0, "data": {"v": 2}})", 500));
    m_server.Answer("/_qt_client/nocode", BackendResponse::Json(R"({"data": [3]})"));
    m_server.Answer("/_qt_client/server", BackendResponse::Json(R"({"code": 9, "msg": "no", "data": {}})"));
    m_server.Answer("/_qt_client/negative", BackendResponse::Json(R"({"code": -2, "data": {}})"));
    m_server.Answer("/_qt_client/huge", BackendResponse::Json(R"({"code": 1e10, "data": {}})"));
    m_server.Answer("/_qt_client/nulldata", BackendResponse::Json(R"({"code": 0, "data": null})"));
    m_server.Answer("/_qt_client/html", BackendResponse::Text("<html>oops</html>"));
    m_server.Answer("/_qt_client/array", BackendResponse::Json("[1, 2]"));
    const json11::Json unchanged = json11::Json::object{{"caller", "value"}};
    struct Case {
        const char *path;
        int method;
        bool raw;
        bool ok;
        json11::Json out;
        size_t sent;
    };
    // Method 0 is POST and 1 is GET. Method 2 sends nothing and fails. An HTTP 500 whose body has
    // code 0 still succeeds. A missing code counts as success and out becomes data. A nonzero
    // code, negative or huge, fails and out becomes the whole answer. Null data, non-JSON text, a
    // top-level array and an unknown path fail and leave out untouched. A raw request wraps the
    // text as {"data": text}.
    const std::vector<Case> cases = {
        {"ok", 0, false, true, json11::Json::object{{"v", 1}}, 1},
        {"ok", 1, false, true, json11::Json::object{{"v", 1}}, 1},
        {"ok", 2, false, false, unchanged, 0},
        {"err500", 0, false, true, json11::Json::object{{"v", 2}}, 1},
        {"nocode", 0, false, true, json11::Json::array{3}, 1},
        {"server", 0, false, false, json11::Json::object{{"code", 9}, {"msg", "no"}, {"data", json11::Json::object()}},
         1},
        {"negative", 0, false, false, json11::Json::object{{"code", -2}, {"data", json11::Json::object()}}, 1},
        {"huge", 0, false, false, json11::Json::object{{"code", 1e10}, {"data", json11::Json::object()}}, 1},
        {"nulldata", 0, false, false, unchanged, 1},
        {"html", 0, false, false, unchanged, 1},
        {"array", 0, false, false, unchanged, 1},
        {"html", 0, true, true, json11::Json::object{{"data", "<html>oops</html>"}}, 1},
        {"missing", 0, false, false, unchanged, 1},
    };
    for (const Case &c : cases) {
        // Cleared each round so the request count belongs to this case alone.
        m_server.ClearRequests();
        auto params = Request(c.path);
        params.nHttpMethod = c.method;
        params.bRawResponse = c.raw;
        json11::Json out = unchanged;
        EXPECT_EQ(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out), c.ok) << c.path;
        EXPECT_EQ(out, c.out) << c.path << " " << out.dump();
        EXPECT_EQ(m_server.Requests().size(), c.sent) << c.path;
        if (c.sent == 1) {
            EXPECT_EQ(m_server.Requests()[0].strMethod, c.method == 1 ? "GET" : "POST");
        }
    }
    // The variant without an out value applies the same success rules.
    EXPECT_FALSE(YqBackend::GetInstance()->SendBackendRequestWithOutResponse(Request("server")));
    EXPECT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithOutResponse(Request("ok")));
}

TEST_F(YqBackendTest, FullUrlAppendsTheCommonQueryAfterItsOwn) {
    m_server.Answer("/full", BackendResponse::Envelope("{}"));
    // With HOST_FULL_URL the path is the whole address and no gateway prefix is added.
    auto params = Request("https://" + m_server.HttpsHost("full.yq.localhost") + "/full?own=1");
    params.nBaseType = HOST_FULL_URL;
    json11::Json out;
    ASSERT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out));
    const BackendRequest request = m_server.RequestsFor("/full").at(0);
    // The URL's own query stays first and the common query starts right after it, with app_id
    // first.
    EXPECT_EQ(request.QueryKeys().front(), "own");
    EXPECT_EQ(request.QueryKeys().at(1), "app_id");
    EXPECT_EQ(request.Header("Host"), m_server.HttpsHost("full.yq.localhost"));
}

TEST_F(YqBackendTest, FailedTransfersAndTheTimeOutMarker) {
    const json11::Json unchanged = json11::Json::object{{"caller", 1}};
    json11::Json out = unchanged;
    auto refused = Request("https://refused.yq.localhost:1/x");
    refused.nBaseType = HOST_FULL_URL;
    // A refused connection fails without touching out.
    EXPECT_FALSE(YqBackend::GetInstance()->SendBackendRequestWithResponse(refused, out));
    EXPECT_EQ(out, unchanged);

    BackendResponse hang = BackendResponse::Json("{}");
    hang.bHang = true;
    m_server.Answer("/_qt_client/hang", hang);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(YqBackend::GetInstance()->SendBackendRequestWithResponse(Request("hang"), out));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Releases the held answer, so the server does not keep a connection open after the test.
    m_server.ReleaseHangs();
    // The time-out's code, not before the fixed 8 s, and no retry; without a
    // time-out the server's answer would have come once its hang ran out.
    EXPECT_EQ(out, json11::Json(json11::Json::object{{"code", -4}}));
    // Together with the next check, this bounds the time-out to about 8 s.
    EXPECT_GE(elapsed, std::chrono::milliseconds(7900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(BackendServer::kMaxHangMs));
    EXPECT_EQ(m_server.CountFor("/_qt_client/hang"), 1u);
    EXPECT_TRUE(log.Contains("请求结束（状态：Failed）, id: "));
}

// The synchronous client keeps answers up to [Basic] HttpMaxResponseMB too.
TEST_F(YqBackendTest, AnswerPastTheConfiguredCapIsAFailedRequest) {
    const std::string envelope = R"({"code": 0, "msg": "ok", "data": ")";
    const std::string tail = R"("})";
    // fill makes the "at" answer exactly 1024 * 1024 = 1048576 bytes, and "over" one byte more.
    const size_t fill = 1024 * 1024 - envelope.size() - tail.size();
    m_server.Answer("/_qt_client/at", BackendResponse::Json(envelope + std::string(fill, 'a') + tail));
    m_server.Answer("/_qt_client/over", BackendResponse::Json(envelope + std::string(fill + 1, 'o') + tail));
    // The cap is read during Init, so Init runs again after setting it to 1 MB.
    m_env.SetInt("HttpMaxResponseMB", 1);
    YqBackend::GetInstance()->Init();
    json11::Json out;
    EXPECT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(Request("at"), out));
    LogCapture log;
    out = json11::Json::object{{"caller", 1}};
    EXPECT_FALSE(YqBackend::GetInstance()->SendBackendRequestWithResponse(Request("over"), out));
    EXPECT_TRUE(log.Contains("<<< Answer over 1048576 bytes refused, transfer aborted")) << log.All();
    EXPECT_TRUE(log.Contains("请求结束（状态：Failed）")) << log.All();
}

TEST_F(YqBackendTest, LogLinesNameTheRequestButNoCredentials) {
    m_server.Answer("/_qt_client/login",
                    BackendResponse::Json(R"({"code": 0, "data": {"token": "SECRET-TOKEN-8"}, "requestId": "r-77"})"));
    LogCapture log;
    auto params = Request("login");
    // Password and phone are fields the log must mask.
    params.jsonBody = json11::Json::object{{"password", "SECRET-PW-7"}, {"phone", "13000000001"}};
    json11::Json out;
    ASSERT_TRUE(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out));
    EXPECT_EQ(out["token"].string_value(), "SECRET-TOKEN-8"); // the caller gets it, the log does not
    EXPECT_TRUE(log.Contains("请求链接begin：https://" + m_server.HttpsHost("gw.yq.localhost") + "/_qt_client/login?"));
    // The logged body shows the password as *** and keeps only the first three and last four
    // digits of the phone number.
    EXPECT_TRUE(log.Contains("请求参数：{\"password\": \"***\", \"phone\": \"130****0001\"}."));
    EXPECT_TRUE(log.Contains("[Api] req.url = "));
    // The requestId from the answer is logged as the request's id.
    EXPECT_TRUE(log.Contains("请求结束（状态：Success）, id: r-77"));
    const std::string all = log.All();
    for (const char *secret : {"SECRET-TOKEN-9", "SECRET-TOKEN-8", "SECRET-PW-7"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    }
}

// The macros log a begin line and an end line with the status. Each line is prefixed with the
// enclosing function's name, which inside a GoogleTest body is TestBody.
TEST(YqBackendLog, MethodsLogTheirActionBeforeAndAfter) {
    LogCapture log;
    YQ_BACKEND_LOG_BEGIN("获取H5直播间登录token");
    YQ_BACKEND_LOG_END("获取H5直播间登录token", false);
    YQ_BACKEND_LOG_END("获取H5直播间登录token", true);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[TestBody] ---> 获取H5直播间登录token启动："), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("---> 获取H5直播间登录token结束(状态：false)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("---> 获取H5直播间登录token结束(状态：true)"), std::string::npos) << lines[2];
}

} // namespace
