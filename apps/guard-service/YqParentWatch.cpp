#include "YqParentWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

YqParentWatch::~YqParentWatch() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_pidfd >= 0) {
        close(m_pidfd);
    }
    if (m_stopFd >= 0) {
        close(m_stopFd);
    }
}

bool YqParentWatch::Start() {
    const pid_t parent = getppid();
    if (parent <= 1) {
        return false; // already handed to init: the starter is gone
    }
    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    // The parent may have ended between the two calls; once the pidfd is
    // open, an unchanged parent id proves it is the right process.
    if (m_pidfd < 0 || getppid() != parent) {
        return false;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        return false;
    }
    m_thread = std::thread([this] { Watch(); });
    return true;
}

void YqParentWatch::Watch() {
    pollfd fds[2] = {{m_pidfd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    int ret;
    do {
        ret = poll(fds, 2, -1);
    } while (ret < 0 && errno == EINTR);
    if (ret > 0 && (fds[0].revents & POLLIN) != 0 && (fds[1].revents & POLLIN) == 0 && m_bArmed) {
        printf("The starter of the service has ended before the client connected (-1).\n");
        fflush(stdout);
        _exit(-1);
    }
}
