// The loopback server core's Stop with connections open: it ends every
// kept-alive connection without waiting out its idle time, returns only
// after every connection thread is over, and leaves each TLS session to its
// own connection thread. Without Stop, an idle kept-alive connection is
// closed after the server's own time-out.
#include "BackendCerts.h"
#include "Deadline.h"
#include "LoopbackHttpServer.h"
#include "SanitizerSlowdown.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using yqbackend::BackendCerts;
using yqbackend::LoopbackAnswer;
using yqbackend::LoopbackHttpServer;
using yqbackend::LoopbackRequest;

namespace {

constexpr int kConnections = 8;
// Far past any test: a connection Stop failed to end would hold it that long.
constexpr int kIdleSeconds = 3600;

struct EasyCleanup {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

size_t Discard(char *, size_t size, size_t count, void *) {
    return size * count;
}

// One answered request; the handle keeps its connection open afterwards.
Easy KeptAlive(const std::string &url, const std::string &ca) {
    Easy curl(curl_easy_init());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    long status = 0;
    if (curl_easy_perform(curl.get()) != CURLE_OK ||
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
        return nullptr;
    }
    return curl;
}

LoopbackHttpServer::Options ServerOptions(bool tls, const BackendCerts &certs) {
    LoopbackHttpServer::Options options;
    options.bHttp = !tls;
    options.bHttps = tls;
    options.strKeyFile = certs.KeyFile();
    options.strCertFile = certs.CertFile();
    options.nTimeoutSeconds = kIdleSeconds;
    return options;
}

LoopbackAnswer Ok(const LoopbackRequest &) {
    LoopbackAnswer answer;
    answer.strBody = "ok";
    return answer;
}

class LoopbackStop : public testing::TestWithParam<bool> {};

// Idle kept-alive connections are ended by Stop, not by their idle time:
// Stop returns while the clients still hold their connections open.
TEST_P(LoopbackStop, EndsKeptAliveConnectionsAndReturns) {
    const bool tls = GetParam();
    const BackendCerts certs;
    LoopbackHttpServer server(ServerOptions(tls, certs), &Ok);
    const std::string url = tls ? "https://127.0.0.1:" + std::to_string(server.HttpsPort()) + "/"
                                : "http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/";
    std::vector<Easy> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(KeptAlive(url, certs.CaFile()));
        ASSERT_TRUE(clients.back()) << i;
    }
    auto stopped = std::async(std::launch::async, [&server] { server.Stop(); });
    const bool returned =
        stopped.wait_for(std::chrono::milliseconds(yqtest::ScaledMs(60000))) == std::future_status::ready;
    if (!returned) {
        clients.clear(); // lets a Stop that waits for its clients come back
    }
    stopped.wait();
    EXPECT_TRUE(returned) << "Stop waited for the clients to leave";
}

INSTANTIATE_TEST_SUITE_P(Listeners, LoopbackStop, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Https" : "Http"; });

// A TCP socket connected to a loopback port, or -1; the caller closes it.
int ConnectLoopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A plain TCP connection to a loopback port; closed when it goes.
class PlainClient {
public:
    explicit PlainClient(uint16_t port) : m_fd(ConnectLoopback(port)), m_bUp(m_fd >= 0) {}
    ~PlainClient() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    PlainClient(const PlainClient &) = delete;
    PlainClient &operator=(const PlainClient &) = delete;

    bool Up() const { return m_bUp; }

    // One request; true once its whole answer came within timeoutMs.
    bool Ask(int timeoutMs) {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            return false;
        }
        std::string answer;
        char buffer[4096];
        while (answer.find("\r\n\r\nok") == std::string::npos) {
            pollfd entry{m_fd, POLLIN, 0};
            const ssize_t n = poll(&entry, 1, timeoutMs) > 0 ? recv(m_fd, buffer, sizeof buffer, 0) : 0;
            if (n <= 0) {
                return false;
            }
            answer.append(buffer, size_t(n));
        }
        return true;
    }

    // Whether the server closed the connection within timeoutMs, sending nothing more.
    bool ClosedWithin(int timeoutMs) {
        pollfd entry{m_fd, POLLIN, 0};
        char byte = 0;
        return poll(&entry, 1, timeoutMs) == 1 && recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    int m_fd;
    bool m_bUp;
};

// A kept-alive connection left idle is closed once the server's time-out
// passes, not after POCO's default keep-alive time-out (15 s here; its header
// says 10 s).
TEST(LoopbackIdle, ClosesAnIdleKeptAliveConnectionAfterItsTimeOut) {
    const BackendCerts certs;
    LoopbackHttpServer::Options options = ServerOptions(false, certs);
    options.nTimeoutSeconds = 1;
    LoopbackHttpServer server(options, &Ok);
    PlainClient client(server.HttpPort());
    ASSERT_TRUE(client.Up());
    // Grown for slow builds, yet short of POCO's default, so that a server
    // left at the default fails here.
    const int boundMs = std::min(yqtest::ScaledMs(5000), 8000);
    ASSERT_TRUE(client.Ask(boundMs));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.ClosedWithin(boundMs)) << "still open " << boundMs << " ms after the answer";
    // Kept alive after the answer, not closed with it.
    EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::milliseconds(500));
}

struct SslCtxFree {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};

// A TLS client on a socket of its own, so that the test sees how the server
// ends the session.
class TlsClient {
public:
    explicit TlsClient(uint16_t port) : m_ctx(SSL_CTX_new(TLS_client_method())) {
        m_fd = ConnectLoopback(port);
        if (!m_ctx || m_fd < 0) {
            return;
        }
        m_ssl.reset(SSL_new(m_ctx.get()));
        if (m_ssl && SSL_set_fd(m_ssl.get(), m_fd) == 1 && SSL_connect(m_ssl.get()) == 1) {
            m_bUp = true;
        }
    }
    ~TlsClient() {
        m_ssl.reset();
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    bool Up() const { return m_bUp; }
    void HangUp() { ::shutdown(m_fd, SHUT_RDWR); }

    // One request on the kept-alive connection; true when its answer came.
    bool Ask() {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (SSL_write(m_ssl.get(), request.data(), static_cast<int>(request.size())) <= 0) {
            return false;
        }
        std::string answer;
        char buffer[4096];
        while (answer.find("\r\n\r\nok") == std::string::npos) {
            const int n = SSL_read(m_ssl.get(), buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // How the session ended: SSL_ERROR_ZERO_RETURN when the server sent its
    // close_notify, SSL_ERROR_SYSCALL or SSL_ERROR_SSL when the connection
    // just ended.
    int EndOfSession() {
        char byte = 0;
        const int n = SSL_read(m_ssl.get(), &byte, 1);
        const int error = n <= 0 ? SSL_get_error(m_ssl.get(), n) : SSL_ERROR_NONE;
        ERR_clear_error();
        return error;
    }

private:
    std::unique_ptr<SSL_CTX, SslCtxFree> m_ctx;
    std::unique_ptr<SSL, SslFree> m_ssl;
    int m_fd = -1;
    bool m_bUp = false;
};

// The stopping thread writes nothing into a connection's TLS session (its
// OpenSSL state is its connection thread's alone, and that thread may be
// using it): the socket is shut down under the connection, so the client
// sees the connection end without the server's close_notify.
TEST(LoopbackStopTls, TheStoppingThreadLeavesEachSessionToItsConnection) {
    const BackendCerts certs;
    LoopbackHttpServer server(ServerOptions(true, certs), &Ok);
    TlsClient client(server.HttpsPort());
    ASSERT_TRUE(client.Up());
    ASSERT_TRUE(client.Ask());
    std::atomic<bool> cut{false};
    {
        // A Stop that waits for its client comes back once the client hangs up.
        const yqtest::Deadline bound(std::chrono::milliseconds(yqtest::ScaledMs(60000)), [&] {
            cut = true;
            client.HangUp();
        });
        server.Stop();
    }
    ASSERT_FALSE(cut) << "Stop waited for the client to leave";
    const int end = client.EndOfSession();
    EXPECT_NE(end, SSL_ERROR_ZERO_RETURN) << "the stopping thread shut the session down";
    EXPECT_TRUE(end == SSL_ERROR_SYSCALL || end == SSL_ERROR_SSL) << end;
}

} // namespace
