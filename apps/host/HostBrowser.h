#pragma once

#include "YqCefConfig.h"

#include <string>
#include <vector>

// The browser engine of the host program: configured with its log in the log
// folder ("cef_<time>.log") and the render subprocess beside the program,
// started after the context is up and stopped at exit.
class HostBrowser {
public:
    HostBrowser();

    // Prints "[host] browser engine up" when the engine started.
    bool Start();
    // Stops the engine when it runs.
    void Stop();

    // The page step (HostPageBridge.cpp): a local page and the program talk
    // over the bridge; false when the engine is down or the page did not
    // answer.
    bool RunPageBridge();

private:
    YqCefConfig m_config;
    std::vector<std::string> m_args;
    bool m_bStarted = false;
};
