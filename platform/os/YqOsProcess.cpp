/*
 * Implements the process helpers on /proc and pidfds. Enumeration walks the numeric /proc entries
 * and keeps those whose status shows our real uid and a state other than zombie or dead. Each kept
 * process is named by the file name behind /proc/<pid>/exe. Ending and waiting open a pidfd first,
 * so signals and polls stay bound to one process, and then collect it with a non-blocking waitpid
 * when it is our child. Spawning goes through posix_spawn with the extra descriptors closed and
 * optional retries.
 */
#include "YqOsProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The current environment is passed unchanged to every spawned child.
extern char **environ;

namespace yqos {
namespace {

// Called through syscall(): this C library's <sys/pidfd.h> lacks C++ linkage.
int PidfdOpen(pid_t pid) {
    // Like any raw system call through syscall(), this returns -1 with errno set on failure;
    // callers test validity and errno afterwards.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// One owned file descriptor.
class Fd {
public:
    // The default -1 means empty, and the destructor closes only a non-negative descriptor.
    // Copying is deleted, so each descriptor is closed once.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string ProcPath(pid_t pid, const char *leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Real user id and state letter from /proc/<pid>/status.
bool ReadStatus(pid_t pid, uid_t &uid, char &state) {
    std::ifstream in(ProcPath(pid, "status"));
    if (!in) {
        return false;
    }
    bool haveUid = false;
    bool haveState = false;
    std::string line;
    // Stops as soon as both fields are found. The Uid line lists the real, effective, saved and
    // filesystem ids, and only the first one, the real id, is read.
    while (std::getline(in, line) && !(haveUid && haveState)) {
        if (line.rfind("State:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            // The first non-space character after "State:" is the state letter, such as R, S or Z.
            fields >> state;
            haveState = true;
        } else if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long real = 0;
            fields >> real;
            uid = static_cast<uid_t>(real);
            // A Uid line that fails to parse leaves haveUid false, so the whole read fails.
            haveUid = !fields.fail();
        }
    }
    return haveUid && haveState;
}

std::string ExeName(pid_t pid) {
    char buf[4096];
    // readlink adds no terminator, so the string is built from exactly n bytes.
    const ssize_t n = readlink(ProcPath(pid, "exe").c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // A running program whose file was removed shows " (deleted)" after its path. The suffix is
    // cut so the name still matches: "/opt/app/yq (deleted)" gives "yq".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ParsePid(const char *name, pid_t &pid) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(name, &end, 10);
    // Rejects non-numeric entries such as "self", trailing characters as in "12a", and zero or
    // negative values.
    if (errno != 0 || end == name || *end != '\0' || value <= 0) {
        return false;
    }
    pid = static_cast<pid_t>(value);
    return true;
}

bool LiveAndOwn(pid_t pid) {
    uid_t uid = 0;
    char state = '?';
    // Zombie (Z) and dead (X) processes count as gone. A process that vanished after it was listed
    // fails ReadStatus and also counts as not live.
    return ReadStatus(pid, uid, state) && uid == getuid() && state != 'Z' && state != 'X';
}

// Collects our child's status when pid is one; harmless otherwise.
bool ReapChild(pid_t pid, int &exitCode) {
    int status = 0;
    // WNOHANG keeps this from blocking. For a pid that is not our child, got differs from pid, so
    // false is returned and exitCode is left untouched.
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got != pid) {
        return false;
    }
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // Follows the shell convention: a child killed by SIGKILL (9) gives 137.
        exitCode = 128 + WTERMSIG(status);
    }
    return true;
}

// Waits for a pidfd to report the end of its process, at most timeout.
bool PidfdEnded(int pidfd, std::chrono::milliseconds timeout) {
    pollfd pfd{pidfd, POLLIN, 0};
    int ret;
    do {
        // A pidfd becomes readable when its process ends, so a positive result means it ended.
        // Zero means a time-out, and other errors count as not ended.
        ret = poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (ret < 0 && errno == EINTR);
    return ret > 0;
}

} // namespace

bool ListOwnProcesses(std::vector<ProcessEntry> &out) {
    out.clear();
    DIR *dir = opendir("/proc");
    if (dir == nullptr) {
        return false;
    }
    while (dirent *entry = readdir(dir)) {
        pid_t pid = 0;
        // Entries that disappear or belong to other users are skipped, so the list is only a
        // snapshot.
        if (!ParsePid(entry->d_name, pid) || !LiveAndOwn(pid)) {
            continue;
        }
        std::string name = ExeName(pid);
        // Processes whose exe link cannot be read are left out.
        if (!name.empty()) {
            out.push_back({pid, std::move(name)});
        }
    }
    closedir(dir);
    // readdir order is unspecified, hence the sort by pid.
    std::sort(out.begin(), out.end(), [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return true;
}

std::vector<pid_t> FindOwnProcesses(const std::string &exeName) {
    std::vector<pid_t> pids;
    std::vector<ProcessEntry> all;
    if (exeName.empty() || !ListOwnProcesses(all)) {
        return pids;
    }
    for (const auto &entry : all) {
        if (entry.exeName == exeName) {
            pids.push_back(entry.pid);
        }
    }
    return pids;
}

bool IsOwnProcess(pid_t pid) {
    return pid > 0 && LiveAndOwn(pid);
}

std::string CurrentExecutablePath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string CurrentExecutableDir() {
    const std::string path = CurrentExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // For a program at the filesystem root, the folder is "/" rather than empty.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool SpawnProgram(const std::string &path, const std::vector<std::string> &args, pid_t &pid, int attempts,
                  bool newSession) {
    if (path.empty()) {
        return false;
    }
    // With no args, argv is just the path. Otherwise args is used as given, so the caller supplies
    // args[0].
    std::vector<std::string> argStrings = args.empty() ? std::vector<std::string>{path} : args;
    std::vector<char *> argv;
    for (auto &arg : argStrings) {
        // argv points into argStrings, which must outlive the posix_spawn calls below.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    // Locks and sockets of the client must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    if (newSession) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    }
    bool started = false;
    // An attempts value below 1 still means one try. Retries pause 100 ms each, so 3 failed
    // attempts add about 200 ms.
    for (int attempt = 0; attempt < std::max(1, attempts) && !started; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        pid_t child = 0;
        if (posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ) == 0) {
            pid = child;
            started = true;
        }
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

bool EndOwnProcess(pid_t pid, std::chrono::milliseconds grace) {
    // The current process is refused before any signal is sent.
    if (pid <= 0 || pid == getpid()) {
        return false;
    }
    // The pidfd pins the process: once it is open, a recycled pid cannot
    // make us signal someone else. Ownership is checked after opening it.
    Fd pidfd(PidfdOpen(pid));
    if (!pidfd.valid()) {
        // ESRCH from pidfd_open means there is no such process, which counts as already gone; any
        // other error gives false.
        return errno == ESRCH;
    }
    uid_t uid = 0;
    char state = '?';
    if (!ReadStatus(pid, uid, state)) {
        return true; // already gone
    }
    if (uid != getuid()) {
        return false; // never another user's process
    }
    if (state == 'Z' || state == 'X') {
        int code = 0;
        ReapChild(pid, code); // an exited child of ours waits only to be collected
        return true;
    }
    PidfdSignal(pidfd.get(), SIGTERM);
    // SIGTERM comes first. If the pidfd is not readable within grace, SIGKILL follows with a fixed
    // 5000 ms wait.
    bool ended = PidfdEnded(pidfd.get(), grace);
    if (!ended) {
        PidfdSignal(pidfd.get(), SIGKILL);
        ended = PidfdEnded(pidfd.get(), std::chrono::milliseconds(5000));
    }
    int code = 0;
    // Collects the status when the process was our child, so no zombie is left; for any other
    // process the call simply fails.
    ReapChild(pid, code);
    return ended;
}

bool WaitProcessExit(pid_t pid, int &exitCode, const std::function<bool()> &stop, std::chrono::milliseconds step) {
    exitCode = 0;
    if (pid <= 0 || pid == getpid()) {
        return false;
    }
    Fd pidfd(PidfdOpen(pid));
    if (!pidfd.valid()) {
        return false;
    }
    // Each poll lasts at most step, so stop is checked about once per step; an empty stop never
    // ends the wait early.
    while (!PidfdEnded(pidfd.get(), step)) {
        if (stop && stop()) {
            return false;
        }
    }
    // Only our own child yields a status; for any other process exitCode stays 0.
    ReapChild(pid, exitCode);
    return true;
}

} // namespace yqos
