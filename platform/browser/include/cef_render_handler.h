#pragma once

// Windowless browsers: the view's size comes from GetViewRect, its pixels
// (BGRA, rows top down, width * 4 bytes each) go to OnPaint. UI thread.

#include "cef_browser.h"

#include <vector>

class CefRenderHandler : public virtual CefBaseRefCounted {
public:
    using PaintElementType = cef_paint_element_type_t;
    using RectList = std::vector<CefRect>;

    virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect &rect) {
        (void)browser;
        (void)rect;
        return false;
    }
    // The view rectangle in device-independent pixels; the engine passes a
    // rectangle it has filled with its own guess, kept when left unchanged.
    virtual void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) {
        (void)browser;
        (void)rect;
    }
    virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int &screenX, int &screenY) {
        (void)browser;
        (void)viewX;
        (void)viewY;
        (void)screenX;
        (void)screenY;
        return false;
    }
    virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
        (void)browser;
        (void)show;
    }
    virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect &rect) {
        (void)browser;
        (void)rect;
    }
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList &dirtyRects,
                         const void *buffer, int width, int height) {
        (void)browser;
        (void)type;
        (void)dirtyRects;
        (void)buffer;
        (void)width;
        (void)height;
    }
};
