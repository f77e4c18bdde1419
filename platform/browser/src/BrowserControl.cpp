// The test side's view of browsers and pages.
#include "BrowserEngineControl.h"
#include "EngineMessages.h"
#include "EngineState.h"

#include <csignal>

using namespace browser_engine;

// Copies the ids under the engine lock, in the order the browsers were registered, so the caller
// gets a snapshot that later creation or closing does not change.
std::vector<int> BrowserEngineControl::BrowserIds() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int> ids;
    for (const CefRefPtr<BrowserImpl> &browser : state.browsers) {
        ids.push_back(browser->Id());
    }
    return ids;
}

// An unknown browser id gives an empty list; otherwise there is one entry per frame in the
// browser's list order, main frame first, and a parentId of 0 marks the main frame.
std::vector<BrowserEngineFrame> BrowserEngineControl::Frames(int browserId) {
    std::vector<BrowserEngineFrame> frames;
    const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
    if (!browser) {
        return frames;
    }
    for (const CefRefPtr<FrameImpl> &frame : browser->Frames()) {
        BrowserEngineFrame entry;
        entry.id = frame->GetIdentifier();
        entry.parentId = frame->ParentId();
        entry.name = frame->GetName().ToString();
        entry.url = frame->Url();
        frames.push_back(entry);
    }
    return frames;
}

pid_t BrowserEngineControl::RendererPid(int browserId) {
    const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
    return browser ? browser->RendererPid() : 0;
}

// Sends no signal when the browser is unknown or has no renderer, since RendererPid then gives 0;
// otherwise true only when kill accepted the signal.
bool BrowserEngineControl::KillRenderer(int browserId, int signalNumber) {
    const pid_t pid = RendererPid(browserId);
    return pid > 0 && kill(pid, signalNumber) == 0;
}

namespace {

bool SendElementAction(const char *name, int browserId, const std::string &elementId, int64_t frameId) {
    const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
    if (!browser) {
        return false;
    }
    // A frameId of 0 picks the main frame; any other id must name a frame still in this browser's
    // list.
    const CefRefPtr<FrameImpl> frame = frameId == 0 ? browser->FindMainFrame() : browser->FindFrame(frameId);
    if (!frame) {
        return false;
    }
    CefRefPtr<CefProcessMessage> message = engine_messages::Make(name, frame->GetIdentifier());
    // The element id goes in argument 1 of the message that Make returned.
    message->GetArgumentList()->SetString(1, CefString(elementId));
    return browser->SendToRenderer(message);
}

} // namespace

bool BrowserEngineControl::ClickElement(int browserId, const std::string &elementId, int64_t frameId) {
    return SendElementAction(engine_messages::kClick, browserId, elementId, frameId);
}

bool BrowserEngineControl::FocusElement(int browserId, const std::string &elementId, int64_t frameId) {
    return SendElementAction(engine_messages::kFocus, browserId, elementId, frameId);
}

void BrowserEngineControl::SetRefuseCreateBrowser(bool refuse) {
    State().refuseCreateBrowser = refuse;
}
