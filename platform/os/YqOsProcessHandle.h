#pragma once

// A started process held by its pidfd: signals sent through it reach only
// the process it was opened on, never one that later reuses the id.

#include <sys/types.h>

#include <chrono>

namespace yqos {

class YqOsProcessHandle {
public:
    YqOsProcessHandle() = default;
    // Opens the handle on pid (a child of ours that nobody has reaped yet,
    // so that the id still names it); Valid() tells whether that worked.
    explicit YqOsProcessHandle(pid_t pid);
    ~YqOsProcessHandle();
    YqOsProcessHandle(YqOsProcessHandle &&other) noexcept;
    YqOsProcessHandle &operator=(YqOsProcessHandle &&other) noexcept;
    YqOsProcessHandle(const YqOsProcessHandle &) = delete;
    YqOsProcessHandle &operator=(const YqOsProcessHandle &) = delete;

    bool Valid() const { return m_fd >= 0; }
    pid_t Pid() const { return m_pid; }

    // Ends the held process: SIGTERM, SIGKILL when it is still there after
    // grace, and collects it when it is our child. True when it is gone
    // (also when it had ended before). The handle is closed afterwards.
    bool End(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    void Close();

private:
    int m_fd = -1;
    pid_t m_pid = 0;
};

} // namespace yqos
