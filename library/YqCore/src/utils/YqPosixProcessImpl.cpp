#include "YqPosixProcessImpl.h"

#include "YqOsProcess.h"
#include "YqProcess.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Names from callers are plain file names; anything with a folder part could
// start a program from elsewhere.
bool IsPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool YqPosixProcessImpl::IsRunning(const std::string &name, uint32_t &pid) {
    const auto pids = yqos::FindOwnProcesses(name);
    if (pids.empty()) {
        return false;
    }
    pid = static_cast<uint32_t>(pids.front());
    return true;
}

bool YqPosixProcessImpl::StartApp(const std::string &name, uint32_t *pStartedPid) {
    const std::string dir = yqos::CurrentExecutableDir();
    if (!IsPlainName(name) || dir.empty()) {
        return false;
    }
    const std::string path = (dir == "/" ? "" : dir) + "/" + name;
    pid_t pid = 0;
    if (!yqos::SpawnProgram(path, {path}, pid, kStartAttempts)) {
        return false;
    }
    if (pStartedPid != nullptr) {
        *pStartedPid = static_cast<uint32_t>(pid);
    }
    return true;
}

bool YqPosixProcessImpl::StartUpdateApp() {
    char *raw = os_get_config_path_ptr(kUpdateProgram);
    const std::string path = raw != nullptr ? raw : "";
    bfree(raw);
    if (path.empty()) {
        return false;
    }
    // A downloaded installer runs only when it is a regular file of ours that
    // nobody else can have changed.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022) != 0 ||
        access(path.c_str(), X_OK) != 0) {
        return false;
    }
    pid_t pid = 0;
    return yqos::SpawnProgram(path, {path}, pid, 1);
}

uint32_t YqPosixProcessImpl::AppExitMonitor(const std::string &name, uint32_t &pid) {
    std::vector<yqos::ProcessEntry> all;
    if (!yqos::ListOwnProcesses(all) || all.empty()) {
        return 0;
    }
    for (const auto &entry : all) {
        if (entry.exeName == name) {
            pid = static_cast<uint32_t>(entry.pid);
            int exitCode = 0;
            yqos::WaitProcessExit(entry.pid, exitCode);
            return static_cast<uint32_t>(exitCode);
        }
    }
    return YqProcess::kNoSuchProcess;
}

void YqPosixProcessImpl::KillProcess(uint32_t pid) {
    if (pid != 0) {
        yqos::EndOwnProcess(static_cast<pid_t>(pid));
    }
}

void YqPosixProcessImpl::FindAndKillProcess(const std::string &fileName) {
    std::vector<pid_t> ended;
    for (pid_t pid : yqos::FindOwnProcesses(fileName)) {
        if (pid != getpid()) {
            yqos::EndOwnProcess(pid);
            ended.push_back(pid);
        }
    }
    // A process can still be listed for a moment after its end was seen;
    // callers go on as if every copy were gone (and may start a new one), so
    // wait, bounded, until none of them is listed any more.
    const auto end = std::chrono::steady_clock::now() + kEndListedWait;
    while (!ended.empty()) {
        const std::vector<pid_t> listed = yqos::FindOwnProcesses(fileName);
        ended.erase(std::remove_if(
                        ended.begin(), ended.end(),
                        [&listed](pid_t pid) { return std::find(listed.begin(), listed.end(), pid) == listed.end(); }),
                    ended.end());
        if (ended.empty() || std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
