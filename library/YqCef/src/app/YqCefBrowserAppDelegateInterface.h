#pragma once

#include "cef_command_line.h"

// What the browser-process application hands on to the program.
class YqCefBrowserAppDelegateInterface {
public:
    virtual ~YqCefBrowserAppDelegateInterface() = default;
    virtual void OnBeforeCommandLineProcessing(const CefString &processType, CefRefPtr<CefCommandLine> commandLine) = 0;
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) = 0;
    virtual void OnContextInitialized() = 0;
};
