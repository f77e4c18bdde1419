/*
 * Exposes the process facade as a lazily created singleton that forwards each call to the POSIX
 * implementation built in its constructor. GetInstance uses double-checked locking: once the
 * instance is published, an acquire load skips the mutex. The second load under the mutex stops
 * two threads from both creating it. The instance is never deleted. Each forwarding method
 * tolerates a null implementation, giving false or kNoSuchProcess, or doing nothing.
 */
#include "YqProcess.h"

#include "YqPosixProcessImpl.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex g_createMutex;
std::atomic<YqProcess *> g_instance{nullptr};
} // namespace

YqProcess *YqProcess::GetInstance() {
    YqProcess *instance = g_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        std::lock_guard<std::mutex> lock(g_createMutex);
        instance = g_instance.load(std::memory_order_relaxed);
        if (instance == nullptr) {
            instance = new YqProcess(); // lives until the process ends
            g_instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

YqProcess::YqProcess() : m_pImpl(std::make_unique<YqPosixProcessImpl>()) {}

YqProcess::~YqProcess() = default;

bool YqProcess::IsRunning(const std::string &strAppName, uint32_t &pid) {
    return m_pImpl && m_pImpl->IsRunning(strAppName, pid);
}

bool YqProcess::StartApp(const std::string &strAppName, uint32_t *pStartedPid) {
    return m_pImpl && m_pImpl->StartApp(strAppName, pStartedPid);
}

bool YqProcess::StartUpdateApp() {
    return m_pImpl && m_pImpl->StartUpdateApp();
}

uint32_t YqProcess::AppExitMonitor(const std::string &strAppName, uint32_t &pid) {
    return m_pImpl ? m_pImpl->AppExitMonitor(strAppName, pid) : kNoSuchProcess;
}

void YqProcess::KillProcess(uint32_t pid) {
    if (m_pImpl) {
        m_pImpl->KillProcess(pid);
    }
}

void YqProcess::FindAndKillProcess(const std::string &strFileName) {
    if (m_pImpl) {
        m_pImpl->FindAndKillProcess(strFileName);
    }
}
