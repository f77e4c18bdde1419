/*
 * Manages one X child window on a single process-wide Xlib connection that is opened on first use.
 * Each X call runs inside a ScopedErrorTrap. The trap syncs, installs a handler that stores the
 * error code in a global, and after a second sync reports whether any call in its scope failed. A
 * failed creation returns null. Colours are set as the window background, so the server fills the
 * window itself.
 */
#include "NativeChildWindow.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>

namespace browser_engine {

namespace {

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// The engine's own connection, opened on first use and kept for the process.
Display *EngineDisplay() {
    static std::once_flag once;
    static std::unique_ptr<Display, DisplayCloser> display;
    // call_once runs the open a single time, so a failed open leaves null cached for every later
    // call.
    std::call_once(once, [] { display.reset(XOpenDisplay(nullptr)); });
    return display.get();
}

int g_lastError = 0;

int RecordXError(Display *, XErrorEvent *event) {
    g_lastError = event->error_code;
    return 0;
}

// Errors of the calls in scope are recorded instead of ending the process
// the way Xlib's default handler does.
class ScopedErrorTrap {
public:
    explicit ScopedErrorTrap(Display *display) : m_display(display) {
        // Flushes requests made before the trap, so their errors are not blamed on calls inside
        // it.
        XSync(m_display, False);
        g_lastError = 0;
        m_previous = XSetErrorHandler(&RecordXError);
    }
    ~ScopedErrorTrap() { XSetErrorHandler(m_previous); }
    ScopedErrorTrap(const ScopedErrorTrap &) = delete;
    ScopedErrorTrap &operator=(const ScopedErrorTrap &) = delete;
    bool Failed() {
        XSync(m_display, False);
        return g_lastError != 0;
    }

private:
    Display *m_display;
    XErrorHandler m_previous = nullptr;
};

// Alpha is dropped: 0x80FF8000 becomes 0xFF8000.
unsigned long PixelOf(uint32_t argb) {
    return argb & 0xffffffu; // 24-bit TrueColor: red, green, blue from high to low
}

} // namespace

int NativeChildWindow::ClampExtent(int value) {
    // For example, 0 or -5 becomes 1 and 40000 becomes 32767.
    return std::clamp(value, 1, 32767);
}

std::unique_ptr<NativeChildWindow> NativeChildWindow::Create(unsigned long parent, int width, int height,
                                                             uint32_t argb) {
    Display *display = EngineDisplay();
    if (display == nullptr || parent == 0) {
        return nullptr;
    }
    ScopedErrorTrap trap(display);
    const Window window = XCreateSimpleWindow(display, parent, 0, 0, static_cast<unsigned>(ClampExtent(width)),
                                              static_cast<unsigned>(ClampExtent(height)), 0, 0, PixelOf(argb));
    XMapWindow(display, window);
    // X reports errors asynchronously, so the check comes after both requests. A partly created
    // window is then destroyed and synced before null is returned.
    if (trap.Failed()) {
        if (window != 0) {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
        return nullptr;
    }
    return std::unique_ptr<NativeChildWindow>(new NativeChildWindow(window));
}

NativeChildWindow::~NativeChildWindow() {
    Display *display = EngineDisplay();
    ScopedErrorTrap trap(display);
    XDestroyWindow(display, m_window);
    // Only the sync matters here: errors in scope are recorded and discarded.
    trap.Failed();
}

void NativeChildWindow::Paint(uint32_t argb) {
    Display *display = EngineDisplay();
    ScopedErrorTrap trap(display);
    XSetWindowBackground(display, m_window, PixelOf(argb));
    // Clearing the whole window makes the server repaint it with the new background.
    XClearWindow(display, m_window);
    trap.Failed();
}

void NativeChildWindow::Resize(int width, int height) {
    Display *display = EngineDisplay();
    ScopedErrorTrap trap(display);
    XResizeWindow(display, m_window, static_cast<unsigned>(ClampExtent(width)),
                  static_cast<unsigned>(ClampExtent(height)));
    trap.Failed();
}

} // namespace browser_engine
