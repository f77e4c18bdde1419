#pragma once

// A browser and its host. CefBrowser exists in both processes; its host
// (GetHost) only in the browser process. CefBrowserHost::CreateBrowser
// starts one renderer child per browser and reports the browser through
// CefLifeSpanHandler::OnAfterCreated on the UI thread.

#include "cef_base.h"
#include "cef_browser_types.h"
#include "cef_frame.h"
#include "cef_request_context.h"
#include "cef_values.h"

#include <vector>

class CefBrowserHost;
class CefClient;

class CefBrowser : public virtual CefBaseRefCounted {
public:
    // False once the browser has closed (after OnBeforeClose).
    virtual bool IsValid() = 0;
    // Browser process only; null in the render process.
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool HasDocument() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    // Null when no frame of this browser has the identifier.
    virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
    virtual CefRefPtr<CefFrame> GetFrame(const CefString &name) = 0;
    virtual size_t GetFrameCount() = 0;
    // The main frame first, then sub-frames in document order.
    virtual void GetFrameIdentifiers(std::vector<int64_t> &identifiers) = 0;
    virtual void GetFrameNames(std::vector<CefString> &names) = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
public:
    using PaintElementType = cef_paint_element_type_t;
    using MouseButtonType = cef_mouse_button_type_t;

    // Asynchronous: true when the browser will be created (OnAfterCreated
    // follows on the UI thread); false while the engine is down, off the UI
    // thread, without a client, or when a test refused the creation.
    static bool CreateBrowser(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client, const CefString &url,
                              const CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> extraInfo,
                              CefRefPtr<CefRequestContext> requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // forceClose true: no unload handlers; DoClose and OnBeforeClose follow.
    virtual void CloseBrowser(bool forceClose) = 0;
    virtual bool TryCloseBrowser() = 0;
    virtual void SetFocus(bool focus) = 0;
    // The browser's own native window; 0 for windowless browsers.
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual CefWindowHandle GetOpenerWindowHandle() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoomLevel) = 0;
    virtual bool IsWindowRenderingDisabled() = 0;

    // Windowless browsers: ask GetViewRect again and repaint.
    virtual void WasResized() = 0;
    virtual void WasHidden(bool hidden) = 0;
    virtual void NotifyScreenInfoChanged() = 0;
    virtual void Invalidate(PaintElementType type) = 0;
    virtual int GetWindowlessFrameRate() = 0;
    virtual void SetWindowlessFrameRate(int frameRate) = 0;

    virtual void SendKeyEvent(const CefKeyEvent &event) = 0;
    virtual void SendMouseClickEvent(const CefMouseEvent &event, MouseButtonType type, bool mouseUp,
                                     int clickCount) = 0;
    virtual void SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave) = 0;
    virtual void SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY) = 0;
    virtual void SendCaptureLostEvent() = 0;

    virtual void ImeSetComposition(const CefString &text, const std::vector<CefCompositionUnderline> &underlines,
                                   const CefRange &replacementRange, const CefRange &selectionRange) = 0;
    virtual void ImeCommitText(const CefString &text, const CefRange &replacementRange, int relativeCursorPos) = 0;
    virtual void ImeFinishComposingText(bool keepSelection) = 0;
    virtual void ImeCancelComposition() = 0;
};
