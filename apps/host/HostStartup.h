#pragma once

#include "HostAudioView.h"
#include "HostBackend.h"
#include "HostBeauty.h"
#include "HostBrowser.h"
#include "HostGuard.h"
#include "HostListingView.h"
#include "HostLogin.h"
#include "HostLoginView.h"
#include "HostNetDetectView.h"
#include "HostRoomView.h"
#include "YqApplication.h"
#include "YqListingLogic.h"
#include "YqLoginLogic.h"

#include <QMetaObject>

#include <chrono>
#include <memory>

// Drives the core library through start-up the way the user-interface
// program does, step by step, printing each step and its result, and then
// shuts it down. The platform's backend is the local test backend, run
// in-process: without a saved login the host logs in with its test account
// (by password, or by SMS code), goes on to the listing view, runs the
// network detection, enters the test room (as often as asked) and leaves it,
// when asked logs out, and shuts everything down.
class HostStartup {
public:
    // Exit codes of the host program.
    enum Result { OK = 0, FAILED = 1, ALREADY_RUNNING = 3 };

    explicit HostStartup(HostLogin::Method loginMethod = HostLogin::Method::Password, int rooms = 1,
                         bool bLogout = false);

    Result Run();

private:
    Result StartUp();
    bool StartNetwork();
    bool ShowFirstView();
    bool LogIn();
    // Steps 0 to 5 of the network detection; results never fail the run.
    void DetectNetwork();
    // The listing page's log-out: the next run starts at the login view.
    void LogOut();
    bool RunRooms();
    // Lets the link reports still under way reach the backend before it stops.
    void DrainReports();
    void ShutDown();

    YqApplication m_app;
    HostLoginView m_loginView;
    HostListingView m_listingView;
    HostNetDetectView m_detectView;
    YqLoginLogic m_loginLogic;
    YqListingLogic m_listingLogic;
    bool m_bLogout = false;
    static constexpr int kDetectWaitMs = 10000;
    HostRoomView m_roomView;
    static constexpr int kDrainMaxMs = 5000;
    static constexpr int kDrainQuietMs = 300;

    bool m_bMonitorStarted = false;
    HostLogin::Method m_loginMethod;
    int m_nRooms = 1;
    std::unique_ptr<HostBackend> m_pBackend;
    HostGuard m_guard;
    QMetaObject::Connection m_reportConnection;
    size_t m_nReportsAnswered = 0;
    std::chrono::steady_clock::time_point m_lastReport;
    // Beauty effects and audio devices.
    HostBeauty m_beauty;
    HostAudioView m_audio;
    // The browser engine, up from context initialisation to exit.
    HostBrowser m_browser;
};
