#pragma once

#include "YqCefBrowserAppDelegateInterface.h"

#include <string>
#include <unordered_map>

// Writes the configured switches onto the browser process's command line and
// every child's. The table is fixed at construction.
class YqCefAppDelegate : public YqCefBrowserAppDelegateInterface {
public:
    explicit YqCefAppDelegate(const std::unordered_map<std::string, std::string> &switches);

    void OnBeforeCommandLineProcessing(const CefString &processType, CefRefPtr<CefCommandLine> commandLine) override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;
    void OnContextInitialized() override {}

private:
    void ApplySwitches(const CefRefPtr<CefCommandLine> &commandLine) const;

    const std::unordered_map<std::string, std::string> m_switches;
};
