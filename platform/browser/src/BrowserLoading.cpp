// Loading of frames in the browser process.
// (First form: navigation is reported, the document is not loaded yet.)
#include "BrowserImpl.h"
#include "EngineMessages.h"
#include "EngineState.h"
#include "cef_log.h"

namespace browser_engine {

bool BrowserImpl::CanGoBack() {
    return m_historyIndex > 0;
}

bool BrowserImpl::CanGoForward() {
    return m_historyIndex + 1 < m_history.size();
}

void BrowserImpl::GoBack() {}

void BrowserImpl::GoForward() {}

bool BrowserImpl::IsLoading() {
    return m_loading;
}

void BrowserImpl::Reload() {}

void BrowserImpl::ReloadIgnoreCache() {
    Reload();
}

void BrowserImpl::StopLoad() {}

void BrowserImpl::Navigate(const CefRefPtr<FrameImpl> &frame, const std::string &url, bool userGesture,
                           cef_transition_type_t transition) {
    (void)transition;
    LOG(INFO) << "Navigate frame " << frame->GetIdentifier() << " to " << url << " gesture " << userGesture;
}

void BrowserImpl::OnRendererMessage(const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<FrameImpl> frame = FindFrame(engine_messages::FrameIdOf(message));
    if (!frame) {
        return;
    }
    if (message->GetName().ToString() == engine_messages::kFrameMessage) {
        const CefRefPtr<CefProcessMessage> inner = engine_messages::Unwrap(message);
        if (inner) {
            m_client->OnProcessMessageReceived(this, frame.get(), PID_RENDERER, inner);
        }
    }
}

void BrowserImpl::RendererEnded() {
    m_loading = false;
}

} // namespace browser_engine
