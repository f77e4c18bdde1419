#pragma once

// Handler interfaces a client may hand out and that the engine never calls
// on this platform (drag and drop, dialogs, keyboard shortcuts, downloads,
// printing, find, focus, frames, audio, commands): the engine's defaults
// apply.

#include "cef_browser.h"

class CefDragHandler : public virtual CefBaseRefCounted {};

class CefDialogHandler : public virtual CefBaseRefCounted {};

class CefJSDialogHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnResetDialogState(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual void OnDialogClosed(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

class CefKeyboardHandler : public virtual CefBaseRefCounted {
public:
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event, CefEventHandle osEvent,
                               bool *isKeyboardShortcut) {
        (void)browser;
        (void)event;
        (void)osEvent;
        (void)isKeyboardShortcut;
        return false;
    }
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event, CefEventHandle osEvent) {
        (void)browser;
        (void)event;
        (void)osEvent;
        return false;
    }
};

class CefAudioHandler : public virtual CefBaseRefCounted {};
class CefCommandHandler : public virtual CefBaseRefCounted {};
class CefDownloadHandler : public virtual CefBaseRefCounted {};
class CefFindHandler : public virtual CefBaseRefCounted {};
class CefFocusHandler : public virtual CefBaseRefCounted {};
class CefFrameHandler : public virtual CefBaseRefCounted {};
class CefPrintHandler : public virtual CefBaseRefCounted {};
