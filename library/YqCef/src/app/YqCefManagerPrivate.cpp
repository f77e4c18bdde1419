/*
 * Starts and stops the engine and reaches its global cookie store. Initialize needs a config set
 * beforehand and builds the app object from it. It lets the engine handle child-process launches,
 * and otherwise initialises with the settings from EngineSettings. The running flag then guards
 * against repeated starts and gates every cookie call. UnInitialize drains pending engine work
 * before shutdown and stops the app's pump afterwards.
 */
#include "YqCefManagerPrivate.h"

#include "YqCefAppDelegate.h"
#include "YqCefConfig.h"
#include "YqCefConfigPrivate.h"
#include "cef_cookie.h"
#include "cef_log.h"

#include <chrono>
#include <thread>

namespace {
// Ten rounds with a 30 ms pause give at least about 300 ms of draining before shutdown.
constexpr int kFinalWorkRounds = 10;
constexpr auto kFinalWorkPause = std::chrono::milliseconds(30);
} // namespace

// The config's engine values are written first. The fields assigned after FillEngineSettings
// replace whatever it put in them.
cef_settings_t YqCefManagerPrivate::EngineSettings() const {
    cef_settings_t settings{};
    YqCefConfigPrivate::FillEngineSettings(cefConfig, &settings);
    settings.log_file = CefString(cefConfig->GetCefLogFilePath().toStdString());
    settings.pack_loading_disabled = 0;
    settings.multi_threaded_message_loop = 0;
    // The application drives the engine's work itself; that is why UnInitialize calls
    // cef_do_message_loop_work and then stops the app's pump.
    settings.external_message_pump = 1;
    // The configured port, never a fixed one; unset or negative opens none.
    const QVariant port = cefConfig->remoteDebuggingPort();
    // For example, a port of 9222 gives 9222, while an invalid value, 0 or -1 gives 0.
    settings.remote_debugging_port = port.isValid() && port.toInt() > 0 ? port.toInt() : 0;
    settings.no_sandbox = 1;
    return settings;
}

bool YqCefManagerPrivate::Initialize(int argc, char **argv) {
    // This runs before the running check, so even a rejected second call reaches it.
    cef_enable_highdpi_support();
    if (running) {
        LOG(WARNING) << "[yqcef] the engine runs already";
        return false;
    }
    if (cefConfig == nullptr) {
        return false;
    }
    const CefMainArgs mainArgs(argc, argv);
    auto delegate = std::make_shared<YqCefAppDelegate>(cefConfig->d_ptr->commandLineSwitches);
    CefRefPtr<ClientApp> clientApp = new ClientApp(cefConfig->bridgeObjectName().toStdString(), delegate);
    // A non-negative result means this process was an engine sub-process that has already done its
    // work. The caller then gets false, the same as a failure, and running stays unset.
    if (cef_execute_process(mainArgs, clientApp, nullptr) >= 0) {
        return false; // a child process of the engine, its work done
    }
    const bool started = cef_initialize(mainArgs, EngineSettings(), clientApp, nullptr);
    // The app is kept even when initialization fails, while running follows the result.
    app = clientApp;
    running = started;
    if (started) {
        LOG(INFO) << "[yqcef] engine initialized";
    } else {
        LOG(ERROR) << "[yqcef] engine failed to initialize";
    }
    return started;
}

void YqCefManagerPrivate::UnInitialize() {
    if (!running) {
        return;
    }
    LOG(INFO) << "[yqcef] engine shutting down";
    // Gives pending engine tasks a chance to run before cef_shutdown.
    for (int i = 0; i < kFinalWorkRounds; ++i) {
        cef_do_message_loop_work();
        std::this_thread::sleep_for(kFinalWorkPause);
    }
    cef_shutdown();
    // The pump is stopped only after cef_shutdown has returned.
    if (app) {
        app->StopPump();
    }
    running = false;
}

bool YqCefManagerPrivate::AddCookie(const QString &name, const QString &value, const QString &domain,
                                    const QString &url) {
    if (!running) {
        return false;
    }
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager) {
        return false;
    }
    cef_cookie_t cookie;
    cookie.name = CefString(name.toStdString());
    cookie.value = CefString(value.toStdString());
    cookie.domain = CefString(domain.toStdString());
    // A cookie set for an https page never travels over plain http.
    cookie.secure = url.startsWith("https:", Qt::CaseInsensitive) ? 1 : 0;
    return manager->SetCookie(CefString(url.toStdString()), cookie, nullptr);
}

bool YqCefManagerPrivate::DeleteCookie(const QString &url, const QString &name) {
    if (!running) {
        return false;
    }
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager) {
        return false;
    }
    return manager->DeleteCookies(CefString(url.toStdString()), CefString(name.toStdString()), nullptr);
}
