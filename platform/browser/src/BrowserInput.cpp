// Input, focus and zoom of browsers, and pop-ups. A host call is recorded
// with its fields for the test side; pages do not see the input.
#include "BrowserImpl.h"
#include "cef_log.h"

#include <utility>

namespace browser_engine {

// Appends under m_inputMutex, so calls keep their arrival order across threads. The same mutex
// also guards the zoom level.
void BrowserImpl::RecordInput(BrowserEngineInput call) {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    m_inputRecord.push_back(std::move(call));
}

// Returns by value while the lock is held. The caller gets a snapshot that later RecordInput calls
// do not change.
std::vector<BrowserEngineInput> BrowserImpl::InputRecord() {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    return m_inputRecord;
}

// Later calls are recorded from an empty list. The zoom level is kept.
void BrowserImpl::ClearInputRecord() {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    m_inputRecord.clear();
}

namespace {

// Sets only the call name. Every other field keeps its BrowserEngineInput default, so a reader
// must check `call` before trusting any other field.
BrowserEngineInput Call(const char *name) {
    BrowserEngineInput call;
    call.call = name;
    return call;
}

} // namespace

void BrowserImpl::SetFocus(bool focus) {
    // Nothing is sent anywhere; `flag` carries the requested focus.
    BrowserEngineInput call = Call("SetFocus");
    call.flag = focus;
    RecordInput(std::move(call));
}

double BrowserImpl::GetZoomLevel() {
    // Reads under the lock that SetZoomLevel writes under, so it sees either the old or the new
    // level, never a torn value.
    std::lock_guard<std::mutex> lock(m_inputMutex);
    return m_zoomLevel;
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
    BrowserEngineInput call = Call("SetZoomLevel");
    call.zoomLevel = zoomLevel;
    {
        // The inner scope releases the lock before RecordInput takes the same std::mutex. Holding
        // it across that call would deadlock, because std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_inputMutex);
        m_zoomLevel = zoomLevel;
    }
    RecordInput(std::move(call));
}

void BrowserImpl::SendKeyEvent(const CefKeyEvent &event) {
    BrowserEngineInput call = Call("SendKeyEvent");
    call.key = event;
    RecordInput(std::move(call));
}

void BrowserImpl::SendMouseClickEvent(const CefMouseEvent &event, MouseButtonType type, bool mouseUp, int clickCount) {
    // Button, press or release, and click count are kept as given. Nothing is checked, so a click
    // count of zero or less is recorded as is.
    BrowserEngineInput call = Call("SendMouseClickEvent");
    call.mouse = event;
    call.buttonType = type;
    call.mouseUp = mouseUp;
    call.clickCount = clickCount;
    RecordInput(std::move(call));
}

void BrowserImpl::SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave) {
    BrowserEngineInput call = Call("SendMouseMoveEvent");
    call.mouse = event;
    call.mouseLeave = mouseLeave;
    RecordInput(std::move(call));
}

void BrowserImpl::SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY) {
    BrowserEngineInput call = Call("SendMouseWheelEvent");
    call.mouse = event;
    call.deltaX = deltaX;
    call.deltaY = deltaY;
    RecordInput(std::move(call));
}

void BrowserImpl::SendCaptureLostEvent() {
    RecordInput(Call("SendCaptureLostEvent"));
}

void BrowserImpl::ImeSetComposition(const CefString &text, const std::vector<CefCompositionUnderline> &underlines,
                                    const CefRange &replacementRange, const CefRange &selectionRange) {
    BrowserEngineInput call = Call("ImeSetComposition");
    // The text is stored as std::string, so the record does not depend on the caller's CefString.
    call.text = text.ToString();
    call.underlines = underlines;
    call.replacementRange = replacementRange;
    call.selectionRange = selectionRange;
    RecordInput(std::move(call));
}

void BrowserImpl::ImeCommitText(const CefString &text, const CefRange &replacementRange, int relativeCursorPos) {
    BrowserEngineInput call = Call("ImeCommitText");
    call.text = text.ToString();
    call.replacementRange = replacementRange;
    call.relativeCursorPos = relativeCursorPos;
    RecordInput(std::move(call));
}

void BrowserImpl::ImeFinishComposingText(bool keepSelection) {
    BrowserEngineInput call = Call("ImeFinishComposingText");
    // `flag` is the same field SetFocus uses. Readers tell the two apart only by the call name.
    call.flag = keepSelection;
    RecordInput(std::move(call));
}

void BrowserImpl::ImeCancelComposition() {
    RecordInput(Call("ImeCancelComposition"));
}

void RequestPopup(BrowserImpl &opener, const CefRefPtr<FrameImpl> &frame, const std::string &url,
                  const std::string &targetName, bool userGesture) {
    // A closing or invalid opener gets no pop-up, and the client's OnBeforePopup is never asked.
    if (opener.Closing() || !opener.IsValid()) {
        return;
    }
    // A pop-up starts as its opener is: same kind of window, client and
    // settings, unless the client changes them.
    CefWindowInfo windowInfo;
    // Copies the opener's base window struct. The handle is then zeroed so the pop-up does not
    // take over the opener's window.
    static_cast<cef_window_info_t &>(windowInfo) = opener.WindowInfo();
    windowInfo.window = 0;
    CefRefPtr<CefClient> client = opener.GetClient();
    CefBrowserSettings settings = opener.Settings();
    CefRefPtr<CefDictionaryValue> extraInfo;
    CefPopupFeatures features;
    features.isPopup = 1;
    bool noJavascriptAccess = false;
    // With no client there is no life-span handler, so the pop-up skips OnBeforePopup and reaches
    // the client check below.
    const CefRefPtr<CefLifeSpanHandler> lifeSpan = client ? client->GetLifeSpanHandler() : nullptr;
    // OnBeforePopup takes windowInfo, client, settings and extraInfo by reference, so the handler
    // may change them. Returning true cancels the pop-up.
    if (lifeSpan &&
        lifeSpan->OnBeforePopup(&opener, frame.get(), CefString(url), CefString(targetName), WOD_NEW_FOREGROUND_TAB,
                                userGesture, features, windowInfo, client, settings, extraInfo, &noJavascriptAccess)) {
        LOG(INFO) << "Pop-up " << url << " cancelled by the client";
        return;
    }
    // Checked after the handler, because the handler may have replaced or cleared the client.
    if (!client) {
        LOG(WARNING) << "Pop-up " << url << " has no client; not opened";
        return;
    }
    // A failed creation is only logged. The opener and its frame are not told.
    if (!CreateBrowserImpl(windowInfo, client, url, settings, extraInfo, opener.GetRequestContext(), true)) {
        LOG(WARNING) << "Pop-up " << url << " could not be created";
    }
}

} // namespace browser_engine
