#pragma once

// The stand-in for a named mutex used as a single-instance marker: an
// exclusive flock on "<runtime folder>/<name>.lock". The lock goes with the
// descriptor, so it is released when the object is destroyed or the process
// ends, however it ends.

#include <string>

namespace yqos {

// $XDG_RUNTIME_DIR when set and absolute, else a 0700 folder of our own
// under the system's temporary folder ("/tmp/yq-runtime-<uid>"); empty when
// no usable folder exists.
std::string RuntimeDir();

class YqOsInstanceLock {
public:
    YqOsInstanceLock() = default;
    ~YqOsInstanceLock();
    YqOsInstanceLock(const YqOsInstanceLock &) = delete;
    YqOsInstanceLock &operator=(const YqOsInstanceLock &) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };

    // Opens the lock file (kept open either way, like the original handle)
    // and tries to take it without waiting. The name must be a plain file
    // name (no separators, not "." or "..").
    Result TryAcquire(const std::string &name);
    // Closes the file, releasing the lock when it was held.
    void Release();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsHeld() const { return m_bHeld; }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

} // namespace yqos
