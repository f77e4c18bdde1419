#pragma once

#include "YqCoreExport.h"
#include "YqCrash.h"
#include "YqDumpCallback.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class IYqLogin;
class IYqListing;
namespace yqos {
class YqOsInstanceLock;
class YqOsProcessHandle;
} // namespace yqos

// Brings the core library up and down for the user-interface program, one
// exported step at a time, all on the user-interface thread.
class YQCORE_API YqApplication : public YqDumpCallback {
public:
    YqApplication();
    ~YqApplication() override;
    YqApplication(const YqApplication &) = delete;
    YqApplication &operator=(const YqApplication &) = delete;

    // True when this is the first client instance of this user.
    bool OnceRunning();
    // 1 on success, kInitContextFailed when folders or configuration fail;
    // throws the text "初始化运行日志打印失败." (a const char *) when the log
    // cannot be set up.
    int InitContext();
    bool InitLogPrint();
    bool MakeStorgeDir();
    bool InitCrashProcess();
    bool InitLanguage();
    bool LoadAppConfig();
    void StartMonitor();
    void StopMonitor();
    // Loads the saved login record; true when it holds a token.
    bool CheckLoginStatus();
    void ShowLoginUI(IYqLogin *pLogin);
    void ShowListingUI(IYqListing *pListing);
    // The id of the reporter that StartMonitor found running and ended.
    uint32_t GetDemonProcessID() const;
    // The id of the reporter that StartMonitor started (0 when none).
    uint32_t GetStartedMonitorID() const;
    void DPIMonitor();

    // Where the RTC engine is told its log folder ("/"-separated UTF-8 path).
    // Called by InitLogPrint on the user-interface thread; nothing happens
    // until the RTC wrapper is linked and sets it.
    using RtcLogDirHandler = std::function<void(const char *)>;
    static void SetRtcLogDirHandler(RtcLogDirHandler handler);

    static constexpr int kInitContextOk = 1;
    static constexpr int kInitContextFailed = 40001;
    static constexpr const char *kClientVersion = "3.8.0.2";
    static constexpr const char *kMutexName = "MivoraClientMutex";
    static constexpr const char *kReporterName = "YqBugReporter";

protected:
    void Minidump(const char *dumpDir, const char *dumpFile, bool bSucceeded) override;

private:
    void StopWatcher();

    YqCrash m_crash;
    std::unique_ptr<std::thread> m_pWatcher; // waits on the reporter we started
    std::atomic<bool> m_bStopWatcher{false};
    uint32_t m_dwDemonProcessID = 0;    // reporter found running and ended
    uint32_t m_dwStartedReporterID = 0; // reporter we started
    // Held from the start, so that StopMonitor reaches only that reporter
    // even after it ended and its id went to another process.
    std::unique_ptr<yqos::YqOsProcessHandle> m_pReporter;
    std::unique_ptr<yqos::YqOsInstanceLock> m_pInstanceLock;
};
