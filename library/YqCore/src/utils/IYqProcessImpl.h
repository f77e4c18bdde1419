#pragma once

#include <cstdint>
#include <string>

// What the process facade needs of the operating system. Program names are
// file names without folder; on Linux they carry no extension.
class IYqProcessImpl {
public:
    virtual bool IsRunning(const std::string &name, uint32_t &pid) = 0;
    // Starts the program of that name from the running executable's folder;
    // pStartedPid (optional) receives the new process id.
    virtual bool StartApp(const std::string &name, uint32_t *pStartedPid) = 0;
    virtual bool StartUpdateApp() = 0;
    virtual uint32_t AppExitMonitor(const std::string &name, uint32_t &pid) = 0;
    virtual void KillProcess(uint32_t pid) = 0;
    virtual void FindAndKillProcess(const std::string &fileName) = 0;
    virtual ~IYqProcessImpl() = default;
};
