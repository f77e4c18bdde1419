#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>

// Watches the process that started the service through a pidfd. While the
// service still waits for its client, the end of that process means no
// client will come: the watch prints a line and ends the service (-1),
// before anything was reported.
class YqParentWatch {
public:
    YqParentWatch() = default;
    ~YqParentWatch();
    YqParentWatch(const YqParentWatch &) = delete;
    YqParentWatch &operator=(const YqParentWatch &) = delete;

    // Starts watching the current parent; false when it is already gone.
    bool Start();
    // Called once the client is connected: the parent's end no longer
    // matters (a lost client shows on the socket).
    void Disarm() { m_bArmed = false; }

private:
    void Watch();

    int m_pidfd = -1;
    int m_stopFd = -1;
    std::atomic<bool> m_bArmed{true};
    std::thread m_thread;
};
