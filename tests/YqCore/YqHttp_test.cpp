/*
 * Exercises the YqHttp libcurl client against a BackendServer. The server answers HTTPS and plain
 * HTTP paths as each test sets them up and records every request it receives, so tests check both
 * what YqHttp returns and what reached the wire. gtest builds a new fixture, and so a new server,
 * for each test. SetUp initialises libcurl and makes that server's authority the process-wide
 * default CA for YqHttp objects made afterwards; TearDown clears it. Cases cover refused
 * arguments, status and header handling, time-outs, transport and TLS failures, redirects, name
 * pinning, proxies, file downloads with progress callbacks and response size caps.
 */
#include "YqHttp.h"

#include "BackendCerts.h"
#include "BackendServer.h"
#include "LogCapture.h"
#include "TempDir.h"

#include <Poco/Net/ServerSocket.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;

namespace {

class YqHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // libcurl's global state has to exist before YqHttp creates any transfer handle.
        curl_global_init(CURL_GLOBAL_ALL);
        // Each YqHttp made after this call verifies against this test's server; TearDown empties
        // the default so no authority carries over to the next test.
        YqHttp::SetDefaultCaInfo(m_server.CaFile());
    }
    void TearDown() override { YqHttp::SetDefaultCaInfo(""); }

    std::string Url(const std::string &path) const {
        // api.yq.localhost falls under the certificate's *.yq.localhost and reaches loopback,
        // where the peer-address check expects 127.0.0.1.
        return "https://" + m_server.HttpsHost("api.yq.localhost") + path;
    }

    // A port on which nothing listens (bound and released at once).
    static int ClosedPort() {
        // Port 0 lets the system pick a free port; closing it at once leaves nothing listening, so
        // a connect there is refused.
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        const int port = socket.address().port();
        socket.close();
        return port;
    }

    BackendServer m_server;
};

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each call carries an argument refused up front: a null URL, body or value, a zero-length byte
// body, a folder that does not exist, an empty header name, agent or proxy host, or a negative
// time, port or offset. None may send a request or change the stored error code.
TEST_F(YqHttpTest, RefusedCallsSendNothingAndKeepTheLastCode) {
    YqHttp http;
    const int before = http.GetErrorCode();
    const unsigned char byte = 'x';
    EXPECT_FALSE(http.Get(nullptr));
    EXPECT_FALSE(http.Post(nullptr, "{}"));
    EXPECT_FALSE(http.Post(Url("/a").c_str(), nullptr));
    EXPECT_FALSE(http.Post(Url("/a").c_str(), nullptr, 4));
    EXPECT_FALSE(http.Post(Url("/a").c_str(), &byte, 0));
    EXPECT_FALSE(http.DownloadToFile(nullptr, "/tmp/x"));
    EXPECT_FALSE(http.DownloadToFile(Url("/a").c_str(), "/nonexistent-folder/file"));
    EXPECT_FALSE(http.AddHeader("", "v"));
    EXPECT_FALSE(http.AddHeader("n", nullptr));
    EXPECT_FALSE(http.SetTimeout(-1));
    EXPECT_FALSE(http.SetConnectTimeout(-1));
    EXPECT_FALSE(http.SetUserAgent(""));
    EXPECT_FALSE(http.SetProxy("", 80));
    EXPECT_FALSE(http.SetProxy("127.0.0.1", -1));
    EXPECT_FALSE(http.SetCookie(nullptr));
    EXPECT_FALSE(http.SetResumeFrom(-1));
    EXPECT_FALSE(http.SetResumeFromLarge(-1));
    EXPECT_EQ(http.GetErrorCode(), before);
    EXPECT_TRUE(m_server.Requests().empty());
    int out = 42;
    // With no transfer made, GetCostTime may succeed or fail; the check only rules out success
    // together with a nonzero error code.
    EXPECT_FALSE(http.GetCostTime(&out, &out, &out) && http.GetErrorCode() != 0);
}

// Get returns true whenever an HTTP exchange completes, 404 and 500 included, so callers must read
// GetStatusCode to tell them apart; each case uses a new object.
TEST_F(YqHttpTest, CompletedExchangesSucceedWhateverTheStatus) {
    m_server.Answer("/ok", BackendResponse::Json(R"({"code": 0})"));
    m_server.Answer("/missing", BackendResponse::Text("gone", 404));
    m_server.Answer("/broken", BackendResponse::Text("oops", 500));
    struct Case {
        const char *path;
        int status;
        const char *body;
    };
    for (const Case &c :
         {Case{"/ok", 200, R"({"code": 0})"}, Case{"/missing", 404, "gone"}, Case{"/broken", 500, "oops"}}) {
        YqHttp http;
        EXPECT_TRUE(http.Get(Url(c.path).c_str())) << c.path;
        EXPECT_EQ(http.GetStatusCode(), c.status);
        EXPECT_EQ(http.GetResponse(), c.body);
        EXPECT_EQ(http.GetErrorCode(), CURLE_OK);
        EXPECT_EQ(http.GetPeerIP(), "127.0.0.1");
        EXPECT_EQ(http.GetEffectiveUrl(), Url(c.path));
        int lookup = -1, connect = -1, total = -1;
        EXPECT_TRUE(http.GetCostTime(&lookup, &connect, &total));
        // The times are cumulative: total covers connect, and connect is not negative.
        EXPECT_GE(total, connect);
        EXPECT_GE(connect, 0);
    }
}

TEST_F(YqHttpTest, PostSendsTheBodyWithTheDefaultHeaders) {
    m_server.Answer("/post", BackendResponse::Json("{}"));
    YqHttp http;
    ASSERT_TRUE(http.AddHeader("Content-Type", "application/json"));
    ASSERT_TRUE(http.SetUserAgent("Agent/1"));
    ASSERT_TRUE(http.Post(Url("/post").c_str(), R"({"a": 1})"));
    // Built with an explicit length so the middle zero byte stays; the length overload of Post
    // must send all three bytes.
    const std::string bytes("\x01\x00\x02", 3);
    ASSERT_TRUE(http.Post(Url("/post").c_str(), reinterpret_cast<const unsigned char *>(bytes.data()), 3));
    // A Get after two Posts on the same object must go out as GET with no leftover body.
    ASSERT_TRUE(http.Get(Url("/post").c_str()));

    const auto requests = m_server.RequestsFor("/post");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].strMethod, "POST");
    EXPECT_EQ(requests[0].strBody, R"({"a": 1})");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Agent/1");
    EXPECT_EQ(requests[0].Header("Connection"), "close");
    EXPECT_EQ(requests[0].Header("Expect"), "");
    EXPECT_EQ(requests[1].strBody, bytes);
    EXPECT_EQ(requests[2].strMethod, "GET");
    EXPECT_EQ(requests[2].strBody, "");
}

TEST_F(YqHttpTest, ClearHeaderListDropsTheInitialHeadersToo) {
    m_server.Answer("/h", BackendResponse::Json("{}"));
    YqHttp http;
    http.ClearHeaderList();
    ASSERT_TRUE(http.AddHeader("X-Test", "1"));
    ASSERT_TRUE(http.Get(Url("/h").c_str()));
    const auto request = m_server.RequestsFor("/h").at(0);
    EXPECT_EQ(request.Header("X-Test"), "1");
    // ClearHeaderList also removes the headers a new object starts with, so Connection: close is
    // gone while the header added afterwards is sent.
    EXPECT_NE(request.Header("Connection"), "close");
}

TEST_F(YqHttpTest, WholeRequestTimeOutDefaultsToEightSecondsAndStays) {
    YqHttp fresh;
    // A new object reports 0; the default is filled in only when a request runs.
    EXPECT_EQ(fresh.GetTimeout(), 0);
    m_server.Answer("/fast", BackendResponse::Json("{}"));
    YqHttp zero;
    ASSERT_TRUE(zero.SetTimeout(0));
    ASSERT_TRUE(zero.Get(Url("/fast").c_str()));
    // A time-out of 0 becomes 8 seconds once the request runs, while 20 is kept as set.
    EXPECT_EQ(zero.GetTimeout(), 8);
    YqHttp twenty;
    ASSERT_TRUE(twenty.SetTimeout(20));
    ASSERT_TRUE(twenty.Get(Url("/fast").c_str()));
    EXPECT_EQ(twenty.GetTimeout(), 20);
}

TEST_F(YqHttpTest, HangingServerTimesOutAfterTheDefaultEightSeconds) {
    BackendResponse hang = BackendResponse::Json("{}");
    hang.bHang = true;
    m_server.Answer("/hang", hang);
    YqHttp http;
    const auto start = std::chrono::steady_clock::now();
    // The server holds its answer, so only the client's own limit can end this Get within the
    // bounds checked below.
    EXPECT_FALSE(http.Get(Url("/hang").c_str()));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    m_server.ReleaseHangs();
    // Ended by the client's own time-out, not before 8 s; a client without
    // one would have had the server's answer once its hang ran out.
    EXPECT_EQ(http.GetErrorCode(), CURLE_OPERATION_TIMEDOUT);
    // 7900 ms leaves 100 ms of slack under 8 s; the upper bound is the server's longest hang,
    // after which the server itself would have ended the wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(7900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(BackendServer::kMaxHangMs));
    int total = -1;
    // After a failed transfer GetCostTime returns false and leaves its output untouched; null
    // pointers stand for times not wanted.
    EXPECT_FALSE(http.GetCostTime(nullptr, nullptr, &total));
    EXPECT_EQ(total, -1);
    EXPECT_FALSE(http.GetError().empty());
}

// Three transport failures, each on a new object: nothing listening, a server that drops the TLS
// handshake, and one that closes without answering, where either receive error is accepted.
TEST_F(YqHttpTest, TransportFailuresGiveLibcurlCodes) {
    YqHttp refused;
    const std::string closed = "https://api.yq.localhost:" + std::to_string(ClosedPort()) + "/x";
    EXPECT_FALSE(refused.Get(closed.c_str()));
    EXPECT_EQ(refused.GetErrorCode(), CURLE_COULDNT_CONNECT);

    YqHttp handshake;
    const std::string dropped = "https://api.yq.localhost:" + std::to_string(m_server.HandshakeClosePort()) + "/x";
    EXPECT_FALSE(handshake.Get(dropped.c_str()));
    EXPECT_EQ(handshake.GetErrorCode(), CURLE_SSL_CONNECT_ERROR);

    BackendResponse reset;
    reset.bCloseWithoutAnswer = true;
    m_server.Answer("/reset", reset);
    YqHttp closedEarly;
    EXPECT_FALSE(closedEarly.Get(Url("/reset").c_str()));
    EXPECT_TRUE(closedEarly.GetErrorCode() == CURLE_RECV_ERROR || closedEarly.GetErrorCode() == CURLE_GOT_NOTHING)
        << closedEarly.GetErrorCode();
}

TEST_F(YqHttpTest, PeerVerificationNeedsTheRightAuthority) {
    m_server.Answer("/tls", BackendResponse::Json("{}"));
    YqHttp trusted;
    EXPECT_TRUE(trusted.Get(Url("/tls").c_str()));

    yqbackend::BackendCerts stranger;
    YqHttp unknown;
    // SetCaInfo gives one object its own authority in place of the default; an unrelated authority
    // makes verification fail.
    ASSERT_TRUE(unknown.SetCaInfo(stranger.CaFile()));
    EXPECT_FALSE(unknown.Get(Url("/tls").c_str()));
    EXPECT_EQ(unknown.GetErrorCode(), CURLE_PEER_FAILED_VERIFICATION);

    // The certificate names *.yq.localhost, not other names that reach the same address.
    YqHttp wrongName;
    // A host outside *.yq.localhost that reaches the same server, so only the name check can fail.
    const std::string url = "https://127.0.0.2.nip.localhost:" + std::to_string(m_server.HttpsPort()) + "/tls";
    EXPECT_FALSE(wrongName.Get(url.c_str()));
    EXPECT_EQ(wrongName.GetErrorCode(), CURLE_PEER_FAILED_VERIFICATION);
    // Only the trusted Get reached the handler; both verification failures ended before any
    // request was sent.
    EXPECT_EQ(m_server.CountFor("/tls"), 1u);
}

TEST_F(YqHttpTest, RedirectsFollowOnlyToHttps) {
    BackendResponse toPlain = BackendResponse::Text("", 307);
    toPlain.headers.emplace_back("Location", "http://" + m_server.HttpHost("127.0.0.1") + "/landing");
    m_server.Answer("/to-plain", toPlain);
    BackendResponse toTls = BackendResponse::Text("", 307);
    toTls.headers.emplace_back("Location", Url("/landing"));
    m_server.Answer("/to-tls", toTls);
    m_server.Answer("/landing", BackendResponse::Json(R"({"landed": true})"));

    YqHttp downgraded;
    // A 307 to plain HTTP is not followed: the POST ends with CURLE_UNSUPPORTED_PROTOCOL, the GET
    // fails too, and the landing path records nothing.
    EXPECT_FALSE(downgraded.Post(Url("/to-plain").c_str(), R"({"password": "secret"})"));
    EXPECT_EQ(downgraded.GetErrorCode(), CURLE_UNSUPPORTED_PROTOCOL);
    YqHttp downgradedGet;
    EXPECT_FALSE(downgradedGet.Get(Url("/to-plain").c_str()));
    EXPECT_EQ(m_server.CountFor("/to-plain"), 2u);
    EXPECT_TRUE(m_server.RequestsFor("/landing").empty());

    YqHttp followed;
    // A 307 to HTTPS is followed and the POST body arrives at the landing path over TLS.
    ASSERT_TRUE(followed.Post(Url("/to-tls").c_str(), R"({"password": "secret"})")) << followed.GetError();
    EXPECT_EQ(followed.GetResponse(), R"({"landed": true})");
    const auto landed = m_server.RequestsFor("/landing");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_TRUE(landed[0].bTls);
    EXPECT_EQ(landed[0].strBody, R"({"password": "secret"})");
}

TEST_F(YqHttpTest, ResolvePinsTheNameWithoutLosingTheCertificateCheck) {
    BackendServer::Options options;
    options.strBindAddress = "127.0.0.2";
    BackendServer pinned(options);
    pinned.Answer("/pin", BackendResponse::Json(R"({"pinned": true})"));
    // Objects made from here on trust the pinned server's authority; TearDown clears the default
    // afterwards.
    YqHttp::SetDefaultCaInfo(pinned.CaFile());
    YqHttp http;
    ASSERT_TRUE(http.SetResolve("pin.yq.localhost", pinned.HttpsPort(), "127.0.0.2"));
    const std::string url = "https://" + pinned.HttpsHost("pin.yq.localhost") + "/pin";
    ASSERT_TRUE(http.Get(url.c_str())) << http.GetError();
    EXPECT_EQ(http.GetPeerIP(), "127.0.0.2");
    EXPECT_EQ(pinned.RequestsFor("/pin").at(0).Header("Host"), pinned.HttpsHost("pin.yq.localhost"));

    ASSERT_TRUE(http.SetResolve("pin.yq.localhost", pinned.HttpsPort(), ""));
    // Unpinned, *.localhost is 127.0.0.1: the pinned server is not reached
    // (another test's server may hold the same port there, so the error varies).
    EXPECT_FALSE(http.Get(url.c_str()));
    EXPECT_NE(http.GetErrorCode(), CURLE_OK);
    EXPECT_EQ(pinned.RequestsFor("/pin").size(), 1u);
}

TEST_F(YqHttpTest, ProxyGoesThroughTheGivenPortAndPortZeroMeans7890) {
    m_server.Answer("/via", BackendResponse::Json("{}"));
    YqHttp http;
    // The server's plain HTTP port serves as proxy; elsewhere.yq.localhost at port 1 is reached
    // only through it, which bProxied on the recorded request confirms.
    ASSERT_TRUE(http.SetProxy("127.0.0.1", m_server.HttpPort()));
    ASSERT_TRUE(http.Get("http://elsewhere.yq.localhost:1/via"));
    ASSERT_EQ(m_server.CountFor("/via"), 1u);
    EXPECT_TRUE(m_server.RequestsFor("/via")[0].bProxied);

    std::unique_ptr<Poco::Net::ServerSocket> listener;
    try {
        // Holding port 7890 here shows whether port 0 makes the proxy connect there; if another
        // process owns it, the check is skipped.
        listener = std::make_unique<Poco::Net::ServerSocket>(Poco::Net::SocketAddress("127.0.0.1", 7890));
    } catch (const Poco::Exception &) {
        GTEST_SKIP() << "port 7890 is taken on this machine";
    }
    YqHttp defaultPort;
    ASSERT_TRUE(defaultPort.SetProxy("127.0.0.1", 0));
    // The listener never answers, so the one-second limit ends the Get; a pending connection on
    // the listener is the evidence.
    ASSERT_TRUE(defaultPort.SetTimeout(1));
    EXPECT_FALSE(defaultPort.Get("http://elsewhere.yq.localhost:1/via"));
    EXPECT_TRUE(listener->poll(Poco::Timespan(0, 0), Poco::Net::Socket::SELECT_READ)); // a connection waits
}

// Counts progress reports and, once pauseAfterData is set, pauses the YqHttp passed as user data
// at the first report with received bytes above zero.
class Progress : public YqHttpCallback {
public:
    void OnProgress(void *pUserData, double, double dNow) override {
        ++calls;
        if (dNow > 0 && pauseAfterData) {
            static_cast<YqHttp *>(pUserData)->PauseDownload();
        }
    }
    std::atomic<int> calls{0};
    bool pauseAfterData = false;
};

TEST_F(YqHttpTest, DownloadsStreamIntoTheFileAndPauseAborts) {
    // 4 MiB gives many progress reports, so a pause after the first data lands partway through.
    const std::string big(4 * 1024 * 1024, 'z');
    m_server.Answer("/file", BackendResponse::Text(big));
    TempDir dir;
    const std::string path = (dir.path() / "下载.bin").string();

    YqHttp http;
    Progress progress;
    http.SetCallback(&progress, &http);
    ASSERT_TRUE(http.DownloadToFile(Url("/file").c_str(), path.c_str()));
    EXPECT_EQ(ReadFile(path), big);
    EXPECT_GT(progress.calls.load(), 0);

    progress.pauseAfterData = true;
    EXPECT_FALSE(http.DownloadToFile(Url("/file").c_str(), path.c_str()));
    EXPECT_TRUE(http.GetErrorCode() == CURLE_ABORTED_BY_CALLBACK || http.GetErrorCode() == CURLE_WRITE_ERROR);
    const std::string partial = ReadFile(path);
    EXPECT_LT(partial.size(), big.size());
    // Bytes written before the abort stay in the file and form a prefix of the body.
    EXPECT_EQ(partial, big.substr(0, partial.size()));

    // The pause stays set: an image download on the same object aborts at its first data.
    EXPECT_FALSE(http.DownloadImageToFile(Url("/file").c_str(), path.c_str()));
    EXPECT_EQ(http.GetErrorCode(), CURLE_WRITE_ERROR);

    YqHttp image;
    ASSERT_TRUE(image.DownloadImageToFile(Url("/file").c_str(), path.c_str()));
    EXPECT_EQ(ReadFile(path).size(), big.size());
}

// An answer kept in memory ends the transfer once it passes the object's
// cap, whether its length was announced or not; at the cap it is kept whole.
// Files are bounded by their own cap only, and a new object takes the
// process default.
TEST_F(YqHttpTest, AnswersPastTheCapAbortTheTransfer) {
    constexpr int64_t kCap = 1000;
    struct Case {
        const char *name;
        size_t size;
        bool chunked;
        bool post;
        bool kept;
    };
    for (const Case &c :
         {Case{"at the cap", kCap, false, false, true}, Case{"one byte over", kCap + 1, false, false, false},
          Case{"chunked, over", 64 * 1024, true, false, false}, Case{"post, over", kCap + 1, false, true, false},
          Case{"post, chunked, at the cap", kCap, true, true, true}}) {
        const std::string body(c.size, 'a');
        BackendResponse answer = BackendResponse::Text(body);
        answer.bChunked = c.chunked;
        m_server.Answer("/big", answer);
        YqHttp http;
        // Each case gets a new object capped at 1000 bytes: at the cap the body is kept, one byte
        // over is refused.
        ASSERT_TRUE(http.SetMaxResponseBytes(kCap));
        LogCapture log;
        // LogCapture collects log lines written while it exists, for the refusal message checked
        // below.
        const bool ok = c.post ? http.Post(Url("/big").c_str(), "{}") : http.Get(Url("/big").c_str());
        EXPECT_EQ(ok, c.kept) << c.name;
        // An announced length over the cap is refused before the body.
        const int failure = c.chunked ? CURLE_WRITE_ERROR : CURLE_FILESIZE_EXCEEDED;
        EXPECT_EQ(http.GetErrorCode(), c.kept ? CURLE_OK : failure) << c.name;
        // A refused answer leaves the response empty rather than holding a partial body.
        EXPECT_EQ(http.GetResponse(), c.kept ? body : std::string()) << c.name;
        EXPECT_EQ(log.Contains("<<< Answer over 1000 bytes refused, transfer aborted"), !c.kept) << c.name;
        // The same object's next, smaller answer is kept again.
        m_server.Answer("/small", BackendResponse::Text("ok"));
        EXPECT_TRUE(http.Get(Url("/small").c_str())) << c.name;
        EXPECT_EQ(http.GetResponse(), "ok") << c.name;
    }

    m_server.Answer("/file", BackendResponse::Text(std::string(64 * 1024, 'f')));
    TempDir dir;
    const std::string path = (dir.path() / "file.bin").string();
    YqHttp download;
    download.SetMaxResponseBytes(kCap);
    // The in-memory cap stops this Get, yet the same object then writes the whole 64 KiB body to a
    // file.
    EXPECT_FALSE(download.Get(Url("/file").c_str()));
    EXPECT_TRUE(download.DownloadToFile(Url("/file").c_str(), path.c_str()));
    EXPECT_EQ(ReadFile(path).size(), 64u * 1024);

    // The default applies to objects made afterwards; the built-in one is 32 MiB.
    EXPECT_FALSE(download.SetMaxResponseBytes(-1));
    const int64_t before = YqHttp::GetDefaultMaxResponseBytes();
    EXPECT_EQ(before, 32LL * 1024 * 1024);
    m_server.Answer("/over-default", BackendResponse::Text(std::string(size_t(before) + 1, 'd')));
    YqHttp byDefault;
    EXPECT_FALSE(byDefault.Get(Url("/over-default").c_str()));
    // lowered is made while the default is 1000 and keeps that cap after the default is restored,
    // so an object takes the default when it is made.
    YqHttp::SetDefaultMaxResponseBytes(kCap);
    YqHttp lowered;
    YqHttp::SetDefaultMaxResponseBytes(before);
    EXPECT_FALSE(lowered.Get(Url("/file").c_str()));
    YqHttp restored;
    EXPECT_TRUE(restored.Get(Url("/file").c_str()));
}

} // namespace
