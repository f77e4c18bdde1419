/*
 * Every hook has an empty default, so a handler overrides only the notices it wants; the two that
 * return bool answer false unless overridden.
 */
#pragma once

// Address, title and console notices, on the UI thread.

#include "cef_browser.h"

class CefDisplayHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &url) {
        (void)browser;
        (void)frame;
        (void)url;
    }
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) {
        (void)browser;
        (void)title;
    }
    // text is passed by non-const reference, so an override can rewrite the tooltip text in place.
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString &text) {
        (void)browser;
        (void)text;
        return false;
    }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString &value) {
        (void)browser;
        (void)value;
    }
    // true keeps the line out of the engine's log.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString &message,
                                  const CefString &source, int line) {
        (void)browser;
        (void)level;
        (void)message;
        (void)source;
        (void)line;
        return false;
    }
};
