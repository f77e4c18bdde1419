#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <memory>
#include <string>

class IYqProcessImpl;

// Finds, starts, watches and ends the client's helper programs by file name.
class YQCORE_API YqProcess {
public:
    static YqProcess *GetInstance();
    virtual ~YqProcess();
    YqProcess(const YqProcess &) = delete;
    YqProcess &operator=(const YqProcess &) = delete;

    // True with the id of the first process of ours running that program.
    bool IsRunning(const std::string &strAppName, uint32_t &pid);
    // Starts the program from the running executable's folder (a few
    // attempts). pStartedPid, when given, receives the new process id.
    bool StartApp(const std::string &strAppName, uint32_t *pStartedPid = nullptr);
    // Starts the downloaded update installer of the per-user folder.
    bool StartUpdateApp();
    // Waits for the first process of that program to end; its exit code
    // (0 when it cannot be read), or kNoSuchProcess when none runs.
    uint32_t AppExitMonitor(const std::string &strAppName, uint32_t &pid);
    // Ends a process of ours; never another user's nor the current one.
    void KillProcess(uint32_t pid);
    // Ends every other process of ours running that program.
    void FindAndKillProcess(const std::string &strFileName);

    static constexpr uint32_t kNoSuchProcess = 4001;

private:
    YqProcess();
    std::unique_ptr<IYqProcessImpl> m_pImpl;
};
