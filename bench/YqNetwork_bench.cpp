// Throughput of the request layer's six-thread pool against the local test
// backend, next to the same number of plain libcurl transfers on six threads,
// and the latency one request adds. Every transfer is a new HTTPS connection
// with a verified certificate, as the client makes them.
#include "BackendServer.h"
#include "Cache.h"
#include "FakeDnsServer.h"
#include "YqConfig.h"
#include "YqHttpRequestParams.h"
#include "YqNetwork.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <util/base.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBatch = 300;
constexpr int kThreads = 6;
const char *kPath = "/_qt_client/yq.bench.ping/1.0.0";
// The same JSON is posted by the pool requests and by the plain transfers.
const char *kBody = R"({"alive_id": "a1", "app_id": "app", "user_id": "u1"})";

// The log handler drops every message, so library logging does not add to the measured time.
void Quiet(int, const char *, va_list, void *) {}

// One backend, configuration and request layer for the whole run.
struct Fixture {
    Fixture() {
        // QCoreApplication keeps references to argc and argv for its whole lifetime, so they are
        // static rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "bench";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        std::string folder = (std::filesystem::temp_directory_path() / "yqbench-XXXXXX").string();
        // If no folder can be made, XDG_CONFIG_HOME stays as it was and the configuration goes
        // wherever that points.
        if (mkdtemp(folder.data()) != nullptr) {
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
        base_set_log_handler(&Quiet, nullptr);
        server.Answer(kPath, yqbackend::BackendResponse::Envelope(R"({"pong": true})"));
        YqConfig *config = YqConfig::GetInstance();
        config->Init();
        const auto set = [config](const char *key, const std::string &value) {
            config->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
        };
        set("GatewayHost", server.HttpsHost("bench.yq.localhost"));
        set("CaBundle", server.CaFile());
        dns.SetA("bench.yq.localhost", {"127.0.0.1"});
        set("DnsServer", dns.IsRunning() ? dns.Address() : std::string("127.0.53.254"));
        Cache::GetInstance()->Set("YqRequestParamCache.strToken", std::string("bench-token"));
        network = YqSingleton<YqNetwork>::GetInstance();
        network->Init();
        std::string body;
        // The result and body of this first request are not checked; it runs before any benchmark
        // loop starts.
        network->RequestSync(Params(), body); // pins the host
        // The plain transfers use this hand-built URL: the backend's HTTPS host and path, with the
        // token in the query.
        url = "https://" + server.HttpsHost("bench.yq.localhost") + kPath + "?app_id=&alive_id=&token=bench-token";
    }

    static YqHttpRequestParams Params() {
        YqHttpRequestParams params;
        params.strPath = "yq.bench.ping/1.0.0";
        params.strBody = kBody;
        return params;
    }

    std::unique_ptr<QCoreApplication> app;
    yqbackend::BackendServer server;
    yqbackend::FakeDnsServer dns;
    YqNetwork *network = nullptr;
    std::string url;
};

// Built on the first call from any benchmark. The backend, DNS server and request layer then stay
// up until static destruction at exit.
Fixture &Shared() {
    static Fixture fixture;
    return fixture;
}

size_t Discard(char *, size_t size, size_t count, void *out) {
    // Only the length of the answer is kept, as zero bytes. Returning size * count tells libcurl
    // every byte was taken; any other count would make it abort the transfer.
    static_cast<std::string *>(out)->append(size * count, '\0');
    return size * count;
}

// One plain libcurl transfer, configured like the client's: new handle, POST,
// verified TLS, "Connection: close".
bool RawTransfer(const Fixture &fixture) {
    CURL *curl = curl_easy_init();
    // An empty "Expect:" header stops libcurl from sending Expect: 100-continue and waiting for
    // the server's reply before the body.
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Connection: close");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, fixture.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, fixture.server.CaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 8L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Success means only CURLE_OK; the HTTP status is not examined, and the batch loop ignores the
    // result.
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

double PoolBatchSeconds(Fixture &fixture) {
    std::mutex mutex;
    std::condition_variable cv;
    int done = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
        // The callback captures the local mutex, condition variable and counter by reference. The
        // function must therefore not return before all kBatch callbacks have run, which the wait
        // below guarantees.
        fixture.network->RequestAsync(Fixture::Params(), [&](int, const std::string &) {
            std::lock_guard<std::mutex> lock(mutex);
            if (++done == kBatch) {
                cv.notify_one();
            }
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers callbacks that finished before the wait began, so a notification
    // cannot be missed.
    cv.wait(lock, [&] { return done == kBatch; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RawBatchSeconds(Fixture &fixture) {
    std::atomic<int> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // The atomic post-increment hands each ticket out once. Tickets 0 to 299 each lead to
            // one transfer; each thread leaves after drawing a ticket of 300 or more, so exactly
            // kBatch transfers run whatever the split.
            while (next++ < kBatch) {
                RawTransfer(fixture);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both batches in one run, alternating, so that the ratio compares like with like.
void BM_PoolVsRawCurl(benchmark::State &state) {
    Fixture &fixture = Shared();
    double pool = 0;
    double raw = 0;
    for (auto _ : state) {
        // Pool and plain batches alternate within each iteration, so a change in machine load
        // falls on both sides.
        pool += PoolBatchSeconds(fixture);
        raw += RawBatchSeconds(fixture);
    }
    const double batches = static_cast<double>(state.iterations());
    state.counters["pool_req_per_s"] = kBatch * batches / pool;
    state.counters["raw_req_per_s"] = kBatch * batches / raw;
    // A ratio above 1 means the pool is faster: for example raw 3 s against pool 2 s gives 1.5.
    state.counters["pool_to_raw"] = raw / pool;
}
BENCHMARK(BM_PoolVsRawCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OneRequestSync(benchmark::State &state) {
    Fixture &fixture = Shared();
    std::string body;
    for (auto _ : state) {
        // The body string is reused across iterations, and the return value is kept alive so the
        // call cannot be dropped.
        benchmark::DoNotOptimize(fixture.network->RequestSync(Fixture::Params(), body));
    }
}
BENCHMARK(BM_OneRequestSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OneRawTransfer(benchmark::State &state) {
    Fixture &fixture = Shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawTransfer(fixture));
    }
}
BENCHMARK(BM_OneRawTransfer)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
