#pragma once

#include "HostListingView.h"
#include "HostLoginView.h"
#include "YqApplication.h"

// Drives the core library through start-up the way the user-interface
// program does, step by step, printing each step and its result, and then
// shuts it down.
class HostStartup {
public:
    // Exit codes of the host program.
    enum Result { OK = 0, FAILED = 1, ALREADY_RUNNING = 3 };

    Result Run();

private:
    Result StartUp();
    bool ShowFirstView();
    void ShutDown();

    YqApplication m_app;
    HostLoginView m_loginView;
    HostListingView m_listingView;
    bool m_bMonitorStarted = false;
};
