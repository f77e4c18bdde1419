#include "HostStartup.h"

#include "Cache.h"
#include "HostConnectMic.h"
#include "HostEngine.h"
#include "HostGoLive.h"
#include "HostMixTemplate.h"
#include "HostOverlay.h"
#include "HostRoomEntry.h"
#include "HostRoomMedia.h"
#include "HostShare.h"
#include "HostStep.h"
#include "HostToolbox.h"
#include "HostUpload.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqHandOff.h"
#include "YqNetDetectLogic.h"
#include "YqNetwork.h"
#include "YqNetworkManager.h"
#include "YqObsLogic.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <stdexcept>

HostStartup::HostStartup(HostLogin::Method loginMethod, int rooms, bool bLogout)
    : m_bLogout(bLogout), m_loginMethod(loginMethod), m_nRooms(rooms) {
    m_loginView.m_pLogic = &m_loginLogic;
    m_listingView.m_pLogic = &m_listingLogic;
    m_detectView.m_pLogic = YqNetDetectLogic::GetInstance();
    m_listingLogic.Attach(&m_listingView);
}

HostStartup::Result HostStartup::Run() {
    const Result result = StartUp();
    ShutDown();
    return result;
}

HostStartup::Result HostStartup::StartUp() {
    if (!m_app.OnceRunning()) {
        HostStep::Print("OnceRunning", "another client runs");
        return ALREADY_RUNNING;
    }
    HostStep::Print("OnceRunning", "first instance");

    int context = 0;
    try {
        context = m_app.InitContext();
    } catch (const char *text) {
        HostStep::Print("InitContext", text);
        return FAILED;
    } catch (const std::exception &e) {
        HostStep::Print("InitContext", e.what());
        return FAILED;
    }
    HostStep::Print("InitContext", std::to_string(context));
    if (context != YqApplication::kInitContextOk) {
        return FAILED;
    }
    m_browser.Start();
    HostStep::Print("InitCrashProcess", HostStep::YesNo(m_app.InitCrashProcess()));
    HostStep::Print("InitLanguage", HostStep::YesNo(m_app.InitLanguage()));
    HostStep::Print("LoadAppConfig", HostStep::YesNo(m_app.LoadAppConfig()));

    m_app.StartMonitor();
    m_bMonitorStarted = true;
    std::printf("[step] StartMonitor: reporter %u (ended stale %u)\n", m_app.GetStartedMonitorID(),
                m_app.GetDemonProcessID());

    if (!StartNetwork()) {
        return FAILED;
    }
    HostStep::Print("OpenGuard", HostStep::YesNo(m_guard.Open("")));
    const bool shown = ShowFirstView();
    const int engine = StartHostEngine();
    HostStep::Print("StartHostEngine", std::to_string(engine));
    m_beauty.Start();
    m_audio.Start();
    // A room needs the engine's scenes: without a display there is no room to enter.
    const bool engineUp = engine == 0;
    if (shown && !engineUp) {
        HostStep::Print("Room", "skipped, the engine did not start");
    }
    const bool rooms = !shown || !engineUp || RunRooms();
    // Back on the listing page: the network detection (its round trip runs on
    // the business queues the room started), then the log-out when asked.
    if (shown) {
        DetectNetwork();
        if (m_bLogout) {
            LogOut();
        }
    }
    // The way out: the business manager with the room logic, then the engine.
    // The queues' threads end first: a worker that drew through the engine
    // (scene work of the OBS queue) must not outlive the engine's graphics
    // modules. The engine goes last of the host's own parts: its shut-down
    // hands the log back to the engine's default handler.
    YqBusinessManager::ReleaseInstance();
    HostStep::Print("ReleaseBusinessManager", "done");
    StopHostEngine();
    YqObsLogic::Release();
    return shown && rooms ? OK : FAILED;
}

// Enters the test room, leaves it, as many times as asked.
bool HostStartup::RunRooms() {
    bool ok = true;
    for (int i = 0; i < m_nRooms; ++i) {
        HostRoomEntry entry(m_roomView);
        HostStep::Print("Room", "entry " + std::to_string(i + 1) + " of " + std::to_string(m_nRooms));
        const bool entered = entry.Enter();
        HostStep::Print("EnterRoom", entered ? "entered" : "failed");
        if (entered) {
            RunHostMixTemplate(m_pBackend->Server());
            HostToolbox toolbox(m_roomView);
            ok = toolbox.Run() && ok;
        }
        // Sharing in the first room: background, a local image, its stop.
        const bool shared = !entered || i > 0 || HostShare(m_pBackend->Server()).Run();
        if (entered && i == 0) {
            HostConnectMic connectMic(m_roomView, m_pBackend->ConnectMic(), m_pBackend->ConnectMicRoom());
            const bool connected = connectMic.Run();
            HostStep::Print("ConnectMic", connected ? "ok" : "failed");
            ok = ok && connected;
        }
        bool live = true;
        if (entered) {
            HostGoLive goLive(m_roomView, m_pBackend->Server(), m_pBackend->Live());
            live = goLive.Run();
        }
        // The media step's remote teacher is on the backend's stage list while
        // it runs, so that a stage-list refresh keeps its camera; the
        // platform's push has the room fetch that list after any refresh
        // already under way.
        const std::shared_ptr<yqbackend::ConnectMicControl> stage = m_pBackend->ConnectMic();
        if (!stage->SetOnStage(HostRoomMedia::kRemoteTeacher, true)) {
            stage->AddUser(HostRoomMedia::kRemoteTeacher, "teacher remote", 1, true);
        }
        HostConnectMic::RelayPushes(*stage);
        stage->PushUpdate();
        const bool media = !entered || HostRoomMedia().Run();
        stage->SetOnStage(HostRoomMedia::kRemoteTeacher, false);
        stage->PushUpdate();
        // The own camera shows now: its overlay's values and the badge on the canvas.
        const bool overlay = !entered || HostOverlay().Run();
        ok = ok && shared;
        entry.Leave();
        ok = ok && entered && live && media && overlay;
    }
    return ok;
}

// The backend, then the network manager (on this thread, before any
// request: its look-ups and timer live here) and the backend client.
bool HostStartup::StartNetwork() {
    m_pBackend = std::make_unique<HostBackend>();
    const bool started = m_pBackend->Start();
    HostStep::Print("StartBackend", !started                   ? "failed"
                                    : m_pBackend->DnsRunning() ? "ok (loopback, with resolver)"
                                                               : "ok (loopback)");
    if (!started) {
        return false;
    }
    YqNetworkManager::GetInstance()->Init();
    m_reportConnection = QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigAliveLinkReport,
                                          QCoreApplication::instance(), yqhandoff::CrossThreadSlot([this](int) {
                                              ++m_nReportsAnswered;
                                              m_lastReport = std::chrono::steady_clock::now();
                                          }));
    HostStep::Print("InitNetwork", "ok");
    YqBackend::GetInstance()->Init();
    HostStep::Print("InitBackend", "ok");
    return true;
}

bool HostStartup::ShowFirstView() {
    const bool loggedIn = m_app.CheckLoginStatus();
    HostStep::Print("CheckLoginStatus", loggedIn ? "token held" : "no token");
    if (!loggedIn) {
        m_app.ShowLoginUI(&m_loginView);
        HostStep::Print("ShowLoginUI", m_loginView.ShowCount() == 1 ? "shown" : "not shown");
        if (m_loginView.ShowCount() != 1 || !LogIn()) {
            return false;
        }
    }
    m_app.ShowListingUI(&m_listingView);
    HostStep::Print("ShowListingUI", m_listingView.ShowCount() == 1 ? "shown" : "not shown");
    if (m_listingView.ShowCount() != 1) {
        return false;
    }
    // The platform's pages answer the program over the browser bridge.
    m_browser.RunPageBridge();
    // Logged in: a file goes to the cloud store. A saved record without the
    // numeric user id gives no user folder to upload into.
    if (Cache::GetInstance()->GetInt("YqLoginCache.nLumoUserId") == 0) {
        HostStep::Print("Upload", "skipped (no user id)");
        return true;
    }
    return HostUpload(m_pBackend->Server()).Run();
}

// The teacher logs in on the login view; the saved record then holds the token.
bool HostStartup::LogIn() {
    HostLogin login(m_pBackend->Login(), m_loginLogic);
    const bool loggedIn = login.Run(m_loginMethod) && m_app.CheckLoginStatus();
    HostStep::Print("VerifyIsLogin", m_loginView.VerifyIsLogin() ? "true" : "false");
    return loggedIn;
}

void HostStartup::DetectNetwork() {
    // The round trip is measured on the Logic queue: without the business
    // queues it answers -1 at once.
    YqNetDetectLogic *logic = YqNetDetectLogic::GetInstance();
    logic->Attach(&m_detectView);
    m_detectView.Show();
    for (int step = 0; step <= 5; ++step) {
        logic->StartDetect(static_cast<YqNetworkDetectStep>(step), &m_detectView);
        int result = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDetectWaitMs);
        // Step 3 has no check: nothing arrives for it.
        while (step != 3 && !m_detectView.ResultOf(step, result) && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const bool arrived = m_detectView.ResultOf(step, result);
        std::printf("[detect] step %d (%s): %s\n", step,
                    step == 5   ? "round trip, ms"
                    : step == 3 ? "no check"
                                : "look-up, 0 = resolved",
                    arrived ? std::to_string(result).c_str() : "-");
    }
    std::fflush(stdout);
    logic->Dettach(&m_detectView);
}

void HostStartup::LogOut() {
    bool answered = false;
    const auto connection =
        QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigLogout, QCoreApplication::instance(),
                         yqhandoff::CrossThreadSlot([&](int) { answered = true; }));
    m_listingLogic.Logout();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDetectWaitMs);
    while (!answered && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(connection);
    HostStep::Print("Logout", m_app.CheckLoginStatus() ? "login record kept" : "login record deleted");
}

void HostStartup::DrainReports() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMaxMs);
    m_lastReport = Clock::now();
    // Done when every report the backend received has been answered and none came for a while.
    while (Clock::now() < deadline &&
           (m_nReportsAnswered < m_pBackend->Server().CountFor(HostBackend::kLinkReportPath) ||
            Clock::now() - m_lastReport < std::chrono::milliseconds(kDrainQuietMs))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(m_reportConnection);
    HostStep::Print("LinkReports", std::to_string(m_nReportsAnswered) + " answered");
}

void HostStartup::ShutDown() {
    m_audio.Stop();
    m_beauty.Stop();
    if (m_pBackend) {
        DrainReports();
    }
    m_guard.Close(); // before the backend goes: the service reports to it
    if (m_bMonitorStarted) {
        m_app.StopMonitor();
        HostStep::Print("StopMonitor", "done");
    }
    m_browser.Stop();
    // Also without the reporter: a host lookup still in flight would keep
    // the program from ending.
    YqNetwork::ShutDownInstance();
}
