/*
 * Carries a fixed table of switches onto every command line the engine shows it, for the browser
 * process and for each child before launch. Both hooks share ApplySwitches.
 */
#include "YqCefAppDelegate.h"

YqCefAppDelegate::YqCefAppDelegate(const std::unordered_map<std::string, std::string> &switches)
    : m_switches(switches) {}

void YqCefAppDelegate::OnBeforeCommandLineProcessing(const CefString &, CefRefPtr<CefCommandLine> commandLine) {
    ApplySwitches(commandLine);
}

void YqCefAppDelegate::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
    ApplySwitches(commandLine);
}

void YqCefAppDelegate::ApplySwitches(const CefRefPtr<CefCommandLine> &commandLine) const {
    if (!commandLine) {
        return;
    }
    // The table is unordered, so the order in which switches are appended is unspecified.
    for (const auto &entry : m_switches) {
        if (entry.first.empty()) {
            continue;
        }
        // An empty value means a bare switch, so {"a": ""} adds "--a" with no value.
        if (entry.second.empty()) {
            commandLine->AppendSwitch(CefString(entry.first));
        } else {
            commandLine->AppendSwitchWithValue(CefString(entry.first), CefString(entry.second));
        }
    }
}
