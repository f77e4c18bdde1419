#include "HostStartup.h"

#include "HostEngine.h"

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

HostStartup::Result HostStartup::Run() {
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
        context = m_app.InitContext();
    } catch (const std::exception &e) {
        Step("InitContext", e.what());
        return FAILED;
    }
    std::printf("[step] InitContext: %d\n", context);
    if (context != YqApplication::kInitContextOk) {
        return FAILED;
    }
    Step("InitCrashProcess", YesNo(m_app.InitCrashProcess()));
    Step("InitLanguage", YesNo(m_app.InitLanguage()));
    Step("LoadAppConfig", YesNo(m_app.LoadAppConfig()));

    m_app.StartMonitor();
    m_bMonitorStarted = true;
    std::printf("[step] StartMonitor: reporter %u (ended stale %u)\n", m_app.GetStartedMonitorID(),
                m_app.GetDemonProcessID());

    const bool shown = ShowFirstView();
    // The engine goes last: its shut-down hands the log back to the engine's default handler.
    std::printf("[step] RunHostEngine: %d\n", RunHostEngine());
    return shown ? OK : FAILED;
}

bool HostStartup::ShowFirstView() {
    const bool loggedIn = m_app.CheckLoginStatus();
    Step("CheckLoginStatus", loggedIn ? "token held" : "no token");
    if (loggedIn) {
        m_app.ShowListingUI(&m_listingView);
        Step("ShowListingUI", m_listingView.ShowCount() == 1 ? "shown" : "not shown");
        return m_listingView.ShowCount() == 1;
    }
    m_app.ShowLoginUI(&m_loginView);
    Step("ShowLoginUI", m_loginView.ShowCount() == 1 ? "shown" : "not shown");
    return m_loginView.ShowCount() == 1;
}

void HostStartup::ShutDown() {
    if (m_bMonitorStarted) {
        m_app.StopMonitor();
        Step("StopMonitor", "done");
    }
}
