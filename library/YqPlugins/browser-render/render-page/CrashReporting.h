#pragma once

// Crash reporting of the child: the crash client with its handler program
// beside this program and the dump folder "Mivora/cef_crash" in the user's
// configuration folder. Problems here never stop the program.

#include <string>

namespace parfait {
class ParfaitWrapperBase;
}

class CrashReporting {
public:
    CrashReporting() = default;
    ~CrashReporting(); // releases the client
    CrashReporting(const CrashReporting &) = delete;
    CrashReporting &operator=(const CrashReporting &) = delete;

    // Makes the dump folder, creates the client and starts the handler;
    // writes "Parfait Init Ret: 0/1" once the client exists.
    void Setup();
    // Releases the client; nothing when there is none.
    void Release();

    // $XDG_CONFIG_HOME (or ~/.config) + "/Mivora/cef_crash"; "" when
    // neither is known.
    static std::string DumpFolder();
    // "parfait_crash_handler" in this program's own folder; never one in the
    // working folder, which anyone who starts the program may choose.
    static std::string HandlerPath();

private:
    parfait::ParfaitWrapperBase *m_client = nullptr;
};
