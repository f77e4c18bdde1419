#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// One engine video thread: calls the frame function at a steady interval
// (frame index 0, 1, 2, ...) from Start until Stop. Pause keeps the thread
// but skips frames.
class VideoPump {
public:
    using FrameFn = std::function<void(uint64_t frameIndex)>;

    VideoPump(int intervalMs, FrameFn fn);
    ~VideoPump();
    VideoPump(const VideoPump &) = delete;
    VideoPump &operator=(const VideoPump &) = delete;

    void SetPaused(bool paused);
    // Asks the thread to end after the frame under way; does not wait, so that
    // a frame receiver may stop its own stream and a stopping caller never
    // waits on a receiver that waits on it.
    void RequestStop();
    bool IsFinished() const;
    // Waits for the thread; must not be called on the pump's own thread.
    void Join();

private:
    void Run();

    const int m_intervalMs;
    FrameFn m_fn;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_paused = false;
    std::thread m_thread;
};
