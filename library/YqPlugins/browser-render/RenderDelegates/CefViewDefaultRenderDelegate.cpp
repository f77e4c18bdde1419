/*
 * Keeps one CefViewClient per frame identifier, made when the frame's script context is created
 * and dropped when it is released. It routes traffic between the page and the browser process.
 * Focus changes go to the browser process only when the editable state flips. Trigger-event
 * messages from the browser process are checked and split into an event name and the remaining
 * arguments. They reach the frame's client only when its document id matches the message's.
 */
#include "CefViewDefaultRenderDelegate.h"

#include "cef_log.h"

namespace CefViewDefaultRenderDelegate {

namespace {

const char *const kTriggerEventMessage = "YqCefClientBrowser.TriggerEvent";
const char *const kFocusedNodeChangedMessage = "CefViewClientRender.FocusedNodeChanged";

} // namespace

void RenderDelegate::OnContextCreated(CefRefPtr<YqRenderApp>, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context> context) {
    // The line goes to the page's own console.
    frame->ExecuteJavaScript("console.info('[JSRuntime]:frame context created')", frame->GetURL(), 0);
    const int64_t id = frame->GetIdentifier();
    // A frame that already has a client keeps it, and the new context gets no bridge of its own.
    if (m_frameClients.count(id) != 0) {
        return;
    }
    // Values are made in the entered context; entering again is harmless
    // where the engine has entered it already.
    const bool entered = context->Enter();
    // The client puts its functions on the global object while the context is entered.
    m_frameClients[id] = new CefViewClient(browser, frame, context->GetGlobal(), m_bridgeObjectName);
    if (entered) {
        context->Exit();
    }
}

void RenderDelegate::OnContextReleased(CefRefPtr<YqRenderApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefV8Context>) {
    // The map's reference is dropped; when the last reference goes, the client is destroyed and
    // its handler detached.
    m_frameClients.erase(frame->GetIdentifier());
}

void RenderDelegate::OnFocusedNodeChanged(CefRefPtr<YqRenderApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefDOMNode> node) {
    // A null node counts as not editable.
    const bool editable = node && node->IsEditable();
    // The last state is shared by every frame this delegate serves, so focus moving between two
    // editable fields sends nothing.
    if (editable == m_lastEditable) {
        return;
    }
    m_lastEditable = editable;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
    message->GetArgumentList()->SetBool(0, editable);
    if (frame) {
        frame->SendProcessMessage(PID_BROWSER, message);
    }
}

bool RenderDelegate::OnProcessMessageReceived(CefRefPtr<YqRenderApp>, CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefFrame> frame, cef_process_id_t sourceProcess,
                                              CefRefPtr<CefProcessMessage> message) {
    // Messages with other names are left unhandled here by returning false.
    if (message->GetName().ToString() != kTriggerEventMessage) {
        return false;
    }
    // Events carry the program's data; only the browser process may send them.
    if (sourceProcess != PID_BROWSER) {
        LOG(WARNING) << "Event message not from the browser process ignored";
        return false;
    }
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList()->Copy();
    if (arguments->GetSize() == 0) {
        LOG(ERROR) << "Invalid message arguments, event name is required";
        // Malformed event messages are logged and still reported as handled.
        return true;
    }
    if (arguments->GetType(0) != VTYPE_STRING) {
        LOG(ERROR) << "Invalid message arguments, invalid type for event name";
        return true;
    }
    const CefString eventName = arguments->GetString(0);
    CefRefPtr<CefListValue> eventArguments = CefListValue::Create();
    // The event name is removed and the rest shift down one place: for example ["resize", 800,
    // 600] becomes event "resize" with [800, 600].
    for (size_t i = 1; i < arguments->GetSize(); ++i) {
        eventArguments->SetValue(i - 1, arguments->GetValue(i));
    }
    // A message for a frame without a client is handled without delivering anything.
    if (browser && frame) {
        const auto found = m_frameClients.find(frame->GetIdentifier());
        if (found != m_frameClients.end() && found->second->DocumentId() != message->GetDocumentId()) {
            // Sent for the document the browser process had committed, which
            // is not the one this frame runs.
            LOG(WARNING) << "Event for another document of the frame dropped";
        } else if (found != m_frameClients.end()) {
            // Held for the dispatch: a listener may navigate the frame away.
            const CefRefPtr<CefViewClient> client = found->second;
            client->DispatchEvent(eventName, eventArguments);
        }
    }
    return true;
}

void CreateBrowserDelegate(YqRenderApp::RenderDelegateSet &delegates, const std::string &bridgeObjectName) {
    // The delegate passes the bridge name on to every client it makes.
    delegates.insert(new RenderDelegate(bridgeObjectName));
}

} // namespace CefViewDefaultRenderDelegate
