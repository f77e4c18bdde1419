// Stand-in for the page bridge's browser end until the bridge work lands.
#include "CefJSBridge.h"

#include "YqCefEvent.h"
#include "YqCefValueConvert.h"
#include "cef_process_message.h"

bool CefJSBridge::AddNativeFunction(const std::string &name) {
    m_names.insert(name);
    return true;
}

bool CefJSBridge::RemoveNativeFunction(const std::string &name) {
    m_names.erase(name);
    return true;
}

bool CefJSBridge::IsNativeFunction(const std::string &name) const {
    return m_names.count(name) != 0;
}

void CefJSBridge::SetBrowser(CefRefPtr<CefBrowser> browser) {
    m_browser = browser;
}

void CefJSBridge::SetTrustedOrigins(const std::vector<std::string> &origins) {
    m_trustedOrigins = origins;
}

bool CefJSBridge::TriggerEvent(const YqCefEvent &event, int64_t frameId) {
    if (event.eventName().isEmpty() || m_browser == nullptr) {
        return false;
    }
    const CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("YqCefClientBrowser.TriggerEvent");
    const CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, event.eventName().toStdString());
    YqCefEvent copy(event);
    for (int i = 0; i < copy.arguments().size(); ++i) {
        const CefRefPtr<CefValue> value = CefValue::Create();
        QVariantToCefValue(value.get(), &copy.arguments()[i]);
        args->SetValue(static_cast<size_t>(i) + 1, value);
    }
    std::vector<int64_t> targets;
    if (frameId == 0) {
        targets.push_back(m_browser->GetMainFrame()->GetIdentifier());
    } else if (frameId == -1) {
        m_browser->GetFrameIdentifiers(targets);
    } else {
        targets.push_back(frameId);
    }
    for (const int64_t id : targets) {
        const CefRefPtr<CefFrame> frame = m_browser->GetFrame(id);
        if (frame == nullptr) {
            return false;
        }
        frame->SendProcessMessage(PID_RENDERER, message->Copy());
    }
    return true;
}
