// Log throughput through the engine's blog into the log file, against a plain
// fwrite (with a flush per line, as the log does) of the same formatted lines.
#include "YqLog.h"
#include "YqLogDef.h"

#include <benchmark/benchmark.h>

#include <util/platform.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string g_root;

void Setup() {
    if (!g_root.empty()) {
        return;
    }
    char pattern[] = "/tmp/yqbench-XXXXXX";
    g_root = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", g_root.c_str(), 1);
    std::filesystem::create_directories(g_root + "/Mivora/log");
    YqLog::GetInstance()->Init("");
    std::atexit([] {
        YqLog::GetInstance()->Release();
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    });
}

// Alternating lengths keep consecutive lines out of the repeat rule.
const char *Pad(int64_t i) {
    return (i % 2) == 0 ? "" : "zzzzzzzzzz";
}

void BM_BlogToLogFile(benchmark::State &state) {
    Setup();
    int64_t i = 0;
    for (auto _ : state) {
        YQ_LOG_INFO("request %lld finished with code %d %s", static_cast<long long>(i), 0, Pad(i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlogToLogFile);

void BM_PlainFwrite(benchmark::State &state) {
    Setup();
    FILE *file = fopen((g_root + "/plain.log").c_str(), "w");
    char line[512];
    int64_t i = 0;
    const std::string tid = std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    for (auto _ : state) {
        const int n = snprintf(line, sizeof line,
                               "[10:00:00.000][I][tid:%s][YqLog_bench.cpp:%d][%s] ---> request %lld finished with "
                               "code %d %s\n",
                               tid.c_str(), __LINE__, __func__, static_cast<long long>(i), 0, Pad(i));
        fwrite(line, 1, static_cast<size_t>(n), file);
        fflush(file);
        ++i;
    }
    fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFwrite);

} // namespace
