/*
 * Watches the parent process so the child ends when its parent does. Start makes an eventfd and
 * runs Run on a thread that waits on a pidfd of the parent and on that eventfd. When the parent
 * ends first, Run calls the quit function and then waits for Stop, ending the process itself if
 * Stop does not come. Stop writes the eventfd, joins, and only then closes it, so the descriptor
 * outlives every poll on it.
 */
#include "ParentWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>

namespace {

constexpr int kQuitGraceMs = 5000;

// A descriptor owned for the scope.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// poll that restarts after signals; its result otherwise.
int PollRetrying(pollfd *fds, nfds_t count, int timeoutMs) {
    int rc;
    do {
        // A restart waits the full timeout again.
        rc = poll(fds, count, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace

ParentWatcher::ParentWatcher(std::function<void()> quit) : m_quit(std::move(quit)) {}

ParentWatcher::~ParentWatcher() {
    Stop();
}

int ParentWatcher::ParseParentPid(const std::string &value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    long long number = 0;
    bool digits = false;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        digits = true;
        number = number * 10 + (value[i] - '0');
        // Checked after each digit, so number never goes past INT_MAX*10+9 and cannot overflow:
        // "2147483648" gives 0, while " +42x" gives 42.
        if (number > INT_MAX) {
            return 0; // beyond any process id
        }
    }
    if (!digits || negative || number <= 0) {
        return 0;
    }
    return int(number);
}

bool ParentWatcher::Start(int parentPid) {
    if (m_thread.joinable()) {
        return false;
    }
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    if (m_stopEvent < 0) {
        return false;
    }
    // The thread uses this, so the watcher must not be destroyed before Stop has joined it, which
    // the destructor does.
    m_thread = std::thread([this, parentPid] { Run(parentPid); });
    return true;
}

void ParentWatcher::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_stopEvent, &one, sizeof one);
    m_thread.join();
    close(m_stopEvent);
    m_stopEvent = -1;
}

void ParentWatcher::Run(int parentPid) {
    const ScopedFd parent(int(syscall(SYS_pidfd_open, parentPid, 0)));
    if (parent.get() < 0) {
        return; // no such process or not ours to watch: the program runs unwatched
    }
    pollfd both[2] = {{parent.get(), POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    // When the parent and the stop event are both ready, the stop wins.
    if (PollRetrying(both, 2, -1) <= 0 || (both[1].revents & POLLIN) != 0) {
        return; // the program is ending on its own
    }
    if (m_quit) {
        m_quit();
    }
    pollfd stop{m_stopEvent, POLLIN, 0};
    if (PollRetrying(&stop, 1, kQuitGraceMs) <= 0) {
        // _exit skips destructors and exit handlers.
        _exit(-1);
    }
}
