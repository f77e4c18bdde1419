/*
 * Drives the core library through start-up and shut-down, printing every step and its result.
 * Start-up checks for a single instance, initialises the context, crash handling, language and
 * configuration, starts the monitor, starts the local backend and the network manager, opens the
 * guard, shows the login view (and logs in) when no token is held, then the listing view, and last
 * runs the engine. Shut-down waits for outstanding link reports, closes the guard and stops the
 * monitor. The backend pointer and the monitor flag tell shut-down which steps ran.
 */
#include "HostStartup.h"

#include "HostEngine.h"
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <stdexcept>

namespace {

void Step(const char *name, const char *result) {
    std::printf("[step] %s: %s\n", name, result);
    std::fflush(stdout);
}

const char *YesNo(bool ok) {
    return ok ? "ok" : "failed";
}

} // namespace

HostStartup::HostStartup(HostLogin::Method loginMethod) : m_loginMethod(loginMethod) {}

HostStartup::Result HostStartup::Run() {
    // ShutDown runs even after a failed start-up; its checks on m_pBackend and m_bMonitorStarted
    // keep it to the steps that actually ran.
    const Result result = StartUp();
    ShutDown();
    return result;
}

HostStartup::Result HostStartup::StartUp() {
    if (!m_app.OnceRunning()) {
        Step("OnceRunning", "another client runs");
        return ALREADY_RUNNING;
    }
    Step("OnceRunning", "first instance");

    int context = 0;
    try {
        // InitContext may throw a C string or a std::exception; either is printed as the step
        // result and ends start-up as FAILED.
        context = m_app.InitContext();
    } catch (const char *text) {
        Step("InitContext", text);
        return FAILED;
    } catch (const std::exception &e) {
        Step("InitContext", e.what());
        return FAILED;
    }
    std::printf("[step] InitContext: %d\n", context);
    // The code is printed before this check, so a failing value still shows in the output.
    if (context != YqApplication::kInitContextOk) {
        return FAILED;
    }
    // These three results are only printed; a failure here does not stop start-up.
    Step("InitCrashProcess", YesNo(m_app.InitCrashProcess()));
    Step("InitLanguage", YesNo(m_app.InitLanguage()));
    Step("LoadAppConfig", YesNo(m_app.LoadAppConfig()));

    m_app.StartMonitor();
    // Set right after starting, so ShutDown stops the monitor even when a later step returns
    // FAILED.
    m_bMonitorStarted = true;
    std::printf("[step] StartMonitor: reporter %u (ended stale %u)\n", m_app.GetStartedMonitorID(),
                m_app.GetDemonProcessID());

    if (!StartNetwork()) {
        return FAILED;
    }
    Step("OpenGuard", YesNo(m_guard.Open("")));
    // The result is kept, not returned at once, so the engine still runs when the first view
    // fails.
    const bool shown = ShowFirstView();
    // The engine goes last: its shut-down hands the log back to the engine's default handler.
    std::printf("[step] RunHostEngine: %d\n", RunHostEngine());
    return shown ? OK : FAILED;
}

// The backend, then the network manager (on this thread, before any
// request: its look-ups and timer live here) and the backend client.
bool HostStartup::StartNetwork() {
    m_pBackend = std::make_unique<HostBackend>();
    const bool started = m_pBackend->Start();
    // Three outcomes: failed, ok with the resolver running, or ok without it.
    Step("StartBackend", !started                   ? "failed"
                         : m_pBackend->DnsRunning() ? "ok (loopback, with resolver)"
                                                    : "ok (loopback)");
    if (!started) {
        return false;
    }
    YqNetworkManager::GetInstance()->Init();
    // The connection is kept so DrainReports can disconnect it. The lambda captures this, so it
    // must not fire after this object is gone. Each report bumps the answered count and stamps the
    // time that DrainReports compares against.
    m_reportConnection = QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigAliveLinkReport,
                                          QCoreApplication::instance(), [this](int) {
                                              ++m_nReportsAnswered;
                                              m_lastReport = std::chrono::steady_clock::now();
                                          });
    Step("InitNetwork", "ok");
    YqBackend::GetInstance()->Init();
    Step("InitBackend", "ok");
    return true;
}

bool HostStartup::ShowFirstView() {
    const bool loggedIn = m_app.CheckLoginStatus();
    Step("CheckLoginStatus", loggedIn ? "token held" : "no token");
    if (!loggedIn) {
        m_app.ShowLoginUI(&m_loginView);
        // The view must have been shown exactly once; zero or repeated shows both count as
        // failure.
        Step("ShowLoginUI", m_loginView.ShowCount() == 1 ? "shown" : "not shown");
        if (m_loginView.ShowCount() != 1 || !LogIn()) {
            return false;
        }
    }
    m_app.ShowListingUI(&m_listingView);
    Step("ShowListingUI", m_listingView.ShowCount() == 1 ? "shown" : "not shown");
    return m_listingView.ShowCount() == 1;
}

// The teacher logs in on the login view; the saved record then holds the token.
bool HostStartup::LogIn() {
    HostLogin login(m_pBackend->Login());
    // Both the login run and a fresh token check must succeed.
    return login.Run(m_loginMethod) && m_app.CheckLoginStatus();
}

void HostStartup::DrainReports() {
    using Clock = std::chrono::steady_clock;
    // The deadline caps the wait at kDrainMaxMs. Resetting m_lastReport makes even a drain with
    // nothing pending wait at least kDrainQuietMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMaxMs);
    m_lastReport = Clock::now();
    // Done when every report the backend received has been answered and none came for a while.
    while (Clock::now() < deadline &&
           (m_nReportsAnswered < m_pBackend->Server().CountFor(HostBackend::kLinkReportPath) ||
            Clock::now() - m_lastReport < std::chrono::milliseconds(kDrainQuietMs))) {
        // Running queued events is what delivers sigAliveLinkReport to the counting lambda.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(m_reportConnection);
    std::printf("[step] LinkReports: %zu answered\n", m_nReportsAnswered);
}

void HostStartup::ShutDown() {
    if (m_pBackend) {
        // Without a backend there is no report counter to compare against.
        DrainReports();
    }
    m_guard.Close(); // before the backend goes: the service reports to it
    if (m_bMonitorStarted) {
        m_app.StopMonitor();
        Step("StopMonitor", "done");
    }
}
