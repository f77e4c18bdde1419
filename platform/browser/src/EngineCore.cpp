// Start-up, pump work and end of the engine in the browser process.
#include "ChildProcessMain.h"
#include "CookieStore.h"
#include "EngineState.h"
#include "cef_app.h"
#include "cef_log.h"
#include "cef_task.h"

#include <sched.h>
#include <unistd.h>

namespace browser_engine {

// The first call constructs the state thread-safely as a function-local static. The pointer is
// leaked so that no exit-time destructor can race engine threads.
EngineState &State() {
    static EngineState *state = new EngineState(); // never destroyed: engine threads may outlive statics
    return *state;
}

// The handler is copied under the lock and called after the lock is released, so the application's
// callback can call back into the engine without deadlocking on the mutex. scheduleCount grows
// even when there is no handler.
void ScheduleWork(int64_t delayMs) {
    EngineState &state = State();
    CefRefPtr<CefBrowserProcessHandler> handler;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        handler = state.handler;
    }
    ++state.scheduleCount;
    if (handler) {
        handler->OnScheduleMessagePumpWork(delayMs);
    }
}

namespace {

// All UI work runs from cef_do_message_loop_work on the initializing thread, so any other loop
// mode is refused.
bool SettingsRefused(const cef_settings_t &settings) {
    if (settings.external_message_pump == 0 || settings.multi_threaded_message_loop != 0) {
        LOG(ERROR) << "The engine runs only with an external message pump on the calling thread";
        return true;
    }
    return false;
}

// The application may edit the switches before they are stored; an empty process type marks the
// browser process.
void ApplyCommandLine(EngineState &state, const CefMainArgs &args) {
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(args.argc, args.argv);
    if (state.app) {
        state.app->OnBeforeCommandLineProcessing(CefString(), commandLine);
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.commandLine = commandLine;
}

} // namespace

} // namespace browser_engine

using namespace browser_engine;

int cef_execute_process(const CefMainArgs &args, CefRefPtr<CefApp> app, void *) {
    return RunChildProcess(args, app);
}

// Settings are stored even for a refused call. The call is refused when the engine is already
// running, when refuseInitialize is set, or when the settings are unsupported.
bool cef_initialize(const CefMainArgs &args, const cef_settings_t &settings, CefRefPtr<CefApp> app, void *) {
    EngineState &state = State();
    ++state.initializeCalls;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.settings = settings;
    }
    if (state.running.load() || state.refuseInitialize.load() || SettingsRefused(settings)) {
        return false;
    }
    ConfigureLog(settings.log_file.ToString(), settings.log_severity);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.uiThread = std::this_thread::get_id();
        state.app = app;
        state.handler = app ? app->GetBrowserProcessHandler() : nullptr;
        state.io = std::make_unique<IoThread>();
        // The stall limit is read once, so later changes to channelStallLimitMs do not reach this
        // IO thread.
        state.io->SetStallLimit(std::chrono::milliseconds(state.channelStallLimitMs.load()));
        state.network = std::make_unique<IoThread>();
    }
    state.running = true;
    ApplyCommandLine(state, args);
    const int port = settings.remote_debugging_port;
    // Ports outside 1024–65535, 0 included, open no listener; a failed listener is only logged and
    // start-up continues.
    if (port >= 1024 && port <= 65535) {
        OpenDebugListener(port);
    }
    LOG(INFO) << "Engine started, pid " << getpid();
    LaunchChild("utility");
    // Posting queues OnContextInitialized and requests pump work, so it runs in a later
    // cef_do_message_loop_work call, not inside cef_initialize.
    CefPostTask(TID_UI, [] {
        CefRefPtr<CefBrowserProcessHandler> handler = State().handler;
        if (handler) {
            handler->OnContextInitialized();
        }
    });
    return true;
}

void cef_do_message_loop_work() {
    EngineState &state = State();
    ++state.workCount;
    if (!state.running.load()) {
        return;
    }
    if (std::this_thread::get_id() != state.uiThread) {
        ++state.workOffUiThread;
        LOG(ERROR) << "cef_do_message_loop_work called off the UI thread";
        return;
    }
    // The UI thread alone sets and resets the IO thread, so it reads it unlocked.
    const bool looping = state.io && state.io->ReadChannelsNow();
    if (state.ui.RunDue() == 0 && looping) {
        // A pump worked in a loop that found nothing to do gives the
        // processor away, so that the children and threads whose work it
        // waits for run now rather than after its time slice.
        sched_yield();
    }
}

// running is cleared first, so new posts are refused and a second call returns at once. Browsers
// and children go before the threads, and the channels are closed only after the IO thread has
// been joined.
void cef_shutdown() {
    EngineState &state = State();
    if (!state.running.load()) {
        return;
    }
    if (std::this_thread::get_id() != state.uiThread) {
        LOG(ERROR) << "cef_shutdown called off the UI thread";
        return;
    }
    LOG(INFO) << "Engine shutting down";
    state.running = false;
    DropBrowsers();
    EndChildren();
    std::unique_ptr<IoThread> io;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        io = std::move(state.io);
    }
    std::unique_ptr<IoThread> network;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        network = std::move(state.network);
    }
    network.reset(); // ends the transfer under way first: its result goes to the IO thread
    io.reset();      // joins the IO thread: nobody polls the channels any more
    CloseChannels();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.debugListenFd >= 0) {
        close(state.debugListenFd);
        state.debugListenFd = -1;
        state.debugPort = 0;
    }
    state.ui.Clear();
    state.app = nullptr;
    state.handler = nullptr;
    state.commandLine = nullptr;
    state.messageSink = nullptr;
    ClearCookies();
}

void cef_enable_highdpi_support() {
    ++State().highDpiCalls;
}

// TID_IO goes to the IO thread; every other thread id goes to the UI queue plus a pump-work
// request with the same delay. Returns false when the engine is not running, the task is empty, or
// the IO thread is gone.
bool CefPostDelayedTask(cef_thread_id_t threadId, std::function<void()> task, int64_t delayMs) {
    EngineState &state = State();
    if (!state.running.load() || !task) {
        return false;
    }
    if (threadId == TID_IO) {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.io) {
            return false;
        }
        state.io->Post(std::move(task), delayMs);
        return true;
    }
    state.ui.Post(std::move(task), delayMs);
    ScheduleWork(delayMs);
    return true;
}

bool CefPostTask(cef_thread_id_t threadId, std::function<void()> task) {
    return CefPostDelayedTask(threadId, std::move(task), 0);
}

bool CefPostTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task) {
    return CefPostDelayedTask(threadId, task, 0);
}

// The lambda captures the CefRefPtr, which keeps the task alive until it runs.
bool CefPostDelayedTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task, int64_t delayMs) {
    if (!task) {
        return false;
    }
    return CefPostDelayedTask(threadId, std::function<void()>([task] { task->Execute(); }), delayMs);
}

// Returns false for every thread while the engine is not running. Any id other than TID_UI is
// checked against the IO thread.
bool CefCurrentlyOn(cef_thread_id_t threadId) {
    EngineState &state = State();
    if (!state.running.load()) {
        return false;
    }
    if (threadId == TID_UI) {
        return std::this_thread::get_id() == state.uiThread;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.io && state.io->IsCurrent();
}
