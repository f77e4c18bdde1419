/*
 * Runs posted tasks on one worker thread that shares only a State object with its owner. Post
 * inserts into a map ordered by due time and then sequence number. Run takes the earliest due
 * task, drops the lock while the task runs, and otherwise sleeps on the condition variable until
 * the next due time or a new post. Stop sets the flag and drops pending tasks, then joins the
 * thread, or detaches it when called from a task on that thread. WaitIdle waits on the same
 * condition variable, which Run notifies after each task.
 */
#include "ImSdkThread.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

using Clock = std::chrono::steady_clock;

// Shared with the thread, so that a thread stopped from inside one of its
// own tasks can finish after the owner is gone.
struct ImSdkThread::State {
    std::mutex mutex;
    std::condition_variable cv;
    // Keyed by (due time, sequence number): equal due times keep posting order.
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> tasks;
    uint64_t nextSeq = 0;
    bool running = false;
    bool stop = false;
};

ImSdkThread::ImSdkThread() : m_state(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_state;
    // The lambda holds its own copy of the shared pointer, so State outlives this object when Stop
    // detaches the thread.
    m_thread = std::thread([state] { Run(state); });
}

ImSdkThread::~ImSdkThread() {
    Stop();
}

void ImSdkThread::Post(std::function<void()> task, std::chrono::milliseconds delay) {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Posts after Stop are dropped without a sign, so nothing queues on a thread that will not
        // run it.
        if (m_state->stop) {
            return;
        }
        m_state->tasks.emplace(std::make_pair(Clock::now() + delay, m_state->nextSeq++), std::move(task));
    }
    m_state->cv.notify_all();
}

void ImSdkThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        // Clearing here means a task already running still finishes, but none after it starts.
        m_state->tasks.clear();
    }
    m_state->cv.notify_all();
    if (!m_thread.joinable()) {
        return;
    }
    // Joining from the worker itself would throw std::system_error. Detaching instead lets the
    // running task return and Run exit on the flag.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

bool ImSdkThread::IsCurrent() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

bool ImSdkThread::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // This also returns true once stopped, so a waiter on a stopped thread does not sit out the
    // whole timeout.
    return m_state->cv.wait_for(lock, timeout,
                                [this] { return m_state->stop || (m_state->tasks.empty() && !m_state->running); });
}

void ImSdkThread::Run(const std::shared_ptr<State> &state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stop) {
        if (state->tasks.empty()) {
            state->cv.wait(lock);
            continue;
        }
        auto first = state->tasks.begin();
        // The first map entry is the earliest due. If it is still in the future, Run sleeps until
        // then. A new post with an earlier time wakes the wait, and the loop checks again.
        if (first->first.first > Clock::now()) {
            state->cv.wait_until(lock, first->first.first);
            continue;
        }
        // The task is moved out and erased before unlocking, so Post and Stop may change the map
        // while it runs.
        std::function<void()> task = std::move(first->second);
        state->tasks.erase(first);
        // running keeps WaitIdle from reporting idle between erasing the last task and finishing
        // it.
        state->running = true;
        lock.unlock();
        task();
        lock.lock();
        state->running = false;
        state->cv.notify_all();
    }
    // Wakes WaitIdle callers once the loop ends on stop.
    state->cv.notify_all();
}
