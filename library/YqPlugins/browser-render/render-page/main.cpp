// The browser engine's child program: crash reporting, a watch on the browser
// process, the application object chosen by the child's kind, then the
// engine's child entry. Its exit code is the entry's result, or 1 when the
// kind is unknown.
#include "CrashReporting.h"
#include "ParentWatcher.h"
#include "YqCefOtherApp.h"
#include "YqRenderApp.h"
#include "cef_app.h"
#include "cef_log.h"

#include <cstdint>
#include <memory>

// Read by the drivers of two-GPU machines; no effect here.
extern "C" {
__attribute__((visibility("default"))) uint32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"))) uint32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

const char *const kBridgeObjectName = "RaRuzuDER";
// Test switch: the child ignores the watcher's quit request, so the watcher
// has to end it.
const char *const kIgnoreQuitSwitch = "yq-test-ignore-quit";

void RequestQuit() {
    CefQuitMessageLoop(); // safe from any thread
}

// Starts the watcher for a "parent_pid" value; null when none runs.
std::unique_ptr<ParentWatcher> WatchParent(const CefRefPtr<CefCommandLine> &commandLine) {
    const std::string value = commandLine->GetSwitchValue("parent_pid").ToString();
    if (value.empty()) {
        return nullptr;
    }
    const int parentPid = ParentWatcher::ParseParentPid(value);
    if (parentPid <= 0) {
        LOG(WARNING) << "Invalid parent_pid";
        return nullptr;
    }
    const bool ignoreQuit = commandLine->HasSwitch(kIgnoreQuitSwitch);
    auto watcher = std::make_unique<ParentWatcher>(ignoreQuit ? std::function<void()>() : &RequestQuit);
    if (!watcher->Start(parentPid)) {
        LOG(WARNING) << "Cannot create the stop event; the browser process is not watched";
        return nullptr;
    }
    return watcher;
}

} // namespace

int main(int argc, char *argv[]) {
    LOG(INFO) << "Yq CEF RENDER PROCESS VERSION: 1";
    CrashReporting crash;
    crash.Setup();
    cef_enable_highdpi_support();

    const CefMainArgs mainArgs(argc, argv);
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(argc, argv);
    std::unique_ptr<ParentWatcher> watcher = WatchParent(commandLine);

    std::string typeName;
    CefRefPtr<CefApp> app;
    switch (YqCefAppBase::GetProcessType(commandLine, typeName)) {
    case 1:
        app = new YqRenderApp(kBridgeObjectName);
        break;
    case 2:
        app = new YqCefOtherApp();
        break;
    default:
        LOG(WARNING) << "Parse process unknown, exit";
        watcher.reset();
        return 1;
    }

    const int code = cef_execute_process(mainArgs, app, nullptr);
    watcher.reset();
    app = nullptr;
    crash.Release();
    LOG(INFO) << "Yq CEF PROCESS TYPE NAME:" << typeName << " RET:" << code;
    return code;
}
