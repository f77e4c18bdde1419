// Browsers in the browser process: creation with a renderer child, frames,
// closing, and the renderer's end.
#include "BrowserImpl.h"

#include "EngineMessages.h"
#include "EngineState.h"
#include "cef_log.h"
#include "cef_task.h"

#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

namespace browser_engine {

FrameImpl::FrameImpl(BrowserImpl *browser, int64_t id, int64_t parentId, const std::string &name)
    : m_browser(browser), m_id(id), m_parentId(parentId), m_name(name) {}

// A frame is usable only while it is attached and its browser is still valid, so closing or
// dropping the browser makes all its frames invalid.
bool FrameImpl::IsValid() {
    return m_attached.load() && m_browser->IsValid();
}

bool FrameImpl::IsFocused() {
    return false;
}

CefRefPtr<CefFrame> FrameImpl::GetParent() {
    // The main frame (parent id 0) and detached frames have no parent; a parent id that is no
    // longer in the browser's list also gives null.
    if (m_parentId == 0 || !m_attached.load()) {
        return nullptr;
    }
    return m_browser->FindFrame(m_parentId).get();
}

std::string FrameImpl::Url() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_url;
}

// URL and document id are written under one lock, so a reader of either never sees half of a
// commit.
void FrameImpl::Commit(const std::string &url, int64_t documentId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_url = url;
    m_documentId = documentId;
}

int64_t FrameImpl::GetDocumentId() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_documentId;
}

CefString FrameImpl::GetURL() {
    return CefString(Url());
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
    return m_browser;
}

void FrameImpl::Detach() {
    m_attached = false;
}

void FrameImpl::LoadURL(const CefString &url) {
    if (!IsValid()) {
        return;
    }
    // The references taken here keep the frame and browser alive until the UI task runs; the
    // navigation happens after LoadURL has returned.
    CefRefPtr<FrameImpl> self(this);
    CefRefPtr<BrowserImpl> browser(m_browser);
    const std::string target = url.ToString();
    CefPostTask(TID_UI, [browser, self, target] { browser->Navigate(self, target, false, TT_EXPLICIT); });
}

void FrameImpl::ExecuteJavaScript(const CefString &code, const CefString &scriptUrl, int startLine) {
    if (!IsValid()) {
        return;
    }
    m_browser->SendToRenderer(engine_messages::Execute(m_id, code.ToString(), scriptUrl.ToString(), startLine));
}

void FrameImpl::SendProcessMessage(cef_process_id_t targetProcess, CefRefPtr<CefProcessMessage> message) {
    // Only the renderer is a target; other processes, null messages and invalid frames are dropped
    // silently.
    if (targetProcess != PID_RENDERER || !message || !IsValid()) {
        return;
    }
    // A message carrying its own document id keeps it; one with 0 is bound to the document
    // committed now, e.g. 0 with document 7 committed is sent for document 7.
    const int64_t documentId = message->GetDocumentId() != 0 ? message->GetDocumentId() : GetDocumentId();
    m_browser->SendToRenderer(engine_messages::Wrap(m_id, message, documentId));
}

BrowserImpl::BrowserImpl(int id, const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                         const CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> extraInfo,
                         CefRefPtr<CefRequestContext> requestContext, bool isPopup)
    : m_id(id), m_windowInfo(windowInfo), m_client(client), m_settings(settings), m_extraInfo(extraInfo),
      m_requestContext(requestContext), m_isPopup(isPopup) {}

bool BrowserImpl::IsValid() {
    return m_valid.load();
}

CefRefPtr<CefClient> BrowserImpl::GetClient() {
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_client;
}

CefRefPtr<CefLifeSpanHandler> BrowserImpl::LifeSpanHandler() {
    const CefRefPtr<CefClient> client = GetClient();
    return client ? client->GetLifeSpanHandler() : nullptr;
}

CefRefPtr<CefLoadHandler> BrowserImpl::LoadHandler() {
    const CefRefPtr<CefClient> client = GetClient();
    return client ? client->GetLoadHandler() : nullptr;
}

CefRefPtr<CefRequestHandler> BrowserImpl::RequestHandler() {
    const CefRefPtr<CefClient> client = GetClient();
    return client ? client->GetRequestHandler() : nullptr;
}

void BrowserImpl::ReleaseClient() {
    CefRefPtr<CefClient> client;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        // The client is moved into a local so its last release happens after m_clientMutex is
        // unlocked, and code run by that release can call GetClient without blocking on the lock.
        client = std::move(m_client);
        m_client = nullptr;
    }
}

CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() {
    return this;
}

CefRefPtr<CefBrowser> BrowserImpl::GetBrowser() {
    return this;
}

// Browsers are compared by id only, and a null browser is never the same.
bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    return that && that->GetIdentifier() == m_id;
}

// A browser has a document once its main frame has committed a non-empty URL.
bool BrowserImpl::HasDocument() {
    const CefRefPtr<FrameImpl> main = FindMainFrame();
    return main && !main->Url().empty();
}

CefRefPtr<FrameImpl> BrowserImpl::FindMainFrame() {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    // The main frame is the first entry; a dropped browser has none and gives null.
    return m_frames.empty() ? nullptr : m_frames.front();
}

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
    return FindMainFrame().get();
}

CefRefPtr<CefFrame> BrowserImpl::GetFocusedFrame() {
    return GetMainFrame();
}

CefRefPtr<FrameImpl> BrowserImpl::FindFrame(int64_t id) {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    for (const CefRefPtr<FrameImpl> &frame : m_frames) {
        if (frame->GetIdentifier() == id) {
            return frame;
        }
    }
    return nullptr;
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(int64_t identifier) {
    return FindFrame(identifier).get();
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString &name) {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    for (const CefRefPtr<FrameImpl> &frame : m_frames) {
        // With several frames of one name, the first in list order wins.
        if (frame->GetName() == name) {
            return frame.get();
        }
    }
    return nullptr;
}

size_t BrowserImpl::GetFrameCount() {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    return m_frames.size();
}

void BrowserImpl::GetFrameIdentifiers(std::vector<int64_t> &identifiers) {
    identifiers.clear();
    std::lock_guard<std::mutex> lock(m_framesMutex);
    for (const CefRefPtr<FrameImpl> &frame : m_frames) {
        identifiers.push_back(frame->GetIdentifier());
    }
}

void BrowserImpl::GetFrameNames(std::vector<CefString> &names) {
    names.clear();
    std::lock_guard<std::mutex> lock(m_framesMutex);
    for (const CefRefPtr<FrameImpl> &frame : m_frames) {
        names.push_back(frame->GetName());
    }
}

// Returns a copy so callers can walk the frames, and call into them, without holding
// m_framesMutex.
std::vector<CefRefPtr<FrameImpl>> BrowserImpl::Frames() {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    return m_frames;
}

CefRefPtr<FrameImpl> BrowserImpl::AddFrame(int64_t parentId, const std::string &name) {
    // The id is taken before m_framesMutex is locked, so the engine lock is never held inside the
    // frames lock here.
    CefRefPtr<FrameImpl> frame = new FrameImpl(this, NewFrameId(), parentId, name);
    std::lock_guard<std::mutex> lock(m_framesMutex);
    m_frames.push_back(frame);
    return frame;
}

void BrowserImpl::RemoveFrame(int64_t id) {
    std::lock_guard<std::mutex> lock(m_framesMutex);
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        // Only the frame with this id is detached and removed; its subframes stay in the list, and
        // an unknown id changes nothing.
        if ((*it)->GetIdentifier() == id) {
            (*it)->Detach();
            m_frames.erase(it);
            return;
        }
    }
}

bool BrowserImpl::SendToRenderer(const CefRefPtr<CefProcessMessage> &message) {
    // A pid of 0, before the renderer is set or after it ended, fails without sending.
    const pid_t pid = m_rendererPid.load();
    return pid > 0 && SendProcessMessage(pid, message);
}

bool BrowserImpl::TryCloseBrowser() {
    // The close is only queued, so this always reports that the browser has not closed yet.
    CloseBrowser(false);
    return false;
}

// Unload handlers do not exist here: a close that is not forced goes the
// same way. DoClose and OnBeforeClose come from the UI task queue, after the
// caller has returned.
void BrowserImpl::CloseBrowser(bool forceClose) {
    (void)forceClose;
    // A second request, or one for a browser already invalid, does nothing; the flag is set before
    // the task is posted, so repeats during the wait are ignored.
    if (m_closeRequested || !m_valid.load()) {
        return;
    }
    m_closeRequested = true;
    CefRefPtr<BrowserImpl> self(this);
    CefPostTask(TID_UI, [self] { self->FinishClose(); });
}

void BrowserImpl::FinishClose() {
    StopLoad();
    CefRefPtr<BrowserImpl> self(this);
    const CefRefPtr<CefLifeSpanHandler> lifeSpan = LifeSpanHandler();
    // The handler was fetched before the client can be released, and m_closing is set before
    // DoClose so that the renderer's end caused below is ignored by OnRendererEnded.
    m_closing = true;
    if (lifeSpan) {
        lifeSpan->DoClose(self);
    }
    PaintBrowserClosing(*this);
    const pid_t renderer = m_rendererPid.load();
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (ChildRecord &child : state.children) {
            // Only the channel of this browser's renderer, when it still has an open descriptor,
            // is shut down.
            if (child.info.pid == renderer && child.fd >= 0) {
                shutdown(child.fd, SHUT_RDWR); // the renderer reads end of file, releases its pages and ends
            }
        }
        // Once removed from the list, FindBrowser and FindBrowserByRenderer no longer see this
        // browser; self keeps it alive for the rest of the close.
        state.browsers.erase(std::remove(state.browsers.begin(), state.browsers.end(), self), state.browsers.end());
    }
    // Validity drops only after the list removal, and the frames are detached after that, so
    // OnBeforeClose sees an invalid browser with detached frames.
    m_valid = false;
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        frame->Detach();
    }
    LOG(INFO) << "Browser " << m_id << " closed";
    if (lifeSpan) {
        lifeSpan->OnBeforeClose(self);
    }
    ReleaseClient(); // a client that keeps its browser no longer keeps itself
}

void BrowserImpl::Drop() {
    // Unlike FinishClose, no handler is called and the frames list ends empty, not just detached.
    m_valid = false;
    ReleaseClient();
    m_closing = true;
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        frame->Detach();
    }
    std::lock_guard<std::mutex> lock(m_framesMutex);
    m_frames.clear();
}

CefRefPtr<BrowserImpl> FindBrowser(int browserId) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const CefRefPtr<BrowserImpl> &browser : state.browsers) {
        if (browser->Id() == browserId) {
            return browser;
        }
    }
    return nullptr;
}

CefRefPtr<BrowserImpl> FindBrowserByRenderer(pid_t pid) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const CefRefPtr<BrowserImpl> &browser : state.browsers) {
        if (browser->RendererPid() == pid) {
            return browser;
        }
    }
    return nullptr;
}

// Frame and document ids come from engine-wide counters, so they are unique across all browsers,
// not per browser.
int64_t NewFrameId() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.nextFrameId++;
}

int64_t NewDocumentId() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.nextDocumentId++;
}

void DropBrowsers() {
    EngineState &state = State();
    std::vector<CefRefPtr<BrowserImpl>> browsers;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The list is taken out under the engine lock and each browser is dropped after that lock
        // is released, so Drop and the clients it lets go do not run under it.
        browsers.swap(state.browsers);
    }
    for (const CefRefPtr<BrowserImpl> &browser : browsers) {
        browser->Drop();
    }
}

cef_termination_status_t TerminationStatusOf(int waitStatus) {
    // SIGKILL and SIGTERM count as killed, any other signal as a crash, and any normal exit,
    // whatever its code, as abnormal; e.g. SIGSEGV gives TS_PROCESS_CRASHED and exit 0 gives
    // TS_ABNORMAL_TERMINATION.
    if (WIFSIGNALED(waitStatus)) {
        const int signalNumber = WTERMSIG(waitStatus);
        return signalNumber == SIGKILL || signalNumber == SIGTERM ? TS_PROCESS_WAS_KILLED : TS_PROCESS_CRASHED;
    }
    return TS_ABNORMAL_TERMINATION;
}

void OnRendererEnded(pid_t pid, int waitStatus) {
    const CefRefPtr<BrowserImpl> browser = FindBrowserByRenderer(pid);
    if (!browser || browser->Closing()) {
        return; // other children, and renderers of closed browsers
    }
    // Clearing the pid first makes SendToRenderer fail and stops later lookups by this pid from
    // finding the browser.
    browser->SetRendererPid(0);
    // A renderer that ends with 0 while its browser is open still ended abnormally.
    const cef_termination_status_t status = TerminationStatusOf(waitStatus);
    LOG(WARNING) << "Renderer " << pid << " of browser " << browser->Id() << " ended, status " << int(status);
    browser->RendererEnded();
    const CefRefPtr<CefRequestHandler> handler = browser->RequestHandler();
    // The request handler hears of the end only after RendererEnded has run.
    if (handler) {
        handler->OnRenderProcessTerminated(browser.get(), status);
    }
}

} // namespace browser_engine

using namespace browser_engine;

bool CefBrowserHost::CreateBrowser(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client, const CefString &url,
                                   const CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> extraInfo,
                                   CefRefPtr<CefRequestContext> requestContext) {
    EngineState &state = State();
    // Creation is refused without a client, off the UI thread, or when tests have set the refuse
    // switch; a null request context falls back to the global one, and browsers made here are
    // never pop-ups.
    if (!client || !CefCurrentlyOn(TID_UI) || state.refuseCreateBrowser.load()) {
        LOG(WARNING) << "CreateBrowser refused";
        return false;
    }
    return CreateBrowserImpl(windowInfo, client, url.ToString(), settings, extraInfo,
                             requestContext ? requestContext : CefRequestContext::GetGlobalContext(), false) != nullptr;
}
