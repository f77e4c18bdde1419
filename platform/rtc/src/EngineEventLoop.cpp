/*
 * One worker thread drains a time-ordered multimap of tasks. Posting adds an entry under the mutex
 * and wakes the thread. Run sleeps until the earliest due time, pops that entry and runs it with
 * the lock released, then re-queues periodic entries. Cancel and the m_running/m_cancelRunning
 * pair let a task be stopped even while it is running, and Stop empties the queue and ends the
 * thread.
 */
#include "EngineEventLoop.h"

#include <algorithm>

// m_thread is the last member, so every other member is built before Run starts.
EngineEventLoop::EngineEventLoop() : m_thread([this] { Run(); }) {}

EngineEventLoop::~EngineEventLoop() {
    Stop();
}

// Negative delays run as soon as possible. Ids start at 1, so 0 can only mean "rejected after
// stop".
uint64_t EngineEventLoop::PostDelayed(int delayMs, Task task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        return 0;
    }
    const uint64_t id = m_nextId++;
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    // Entries with equal due times stay in posting order because multimap inserts at the end of an
    // equal range.
    m_queue.emplace(due, Entry{id, 0, std::make_shared<Task>(std::move(task))});
    m_wake.notify_one();
    return id;
}

uint64_t EngineEventLoop::PostPeriodic(int intervalMs, Task task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        return 0;
    }
    const uint64_t id = m_nextId++;
    // The interval is at least 1 ms, so a periodic task cannot re-arm at the very instant it ran;
    // its first run comes one interval after posting.
    const int interval = std::max(intervalMs, 1);
    const auto due = Clock::now() + std::chrono::milliseconds(interval);
    m_queue.emplace(due, Entry{id, interval, std::make_shared<Task>(std::move(task))});
    m_wake.notify_one();
    return id;
}

void EngineEventLoop::Cancel(uint64_t id) {
    if (id == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The entry of a running task is out of the queue. The flag makes Run drop it instead of
    // re-arming it.
    if (m_running == id) {
        m_cancelRunning = true;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->second.id == id) {
            m_queue.erase(it);
            return;
        }
    }
}

// The marker is due now and is queued behind every entry due at the same time or earlier, so
// reaching it means those entries have run. It is shared so it outlives a timed-out wait.
bool EngineEventLoop::WaitIdle(int timeoutMs) {
    struct Marker {
        std::mutex mutex;
        std::condition_variable done;
        bool reached = false;
    };
    auto marker = std::make_shared<Marker>();
    if (Post([marker] {
            std::lock_guard<std::mutex> lock(marker->mutex);
            marker->reached = true;
            marker->done.notify_all();
        }) == 0) {
        return false;
    }
    std::unique_lock<std::mutex> lock(marker->mutex);
    return marker->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return marker->reached; });
}

void EngineEventLoop::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A task already running is not interrupted; it finishes, and Run then sees m_stopping.
        m_stopping = true;
        m_queue.clear();
        m_wake.notify_all();
    }
    // Joining from the loop thread itself would throw, e.g. when a task stops the loop.
    if (m_thread.joinable() && !IsLoopThread()) {
        m_thread.join();
    }
}

void EngineEventLoop::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_queue.begin();
        const auto now = Clock::now();
        if (first->first > now) {
            // A copy: the entry may go while the lock is released.
            const Clock::time_point due = first->first;
            m_wake.wait_until(lock, due);
            continue;
        }
        const auto due = first->first;
        // Copying the Entry keeps the task alive through its shared_ptr after the map entry is
        // erased.
        Entry entry = first->second;
        m_queue.erase(first);
        m_running = entry.id;
        m_cancelRunning = false;
        lock.unlock();
        (*entry.task)();
        lock.lock();
        m_running = 0;
        if (entry.intervalMs > 0 && !m_cancelRunning && !m_stopping) {
            // Keep a steady period; after a stall, resume from now instead of bursting.
            const auto next = std::max(due + std::chrono::milliseconds(entry.intervalMs), Clock::now());
            m_queue.emplace(next, entry);
        }
    }
}
