/*
 * Keeps, for one browser, the native function names its pages may call and the list of trusted
 * origins, and sends events to its frames. TriggerEvent builds one message from the event's name
 * and converted arguments, then sends a copy to each target frame that is valid and whose URL the
 * trusted list covers. Nothing is delivered until SetBrowser has given it a valid browser.
 * BrowserHandler asks IsNativeFunction before it hands a page call on.
 */
#include "CefJSBridge.h"

#include "YqCefUrlOrigin.h"
#include "YqCefValueConvert.h"
#include "cef_log.h"
#include "cef_process_message.h"

#include <algorithm>

namespace {

const char *const kTriggerEventMessage = "YqCefClientBrowser.TriggerEvent";

// Argument 0 is the event name, and the event's arguments follow from index 1 in order. For
// example, event "x" with (5, "a") becomes ["x", 5, "a"].
CefRefPtr<CefProcessMessage> EventMessage(const YqCefEvent &event) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kTriggerEventMessage);
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    arguments->SetString(0, CefString(event.eventName().toUtf8().toStdString()));
    const QList<QVariant> values = const_cast<YqCefEvent &>(event).arguments();
    for (int i = 0; i < values.size(); ++i) {
        CefRefPtr<CefValue> value = CefValue::Create();
        QVariantToCefValue(value.get(), &values[i]);
        arguments->SetValue(size_t(i) + 1, value);
    }
    return message;
}

} // namespace

// The names form a set, so adding a name twice or removing an unknown one changes nothing; this is
// why both always return true.
bool CefJSBridge::AddNativeFunction(const std::string &name) {
    m_nativeFunctions.insert(name);
    return true;
}

bool CefJSBridge::RemoveNativeFunction(const std::string &name) {
    m_nativeFunctions.erase(name);
    return true;
}

bool CefJSBridge::IsNativeFunction(const std::string &name) const {
    return m_nativeFunctions.count(name) != 0;
}

void CefJSBridge::SetBrowser(CefRefPtr<CefBrowser> browser) {
    m_browser = browser;
}

// Each origin is normalised by UrlTrustEntry. Empty results are dropped, and entries that
// normalise alike are kept once, in first-seen order.
void CefJSBridge::SetTrustedOrigins(const std::vector<std::string> &origins) {
    m_trustedOrigins.clear();
    for (const std::string &origin : origins) {
        const std::string entry = UrlTrustEntry(origin);
        if (!entry.empty() &&
            std::find(m_trustedOrigins.begin(), m_trustedOrigins.end(), entry) == m_trustedOrigins.end()) {
            m_trustedOrigins.push_back(entry);
        }
    }
}

std::string CefJSBridge::OriginOf(const std::string &url) {
    return UrlOrigin(url);
}

bool CefJSBridge::IsTrustedFrame(const CefRefPtr<CefFrame> &frame) const {
    // One trust rule for page calls and page events.
    return IsTrustedUrl(m_trustedOrigins, frame->GetURL().ToString());
}

bool CefJSBridge::TriggerEvent(const YqCefEvent &event, int64_t frameId) {
    if (event.eventName().isEmpty()) {
        return false;
    }
    // The message is built once, and every target gets its own copy of it.
    const CefRefPtr<CefProcessMessage> message = EventMessage(event);
    if (!m_browser || !m_browser->IsValid()) {
        LOG(WARNING) << "CefJSBridge::TriggerEvent browser: " << static_cast<const void *>(m_browser.get())
                     << " browser.IsValid(): False";
        return false;
    }
    std::vector<int64_t> targets;
    // 0 targets only the main frame, -1 targets every frame the browser reports, and any other
    // value targets that single frame id.
    if (frameId == 0) {
        const CefRefPtr<CefFrame> mainFrame = m_browser->GetMainFrame();
        if (!mainFrame) {
            LOG(WARNING) << "CefJSBridge::TriggerEvent frame: " << static_cast<const void *>(nullptr);
            return false;
        }
        targets.push_back(mainFrame->GetIdentifier());
    } else if (frameId == -1) {
        m_browser->GetFrameIdentifiers(targets);
    } else {
        targets.push_back(frameId);
    }
    for (const int64_t id : targets) {
        // A process message can't be sent again once it has been sent, so each frame gets a fresh
        // copy.
        CefRefPtr<CefProcessMessage> copy = message->Copy();
        CefRefPtr<CefFrame> frame = m_browser->GetFrame(id);
        // A missing frame ends the whole call with false, even if earlier frames already got the
        // event. Invalid or untrusted frames are only skipped, and the result stays true.
        if (!frame) {
            LOG(WARNING) << "CefJSBridge::TriggerEvent frame: " << static_cast<const void *>(frame.get());
            return false;
        }
        if (!frame->IsValid()) {
            continue;
        }
        if (!IsTrustedFrame(frame)) {
            LOG(WARNING) << "CefJSBridge::TriggerEvent untrusted frame";
            continue;
        }
        frame->SendProcessMessage(PID_RENDERER, copy);
    }
    return true;
}
