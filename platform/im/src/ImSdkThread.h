#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// The SDK's callback thread: runs posted tasks one at a time, in order of
// their due time and, for equal times, in order of posting.
class ImSdkThread {
public:
    ImSdkThread();
    ~ImSdkThread();
    ImSdkThread(const ImSdkThread &) = delete;
    ImSdkThread &operator=(const ImSdkThread &) = delete;

    void Post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Drops the tasks not yet started and ends the thread. Called on the
    // thread itself (from a callback) it lets the running task finish and
    // the thread end on its own.
    void Stop();
    bool IsCurrent() const;
    // True once no task is queued or running (false after the time-out).
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct State;
    static void Run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
