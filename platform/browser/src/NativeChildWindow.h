#pragma once

// The native window of a windowed browser: a child of the host's X window on
// the engine's own Xlib connection, filled with the page's colour by the X
// server itself (window background), destroyed with the object.

#include <cstdint>
#include <memory>

namespace browser_engine {

class NativeChildWindow {
public:
    // Null when there is no X display or the parent is not a window.
    static std::unique_ptr<NativeChildWindow> Create(unsigned long parent, int width, int height, uint32_t argb);
    ~NativeChildWindow();
    NativeChildWindow(const NativeChildWindow &) = delete;
    NativeChildWindow &operator=(const NativeChildWindow &) = delete;

    unsigned long Handle() const { return m_window; }
    void Paint(uint32_t argb);
    void Resize(int width, int height);

    // Sizes X accepts: 1 to 32767.
    static int ClampExtent(int value);

private:
    explicit NativeChildWindow(unsigned long window) : m_window(window) {}
    unsigned long m_window;
};

} // namespace browser_engine
