// The loopback server core's Stop with connections open: a connection told
// to end is torn down only once Stop is done telling, and Stop returns only
// after every connection thread is over.
#include "BackendCerts.h"
#include "LoopbackHttpServer.h"
#include "SanitizerSlowdown.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using yqbackend::BackendCerts;
using yqbackend::LoopbackAnswer;
using yqbackend::LoopbackHttpServer;
using yqbackend::LoopbackRequest;

namespace {

constexpr int kConnections = 8;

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

bool WaitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(yqtest::ScaledMs(20000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class LoopbackStop : public testing::TestWithParam<bool> {};

// Stop tells every idle kept-alive connection to end, and holds that
// notification until each connection has either been torn down or is held
// waiting for it. POCO's notification keeps a reference to every
// connection's delegate until it is over; a connection torn down meanwhile
// would leave its delegate to be destroyed by the stopping thread,
// unordered for ThreadSanitizer with the connection's last use of it.
TEST_P(LoopbackStop, ConnectionsTornDownOnlyAfterTheyWereAllTold) {
    const bool tls = GetParam();
    const BackendCerts certs;
    // Relaxed on purpose: the test must not order the threads itself, or the
    // sanitizer would take the test's ordering for the server's.
    std::atomic<int> held{0};
    std::atomic<int> tornDown{0};
    std::atomic<int> tellings{0};
    std::atomic<bool> settled{false};
    std::atomic<int> tornDownWhileTelling{-1};

    LoopbackHttpServer::Options options;
    options.bHttp = !tls;
    options.bHttps = tls;
    options.strKeyFile = certs.KeyFile();
    options.strCertFile = certs.CertFile();
    options.teardown = [&](bool wasHeld) { (wasHeld ? held : tornDown).fetch_add(1, std::memory_order_relaxed); };
    options.told = [&] {
        tellings.fetch_add(1, std::memory_order_relaxed);
        settled.store(WaitUntil([&] {
                          return held.load(std::memory_order_relaxed) + tornDown.load(std::memory_order_relaxed) >=
                                 kConnections;
                      }),
                      std::memory_order_relaxed);
        tornDownWhileTelling.store(tornDown.load(std::memory_order_relaxed), std::memory_order_relaxed);
    };
    LoopbackHttpServer server(options, [](const LoopbackRequest &) {
        LoopbackAnswer answer;
        answer.strBody = "ok";
        return answer;
    });

    const std::string url = tls ? "https://127.0.0.1:" + std::to_string(server.HttpsPort()) + "/"
                                : "http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/";
    std::vector<Easy> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(KeptAlive(url, certs.CaFile()));
        ASSERT_TRUE(clients.back()) << i;
    }
    server.Stop();

    EXPECT_EQ(tellings.load(std::memory_order_relaxed), 1);
    EXPECT_TRUE(settled.load(std::memory_order_relaxed));
    EXPECT_EQ(tornDownWhileTelling.load(std::memory_order_relaxed), 0);
    EXPECT_EQ(held.load(std::memory_order_relaxed), kConnections);
}

INSTANTIATE_TEST_SUITE_P(Listeners, LoopbackStop, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Https" : "Http"; });

} // namespace
