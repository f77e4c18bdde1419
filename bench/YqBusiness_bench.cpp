// One business queue against a bare mutex + condition variable + deque queue
// in the same run: throughput of a million empty tasks from one and from
// eight posters, and the post-to-run latency of a single task. The latency
// pair runs both queues in one benchmark, turn about, as well: whichever of
// two separate benchmarks runs first on a busy machine pays for waking the
// process's threads up, which is no property of the queue.
#include "YqBusiness.h"

#include <benchmark/benchmark.h>
#include <util/base.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Total tasks per iteration, split across posters so the parts always add up to kTasks: 8 posters
// post 125000 each, and with 3 the first posts 333334 and the other two 333333.
constexpr int kTasks = 1000000;

// The peer: the smallest queue of the same shape.
class BareQueue {
public:
    // m_worker is the last member, so the mutex, condition, deque and stop flag all exist before
    // the worker thread starts running Run().
    BareQueue() : m_worker([this] { Run(); }) {}
    // The stop flag is set under the lock so the worker cannot miss it between its predicate check
    // and its wait; Run returns on stop before looking at the deque, so tasks still queued then
    // are not run.
    ~BareQueue() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cond.notify_one();
        m_worker.join();
    }
    void Post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        // Notifying after the lock is released spares the woken worker from blocking at once on a
        // mutex the poster still holds.
        m_cond.notify_one();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // The predicate covers spurious wakeups and notifications sent before the worker began
            // waiting.
            m_cond.wait(lock, [this] { return m_bStop || !m_tasks.empty(); });
            if (m_bStop) {
                return;
            }
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The task runs unlocked so posters can keep pushing meanwhile; the lock is taken
            // again before the next predicate check.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_tasks;
    bool m_bStop = false;
    std::thread m_worker;
};

// Gives YqBusiness the same Post signature as BarePoster, so the Throughput and Latency templates
// take either.
struct BusinessPoster {
    BusinessPoster() : queue(YqBusiness::KIND_RTC) {}
    void Post(std::function<void()> task) {
        queue.CommitExecuteTask(std::move(task), "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    YqBusiness queue;
};

struct BarePoster {
    void Post(std::function<void()> task) { queue.Post(std::move(task)); }
    BareQueue queue;
};

void Quiet() {
    // A no-op log handler keeps logging out of the timings.
    base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
}

void WaitFor(const std::atomic<int> &counter, int target) {
    while (counter.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

template <class Poster> void Throughput(benchmark::State &state) {
    Quiet();
    const int posters = static_cast<int>(state.range(0));
    Poster poster;
    std::atomic<int> done{0};
    for (auto _ : state) {
        // Reset before any poster starts; the previous iteration's WaitFor already saw every task
        // run, so no late increment can land after this.
        done = 0;
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            // Posters are created and joined inside the timed loop, so thread start-up is part of
            // each measurement.
            threads.emplace_back([&, p] {
                const int count = kTasks / posters + (p < kTasks % posters ? 1 : 0);
                for (int i = 0; i < count; ++i) {
                    poster.Post([&done] { done.fetch_add(1, std::memory_order_release); });
                }
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
        // Joining only proves every task was posted; this waits until the worker has run all of
        // them.
        WaitFor(done, kTasks);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}

template <class Poster> void Latency(benchmark::State &state) {
    Quiet();
    Poster poster;
    std::atomic<int> done{0};
    // done is never reset here; the target grows by one each iteration, so each wait ends only
    // once that iteration's task has run.
    int target = 0;
    for (auto _ : state) {
        poster.Post([&done] { done.fetch_add(1, std::memory_order_release); });
        WaitFor(done, ++target);
    }
}

// Posts one task and waits until it ran; returns the microseconds taken.
template <class Poster> double TimedRoundTrip(Poster &poster, std::atomic<int> &done, int &target) {
    const auto start = std::chrono::steady_clock::now();
    poster.Post([&done] { done.fetch_add(1, std::memory_order_release); });
    WaitFor(done, ++target);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// "business_to_bare" is our post-to-run latency over the peer's.
void BM_LatencyBusinessAgainstBare(benchmark::State &state) {
    Quiet();
    BusinessPoster business;
    BarePoster bare;
    std::atomic<int> businessDone{0};
    std::atomic<int> bareDone{0};
    int businessTarget = 0;
    int bareTarget = 0;
    double businessUs = 0;
    double bareUs = 0;
    // Flips each iteration, so each queue is timed first in half of the iterations.
    bool businessFirst = true;
    for (auto _ : state) {
        if (businessFirst) {
            businessUs += TimedRoundTrip(business, businessDone, businessTarget);
            bareUs += TimedRoundTrip(bare, bareDone, bareTarget);
        } else {
            bareUs += TimedRoundTrip(bare, bareDone, bareTarget);
            businessUs += TimedRoundTrip(business, businessDone, businessTarget);
        }
        businessFirst = !businessFirst;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["business_us"] = businessUs / n;
    state.counters["bare_us"] = bareUs / n;
    // The ratio of the sums equals the ratio of the means, since both queues ran once per
    // iteration: 30 us against 20 us gives 1.5.
    state.counters["business_to_bare"] = businessUs / bareUs;
}

void BM_BusinessThroughput(benchmark::State &state) {
    Throughput<BusinessPoster>(state);
}
void BM_BareQueueThroughput(benchmark::State &state) {
    Throughput<BarePoster>(state);
}
void BM_BusinessLatency(benchmark::State &state) {
    Latency<BusinessPoster>(state);
}
void BM_BareQueueLatency(benchmark::State &state) {
    Latency<BarePoster>(state);
}

} // namespace

// Arg is the number of poster threads; real time is used because the work runs on threads other
// than the timed one.
BENCHMARK(BM_BusinessThroughput)->Arg(1)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQueueThroughput)->Arg(1)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusinessLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareQueueLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LatencyBusinessAgainstBare)->Unit(benchmark::kMicrosecond)->UseRealTime();
