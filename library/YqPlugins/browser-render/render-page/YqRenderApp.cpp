/*
 * Implements the render-process hooks by passing each one, with this application as the first
 * argument, to every delegate in the set. The constructor fills the set through the default
 * delegate factory. Plain hooks reach all delegates. GetLoadHandler and OnProcessMessageReceived
 * stop at the first delegate that answers, so which one wins depends on the set's order, which
 * goes by pointer and not by registration.
 */
#include "YqRenderApp.h"

#include "CefViewDefaultRenderDelegate.h"

YqRenderApp::YqRenderApp(const std::string &bridgeObjectName) : m_bridgeObjectName(bridgeObjectName) {
    // m_bridgeObjectName is already set here, because the initializer list runs before the body.
    CefViewDefaultRenderDelegate::CreateBrowserDelegate(m_delegates, m_bridgeObjectName);
}

void YqRenderApp::OnWebKitInitialized() {
    for (const auto &delegate : m_delegates) {
        // Passing this builds a reference-counted pointer, so the application holds one extra
        // reference for the length of each call.
        delegate->OnWebKitInitialized(this);
    }
}

void YqRenderApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) {
    for (const auto &delegate : m_delegates) {
        delegate->OnBrowserCreated(this, browser, extraInfo);
    }
}

void YqRenderApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
    for (const auto &delegate : m_delegates) {
        delegate->OnBrowserDestroyed(this, browser);
    }
}

CefRefPtr<CefLoadHandler> YqRenderApp::GetLoadHandler() {
    for (const auto &delegate : m_delegates) {
        // The first non-null handler is returned and later delegates are not asked; null when no
        // delegate has one.
        if (CefRefPtr<CefLoadHandler> handler = delegate->GetLoadHandler(this)) {
            return handler;
        }
    }
    return nullptr;
}

void YqRenderApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
    for (const auto &delegate : m_delegates) {
        delegate->OnContextCreated(this, browser, frame, context);
    }
}

void YqRenderApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) {
    for (const auto &delegate : m_delegates) {
        delegate->OnContextReleased(this, browser, frame, context);
    }
}

void YqRenderApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                      CefRefPtr<CefV8StackTrace> stackTrace) {
    for (const auto &delegate : m_delegates) {
        delegate->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
    }
}

void YqRenderApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefDOMNode> node) {
    for (const auto &delegate : m_delegates) {
        delegate->OnFocusedNodeChanged(this, browser, frame, node);
    }
}

bool YqRenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) {
    for (const auto &delegate : m_delegates) {
        // A delegate returning true consumes the message: later delegates never see it, and the
        // engine is told it was handled.
        if (delegate->OnProcessMessageReceived(this, browser, frame, sourceProcess, message)) {
            return true;
        }
    }
    return false;
}
