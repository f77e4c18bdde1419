#pragma once

// The test side of our browser engine: reads what the engine was started
// with, its children, cookies and pump counters, and scripts refusals.
//
// Settings live for the whole process; Reset() puts them back and clears
// the counters (the engine must be down).

#include "cef_types.h"

#include <sys/types.h>

#include <string>
#include <vector>

struct BrowserEngineChild {
    pid_t pid = 0;
    std::string type;
    std::vector<std::string> argv; // as started, program first
    bool channelOpen = false;
};

class BrowserEngineControl {
public:
    static void Reset();

    static bool IsRunning();
    // The settings of the last cef_initialize call (also a refused one).
    static cef_settings_t LastSettings();
    static int InitializeCalls();
    static int HighDpiCalls();

    // The next cef_initialize calls answer false.
    static void SetRefuseInitialize(bool refuse);
    // CefDictionaryValue::GetKeys fails (and lists nothing) while set.
    static void SetFailDictionaryKeys(bool fail);

    // Children started since the engine started, in order.
    static std::vector<BrowserEngineChild> Children();
    // Starts a child of the given type the way the engine starts its own;
    // its pid, or 0 when it could not start (or the engine is down).
    static pid_t LaunchChild(const std::string &type);

    static std::vector<cef_cookie_t> Cookies();
    // Waits until the IO thread has done everything posted to it so far.
    static bool WaitIoIdle(int timeoutMs = 5000);

    // The loopback port of the remote-debugging listener; 0 when none.
    static int DebuggingPort();

    // cef_do_message_loop_work calls, those made off the UI thread, and
    // schedule requests the engine made of the application.
    static int WorkCount();
    static int WorkOffUiThreadCount();
    static int ScheduleCount();
};
