#pragma once

// The test side of our browser engine: reads what the engine was started
// with, its children, cookies and pump counters, and scripts refusals.
//
// Settings live for the whole process; Reset() puts them back and clears
// the counters (the engine must be down).

#include "cef_types.h"

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

struct BrowserEngineChild {
    pid_t pid = 0;
    std::string type;
    std::vector<std::string> argv; // as started, program first
    bool channelOpen = false;
};

// A frame of a live browser as the browser process knows it.
struct BrowserEngineFrame {
    int64_t id = 0;
    int64_t parentId = 0; // 0 for the main frame
    std::string name;
    std::string url;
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

    // Browsers and their pages. A page's own work runs in the browser's
    // renderer; these calls only start it (the UI thread sees the effects
    // through the client's handlers while it pumps).
    // Live browsers (created, not yet closed), in creation order.
    static std::vector<int> BrowserIds();
    // The browser's frames: the main frame first, then sub-frames in
    // document order; empty for an unknown browser.
    static std::vector<BrowserEngineFrame> Frames(int browserId);
    // The browser's renderer child; 0 when unknown or already ended.
    static pid_t RendererPid(int browserId);
    // Sends the signal to the browser's renderer; false when it has none.
    static bool KillRenderer(int browserId, int signalNumber);
    // A user's click on, or focus into, the element with the id in a frame
    // of the browser (0: its main frame); false when browser or frame is
    // unknown. Clicks carry a user gesture.
    static bool ClickElement(int browserId, const std::string &elementId, int64_t frameId = 0);
    static bool FocusElement(int browserId, const std::string &elementId, int64_t frameId = 0);
    // The next CefBrowserHost::CreateBrowser calls answer false.
    static void SetRefuseCreateBrowser(bool refuse);
};
