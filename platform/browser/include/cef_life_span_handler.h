#pragma once

// Creation, pop-ups and closing of browsers, on the UI thread.

#include "cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
public:
    using WindowOpenDisposition = cef_window_open_disposition_t;

    // A page asks for a new window (window.open, a target=_blank link);
    // true cancels it. Otherwise a pop-up browser is created with the
    // window information, client and settings as left here.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &targetUrl,
                               const CefString &targetFrameName, WindowOpenDisposition targetDisposition,
                               bool userGesture, const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                               CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                               CefRefPtr<CefDictionaryValue> &extraInfo, bool *noJavascriptAccess) {
        (void)browser;
        (void)frame;
        (void)targetUrl;
        (void)targetFrameName;
        (void)targetDisposition;
        (void)userGesture;
        (void)popupFeatures;
        (void)windowInfo;
        (void)client;
        (void)settings;
        (void)extraInfo;
        (void)noJavascriptAccess;
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // false: the engine goes on closing the browser.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) {
        (void)browser;
        return false;
    }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};
