#include "YqNetwork.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "ThreadPool.h"
#include "YqHttp.h"

#include <Poco/Net/ServerSocket.h>
#include <QDnsLookup>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;

namespace {

// Backend path of the default gateway request: the layer puts "/_qt_client/" before a gateway path
// such as "yq.test.ping/1.0.0", as HostKindsChooseTheirBase also shows for "unknown-kind".
constexpr const char *kPing = "/_qt_client/yq.test.ping/1.0.0";

// Key for TestRuns; for a parameterized test both parts carry the instantiation and parameter
// names, so each parameter is counted apart.
std::string CurrentTestName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// How often each test has started in this process.
std::map<std::string, int> &TestRuns() {
    // Function-local static, so the counts outlive each test and last for the whole process; it is
    // read and written only from the fixture constructor and UniqueHost.
    static std::map<std::string, int> runs;
    return runs;
}

// Each test uses host names of its own: the request layer is one per process
// and keeps what it learnt about a host. A test that runs again in the same
// process (a repeated run) gets new ones.
std::string UniqueHost(const std::string &label) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name()) + "-" + label;
    // The fixture constructor has already counted this run, so a first run reads 1 and gets no
    // suffix; a second run of the same test reads 2 and appends "-2".
    const int run = TestRuns()[CurrentTestName()];
    if (run > 1) {
        name += "-" + std::to_string(run);
    }
    // Parameterized names contain '/', which becomes '-' here, so the result stays one host-name
    // label: "RetriesOnly.../TimedOut" plus "-gw" gives "retriesonly...-timedout-gw".
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '-';
        }
    }
    // Lowercased after the character swap; the DNS responder and the log checks compare these
    // strings exactly.
    for (char &c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name + ".yq.localhost";
}

// Asynchronous lookups of the request layer not yet finished.
int LookupsInFlight(YqNetwork *network) {
    int count = 0;
    // Only direct children are counted, and a lookup that has finished but is not yet deleted adds
    // zero.
    for (const QDnsLookup *lookup : network->findChildren<QDnsLookup *>(QString(), Qt::FindDirectChildrenOnly)) {
        count += lookup->isFinished() ? 0 : 1;
    }
    return count;
}

int FreePort() {
    // Port 0 lets the system pick a free port; the socket closes when this function returns,
    // leaving a port with nothing listening, used to get a refused connection.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    return socket.address().port();
}

class YqNetworkTest : public ::testing::Test {
protected:
    // Counting in the constructor, before SetUp, lets UniqueHost in SetUp already see this run's
    // number.
    YqNetworkTest() { ++TestRuns()[CurrentTestName()]; }

    void SetUp() override {
        // These cache entries become the common query values; "Linux 6" carries a space and
        // "desk&top" an ampersand so the encoding test can check both survive as single values.
        Cache::GetInstance()->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        Cache::GetInstance()->Set("YqRequestParamCache.strAliveId", std::string("alive-2"));
        Cache::GetInstance()->Set("YqRequestParamCache.strCV", std::string("Linux 6"));
        Cache::GetInstance()->Set("YqRequestParamCache.strDN", std::string("desk&top"));
        Cache::GetInstance()->Set("YqRequestParamCache.strUserId", std::string("user-3"));
        Cache::GetInstance()->Set("YqRequestParamCache.strToken", std::string("tok-4"));
        Cache::GetInstance()->Set("YqRequestParamCache.strClientBitness", std::string("64"));
        Cache::GetInstance()->Set("YqRequestParamCache.strOSBitness", std::string("64"));
        // Each test gets its own gateway name, so addresses the singleton learnt in an earlier
        // test do not carry over.
        m_env.PointHostsAt(m_server, UniqueHost("gw"));
        // Envelope wraps the data in the code/data/msg/requestId object that
        // CommonQueryComesInOrderAndEncoded expects back verbatim.
        m_server.Answer(kPing, BackendResponse::Envelope(R"({"pong": true})"));
    }

    YqNetwork *Network() {
        // One instance serves every test in the process; calling Init each time is what later
        // tests rely on to pick up settings changed through m_env.
        YqNetwork *network = YqSingleton<YqNetwork>::GetInstance();
        network->Init();
        return network;
    }

    // The default path has no leading slash and no host; the layer supplies both. The body lets
    // method tests tell whether a body was sent.
    static YqHttpRequestParams Params(const std::string &path = "yq.test.ping/1.0.0") {
        YqHttpRequestParams params;
        params.strPath = path;
        params.strBody = R"({"a": 1})";
        return params;
    }

    // Runs an asynchronous request and pumps the events until its callback.
    std::pair<int, std::string> Async(const YqHttpRequestParams &params) {
        // Both are shared pointers copied into the callback, so a callback that fires after
        // PumpUntil gives up still writes to live objects; -100 marks "no answer yet".
        auto result = std::make_shared<std::pair<int, std::string>>(-100, "");
        auto done = std::make_shared<std::atomic<bool>>(false);
        Network()->RequestAsync(params, [result, done](int code, const std::string &body) {
            *result = {code, body};
            *done = true;
        });
        // On a 30 s time-out the expectation fails and the caller gets (-100, "") back rather than
        // hanging.
        EXPECT_TRUE(yqtest::PumpUntil([done] { return done->load(); }, 30000));
        return *result;
    }

    // Declared before m_env, which keeps a reference to it: members are built in this order and
    // destroyed in reverse, so the server outlives the environment.
    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
};

// One synchronous call to the default gateway kind; the request as the server recorded it is
// checked key by key.
TEST_F(YqNetworkTest, CommonQueryComesInOrderAndEncoded) {
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);
    // at(0) throws if the server saw no request, failing the test instead of reading past the end.
    const BackendRequest request = m_server.RequestsFor(kPing).at(0);
    // The nine keys must arrive in exactly this order; "sw" is not from the cache, the layer fills
    // it with its own version, which also appears in the default User-Agent.
    const std::vector<std::string> keys = {"app_id", "alive_id",       "sw",        "sv", "dn", "real_user_id",
                                           "token",  "client_bitness", "os_bitness"};
    EXPECT_EQ(request.QueryKeys(), keys);
    EXPECT_EQ(request.QueryValue("app_id"), "app-1");
    EXPECT_EQ(request.QueryValue("alive_id"), "alive-2");
    EXPECT_EQ(request.QueryValue("sw"), "3.8.0.2");
    EXPECT_EQ(request.QueryValue("sv"), "Linux 6");
    EXPECT_EQ(request.QueryValue("dn"), "desk&top"); // one value, not an extra key
    EXPECT_EQ(request.QueryValue("real_user_id"), "user-3");
    EXPECT_EQ(request.QueryValue("token"), "tok-4");
    EXPECT_EQ(request.QueryValue("client_bitness"), "64");
    // No raw space anywhere in the query, so "Linux 6" was percent- or plus-encoded.
    EXPECT_EQ(request.strQuery.find(' '), std::string::npos);
    EXPECT_EQ(request.strMethod, "POST");
    EXPECT_EQ(request.strBody, R"({"a": 1})");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("User-Agent"), "MivoraClient_PC/3.8.0.2");
    EXPECT_TRUE(request.bTls);
    EXPECT_EQ(body, R"({"code": 0, "data": {"pong": true}, "msg": "ok", "requestId": "test-request"})");
}

// Each case sets [test_app_id], the request's bUseTestAppId flag and a path that may carry its own
// query, then collects every app_id value the server received in order.
TEST_F(YqNetworkTest, TestAppIdOverrideAndPathsWithTheirOwnQuery) {
    struct Case {
        const char *testAppId;
        bool useTestAppId;
        const char *path;
        std::vector<std::string> appIds;
    };
    // The override applies only when the flag is set and the configured id is non-empty; a path
    // with "?app_id=own" keeps its own value first and the common one follows.
    const std::vector<Case> cases = {
        {"", true, "yq.test.ping/1.0.0", {"app-1"}},
        {"test-9", false, "yq.test.ping/1.0.0", {"app-1"}},
        {"test-9", true, "yq.test.ping/1.0.0", {"test-9"}},
        {"", false, "yq.test.ping/1.0.0?app_id=own", {"own", "app-1"}},
    };
    for (const Case &c : cases) {
        m_env.Set("test_app_id", c.testAppId);
        YqHttpRequestParams params = Params(c.path);
        params.bUseTestAppId = c.useTestAppId;
        m_server.ClearRequests();
        std::string body;
        ASSERT_EQ(Network()->RequestSync(params, body), 0) << c.path;
        const BackendRequest request = m_server.RequestsFor(kPing).at(0);
        std::vector<std::string> appIds;
        // Scans the query for "app_id=" at the start or right after '&', so a key merely ending in
        // that text is skipped. For "app_id=own&app_id=app-1&alive_id=..." this yields {"own",
        // "app-1"}; on the last pair find('&') gives npos and substr takes the rest.
        for (const std::string &pair : {request.strQuery}) {
            size_t pos = 0;
            while ((pos = pair.find("app_id=", pos)) != std::string::npos) {
                if (pos == 0 || pair[pos - 1] == '&') {
                    appIds.push_back(pair.substr(pos + 7, pair.find('&', pos) - pos - 7));
                }
                pos += 7;
            }
        }
        EXPECT_EQ(appIds, c.appIds) << c.testAppId << " " << c.path;
    }
}

// Each host kind must send its path to its own base: the Host header and TLS flag show which one
// was chosen, and a kind outside the known ones falls back to the gateway.
TEST_F(YqNetworkTest, HostKindsChooseTheirBase) {
    struct Case {
        int hostType;
        const char *path;
        std::string expectedHost;
        bool tls;
    };
    // Every target path is answered, so a wrong base shows up in the Host header check rather than
    // as a 404.
    for (const char *path : {"/report/alive_information", "/_thumbs/thumb_count", "/connect/qrcode/abc", "/h5page",
                             "/_qt_client/unknown-kind"}) {
        m_server.Answer(path, BackendResponse::Json("{}"));
    }
    const std::vector<Case> cases = {
        {HOST_REPORT, "report/alive_information", m_server.HttpsHost("report.yq.localhost"), true},
        {HOST_INTERACTIVE, "_thumbs/thumb_count", m_server.HttpsHost("interact.yq.localhost"), true},
        {HOST_WECHAT_QR, "abc", m_server.HttpsHost("qr.yq.localhost"), true},
        {HOST_H5, "/h5page", m_server.HttpHost("h5.yq.localhost"), false},
        {HOST_FULL_URL, "unknown-kind", m_server.HttpsHost(UniqueHost("gw")), true},
        {77, "unknown-kind", m_server.HttpsHost(UniqueHost("gw")), true},
    };
    for (const Case &c : cases) {
        m_server.ClearRequests();
        YqHttpRequestParams params = Params(c.path);
        params.nHostType = c.hostType;
        std::string body;
        EXPECT_EQ(Network()->RequestSync(params, body), 0) << c.hostType;
        // Exactly one request per case rules out a redirect or retry hiding the first choice.
        ASSERT_EQ(m_server.Requests().size(), 1u) << c.hostType;
        EXPECT_EQ(m_server.Requests()[0].Header("Host"), c.expectedHost);
        EXPECT_EQ(m_server.Requests()[0].bTls, c.tls);
    }
}

// Method 0 and 1 both send GET without a body and method 2 sends POST with it; a 2xx answer, even
// 204 with no body, is code 0, while a 5xx, a Location-less 3xx or an unknown route is code 10
// with the synchronous body left as it was.
TEST_F(YqNetworkTest, MethodsHeadersAndResultCodes) {
    m_server.Answer("/_qt_client/nothing", BackendResponse::Text("", 204));
    // The lambda builds and returns the 302 in place, so a response with an extra header can be
    // registered in one expression.
    m_server.Answer("/_qt_client/moved", [] {
        BackendResponse moved = BackendResponse::Text("", 302);
        moved.headers.emplace_back("Location", "/_qt_client/yq.test.ping/1.0.0");
        return moved;
    }());
    m_server.Answer("/_qt_client/bad-gateway", BackendResponse::Text("<html>bad gateway</html>", 502));
    // A 3xx that names no new place is the final answer: an HTTP-status error.
    m_server.Answer("/_qt_client/unmoved", BackendResponse::Text("", 302));
    struct Case {
        int method;
        const char *path;
        int code;
        std::string body;
        const char *seenMethod;
    };
    // The exact envelope the default ping route returns, reached directly or through the redirect.
    const std::string pong = R"({"code": 0, "data": {"pong": true}, "msg": "ok", "requestId": "test-request"})";
    const std::vector<Case> cases = {
        {0, "yq.test.ping/1.0.0", 0, pong, "GET"},
        {1, "yq.test.ping/1.0.0", 0, pong, "GET"},
        {2, "nothing", 0, "", "POST"},
        {1, "moved", 0, pong, "GET"},
        {2, "bad-gateway", 10, "untouched", "POST"},
        {2, "unmoved", 10, "untouched", "POST"},
        {2, "no-such-route", 10, "untouched", "POST"},
    };
    for (const Case &c : cases) {
        m_server.ClearRequests();
        YqHttpRequestParams params = Params(c.path);
        params.nMethod = c.method;
        params.strUserAgent = "Custom/1";
        params.strContentType = "text/plain";
        // Pre-set so a failed case can show that the layer did not overwrite the caller's body.
        std::string body = "untouched";
        EXPECT_EQ(Network()->RequestSync(params, body), c.code) << c.path;
        EXPECT_EQ(body, c.body) << c.path;
        // The first recorded request is the one the method is checked on; for "moved" the followed
        // redirect is a second, later request.
        const BackendRequest first = m_server.Requests().at(0);
        EXPECT_EQ(first.strMethod, c.seenMethod) << c.path;
        EXPECT_EQ(first.strBody, c.method == 2 ? R"({"a": 1})" : "") << c.path;
        EXPECT_EQ(first.Header("User-Agent"), "Custom/1");
        EXPECT_EQ(first.Header("Content-Type"), c.method == 2 ? "text/plain" : "text/plain");
    }
    // On the asynchronous path the same 502 also gives code 10, but the callback receives an empty
    // body.
    auto async = Async(Params("bad-gateway"));
    EXPECT_EQ(async.first, 10);
    EXPECT_EQ(async.second, "");
}

// The configured HttpTimeOut passes through: absent gives 8, 0 stays 0 and 15 stays 15.
TEST_F(YqNetworkTest, ConfiguredTimeOutAndProxy) {
    struct Case {
        int configured; // -2: absent
        int expected;
    };
    for (const Case &c : {Case{-2, 8}, Case{0, 0}, Case{15, 15}}) {
        if (c.configured == -2) {
            // Release followed by Init reloads the configuration without the HttpTimeOut key set
            // by earlier cases.
            YqConfig::GetInstance()->Release();
            YqConfig::GetInstance()->Init(); // a fresh file has no HttpTimeOut
        } else {
            m_env.SetInt("HttpTimeOut", c.configured);
        }
        EXPECT_EQ(Network()->GetDefaultTimeout(), c.expected);
    }
    // Every request through the proxy: the H5 kind is plain HTTP, so the backend sees it in proxy form.
    m_env.PointHostsAt(m_server, UniqueHost("gw"));
    m_server.Answer("/h5proxy", BackendResponse::Json("{}"));
    YqHttpRequestParams params = Params("/h5proxy");
    params.nHostType = HOST_H5;
    std::string body;
    ASSERT_EQ(Network()->RequestSync(params, body), 0);
    // Without a proxy the plain-HTTP H5 request reaches the server directly.
    EXPECT_FALSE(m_server.RequestsFor("/h5proxy").at(0).bProxied);
    // The server's own HTTP port doubles as the proxy, so the second request arrives in proxy form
    // and is recorded with bProxied.
    m_env.SetInt("ProxyPort", m_server.HttpPort());
    ASSERT_EQ(Network()->RequestSync(params, body), 0);
    EXPECT_TRUE(m_server.RequestsFor("/h5proxy").at(1).bProxied);
    // Restoring -1 and calling Network() re-inits the singleton so no later test goes through the
    // proxy.
    m_env.SetInt("ProxyPort", -1);
    Network();
}

// [Basic] HttpMaxResponseMB caps the answers the request layer keeps: one
// past it is a failed request, on both paths, with the body left alone.
TEST_F(YqNetworkTest, AnswersPastTheConfiguredCapAreFailedRequests) {
    // With a cap of 1 MiB an answer of exactly 1048576 bytes is kept and one of 1048577 is
    // refused; without the setting the larger one passes too.
    constexpr size_t kMiB = 1024 * 1024;
    m_server.Answer("/_qt_client/yq.test.at/1.0.0", BackendResponse::Text(std::string(kMiB, 'a')));
    m_server.Answer("/_qt_client/yq.test.over/1.0.0", BackendResponse::Text(std::string(kMiB + 1, 'o')));
    struct Case {
        const char *configured; // "" = absent
        const char *path;
        int code;
        size_t bodySize; // of the synchronous request's body
    };
    // In the refused case the body stays "untouched", whose 9 characters give the expected size;
    // the other cases receive the whole answer.
    for (const Case &c : {Case{"1", "yq.test.at/1.0.0", 0, kMiB}, Case{"1", "yq.test.over/1.0.0", 1, 9},
                          Case{"", "yq.test.over/1.0.0", 0, kMiB + 1}}) {
        m_env.Set("HttpMaxResponseMB", c.configured);
        LogCapture log;
        std::string body = "untouched";
        EXPECT_EQ(Network()->RequestSync(Params(c.path), body), c.code) << c.path;
        EXPECT_EQ(body.size(), c.bodySize) << c.path;
        EXPECT_EQ(Async(Params(c.path)).first, c.code) << c.path;
        // Two log lines for a refused answer, one for the synchronous and one for the asynchronous
        // request, and none when the answer is kept.
        EXPECT_EQ(log.Count("<<< Answer over 1048576 bytes refused, transfer aborted"), c.code == 0 ? 0u : 2u)
            << log.All();
    }
}

// The request's own time-out wins over the configured one: with 120 s
// configured, more than the server's longest hang, a hanging answer of a 1 s
// request ends after its two attempts and the pause between them, both
// failed, where the configured time-out would have let the first attempt
// have the server's answer.
TEST_F(YqNetworkTest, PerRequestTimeOutIsTheOneApplied) {
    // Guarantees the server's hang ends before the configured time-out would, so only the 1 s
    // per-request value can make the request fail in time.
    static_assert(BackendServer::kMaxHangMs < 120 * 1000, "the configured time-out outlasts the hang");
    m_env.SetInt("HttpTimeOut", 120);
    BackendResponse hang = BackendResponse::Json("{}");
    hang.bHang = true;
    m_server.Answer("/_qt_client/yq.test.hang/1.0.0", hang);
    YqHttpRequestParams params = Params("yq.test.hang/1.0.0");
    params.nTimeout = 1;
    const auto start = std::chrono::steady_clock::now();
    const auto result = Async(params);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Hanging server threads are let go before the checks so they do not hold the server after the
    // test.
    m_server.ReleaseHangs();
    EXPECT_EQ(result.first, 1);
    // Finishing before the longest hang shows both attempts were cut by the time-out rather than
    // by the server letting go.
    EXPECT_LT(elapsed, std::chrono::milliseconds(BackendServer::kMaxHangMs));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/yq.test.hang/1.0.0").size(), 2u);
}

// A request without a time-out of its own (0) runs with [Basic] HttpTimeOut:
// an answer 3 s late fails both attempts of a 1 s request, while the 8 s
// transfer default would have waited for it.
TEST_F(YqNetworkTest, ZeroTimeOutRunsWithTheConfiguredOne) {
    // One second configured against an answer delayed by 3000 ms: each of the two attempts times
    // out first.
    m_env.SetInt("HttpTimeOut", 1);
    BackendResponse late = BackendResponse::Json("{}");
    late.nDelayMs = 3000;
    m_server.Answer("/_qt_client/yq.test.late/1.0.0", late);
    YqHttpRequestParams params = Params("yq.test.late/1.0.0");
    params.nTimeout = 0;
    std::string body = "untouched";
    EXPECT_EQ(Network()->RequestSync(params, body), 1);
    EXPECT_EQ(body, "untouched");
    EXPECT_EQ(m_server.CountFor("/_qt_client/yq.test.late/1.0.0"), 2u);
}

// Transport failures: codes 7, 28 and 35 get exactly one more attempt one
// second later, others none.
struct RetryCase {
    const char *name;
    int curlCode;
    int attempts;
};

class YqNetworkRetryTest : public YqNetworkTest, public ::testing::WithParamInterface<RetryCase> {};

// Each code is produced differently: a refused connection by a gateway port with nothing
// listening, a handshake failure by a port that closes during TLS set-up, a time-out by a hanging
// answer with a 1 s limit, and an empty reply by closing without answering.
TEST_P(YqNetworkRetryTest, RetriesOnlyConnectTimeOutAndHandshakeFailures) {
    const RetryCase &c = GetParam();
    const std::string host = UniqueHost("gw");
    YqHttpRequestParams params = Params("yq.test.fault/1.0.0");
    BackendResponse fault = BackendResponse::Json("{}");
    switch (c.curlCode) {
    case CURLE_COULDNT_CONNECT:
        m_env.Set("GatewayHost", host + ":" + std::to_string(FreePort()));
        break;
    case CURLE_SSL_CONNECT_ERROR:
        m_env.Set("GatewayHost", host + ":" + std::to_string(m_server.HandshakeClosePort()));
        break;
    case CURLE_OPERATION_TIMEDOUT:
        fault.bHang = true;
        params.nTimeout = 1;
        break;
    default:
        fault.bCloseWithoutAnswer = true;
        break;
    }
    m_server.Answer("/_qt_client/yq.test.fault/1.0.0", fault);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const auto result = Async(params);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    m_server.ReleaseHangs();

    EXPECT_EQ(result.first, 1);
    EXPECT_EQ(result.second, "");
    // A retried code logs this warning twice over its two attempts, and a code that is not retried
    // logs it zero times.
    const size_t warnings = log.Count("need once again!");
    EXPECT_EQ(warnings, static_cast<size_t>(c.attempts == 2 ? 2 : 0)) << log.All();
    // The log names the libcurl code, so each case is checked to end with the failure it was built
    // for.
    EXPECT_TRUE(log.Contains("curl_code:" + std::to_string(c.curlCode))) << log.All();
    if (c.attempts == 2) {
        // The second attempt, then one more second before the request ends.
        EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    }
    const auto seen = m_server.RequestsFor("/_qt_client/yq.test.fault/1.0.0");
    // Server-side counts are checked only where requests reach HTTP; refused and handshake cases
    // never record one.
    if (c.curlCode == CURLE_OPERATION_TIMEDOUT) {
        ASSERT_EQ(seen.size(), 2u);
        // The second attempt follows the first one's 1 s time-out and the
        // pause, both counted from the call: the first attempt's arrival is
        // no start, its connection set-up took up to 0.4 s of the time-out
        // in a sanitizer build.
        EXPECT_GE(seen[1].received - start, std::chrono::milliseconds(1900));
    } else if (c.curlCode != CURLE_COULDNT_CONNECT && c.curlCode != CURLE_SSL_CONNECT_ERROR) {
        EXPECT_EQ(seen.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, YqNetworkRetryTest,
                         ::testing::Values(RetryCase{"Refused", CURLE_COULDNT_CONNECT, 2},
                                           RetryCase{"TimedOut", CURLE_OPERATION_TIMEDOUT, 2},
                                           RetryCase{"Handshake", CURLE_SSL_CONNECT_ERROR, 2},
                                           RetryCase{"GotNothing", CURLE_GOT_NOTHING, 1}),
                         [](const ::testing::TestParamInfo<RetryCase> &info) { return info.param.name; });

// Pinning: a backend on 127.0.0.2 is reachable only through the pinned
// address, since libcurl maps every *.localhost name to 127.0.0.1.
class YqNetworkPinTest : public YqNetworkTest {
protected:
    // The fixture's SetUp runs first so m_server and the gateway settings exist; the pin tests are
    // skipped when the DNS responder could not start.
    void SetUp() override {
        YqNetworkTest::SetUp();
        if (!m_env.Dns().IsRunning()) {
            GTEST_SKIP() << "no DNS responder on port 53: " << m_env.Dns().Error();
        }
        BackendServer::Options options;
        options.strBindAddress = "127.0.0.2";
        m_pinned = std::make_unique<BackendServer>(options);
        // The second backend answers the ping with envelope data "1", and the CA bundle is
        // switched to its certificate so TLS to it verifies.
        m_pinned->Answer(kPing, BackendResponse::Envelope("1"));
        m_env.Set("CaBundle", m_pinned->CaFile());
    }
    // Sets the gateway to the pinned backend under the given name and gives the responder the A
    // records for it.
    void UseGateway(const std::string &host, const std::vector<std::string> &addresses) {
        m_env.Set("GatewayHost", m_pinned->HttpsHost(host));
        m_env.Dns().SetA(host, addresses);
    }
    // Returns the address the singleton holds for the host, expecting TransformHostUrl to report
    // the URL's host as the name.
    std::string PinnedAddress(const std::string &host) {
        std::string url = "https://" + m_pinned->HttpsHost(host) + "/x";
        std::string name;
        std::string address;
        YqSingleton<YqNetwork>::GetInstance()->TransformHostUrl(url, name, address); // no Init: keeps the timer
        EXPECT_EQ(name, host);
        return address;
    }

    std::unique_ptr<BackendServer> m_pinned;
};

TEST_F(YqNetworkPinTest, OwnerThreadResolvesInPlaceAndLaterRequestsReuseIt) {
    const std::string host = UniqueHost("own");
    UseGateway(host, {"127.0.0.2"});
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        std::string body;
        ASSERT_EQ(Network()->RequestSync(Params(), body), 0) << log.All();
    }
    EXPECT_EQ(m_pinned->CountFor(kPing), 2u);
    EXPECT_EQ(m_env.Dns().QueryCount(host), 1);
    EXPECT_TRUE(log.Contains("[Api] lookup " + host + " 127.0.0.2"));
    EXPECT_EQ(PinnedAddress(host), "127.0.0.2");
    // The URL keeps its name: the certificate check and the Host header see it.
    EXPECT_EQ(m_pinned->RequestsFor(kPing)[0].Header("Host"), m_pinned->HttpsHost(host));
}

// Six asynchronous requests from pool threads all reach the pinned backend; at least one query is
// required, since concurrent requests are not required to share one lookup.
TEST_F(YqNetworkPinTest, PoolThreadsResolveThroughTheOwnerThread) {
    const std::string host = UniqueHost("pool");
    UseGateway(host, {"127.0.0.2"});
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    for (int i = 0; i < 6; ++i) {
        Network()->RequestAsync(Params(), [&](int code, const std::string &) {
            failures += code != 0 ? 1 : 0;
            ++done;
        });
    }
    ASSERT_TRUE(yqtest::PumpUntil([&] { return done == 6; }));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(m_pinned->CountFor(kPing), 6u);
    EXPECT_GE(m_env.Dns().QueryCount(host), 1);
    EXPECT_EQ(PinnedAddress(host), "127.0.0.2");
}

TEST_F(YqNetworkPinTest, NxDomainFallsBackAndStoresLibcurlsAddress) {
    const std::string host = UniqueHost("nx");
    m_env.Set("GatewayHost", m_server.HttpsHost(host)); // the 127.0.0.1 backend
    m_env.Set("CaBundle", m_server.CaFile());
    LogCapture log;
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);
    EXPECT_EQ(m_env.Dns().QueryCount(host), 1);
    EXPECT_TRUE(log.Contains("[Api] failed to lookup " + host + " by qt, code :")) << log.All();
    EXPECT_TRUE(log.Contains("but succeed to lookup(ip=127.0.0.1) by curl")) << log.All();
    std::string url = "https://" + m_server.HttpsHost(host) + "/x";
    std::string name;
    std::string address;
    EXPECT_TRUE(Network()->TransformHostUrl(url, name, address));
    EXPECT_EQ(address, "127.0.0.1");
    // The URL is left with its host name, and the second request below makes no new DNS query.
    EXPECT_EQ(url, "https://" + m_server.HttpsHost(host) + "/x");
    // No new lookup for a host that is known.
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);
    EXPECT_EQ(m_env.Dns().QueryCount(host), 1);
}

// An answer with no IPv4 address pins nothing; the request goes unpinned to m_server on 127.0.0.1.
TEST_F(YqNetworkPinTest, AnswerWithoutIPv4LeavesTheRequestUnpinned) {
    const std::string host = UniqueHost("empty");
    m_env.Set("GatewayHost", m_server.HttpsHost(host));
    m_env.Set("CaBundle", m_server.CaFile());
    m_env.Dns().SetA(host, {});
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);
    EXPECT_EQ(m_server.CountFor(kPing), 1u);
}

// A pin to an address with no listener fails once, is retried unpinned (one warning) and succeeds,
// and the stored address becomes libcurl's 127.0.0.1.
TEST_F(YqNetworkPinTest, FailedPinnedAttemptRetriesUnpinned) {
    const std::string host = UniqueHost("stale");
    m_env.Set("GatewayHost", m_server.HttpsHost(host));
    m_env.Set("CaBundle", m_server.CaFile());
    m_env.Dns().SetA(host, {"127.0.0.3"}); // nothing listens there
    LogCapture log;
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);
    EXPECT_EQ(log.Count("need once again!"), 1u);
    EXPECT_EQ(m_server.CountFor(kPing), 1u);
    EXPECT_EQ(PinnedAddress(host), "127.0.0.1");
}

// With a 150 ms refresh, only the host whose last request failed is looked up again: after its A
// record changes, its pinned address follows while the good host gets no new queries.
TEST_F(YqNetworkPinTest, RefreshLooksUpAgainOnlyHostsWhoseLastRequestFailed) {
    m_env.SetInt("HostRefreshMs", 150);
    const std::string good = UniqueHost("good");
    const std::string bad = UniqueHost("bad");
    UseGateway(good, {"127.0.0.2"});
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0);

    UseGateway(bad, {"127.0.0.4"}); // nothing there, and nothing on 127.0.0.1 at that port
    EXPECT_EQ(Network()->RequestSync(Params(), body), 1);
    const int goodQueries = m_env.Dns().QueryCount(good);
    const int badQueries = m_env.Dns().QueryCount(bad);
    m_env.Dns().SetA(bad, {"127.0.0.2"});
    // Pumping lets the refresh timer and its lookups run on this thread; five seconds bound the
    // wait.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return PinnedAddress(bad) == "127.0.0.2"; }, 5000));
    EXPECT_GT(m_env.Dns().QueryCount(bad), badQueries);
    EXPECT_EQ(m_env.Dns().QueryCount(good), goodQueries);
    EXPECT_EQ(Network()->RequestSync(Params(), body), 0);
    // The refresh interval is put back and re-read so later tests are not disturbed by refresh
    // lookups.
    m_env.SetInt("HostRefreshMs", 60000);
    Network();
}

// The test thread waits on a condition variable instead of pumping events, so the queued lookup
// cannot run; with HostLookupWaitMs at 300 the pool thread stops waiting and the request still
// succeeds unpinned.
TEST_F(YqNetworkPinTest, PoolThreadWaitIsBoundedWhenTheOwnerThreadIsBusy) {
    m_env.SetInt("HostLookupWaitMs", 300);
    const std::string host = UniqueHost("busy");
    m_env.Set("GatewayHost", m_server.HttpsHost(host));
    m_env.Set("CaBundle", m_server.CaFile());
    m_env.Dns().SetA(host, {"127.0.0.1"});
    YqNetwork *network = Network();
    std::mutex mutex;
    std::condition_variable cv;
    int code = -100;
    network->RequestAsync(Params(), [&](int result, const std::string &) {
        std::lock_guard<std::mutex> lock(mutex);
        code = result;
        cv.notify_all();
    });
    {
        // The owner thread does not run its event loop here.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return code != -100; }));
    }
    EXPECT_EQ(code, 0);
    // The queued lookup runs once this thread runs its events again; let it
    // finish here rather than in a later test.
    EXPECT_TRUE(yqtest::PumpUntil([&] { return m_env.Dns().QueryCount(host) >= 1 && LookupsInFlight(network) == 0; }));
    // Restored and re-read so later pin tests wait the normal time.
    m_env.SetInt("HostLookupWaitMs", 10000);
    Network();
}

// A resolver that never answers: a UDP socket on a loopback port 53 that
// nobody reads.
class SilentResolver {
public:
    SilentResolver() {
        // Tries loopback addresses in turn and keeps the first on which port 53 can be bound; if
        // none can, m_fd stays -1 and Bound() is false.
        for (int i = 200; i < 250 && m_fd < 0; ++i) {
            const std::string address = "127.0.53." + std::to_string(i);
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(53);
            inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
                m_fd = fd;
                m_address = address;
            } else if (fd >= 0) {
                close(fd);
            }
        }
    }
    ~SilentResolver() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Bound() const { return m_fd >= 0; }
    const std::string &Address() const { return m_address; }
    // A zero-timeout poll reports whether a query datagram is waiting; nothing reads it, so once
    // asked this stays true.
    bool Asked() const {
        pollfd pfd{m_fd, POLLIN, 0};
        return poll(&pfd, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    std::string m_address;
};

TEST_F(YqNetworkPinTest, ShutDownDropsLookupsInFlightAndInitStartsAgain) {
    SilentResolver silent;
    ASSERT_TRUE(silent.Bound());
    m_env.Set("DnsServer", silent.Address());
    // With a 60 s wait, the request can finish within PumpUntil's 30 s only if ShutDown ends its
    // wait.
    m_env.SetInt("HostLookupWaitMs", 60000); // only the shut-down ends the wait in time
    const std::string host = UniqueHost("silent");
    m_env.Set("GatewayHost", m_server.HttpsHost(host));
    m_env.Set("CaBundle", m_server.CaFile());
    YqNetwork *network = Network();
    LogCapture log;
    std::atomic<int> code{-100};
    network->RequestAsync(Params(), [&code](int result, const std::string &) { code = result; });
    ASSERT_TRUE(yqtest::PumpUntil([&] { return silent.Asked(); })) << "the lookup never went out";
    // Exactly one lookup, sent to the silent resolver, is still unfinished at shutdown.
    ASSERT_EQ(LookupsInFlight(network), 1);

    network->ShutDown();
    EXPECT_TRUE(network->findChildren<QDnsLookup *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // The waiting request goes on unpinned (libcurl maps the name to 127.0.0.1).
    ASSERT_TRUE(yqtest::PumpUntil([&] { return code != -100; }, 30000));
    EXPECT_EQ(code.load(), 0);
    EXPECT_TRUE(log.Contains("[Api] shut down, 1 host lookups dropped")) << log.All();
    // No lookup starts while shut down.
    std::string url = "https://" + m_server.HttpsHost(UniqueHost("after")) + "/x";
    std::string name;
    // While shut down no lookup starts, so TransformHostUrl returns false for a new host.
    EXPECT_FALSE(network->TransformHostUrl(url, name));

    // Init starts the layer again: a host is looked up and pinned.
    m_env.Set("DnsServer", m_env.Dns().Address());
    m_env.Set("CaBundle", m_pinned->CaFile());
    m_env.SetInt("HostLookupWaitMs", 10000);
    const std::string later = UniqueHost("later");
    UseGateway(later, {"127.0.0.2"});
    std::string body;
    ASSERT_EQ(Network()->RequestSync(Params(), body), 0) << log.All();
    EXPECT_EQ(PinnedAddress(later), "127.0.0.2");
}

// Secrets appear in the cached token, the request body and answer bodies across sync, async,
// success and failure paths; none of them may show in the captured log.
TEST_F(YqNetworkTest, LogsNeverCarryCredentials) {
    Cache::GetInstance()->Set("YqRequestParamCache.strToken", std::string("SECRET-TOKEN-1"));
    m_server.Answer("/_qt_client/login",
                    BackendResponse::Json(R"({"code": 0, "data": {"token": "SECRET-TOKEN-2"}, "msg": "ok"})"));
    m_server.Answer("/_qt_client/denied",
                    BackendResponse::Json(R"({"code": 7, "data": {"tmpSecretKey": "SECRET-KEY-3"}, "msg": "no"})"));
    LogCapture log;
    YqHttpRequestParams params = Params("login");
    params.strBody = R"({"password": "SECRET-PW-4", "phone_code": "SECRET-SMS-5", "phone": "13000000001"})";
    std::string body;
    ASSERT_EQ(Network()->RequestSync(params, body), 0);
    params.strPath = "denied";
    ASSERT_EQ(Network()->RequestSync(params, body), 0);
    params.strPath = "login";
    ASSERT_EQ(Async(params).first, 0);
    params.strPath = "no-such";
    ASSERT_EQ(Async(params).first, 10);

    // The token really goes out in the query, so its absence from the log comes from masking, not
    // from leaving the query out.
    EXPECT_TRUE(m_server.RequestsFor("/_qt_client/login").at(0).strQuery.find("SECRET-TOKEN-1") != std::string::npos);
    const std::string all = log.All();
    // A non-empty log keeps the absence checks below from passing trivially.
    ASSERT_FALSE(all.empty());
    for (const char *secret :
         {"SECRET-TOKEN-1", "SECRET-TOKEN-2", "SECRET-KEY-3", "SECRET-PW-4", "SECRET-SMS-5", "13000000001"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    }
    EXPECT_NE(all.find("token=***"), std::string::npos);
    // The phone number is kept in masked form: its first three and last four digits with four
    // stars between.
    EXPECT_NE(all.find("\"phone\": \"130****0001\""), std::string::npos); // as a login page shows it
}

// A one-thread pool must run tasks in the order queued; a six-thread pool must run six at once and
// no more; leaving the block destroys both pools, which must finish queued tasks first.
TEST(ThreadPool, RunsQueuedTasksInOrderOnItsThreadsAndDrainsOnStop) {
    std::vector<int> order;
    std::mutex mutex;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    {
        ThreadPool single(1);
        for (int i = 0; i < 20; ++i) {
            single.enqueue([&, i] {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            });
        }
        // The first six tasks hold their threads until all six run at once
        // (bounded), so a loaded machine cannot make the overlap look smaller.
        std::mutex gateMutex;
        std::condition_variable gateOpened;
        bool gateOpen = false;
        ThreadPool six(6);
        for (int i = 0; i < 24; ++i) {
            six.enqueue([&] {
                const int now = ++running;
                int seen = peak.load();
                // Raises peak to now unless another thread already stored a larger value; a failed
                // compare_exchange_weak reloads seen, so the loop ends once peak is at least now.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                {
                    std::unique_lock<std::mutex> lock(gateMutex);
                    if (now == 6) {
                        gateOpen = true;
                        gateOpened.notify_all();
                    }
                    // Each task waits at most ten seconds, so a pool that never reaches six
                    // running tasks ends the test instead of hanging it.
                    gateOpened.wait_for(lock, std::chrono::seconds(10), [&] { return gateOpen; });
                }
                --running;
            });
        }
        // enqueue returns a future; get waits for the value, which comes only after the gated
        // tasks let a thread go.
        auto value = six.enqueue([] { return 42; });
        EXPECT_EQ(value.get(), 42);
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    // Exactly six: the gate made all six threads overlap, and a six-thread pool cannot run a
    // seventh task at once.
    EXPECT_EQ(peak.load(), 6);
}

} // namespace
