#pragma once

// The UI thread's tasks: posted from any thread, run by
// cef_do_message_loop_work. A task runs in the first work call that starts
// after it was posted and its delay has passed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace browser_engine {

class UiTaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    void Post(std::function<void()> task, int64_t delayMs);
    // Runs the tasks due now, in order of due time then posting; how many ran.
    size_t RunDue();
    void Clear();
    size_t Size() const;

private:
    struct Entry {
        Clock::time_point due;
        uint64_t seq = 0;
        std::function<void()> task;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    // m_entries' size, read without the lock: a pump that works often finds
    // the queue empty without taking the lock the posting threads need.
    std::atomic<size_t> m_size{0};
    uint64_t m_nextSeq = 0;
};

} // namespace browser_engine
