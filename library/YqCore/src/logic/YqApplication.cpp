#include "YqApplication.h"

#include "Cache.h"
#include "IYqListing.h"
#include "IYqLogin.h"
#include "IYqRtc.h"
#include "YqCommonCache.h"
#include "YqConfig.h"
#include "YqLog.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqOsInstanceLock.h"
#include "YqOsProcess.h"
#include "YqOsProcessHandle.h"
#include "YqProcess.h"
#include "YqTextLookup.h"

#include <util/platform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

const char *const kLogFolder = "Mivora/log";
const char *const kLiteavFolder = "Mivora/liteav";
const char *const kCrashFolder = "Mivora/crash";
const char *const kStorageFolders[] = {"Mivora/config", "Mivora/cache", "Mivora/temp", "Mivora/room"};

std::mutex g_rtcHandlerMutex;
// The RTC engine writes its own log files into the folder it is given here.
YqApplication::RtcLogDirHandler g_rtcLogDirHandler = [](const char *folder) {
    GetRtcInstance()->SetLogDirPath(folder);
};

// Resolves a folder under the per-user configuration path and makes sure it
// is a folder, creating it with its parents when missing.
bool EnsureConfigFolder(const char *relative, std::string &path) {
    char buf[512] = {0};
    if (os_get_config_path(buf, sizeof(buf) - 1, relative) <= 0) {
        return false;
    }
    path = buf;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return true;
    }
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

// A folder only this user may enter: tightened to 0700 when it is ours with
// wider bits. A folder of another owner, or a link to one, is used as it is.
bool KeepPrivate(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::error_code ec;
        return fs::is_directory(path, ec);
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
        fchmod(fd, 0700);
    }
    close(fd);
    return true;
}

// As EnsureConfigFolder, for a folder that holds what only this user may
// read (the logs): a new one is made 0700, an existing one of ours is
// tightened to it. The folders above it keep their bits.
bool EnsurePrivateConfigFolder(const char *relative, std::string &path) {
    char buf[512] = {0};
    if (os_get_config_path(buf, sizeof(buf) - 1, relative) <= 0) {
        return false;
    }
    path = buf;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return KeepPrivate(path);
}

void StoreSdkLogNames() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char trtc[256];
    snprintf(trtc, sizeof(trtc), "LiteAV_C_%04d%02d%02d-%d.clog", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             static_cast<int>(getpid()));
    char tim[256];
    snprintf(tim, sizeof(tim), "imsdk_C_%04d%02d%02d.xlog", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    Cache::GetInstance()->Set("YqLogNameCache.strTrtcLogName", std::string(trtc));
    Cache::GetInstance()->Set("YqLogNameCache.strTimLogName", std::string(tim));
}

} // namespace

YqApplication::YqApplication() = default;

YqApplication::~YqApplication() {
    // A thread object that still runs must never be destroyed.
    StopWatcher();
    m_crash.SetCallback(nullptr);
}

bool YqApplication::OnceRunning() {
    m_pInstanceLock = std::make_unique<yqos::YqOsInstanceLock>();
    switch (m_pInstanceLock->TryAcquire(kMutexName)) {
    case yqos::YqOsInstanceLock::Result::Acquired:
        return true;
    case yqos::YqOsInstanceLock::Result::HeldElsewhere:
        return false;
    case yqos::YqOsInstanceLock::Result::Failed:
        break;
    }
    // Without a usable lock file nobody can be kept out; let this one run.
    YQ_LOG_WARN("单实例锁文件不可用.");
    return true;
}

int YqApplication::InitContext() {
    if (!InitLogPrint()) {
        // The program's entry point catches this text as a character string.
        throw "初始化运行日志打印失败.";
    }
    YQ_LOG_INFO("%s%s", "[StartUp] 启动客户端程序，verison:", kClientVersion);
    YQ_LOG_INFO("%s:%s,%s", "make time", __DATE__, __TIME__);
    if (!MakeStorgeDir()) {
        YQ_LOG_ERROR("创建用户缓存目录失败.");
        return kInitContextFailed;
    }
    if (!YqConfig::GetInstance()->Init()) {
        YQ_LOG_ERROR("加载客户端配置失败.");
        return kInitContextFailed;
    }
    return kInitContextOk;
}

bool YqApplication::InitLogPrint() {
    std::string logDir;
    if (!EnsurePrivateConfigFolder(kLogFolder, logDir)) {
        return false;
    }
    YqLog::GetInstance()->Init("");
    StoreSdkLogNames();

    std::string liteavDir;
    if (!EnsureConfigFolder(kLiteavFolder, liteavDir)) {
        return false;
    }
    std::replace(liteavDir.begin(), liteavDir.end(), '\\', '/');
    RtcLogDirHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_rtcHandlerMutex);
        handler = g_rtcLogDirHandler;
    }
    if (handler) {
        handler(liteavDir.c_str());
    }
    return true;
}

bool YqApplication::MakeStorgeDir() {
    for (const char *folder : kStorageFolders) {
        std::string path;
        if (!EnsureConfigFolder(folder, path)) {
            return false;
        }
    }
    return true;
}

bool YqApplication::InitCrashProcess() {
    std::string crashDir;
    if (!EnsureConfigFolder(kCrashFolder, crashDir)) {
        return false;
    }
    m_crash.SetCallback(this);
    m_crash.Start(crashDir.c_str());
    return true;
}

bool YqApplication::InitLanguage() {
    if (!YqTextLookup::GetInstance()->Init()) {
        YQ_LOG_ERROR("语言包初始化失败.");
        return false;
    }
    return true;
}

bool YqApplication::LoadAppConfig() {
    return YqConfig::GetInstance()->Init();
}

void YqApplication::StartMonitor() {
    StopWatcher();
    YqProcess *process = YqProcess::GetInstance();
    uint32_t stale = 0;
    if (process->IsRunning(kReporterName, stale)) {
        m_dwDemonProcessID = stale;
        process->KillProcess(stale);
    }
    uint32_t started = 0;
    if (!process->StartApp(kReporterName, &started)) {
        YQ_LOG_WARN("crash reporter could not be started");
        return;
    }
    m_dwStartedReporterID = started;
    // Opened before the watcher can collect the child, while the id is its.
    m_pReporter = std::make_unique<yqos::YqOsProcessHandle>(static_cast<pid_t>(started));
    m_bStopWatcher = false;
    m_pWatcher = std::make_unique<std::thread>([this, started] {
        int exitCode = 0;
        if (yqos::WaitProcessExit(static_cast<pid_t>(started), exitCode, [this] { return m_bStopWatcher.load(); })) {
            if (!m_bStopWatcher) {
                YQ_LOG_WARN("crash reporter %u ended (code %d)", started, exitCode);
            }
        }
    });
}

void YqApplication::StopMonitor() {
    if (m_pWatcher) {
        m_bStopWatcher = true;
        if (m_pReporter) {
            m_pReporter->End();
        }
        StopWatcher();
        m_pReporter.reset();
        m_dwStartedReporterID = 0;
    }
    // The client is ending: no host lookup may be left in flight (Qt waits
    // for it at exit, and its answer could no longer be delivered).
    YqNetwork::ShutDownInstance();
    YqLog::GetInstance()->Release();
}

void YqApplication::StopWatcher() {
    if (!m_pWatcher) {
        return;
    }
    m_bStopWatcher = true;
    if (m_pWatcher->joinable()) {
        m_pWatcher->join();
    }
    m_pWatcher.reset();
}

bool YqApplication::CheckLoginStatus() {
    YqCommonCache::GetInstance()->InitLoginCache();
    bool exist = false;
    const std::string token = Cache::GetInstance()->SafeGetString("YqLoginCache.strToken", exist);
    return exist && !token.empty();
}

void YqApplication::ShowLoginUI(IYqLogin *pLogin) {
    if (pLogin != nullptr) {
        pLogin->Show();
    }
}

void YqApplication::ShowListingUI(IYqListing *pListing) {
    if (pListing != nullptr) {
        pListing->Show();
    }
}

uint32_t YqApplication::GetDemonProcessID() const {
    return m_dwDemonProcessID;
}

uint32_t YqApplication::GetStartedMonitorID() const {
    return m_dwStartedReporterID;
}

void YqApplication::DPIMonitor() {}

void YqApplication::SetRtcLogDirHandler(RtcLogDirHandler handler) {
    std::lock_guard<std::mutex> lock(g_rtcHandlerMutex);
    g_rtcLogDirHandler = std::move(handler);
}

void YqApplication::Minidump(const char *, const char *, bool) {
    std::printf("dump success..\n");
    std::fflush(stdout);
}
