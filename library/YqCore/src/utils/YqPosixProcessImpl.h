#pragma once

#include <chrono>

#include "IYqProcessImpl.h"

// The Linux implementation of the process facade on the platform layer: it
// sees and ends only processes of our own user and never the current one,
// and starts programs with an argument vector, never through a shell.
class YqPosixProcessImpl : public IYqProcessImpl {
public:
    bool IsRunning(const std::string &name, uint32_t &pid) override;
    bool StartApp(const std::string &name, uint32_t *pStartedPid) override;
    bool StartUpdateApp() override;
    uint32_t AppExitMonitor(const std::string &name, uint32_t &pid) override;
    void KillProcess(uint32_t pid) override;
    void FindAndKillProcess(const std::string &fileName) override;

    // Attempts of StartApp before it gives up.
    static constexpr int kStartAttempts = 3;
    // How long FindAndKillProcess waits for ended copies to leave the list.
    static constexpr std::chrono::milliseconds kEndListedWait{5000};
    // Relative to the per-user configuration folder.
    static constexpr const char *kUpdateProgram = "Mivora/update";
};
