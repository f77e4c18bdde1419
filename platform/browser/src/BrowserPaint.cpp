// Painting of browsers: the windowless view and the native child window.
// (Placeholder: nothing is painted and no window is made yet.)
#include "BrowserImpl.h"
#include "cef_log.h"

namespace browser_engine {

CefWindowHandle BrowserImpl::GetWindowHandle() {
    return WindowInfo().window;
}

void BrowserImpl::WasResized() {
    LOG(VERBOSE) << "WasResized on browser " << Id();
}

void BrowserImpl::WasHidden(bool hidden) {
    LOG(VERBOSE) << "WasHidden(" << hidden << ") on browser " << Id();
}

void BrowserImpl::NotifyScreenInfoChanged() {}

void BrowserImpl::Invalidate(PaintElementType type) {
    LOG(VERBOSE) << "Invalidate(" << int(type) << ") on browser " << Id();
}

int BrowserImpl::GetWindowlessFrameRate() {
    return Settings().windowless_frame_rate;
}

void BrowserImpl::SetWindowlessFrameRate(int frameRate) {
    (void)frameRate;
}

void PaintBrowserCreated(BrowserImpl &browser) {
    (void)browser;
}

void PaintMainFrameLoaded(BrowserImpl &browser) {
    (void)browser;
}

void PaintBrowserClosing(BrowserImpl &browser) {
    (void)browser;
}

} // namespace browser_engine
