#pragma once

// Runs an action once a limit passes, unless the object goes first: a test
// that may block on a peer (a send that waits, a process that never ends)
// sets one that cuts the peer off, so that the call comes back and the test
// fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace yqtest {

class Deadline {
public:
    Deadline(std::chrono::milliseconds limit, std::function<void()> action) {
        m_thread = std::thread([this, limit, action = std::move(action)] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, limit, [this] { return m_gone; })) {
                action();
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gone = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_gone = false;
    std::thread m_thread;
};

} // namespace yqtest
