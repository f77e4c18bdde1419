// Input, focus and zoom of browsers, and pop-ups.
// (Placeholder: input is dropped and pop-ups are refused yet.)
#include "BrowserImpl.h"
#include "cef_log.h"

namespace browser_engine {

void BrowserImpl::SetFocus(bool focus) {
    LOG(VERBOSE) << "SetFocus(" << focus << ") on browser " << Id();
}

double BrowserImpl::GetZoomLevel() {
    return m_zoomLevel;
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
    m_zoomLevel = zoomLevel;
}

void BrowserImpl::SendKeyEvent(const CefKeyEvent &event) {
    (void)event;
}

void BrowserImpl::SendMouseClickEvent(const CefMouseEvent &event, MouseButtonType type, bool mouseUp, int clickCount) {
    (void)event;
    (void)type;
    (void)mouseUp;
    (void)clickCount;
}

void BrowserImpl::SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave) {
    (void)event;
    (void)mouseLeave;
}

void BrowserImpl::SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY) {
    (void)event;
    (void)deltaX;
    (void)deltaY;
}

void BrowserImpl::SendCaptureLostEvent() {}

void BrowserImpl::ImeSetComposition(const CefString &text, const std::vector<CefCompositionUnderline> &underlines,
                                    const CefRange &replacementRange, const CefRange &selectionRange) {
    (void)text;
    (void)underlines;
    (void)replacementRange;
    (void)selectionRange;
}

void BrowserImpl::ImeCommitText(const CefString &text, const CefRange &replacementRange, int relativeCursorPos) {
    (void)text;
    (void)replacementRange;
    (void)relativeCursorPos;
}

void BrowserImpl::ImeFinishComposingText(bool keepSelection) {
    (void)keepSelection;
}

void BrowserImpl::ImeCancelComposition() {}

void RequestPopup(BrowserImpl &opener, const CefRefPtr<FrameImpl> &frame, const std::string &url,
                  const std::string &targetName, bool userGesture) {
    (void)frame;
    (void)targetName;
    LOG(WARNING) << "Pop-up " << url << " from browser " << opener.Id() << " (gesture " << userGesture
                 << ") not opened";
}

} // namespace browser_engine
