/*
 * Implements a move-only owner of a pidfd together with the pid it was opened on. The constructor
 * opens the pidfd and records the pid only on success. End signals through the descriptor, waits
 * by polling it, collects the process through waitid on the pidfd, and then closes the handle.
 */
#include "YqOsProcessHandle.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace yqos {
namespace {

bool Ended(int pidfd, std::chrono::milliseconds timeout) {
    pollfd pfd{pidfd, POLLIN, 0};
    int ret;
    do {
        ret = poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (ret < 0 && errno == EINTR);
    return ret > 0;
}

} // namespace

YqOsProcessHandle::YqOsProcessHandle(pid_t pid) {
    if (pid > 0 && pid != getpid()) {
        m_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        // The pid stays 0 when the open fails, so Pid() and Valid() agree.
        m_pid = m_fd >= 0 ? pid : 0;
    }
}

YqOsProcessHandle::~YqOsProcessHandle() {
    Close();
}

YqOsProcessHandle::YqOsProcessHandle(YqOsProcessHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_pid(std::exchange(other.m_pid, 0)) {}

// Self-assignment is skipped, so the descriptor is not closed before it is taken over.
YqOsProcessHandle &YqOsProcessHandle::operator=(YqOsProcessHandle &&other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_pid = std::exchange(other.m_pid, 0);
    }
    return *this;
}

void YqOsProcessHandle::Close() {
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = -1;
    m_pid = 0;
}

bool YqOsProcessHandle::End(std::chrono::milliseconds grace) {
    if (m_fd < 0) {
        return false;
    }
    // ESRCH: it has ended already (and may have been collected by a watcher).
    bool ended = syscall(SYS_pidfd_send_signal, m_fd, SIGTERM, nullptr, 0) != 0 && errno == ESRCH;
    // Unless the process was already gone, the pidfd is polled for up to grace before SIGKILL is
    // sent.
    if (!ended) {
        ended = Ended(m_fd, grace);
    }
    if (!ended) {
        syscall(SYS_pidfd_send_signal, m_fd, SIGKILL, nullptr, 0);
        ended = Ended(m_fd, std::chrono::milliseconds(5000));
    }
    // Collected through the pidfd, so that no other child of ours is taken.
    siginfo_t info{};
    // Collecting by pidfd rather than by pid cannot pick up another child of ours. WNOHANG keeps
    // the call from blocking when the process is not our child or has not ended.
    waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_fd), &info, WEXITED | WNOHANG);
    Close();
    return ended;
}

} // namespace yqos
