// Log throughput through the engine's blog into the log file, against a plain
// fwrite + fflush (a flush per line, as the log does) of the same formatted
// lines into a file beside it. Both run in one benchmark, batch after batch,
// with all writer threads in the same phase at once, so that the ratio
// compares like with like on a machine whose load changes.
#include "YqLog.h"
#include "YqLogDef.h"

#include <benchmark/benchmark.h>

#include <util/platform.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int kBatchLines = 500;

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

// All benchmark threads meet here between phases.
class Barrier {
public:
    void Wait(int parties) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const long generation = m_generation;
        if (++m_waiting == parties) {
            m_waiting = 0;
            ++m_generation;
            m_cv.notify_all();
            return;
        }
        m_cv.wait(lock, [&] { return generation != m_generation; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waiting = 0;
    long m_generation = 0;
};

Barrier g_barrier;
FILE *g_plain = nullptr;

std::string ThreadIdText() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

__attribute__((noinline)) void LogBatch(int64_t &i) {
    for (int n = 0; n < kBatchLines; ++n, ++i) {
        YQ_LOG_INFO("request %lld finished with code %d %s", static_cast<long long>(i), 0, Pad(i));
    }
}

// The line the log writes for the same call, formatted whole by snprintf.
__attribute__((noinline)) void PlainBatch(int64_t &i, const std::string &tid) {
    char line[512];
    for (int n = 0; n < kBatchLines; ++n, ++i) {
        const int size = snprintf(line, sizeof line,
                                  "[10:00:00.000][I][tid:%s][YqLog_bench.cpp:%d][%s] ---> request %lld finished "
                                  "with code %d %s\n",
                                  tid.c_str(), __LINE__, __func__, static_cast<long long>(i), 0, Pad(i));
        fwrite(line, 1, static_cast<size_t>(size), g_plain);
        fflush(g_plain);
    }
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Processor time of the calling thread, user and system: unlike the wall
// clock it does not count the time other programs hold the processor.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of all writer threads, per side.
struct CpuTotals {
    std::mutex mutex;
    double log = 0;
    double plain = 0;
    void Add(double logSeconds, double plainSeconds) {
        std::lock_guard<std::mutex> lock(mutex);
        log += logSeconds;
        plain += plainSeconds;
    }
};
CpuTotals g_cpu;

// One iteration: every thread logs a batch and every thread writes a batch
// plainly, the order swapped each iteration so that neither side always
// follows the other. Thread 0 times each phase between the meetings.
void BM_LogVsPlainWrite(benchmark::State &state) {
    const int threads = state.threads();
    if (state.thread_index() == 0) {
        Setup();
        g_plain = fopen((g_root + "/plain.log").c_str(), "w");
    }
    const std::string tid = ThreadIdText();
    double logSeconds = 0;
    double plainSeconds = 0;
    int64_t i = 0;
    bool logFirst = true;
    double logCpu = 0;
    double plainCpu = 0;
    for (auto _ : state) {
        g_barrier.Wait(threads);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        logFirst ? LogBatch(i) : PlainBatch(i, tid);
        const double cpuMiddle = ThreadCpuSeconds();
        g_barrier.Wait(threads);
        const auto middle = std::chrono::steady_clock::now();
        const double cpuSecondStart = ThreadCpuSeconds();
        logFirst ? PlainBatch(i, tid) : LogBatch(i);
        const double cpuEnd = ThreadCpuSeconds();
        g_barrier.Wait(threads);
        const auto end = std::chrono::steady_clock::now();
        logSeconds += Seconds(logFirst ? start : middle, logFirst ? middle : end);
        plainSeconds += Seconds(logFirst ? middle : start, logFirst ? end : middle);
        logCpu += logFirst ? cpuMiddle - cpuStart : cpuEnd - cpuSecondStart;
        plainCpu += logFirst ? cpuEnd - cpuSecondStart : cpuMiddle - cpuStart;
        logFirst = !logFirst;
    }
    g_cpu.Add(logCpu, plainCpu);
    g_barrier.Wait(threads);
    if (state.thread_index() == 0) {
        fclose(g_plain);
        g_plain = nullptr;
        const double lines = static_cast<double>(state.iterations()) * kBatchLines * threads;
        state.counters["log_lines_per_s"] = lines / logSeconds;
        state.counters["plain_lines_per_s"] = lines / plainSeconds;
        state.counters["log_to_plain"] = plainSeconds / logSeconds;
        state.counters["log_to_plain_cpu"] = g_cpu.plain / g_cpu.log;
        g_cpu.log = 0;
        g_cpu.plain = 0;
    }
}
// Repeated, and the median reported, because the ratio moves with the load
// of a shared machine.
BENCHMARK(BM_LogVsPlainWrite)
    ->Threads(1)
    ->Threads(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
