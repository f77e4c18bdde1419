/*
 * Gives each per-request hook a do-nothing default, so a subclass overrides only the hooks it
 * needs. Getters return null, meaning no filter or handler; OnBeforeResourceLoad lets the load
 * continue; OnResourceResponse returns false; and the notification hooks ignore their arguments.
 */
#pragma once

// Per-request hooks, called on the IO thread for every load of a browser
// (main and sub-frames, scripts) when CefRequestHandler hands one out.

#include "cef_browser.h"
#include "cef_resource_handler.h"

// Neither filter interface has members here, so a getter that returns null is the only way to say
// that no filter applies.
class CefCookieAccessFilter : public virtual CefBaseRefCounted {};
class CefResponseFilter : public virtual CefBaseRefCounted {};

class CefResourceRequestHandler : public virtual CefBaseRefCounted {
public:
    // The default returns null, so no cookie filter is attached to the request.
    virtual CefRefPtr<CefCookieAccessFilter>
    GetCookieAccessFilter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) {
        (void)browser;
        (void)frame;
        (void)request;
        // Null here means no cookie filter for this request.
        return nullptr;
    }
    // RV_CONTINUE: go on now; RV_CONTINUE_ASYNC: go on at callback->Continue()
    // (Cancel cancels); RV_CANCEL: the load fails with ERR_ABORTED.
    virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                    CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)callback;
        // With this default, every request continues at once unchanged, and the callback is never
        // kept or called.
        return RV_CONTINUE;
    }
    // A handler answers the request; null lets the engine load it itself.
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                             CefRefPtr<CefRequest> request) {
        (void)browser;
        (void)frame;
        (void)request;
        return nullptr;
    }
    // newUrl is passed by reference, and the default leaves it exactly as the engine passed it in.
    virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response, CefString &newUrl) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)response;
        (void)newUrl;
    }
    // The default returns false and leaves both the request and the response untouched.
    virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)response;
        // An override that returns anything other than false changes the result the engine
        // receives here.
        return false;
    }
    // The default returns null, so the response body passes without a filter.
    virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefRefPtr<CefRequest> request,
                                                                   CefRefPtr<CefResponse> response) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)response;
        return nullptr;
    }
    // status and receivedContentLength are only reported to this hook; the default discards both.
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response, int status,
                                        int64_t receivedContentLength) {
        (void)browser;
        (void)frame;
        (void)request;
        (void)response;
        (void)status;
        (void)receivedContentLength;
    }
    // Rather than leave the flag as the caller set it, the default writes false, so a URL is not
    // handed to the operating system unless an override sets the flag to true.
    virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request, bool &allowOsExecution) {
        (void)browser;
        (void)frame;
        (void)request;
        allowOsExecution = false;
    }
};
