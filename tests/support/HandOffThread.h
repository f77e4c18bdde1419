#pragma once

// A thread that runs what it is handed, one thing after another, the way a
// user-interface thread runs its queued calls; Call is a blocking queued
// call. Tests of lock faults create it with new and leak it when a
// deadlock keeps it busy for good (its destructor would wait for it).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace yqtest {

class HandOffThread {
public:
    HandOffThread() : m_thread([this] { Run(); }) {}
    ~HandOffThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    HandOffThread(const HandOffThread &) = delete;
    HandOffThread &operator=(const HandOffThread &) = delete;

    void Post(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_changed.notify_all();
    }

    // Runs the work there and waits for it; false when it did not end in time.
    bool Call(const std::function<void()> &work, std::chrono::milliseconds bound) {
        auto done = std::make_shared<Flag>();
        Post([work, done] {
            work();
            done->Set();
        });
        return done->WaitFor(bound);
    }

    // A flag another thread waits for, with a bound.
    class Flag {
    public:
        // Notifies under the lock: a waiter that sees the flag may destroy
        // it at once, so Set must be done with it before the lock goes.
        void Set() {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bSet = true;
            m_changed.notify_all();
        }
        bool IsSet() const {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_bSet;
        }
        bool WaitFor(std::chrono::milliseconds bound) const {
            std::unique_lock<std::mutex> lock(m_mutex);
            return m_changed.wait_for(lock, bound, [this] { return m_bSet; });
        }

    private:
        mutable std::mutex m_mutex;
        mutable std::condition_variable m_changed;
        bool m_bSet = false;
    };

private:
    void Run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
                if (m_queue.empty()) {
                    return;
                }
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_bStop = false;
    std::thread m_thread; // last: starts once the rest is built
};

} // namespace yqtest
