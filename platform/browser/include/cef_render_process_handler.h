#pragma once

// The render process's hooks; the render side of the engine calls them on
// the renderer's main thread.

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_dom.h"
#include "cef_load_handler.h"
#include "cef_v8.h"
#include "cef_values.h"

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) {
        (void)browser;
        (void)extraInfo;
    }
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    // A frame's script context is ready, before the document's scripts run.
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
        (void)browser;
        (void)frame;
        (void)context;
    }
    // Before a frame's document goes (navigation, removal, browser closed).
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
        (void)browser;
        (void)frame;
        (void)context;
    }
    virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                     CefRefPtr<CefV8StackTrace> stackTrace) {
        (void)browser;
        (void)frame;
        (void)context;
        (void)exception;
        (void)stackTrace;
    }
    // node null: no element has the focus now.
    virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node) {
        (void)browser;
        (void)frame;
        (void)node;
    }
    // A message from the browser process through frame; true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) {
        (void)browser;
        (void)frame;
        (void)sourceProcess;
        (void)message;
        return false;
    }
};
