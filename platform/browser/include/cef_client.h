/*
 * Each getter returns null by default, so a subclass overrides only the handlers it supplies and
 * the engine keeps its defaults for the rest. OnProcessMessageReceived is the browser-side end of
 * CefFrame::SendProcessMessage called in the render process: the message arrives together with the
 * browser and frame it was sent through.
 */
#pragma once

// A browser's client: hands out its handlers and receives the renderer's
// process messages (UI thread). Getters answering null leave the engine's
// defaults in place.

#include "cef_context_menu_handler.h"
#include "cef_display_handler.h"
#include "cef_life_span_handler.h"
#include "cef_load_handler.h"
#include "cef_other_handlers.h"
#include "cef_render_handler.h"
#include "cef_request_handler.h"

class CefClient : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefAudioHandler> GetAudioHandler() { return nullptr; }
    virtual CefRefPtr<CefCommandHandler> GetCommandHandler() { return nullptr; }
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefFrameHandler> GetFrameHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }

    // A process message from the browser's renderer (sourceProcess
    // PID_RENDERER) through frame; true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) {
        (void)browser;
        (void)frame;
        (void)sourceProcess;
        (void)message;
        // The default answers false, so an unoverridden client reports every renderer message as
        // not handled; an override returns true only for messages it took.
        return false;
    }
};
