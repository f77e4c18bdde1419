#pragma once

// The test side of our browser engine: reads what the engine was started
// with, its children, cookies and pump counters, and scripts refusals.
//
// Settings live for the whole process; Reset() puts them back and clears
// the counters (the engine must be down).

#include "cef_browser_types.h"
#include "cef_types.h"

#include <sys/types.h>

#include <cstddef>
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

// A call a browser's host received (input, focus, zoom, size), with the
// fields that call carries; the others keep their defaults.
struct BrowserEngineInput {
    // "SendKeyEvent", "SendMouseClickEvent", "SendMouseMoveEvent",
    // "SendMouseWheelEvent", "SendCaptureLostEvent", "SetFocus",
    // "SetZoomLevel", "WasResized", "ImeSetComposition", "ImeCommitText",
    // "ImeFinishComposingText" or "ImeCancelComposition".
    std::string call;
    cef_key_event_t key;
    cef_mouse_event_t mouse;
    cef_mouse_button_type_t buttonType = MBT_LEFT;
    bool mouseUp = false;
    int clickCount = 0;
    bool mouseLeave = false;
    int deltaX = 0;
    int deltaY = 0;
    bool flag = false; // SetFocus: focus; ImeFinishComposingText: keep selection
    double zoomLevel = 0.0;
    std::string text; // IME text, UTF-8
    std::vector<cef_composition_underline_t> underlines;
    CefRange replacementRange;
    CefRange selectionRange;
    int relativeCursorPos = 0;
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

    // How long bytes may wait on a child's channel while the child takes
    // none of them before it is ended as unresponsive (10 s unless set);
    // also for an engine that runs already.
    static void SetChannelStallLimit(int ms);
    // The largest message (payload bytes) from a child that the UI thread
    // decoded itself since the engine started; larger ones are decoded on
    // the IO thread. 0 when the engine is down.
    static size_t LargestMessageDecodedOnUiThread();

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

    // Host calls and context menus. The calls the browser's host received,
    // in order (any thread); empty for an unknown browser.
    static std::vector<BrowserEngineInput> InputRecord(int browserId);
    static void ClearInputRecord(int browserId);
    // A user's right click in a frame of the browser (0: its main frame) at
    // x, y: the engine's menu (Back, Forward, Reload) with the type flag
    // page (main frame) or frame (sub-frame) goes to the client's context
    // menu handler; the labels of the items that show (empty: no menu, or an
    // unknown browser or frame). UI thread.
    static std::vector<std::string> RightClick(int browserId, int64_t frameId = 0, int x = 0, int y = 0);
};
