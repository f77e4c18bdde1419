#pragma once

// What stands behind the render process's script contexts and values.

#include "cef_browser.h"
#include "cef_v8.h"

struct CefV8ContextData {
    bool valid = false;
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
};

struct CefV8ValueData {
    bool valid = false;
};
