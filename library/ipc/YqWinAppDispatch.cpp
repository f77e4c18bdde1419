#include "YqWinAppDispatch.h"

#include "YqOsProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace YqCom {
namespace {

bool IsPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsRegularExecutable(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

YqWinAppDispatch::~YqWinAppDispatch() {
    Release();
}

void *YqWinAppDispatch::AcquireSingleInstance() {
    auto lock = std::make_unique<yqos::YqOsInstanceLock>();
    const auto result = lock->TryAcquire(kServiceMutexName);
    if (result == yqos::YqOsInstanceLock::Result::HeldElsewhere) {
        m_pMutex = std::move(lock); // kept, like the handle of the opened mutex
        throw std::runtime_error("Another instance is already running (-1).");
    }
    if (result != yqos::YqOsInstanceLock::Result::Acquired) {
        // Without the lock nothing keeps a second copy out: refuse to start
        // as when another copy holds it.
        throw std::runtime_error("Another instance is already running (-1).");
    }
    m_pMutex = std::move(lock);
    return m_pMutex.get();
}

void YqWinAppDispatch::Release() {
    m_pMutex.reset();
}

void YqWinAppDispatch::StartProcess(const char *programFileName) {
    const std::string name = programFileName != nullptr ? programFileName : "";
    const std::string folder = yqos::CurrentExecutableDir();
    if (!IsPlainName(name) || folder.empty()) {
        return;
    }
    const std::string path = folder + "/" + name;
    if (!IsRegularExecutable(path)) {
        return;
    }
    pid_t pid = 0;
    if (!yqos::SpawnProgram(path, {path}, pid, 1, true)) {
        printf("Failed to start a new process (-1).\n");
        return;
    }
    // Nobody keeps the process; a watcher collects it when it ends so that
    // it does not linger as a zombie.
    std::thread([pid] {
        int code = 0;
        yqos::WaitProcessExit(pid, code, {}, std::chrono::milliseconds(60000));
    }).detach();
}

} // namespace YqCom
