// Loading of frames in the browser process: navigation checks, the
// document and its scripts, sub-frames, and the load notices.
#include "BrowserImpl.h"
#include "EngineMessages.h"
#include "EngineState.h"
#include "PageModel.h"
#include "ResourceFetch.h"
#include "cef_log.h"
#include "cef_task.h"

#include <QUrl>

namespace browser_engine {

namespace {

std::string Resolve(const std::string &base, const std::string &url) {
    return QUrl(QString::fromStdString(base)).resolved(QUrl(QString::fromStdString(url))).toString().toStdString();
}

// Unlisted codes all report "net::ERR_FAILED".
CefString ErrorText(cef_errorcode_t error) {
    switch (error) {
    case ERR_ABORTED:
        return "net::ERR_ABORTED";
    case ERR_FILE_NOT_FOUND:
        return "net::ERR_FILE_NOT_FOUND";
    case ERR_NAME_NOT_RESOLVED:
        return "net::ERR_NAME_NOT_RESOLVED";
    case ERR_CONNECTION_REFUSED:
        return "net::ERR_CONNECTION_REFUSED";
    case ERR_TIMED_OUT:
        return "net::ERR_TIMED_OUT";
    case ERR_CERT_AUTHORITY_INVALID:
        return "net::ERR_CERT_AUTHORITY_INVALID";
    case ERR_UNKNOWN_URL_SCHEME:
        return "net::ERR_UNKNOWN_URL_SCHEME";
    default:
        return "net::ERR_FAILED";
    }
}

} // namespace

// A fetched document on its way to the renderer.
struct BrowserImpl::Document {
    CefRefPtr<FrameImpl> frame;
    // The frame's load sequence when this load began. Any later BeginLoad or cancel makes it
    // differ, which marks the document stale.
    uint64_t sequence = 0;
    cef_transition_type_t transition = TT_EXPLICIT;
    std::string url;
    int status = 0;
    std::string html;
    PageModel model;
    std::vector<std::string> scriptUrls; // the src scripts, in document order
    // Gets one entry per fetched src script, so its size is also the index of the next script to
    // fetch.
    CefRefPtr<CefListValue> scripts = CefListValue::Create();
};

bool BrowserImpl::CanGoBack() {
    // False when the history is empty, because index 0 is not above 0.
    return m_historyIndex > 0 && m_historyIndex < m_history.size();
}

bool BrowserImpl::CanGoForward() {
    return m_historyIndex + 1 < m_history.size();
}

void BrowserImpl::GoBack() {
    const CefRefPtr<FrameImpl> main = FindMainFrame();
    if (CanGoBack() && main) {
        --m_historyIndex;
        // The index moves before the load. The transition's forward-back flag keeps CommitDocument
        // from adding a history entry.
        Navigate(main, m_history[m_historyIndex], false, cef_transition_type_t(TT_EXPLICIT | TT_FORWARD_BACK_FLAG));
    }
}

void BrowserImpl::GoForward() {
    const CefRefPtr<FrameImpl> main = FindMainFrame();
    if (CanGoForward() && main) {
        ++m_historyIndex;
        Navigate(main, m_history[m_historyIndex], false, cef_transition_type_t(TT_EXPLICIT | TT_FORWARD_BACK_FLAG));
    }
}

bool BrowserImpl::IsLoading() {
    return m_loading;
}

void BrowserImpl::Reload() {
    const CefRefPtr<FrameImpl> main = FindMainFrame();
    // A main frame with no URL yet, or no main frame, is not reloaded. TT_RELOAD leaves the
    // history as it is.
    if (main && !main->Url().empty()) {
        Navigate(main, main->Url(), false, TT_RELOAD);
    }
}

void BrowserImpl::ReloadIgnoreCache() {
    // Same path as Reload; no cache is bypassed here.
    Reload();
}

void BrowserImpl::StopLoad() {
    // Cancels only frames that are loading, then reports the new overall state.
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        if (frame->Loading()) {
            frame->CancelLoad();
        }
    }
    UpdateLoadingState();
}

void BrowserImpl::UpdateLoadingState() {
    bool loading = false;
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        // The browser is loading while any frame is, e.g. an idle main frame with one loading
        // sub-frame counts as loading.
        loading = loading || frame->Loading();
    }
    // The handler hears only real changes, and none once the browser is invalid.
    if (loading == m_loading || !m_valid.load()) {
        return;
    }
    m_loading = loading;
    const CefRefPtr<CefLoadHandler> handler = LoadHandler();
    if (handler) {
        handler->OnLoadingStateChange(this, loading, CanGoBack(), CanGoForward());
    }
}

void BrowserImpl::Navigate(const CefRefPtr<FrameImpl> &frame, const std::string &url, bool userGesture,
                           cef_transition_type_t transition) {
    // Closed or invalid browsers and frames drop the navigation before any handler sees it.
    if (!m_valid.load() || m_closing || !frame || !frame->IsValid()) {
        return;
    }
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(CefString(url));
    request->SetResourceType(frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME);
    request->SetTransitionType(transition);
    // Read-only, so OnBeforeBrowse can inspect the request but not change it.
    request->SetReadOnly(true);
    const CefRefPtr<CefRequestHandler> handler = RequestHandler();
    if (handler && handler->OnBeforeBrowse(this, frame.get(), request, userGesture, false)) {
        LOG(INFO) << "Navigation of frame " << frame->GetIdentifier() << " to " << url << " cancelled";
        return;
    }
    // OnBeforeBrowse may have closed the browser or removed the frame.
    if (!m_valid.load() || !frame->IsValid()) {
        return; // closed from inside the handler
    }
    // Starts a new load sequence for the frame. It makes any earlier fetch or script chain for the
    // frame stale, and the callback carries the new value.
    const uint64_t sequence = frame->BeginLoad();
    UpdateLoadingState();
    // The captured reference keeps the browser alive until the fetch calls back.
    CefRefPtr<BrowserImpl> self(this);
    FetchResource(self, frame, url, frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME, true,
                  [self, frame, sequence, transition](const FetchResult &result) {
                      self->OnDocumentFetched(frame, sequence, transition, result);
                  });
}

void BrowserImpl::OnDocumentFetched(const CefRefPtr<FrameImpl> &frame, uint64_t sequence,
                                    cef_transition_type_t transition, const FetchResult &result) {
    // A result for an older load, or for a frame that was stopped or removed, is dropped without
    // any notice.
    if (!m_valid.load() || !frame->IsValid() || frame->LoadSequence() != sequence) {
        return;
    }
    if (result.error != ERR_NONE) {
        // On error the load ends here. OnLoadStart and OnLoadEnd are not called; only OnLoadError
        // is.
        frame->EndLoad();
        LOG(WARNING) << "Load of " << result.finalUrl << " failed: " << ErrorText(result.error).ToString();
        const CefRefPtr<CefLoadHandler> handler = LoadHandler();
        if (handler) {
            handler->OnLoadError(this, frame.get(), result.error, ErrorText(result.error), CefString(result.finalUrl));
        }
        UpdateLoadingState();
        return;
    }
    std::shared_ptr<Document> document = std::make_shared<Document>();
    document->frame = frame;
    document->sequence = sequence;
    document->transition = transition;
    document->url = result.finalUrl;
    document->status = result.status;
    document->html = result.body;
    // Inline scripts have an empty src and are skipped here. src scripts are resolved against the
    // final URL, not the one requested.
    document->model = ParsePage(result.body);
    for (const PageScript &script : document->model.scripts) {
        if (!script.src.empty()) {
            document->scriptUrls.push_back(Resolve(document->url, script.src));
        }
    }
    FetchScripts(document);
}

// The src scripts one after another, each through the same hooks as a document.
void BrowserImpl::FetchScripts(const std::shared_ptr<Document> &document) {
    // Rechecked on each step, so a newer load or a stop ends the chain before commit.
    if (!m_valid.load() || document->frame->LoadSequence() != document->sequence) {
        return;
    }
    const size_t next = document->scripts->GetSize();
    // Once every src script has an entry, or the page has none, the document is committed.
    if (next >= document->scriptUrls.size()) {
        CommitDocument(document);
        return;
    }
    CefRefPtr<BrowserImpl> self(this);
    const std::string url = document->scriptUrls[next];
    FetchResource(self, document->frame, url, RT_SCRIPT, false, [self, document, url](const FetchResult &result) {
        CefRefPtr<CefListValue> entry = CefListValue::Create();
        entry->SetString(0, CefString(url));
        // Each entry is [url, body, ok]. A failed fetch stores an empty body. A fetched 404 keeps
        // its body but has ok false, because ok needs no error and a status below 400.
        entry->SetString(1, CefString(result.error == ERR_NONE ? result.body : std::string()));
        entry->SetBool(2, result.error == ERR_NONE && (result.status < 400));
        CefRefPtr<CefValue> value = CefValue::Create();
        value->SetList(entry);
        // Appends at the end, which advances `next` for the call that follows and keeps the
        // document's script order.
        document->scripts->SetValue(document->scripts->GetSize(), value);
        self->FetchScripts(document);
    });
}

void BrowserImpl::CommitDocument(const std::shared_ptr<Document> &document) {
    const CefRefPtr<FrameImpl> &frame = document->frame;
    // Only a new main-frame load adds history. Back, forward, reload and sub-frame loads leave it
    // alone.
    const bool historyMove = (document->transition & TT_FORWARD_BACK_FLAG) != 0;
    const bool reload = (document->transition & TT_SOURCE_MASK) == TT_RELOAD;
    if (frame->IsMain() && !historyMove && !reload) {
        // Drops the forward entries. E.g. [A,B,C] at index 0 becomes [A], then D is pushed, giving
        // [A,D] at index 1. On an empty history the index is 0, so nothing is resized.
        if (m_historyIndex < m_history.size()) {
            m_history.resize(m_historyIndex + 1);
        }
        m_history.push_back(document->url);
        m_historyIndex = m_history.size() - 1;
    }
    // Each commit gets a fresh id. kSetCookie messages from the renderer are checked against it.
    const int64_t documentId = NewDocumentId();
    frame->Commit(document->url, documentId);
    frame->SetStatus(document->status);
    if (frame->IsMain()) {
        m_bodyBgColor = document->model.bodyBgcolor; // the painting side's page colour
    }
    // The previous document's sub-frames go before any new ones are added below.
    RemoveSubframes(frame->GetIdentifier());
    const CefRefPtr<CefLoadHandler> handler = LoadHandler();
    if (handler) {
        handler->OnLoadStart(this, frame.get(), cef_transition_type_t(document->transition));
    }
    // OnLoadStart may have closed the browser or started another load, which would make this
    // commit stale.
    if (!m_valid.load() || !frame->IsValid() || frame->LoadSequence() != document->sequence) {
        return;
    }
    CefRefPtr<CefProcessMessage> load = engine_messages::Make(engine_messages::kLoad, frame->GetIdentifier());
    const CefRefPtr<CefListValue> arguments = load->GetArgumentList();
    arguments->SetDouble(1, double(frame->ParentId()));
    arguments->SetString(2, frame->GetName());
    arguments->SetString(3, CefString(document->url));
    arguments->SetString(4, CefString(document->html));
    CefRefPtr<CefValue> scripts = CefValue::Create();
    scripts->SetList(document->scripts);
    arguments->SetValue(5, scripts);
    arguments->SetString(6, CefString(ScriptCookies(document->url)));
    // The sequence is cut to 31 bits to fit an int. OnFrameLoaded compares using the same mask.
    arguments->SetInt(7, int(document->sequence & 0x7fffffff));
    arguments->SetDouble(8, double(documentId));
    // With no renderer the load ends here without OnLoadEnd or OnLoadError.
    if (!SendToRenderer(load)) {
        LOG(WARNING) << "Browser " << m_id << " has no renderer for " << document->url;
        frame->EndLoad();
        UpdateLoadingState();
        return;
    }
    // Child frames are added only after the renderer has the parent's load. A frame with no src
    // loads about:blank.
    for (const PageFrame &child : document->model.frames) {
        const CefRefPtr<FrameImpl> sub = AddFrame(frame->GetIdentifier(), child.name);
        const std::string url = child.src.empty() ? std::string("about:blank") : Resolve(document->url, child.src);
        Navigate(sub, url, false, TT_AUTO_SUBFRAME);
    }
}

// Removes descendants depth-first, so a child's own children go before it. A parentId of 0 removes
// nothing.
void BrowserImpl::RemoveSubframes(int64_t parentId) {
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        if (frame->ParentId() == parentId && parentId != 0) {
            RemoveSubframes(frame->GetIdentifier());
            // The renderer is told about each removal before the frame's load is cancelled and the
            // frame is dropped.
            SendToRenderer(engine_messages::Make(engine_messages::kFrameGone, frame->GetIdentifier()));
            frame->CancelLoad();
            RemoveFrame(frame->GetIdentifier());
        }
    }
}

void BrowserImpl::OnFrameLoaded(const CefRefPtr<FrameImpl> &frame, uint64_t sequence) {
    // Ignores a loaded notice for a frame that is not loading, or for an older load, comparing the
    // masked sequence.
    if (!frame->Loading() || int(frame->LoadSequence() & 0x7fffffff) != int(sequence)) {
        return;
    }
    frame->EndLoad();
    const CefRefPtr<CefLoadHandler> handler = LoadHandler();
    if (handler) {
        handler->OnLoadEnd(this, frame.get(), frame->Status());
    }
    // Painting starts only once the main frame has loaded; sub-frames do not start it.
    if (frame->IsMain() && m_valid.load()) {
        PaintMainFrameLoaded(*this);
    }
    UpdateLoadingState();
}

void BrowserImpl::OnRendererMessage(const CefRefPtr<CefProcessMessage> &message) {
    // Messages for an unknown frame, or that arrive after the browser is invalid, are dropped.
    const CefRefPtr<FrameImpl> frame = FindFrame(engine_messages::FrameIdOf(message));
    if (!frame || !m_valid.load()) {
        return;
    }
    const std::string name = message->GetName().ToString();
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    if (name == engine_messages::kFrameMessage) {
        const CefRefPtr<CefProcessMessage> inner = engine_messages::Unwrap(message);
        const CefRefPtr<CefClient> client = GetClient();
        if (inner && client) {
            // Only the unwrapped inner message reaches the client, and it is reported as coming
            // from the renderer.
            client->OnProcessMessageReceived(this, frame.get(), PID_RENDERER, inner);
        }
    } else if (name == engine_messages::kLoaded) {
        OnFrameLoaded(frame, uint64_t(arguments->GetInt(1)));
    } else if (name == engine_messages::kNavigate) {
        const bool gesture = arguments->GetBool(2);
        // A navigation the renderer asks for is a link transition, with the gesture flag the
        // renderer sent.
        Navigate(frame, arguments->GetString(1).ToString(), gesture, TT_LINK);
    } else if (name == engine_messages::kPopup) {
        // Arguments 1 to 3 are the pop-up's URL, target name and gesture flag.
        RequestPopup(*this, frame, arguments->GetString(1).ToString(), arguments->GetString(2).ToString(),
                     arguments->GetBool(3));
    } else if (name == engine_messages::kSetCookie) {
        // The cookie is stored for the committed document's URL: a page the
        // renderer is still replacing must not set cookies for the next one.
        if (arguments->GetType(2) != VTYPE_DOUBLE || arguments->GetDouble(2) != double(frame->GetDocumentId())) {
            LOG(WARNING) << "Cookie of a document no longer committed in frame " << frame->GetIdentifier()
                         << " dropped";
            return;
        }
        // The URL of the committed document is read now, on this thread, before the store is
        // posted.
        const std::string url = frame->Url();
        const std::string line = arguments->GetString(1).ToString();
        // The URL and line are captured by value, so the IO task is not affected by a later commit
        // in this frame.
        CefPostTask(TID_IO, [url, line] { StoreCookieLine(url, line, true); });
    }
}

void BrowserImpl::RendererEnded() {
    // Every frame's load is cancelled without OnLoadError or OnLoadEnd. The only notice is the
    // loading-state change.
    for (const CefRefPtr<FrameImpl> &frame : Frames()) {
        frame->CancelLoad();
    }
    UpdateLoadingState();
}

} // namespace browser_engine
