#pragma once

// The application object every child of the browser engine starts with, and
// the reading of the child's kind from its "type" switch.

#include "cef_app.h"

#include <string>

class YqCefAppBase : public CefApp {
public:
    // 0: no command line or no "type" switch (typeName stays empty);
    // 1: "type" is exactly "renderer"; 2: any other value, "" included.
    static int GetProcessType(const CefRefPtr<CefCommandLine> &commandLine, std::string &typeName);
};
