#pragma once

// Loading notices, on the UI thread (the render process has its own,
// through CefRenderProcessHandler::GetLoadHandler, not called here).

#include "cef_browser.h"

class CefLoadHandler : public virtual CefBaseRefCounted {
public:
    using ErrorCode = cef_errorcode_t;
    using TransitionType = cef_transition_type_t;

    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward) {
        (void)browser;
        (void)isLoading;
        (void)canGoBack;
        (void)canGoForward;
    }
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transitionType) {
        (void)browser;
        (void)frame;
        (void)transitionType;
    }
    // After the frame's document and its scripts have run.
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
        (void)browser;
        (void)frame;
        (void)httpStatusCode;
    }
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                             const CefString &errorText, const CefString &failedUrl) {
        (void)browser;
        (void)frame;
        (void)errorCode;
        (void)errorText;
        (void)failedUrl;
    }
};
