#pragma once

// Browser-level request hooks: navigation (UI thread), the per-request
// handler (IO thread) and the end of the renderer (UI thread).

#include "cef_resource_request_handler.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
public:
    using TerminationStatus = cef_termination_status_t;
    using WindowOpenDisposition = cef_window_open_disposition_t;

    // Before a frame navigates; true cancels the navigation (the page stays).
    // userGesture: the navigation comes from a user's click.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                bool userGesture, bool isRedirect) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)userGesture;
        (void)isRedirect;
        return false;
    }
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &targetUrl,
                                  WindowOpenDisposition targetDisposition, bool userGesture) {
        (void)browser;
        (void)frame;
        (void)targetUrl;
        (void)targetDisposition;
        (void)userGesture;
        return false;
    }
    virtual CefRefPtr<CefResourceRequestHandler>
    GetResourceRequestHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              bool isNavigation, bool isDownload, const CefString &requestInitiator,
                              bool &disableDefaultHandling) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)isNavigation;
        (void)isDownload;
        (void)requestInitiator;
        (void)disableDefaultHandling;
        return nullptr;
    }
    virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // The browser's renderer ended while the browser was open.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
        (void)browser;
        (void)status;
    }
};
