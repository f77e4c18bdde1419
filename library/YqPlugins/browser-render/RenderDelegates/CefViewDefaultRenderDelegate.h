#pragma once

// The render delegate every render process registers: one page bridge client
// per frame script context, focus changes reported to the browser process,
// and events from the browser process delivered to the page's listeners.

#include "CefViewClient.h"
#include "YqRenderApp.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace CefViewDefaultRenderDelegate {

class RenderDelegate : public YqRenderApp::RenderDelegate {
public:
    explicit RenderDelegate(const std::string &bridgeObjectName) : m_bridgeObjectName(bridgeObjectName) {}

    void OnContextCreated(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    void OnFocusedNodeChanged(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override;
    bool OnProcessMessageReceived(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) override;

private:
    std::string m_bridgeObjectName;
    std::unordered_map<int64_t, CefRefPtr<CefViewClient>> m_frameClients;
    bool m_lastEditable = false;
};

// Adds the default delegate, made with the bridge object name, to the set.
void CreateBrowserDelegate(YqRenderApp::RenderDelegateSet &delegates, const std::string &bridgeObjectName);

} // namespace CefViewDefaultRenderDelegate
