#pragma once

#include "YqCefExport.h"
#include "cef_browser.h"
#include "cef_load_handler.h"
#include "cef_render_handler.h"

#include <QString>

// What the program hears about one browser. Every call comes on the engine's
// UI thread (the Qt main thread) and only while the handler holds the
// delegate; the program owns the object.
class YQCEF_EXPORT YqCefHandlerDelegate {
public:
    virtual ~YqCefHandlerDelegate() = default;

    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward) = 0;
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefLoadHandler::TransitionType transitionType) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefLoadHandler::ErrorCode errorCode, const CefString &errorText,
                             const CefString &failedUrl) = 0;
    // buffer: BGRA rows of width * 4 bytes, valid only during the call.
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                         const CefRenderHandler::RectList &dirtyRects, const void *buffer, int width, int height) = 0;
    virtual void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) = 0;
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnInvokeMethod(const QString &method, const QString &argument) = 0;
};
