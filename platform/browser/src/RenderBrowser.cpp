// The render process's browser and frames.
#include "RenderBrowser.h"

#include "EngineMessages.h"
#include "RenderProcess.h"

#include <algorithm>

namespace browser_engine {

RenderFrame::RenderFrame(RenderBrowser *browser, int64_t id, int64_t parentId, const std::string &name)
    : m_browser(browser), m_id(id), m_parentId(parentId), m_name(name) {}

// Focus is recorded on the browser, so a frame is focused only while it is still attached and its
// id is the one the browser holds.
bool RenderFrame::IsFocused() {
    return m_attached && m_browser->FocusedFrameId() == m_id;
}

// A main frame (parent 0) or a detached frame gets null. The parent is looked up by id, so a
// parent that has been removed also gives null.
CefRefPtr<CefFrame> RenderFrame::GetParent() {
    return m_parentId != 0 && m_attached ? m_browser->FindFrame(m_parentId).get() : nullptr;
}

CefRefPtr<CefBrowser> RenderFrame::GetBrowser() {
    return m_browser;
}

// Nothing changes locally. A kNavigate message carries this frame's id, the URL at index 1 and
// false at index 2, and nothing is sent once the frame is detached or there is no current process.
void RenderFrame::LoadURL(const CefString &url) {
    RenderProcess *process = RenderProcess::Current();
    if (process != nullptr && m_attached) {
        CefRefPtr<CefProcessMessage> message = engine_messages::Make(engine_messages::kNavigate, m_id);
        message->GetArgumentList()->SetString(1, url);
        message->GetArgumentList()->SetBool(2, false);
        process->Send(message);
    }
}

void RenderFrame::ExecuteJavaScript(const CefString &code, const CefString &scriptUrl, int startLine) {
    if (m_page) {
        m_page->Execute(code.ToString(), scriptUrl.ToString(), startLine);
    }
}

// Makes a new wrapper on each call around the page's shared context, or null when there is no
// document.
CefRefPtr<CefV8Context> RenderFrame::GetV8Context() {
    return m_page ? new CefV8Context(m_page->Context()) : nullptr;
}

// Only messages meant for the browser process from an attached frame are sent, wrapped with this
// frame's id and the message's document id. Everything else is dropped without notice.
void RenderFrame::SendProcessMessage(cef_process_id_t targetProcess, CefRefPtr<CefProcessMessage> message) {
    RenderProcess *process = RenderProcess::Current();
    if (targetProcess == PID_BROWSER && message && m_attached && process != nullptr) {
        process->Send(engine_messages::Wrap(m_id, message, message->GetDocumentId()));
    }
}

// The order matters: the old document is unloaded first, which clears focus and releases its
// context, before the new PageContext exists. The context-created hook then runs before any page
// script.
void RenderFrame::Load(const PageLoad &load) {
    Unload();
    m_url = load.url;
    m_documentId = load.documentId;
    m_page.reset(new PageContext(*this, load));
    RenderProcess *process = RenderProcess::Current();
    const CefRefPtr<CefRenderProcessHandler> handler = process != nullptr ? process->Handler() : nullptr;
    if (handler) {
        // Entered while the hook runs, so it can make values and functions at once.
        const std::shared_ptr<CefV8ContextData> context = m_page->Context();
        const ContextScope scope(context);
        handler->OnContextCreated(m_browser, this, new CefV8Context(context));
    }
    // Checked again after the hook, so that scripts run only if the frame still holds a page.
    if (m_page) {
        m_page->RunScripts();
    }
}

// Focus that points into this frame is cleared first, so the browser never reports an element from
// a dropped document. The context is released before the PageContext is destroyed.
void RenderFrame::Unload() {
    if (!m_page) {
        return;
    }
    if (m_browser->FocusedFrameId() == m_id) {
        m_browser->SetFocus(*this, nullptr);
    }
    m_page->Release();
    m_page.reset();
    m_documentId = 0;
}

// After this, IsValid is false and LoadURL and SendProcessMessage do nothing.
void RenderFrame::Detach() {
    Unload();
    m_attached = false;
}

// The main frame has parent 0 and an empty name, so GetFrame("") finds it first.
RenderBrowser::RenderBrowser(int id, int64_t mainFrameId, bool isPopup)
    : m_id(id), m_mainFrameId(mainFrameId), m_isPopup(isPopup) {
    m_frames.push_back(new RenderFrame(this, mainFrameId, 0, std::string()));
}

// Asks the browser process to load the main frame's current URL again. There is no local re-run.
void RenderBrowser::Reload() {
    const CefRefPtr<RenderFrame> main = FindFrame(m_mainFrameId);
    if (main) {
        main->LoadURL(CefString(main->Url()));
    }
}

bool RenderBrowser::HasDocument() {
    const CefRefPtr<RenderFrame> main = FindFrame(m_mainFrameId);
    return main && main->Page() != nullptr;
}

CefRefPtr<CefFrame> RenderBrowser::GetMainFrame() {
    return FindFrame(m_mainFrameId).get();
}

// Falls back to the main frame when no frame has the focused id, for example after focus is
// cleared to 0.
CefRefPtr<CefFrame> RenderBrowser::GetFocusedFrame() {
    const CefRefPtr<RenderFrame> focused = FindFrame(m_focusedFrame);
    return focused ? focused.get() : GetMainFrame();
}

CefRefPtr<CefFrame> RenderBrowser::GetFrame(int64_t identifier) {
    return FindFrame(identifier).get();
}

// Returns the first match in list order, which puts the main frame ahead of sub-frames.
CefRefPtr<CefFrame> RenderBrowser::GetFrame(const CefString &name) {
    for (const CefRefPtr<RenderFrame> &frame : m_frames) {
        if (frame->GetName() == name) {
            return frame.get();
        }
    }
    return nullptr;
}

void RenderBrowser::GetFrameIdentifiers(std::vector<int64_t> &identifiers) {
    identifiers.clear();
    for (const CefRefPtr<RenderFrame> &frame : m_frames) {
        identifiers.push_back(frame->GetIdentifier());
    }
}

void RenderBrowser::GetFrameNames(std::vector<CefString> &names) {
    names.clear();
    for (const CefRefPtr<RenderFrame> &frame : m_frames) {
        names.push_back(frame->GetName());
    }
}

CefRefPtr<RenderFrame> RenderBrowser::FindFrame(int64_t id) {
    for (const CefRefPtr<RenderFrame> &frame : m_frames) {
        if (frame->GetIdentifier() == id) {
            return frame;
        }
    }
    return nullptr;
}

// An existing frame is returned as it is, even when parentId or name differ from the stored ones.
CefRefPtr<RenderFrame> RenderBrowser::EnsureFrame(int64_t id, int64_t parentId, const std::string &name) {
    CefRefPtr<RenderFrame> frame = FindFrame(id);
    if (!frame) {
        frame = new RenderFrame(this, id, parentId, name);
        m_frames.push_back(frame);
    }
    return frame;
}

// Unknown ids are ignored and the main frame is never removed. The local reference keeps the frame
// alive through Detach after it has been erased.
void RenderBrowser::RemoveFrame(int64_t id) {
    const auto found = std::find_if(m_frames.begin(), m_frames.end(),
                                    [id](const CefRefPtr<RenderFrame> &frame) { return frame->GetIdentifier() == id; });
    if (found == m_frames.end() || id == m_mainFrameId) {
        return;
    }
    const CefRefPtr<RenderFrame> frame = *found;
    m_frames.erase(found);
    frame->Detach();
}

void RenderBrowser::Close() {
    // Sub-frames first, the main frame last.
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        (*it)->Detach();
    }
    // Once this runs, GetMainFrame and GetFrameCount report no frames, and HasDocument is false.
    m_valid = false;
    m_frames.clear();
}

// Reports the new focused node when editability or the node changes.
void RenderBrowser::SetFocus(RenderFrame &frame, const PageElement *element) {
    // A null element clears focus entirely, giving frame 0 and an empty id. Setting the same pair
    // again returns early, so the handler hears only about changes.
    const int64_t frameId = element != nullptr ? frame.GetIdentifier() : 0;
    const std::string elementId = element != nullptr ? element->id : std::string();
    if (frameId == m_focusedFrame && elementId == m_focusedElement) {
        return;
    }
    m_focusedFrame = frameId;
    m_focusedElement = elementId;
    RenderProcess *process = RenderProcess::Current();
    const CefRefPtr<CefRenderProcessHandler> handler = process != nullptr ? process->Handler() : nullptr;
    if (!handler) {
        return;
    }
    // The node stays null when focus is cleared. Otherwise it carries the element's tag, its
    // attributes and whether IsEditableElement counts it as editable.
    CefRefPtr<CefDOMNode> node;
    if (element != nullptr) {
        CefDOMNode::AttributeMap attributes;
        for (const auto &attribute : element->attributes) {
            attributes[CefString(attribute.first)] = CefString(attribute.second);
        }
        node = new CefDOMNode(CefString(element->tag), attributes, IsEditableElement(*element));
    }
    handler->OnFocusedNodeChanged(this, &frame, node);
}

} // namespace browser_engine
