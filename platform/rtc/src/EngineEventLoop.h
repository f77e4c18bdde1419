#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The engine's event thread: runs posted tasks in time order, each at or
// after its due time. Periodic tasks re-arm themselves until cancelled.
class EngineEventLoop {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    EngineEventLoop();
    ~EngineEventLoop();
    EngineEventLoop(const EngineEventLoop &) = delete;
    EngineEventLoop &operator=(const EngineEventLoop &) = delete;

    // Returns an id for Cancel; 0 once the loop has stopped.
    uint64_t Post(Task task) { return PostDelayed(0, std::move(task)); }
    uint64_t PostDelayed(int delayMs, Task task);
    uint64_t PostPeriodic(int intervalMs, Task task);
    void Cancel(uint64_t id);
    // Blocks until every task due now has run; false on time-out. Must not be
    // called on the loop's own thread.
    bool WaitIdle(int timeoutMs);
    bool IsLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Drops the queued tasks and joins the thread; later posts are ignored.
    void Stop();

private:
    struct Entry {
        uint64_t id;
        int intervalMs;
        std::shared_ptr<Task> task;
    };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, Entry> m_queue;
    uint64_t m_nextId = 1;
    uint64_t m_running = 0;
    bool m_cancelRunning = false;
    bool m_stopping = false;
    std::thread m_thread;
};
