/*
 * Runs the frame function on a thread started during construction. The loop holds m_mutex except
 * while calling the function, skips calls while paused but keeps ticking, and waits on m_wake
 * until the next tick or a stop request. The destructor requests a stop and then joins.
 */
#include "VideoPump.h"

#include <algorithm>
#include <chrono>

VideoPump::VideoPump(int intervalMs, FrameFn fn)
    : m_intervalMs(std::max(intervalMs, 1)), m_fn(std::move(fn)), m_thread([this] { Run(); }) {}

VideoPump::~VideoPump() {
    RequestStop();
    Join();
}

void VideoPump::SetPaused(bool paused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
}

void VideoPump::RequestStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
}

bool VideoPump::IsFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

void VideoPump::Join() {
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        m_thread.join();
    }
}

void VideoPump::Run() {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(m_intervalMs);
    auto next = Clock::now();
    uint64_t frameIndex = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_paused) {
            lock.unlock();
            m_fn(frameIndex++);
            lock.lock();
        }
        next += interval;
        const auto now = Clock::now();
        if (next < now) {
            next = now; // fell behind: no burst of late frames
        }
        m_wake.wait_until(lock, next, [this] { return m_stopping; });
    }
    m_finished = true;
}
