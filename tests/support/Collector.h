#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Collects what callbacks hand over on other threads, and waits for it with
// a bound instead of sleeping.
template <typename T> class Collector {
public:
    // Notifies under the lock: a waiter that sees its count may destroy the
    // collector as soon as it can take the lock, which is then only after
    // this call has left the condition variable.
    void Add(T item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
        m_cv.notify_all();
    }

    // True once at least count items arrived (false after the time-out).
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_items.size() >= count; });
    }

    std::vector<T> Items() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

    size_t Size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<T> m_items;
};
