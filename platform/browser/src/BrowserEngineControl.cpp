/*
 * Gives tests a window into the shared engine state: readers of counters and flags, setters of
 * failure switches, and access to the IO thread held in that state. Counters and switches are read
 * and written without the engine lock, while the settings, child list, debug port and IO thread
 * pointer are read under it. Reset puts the switches and counters back to their starting values
 * but keeps the children and settings of an engine that is still running.
 */
#include "BrowserEngineControl.h"

#include "CookieStore.h"
#include "EngineState.h"

using namespace browser_engine;

void BrowserEngineControl::Reset() {
    EngineState &state = State();
    state.refuseInitialize = false;
    state.failDictionaryKeys = false;
    state.initializeCalls = 0;
    state.highDpiCalls = 0;
    state.workCount = 0;
    state.workOffUiThread = 0;
    state.scheduleCount = 0;
    state.refuseCreateBrowser = false;
    // The stall limit goes back to the IO thread's default, stored as a count of milliseconds.
    state.channelStallLimitMs = IoThread::kStallLimit.count();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Children and last settings belong to a running engine, so they are cleared only when it is
    // not running.
    if (!state.running.load()) {
        state.children.clear();
        state.settings = cef_settings_t();
    }
}

bool BrowserEngineControl::IsRunning() {
    return State().running.load();
}

cef_settings_t BrowserEngineControl::LastSettings() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.settings;
}

int BrowserEngineControl::InitializeCalls() {
    return State().initializeCalls.load();
}
int BrowserEngineControl::HighDpiCalls() {
    return State().highDpiCalls.load();
}

void BrowserEngineControl::SetRefuseInitialize(bool refuse) {
    State().refuseInitialize = refuse;
}
void BrowserEngineControl::SetFailDictionaryKeys(bool fail) {
    State().failDictionaryKeys = fail;
}

std::vector<BrowserEngineChild> BrowserEngineControl::Children() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<BrowserEngineChild> children;
    for (const ChildRecord &child : state.children) {
        children.push_back(child.info);
    }
    return children;
}

pid_t BrowserEngineControl::LaunchChild(const std::string &type) {
    return browser_engine::LaunchChild(type);
}

// Reads straight from the cookie store's single instance, not from the engine state.
std::vector<cef_cookie_t> BrowserEngineControl::Cookies() {
    return CookieStore::Instance().All();
}

bool BrowserEngineControl::WaitIoIdle(int timeoutMs) {
    EngineState &state = State();
    IoThread *io = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        io = state.io.get();
    }
    // Unlocked while waiting: IO tasks take the engine's lock. Tests do not
    // stop the engine while they wait.
    return io != nullptr && io->WaitIdle(timeoutMs);
}

void BrowserEngineControl::SetChannelStallLimit(int ms) {
    EngineState &state = State();
    state.channelStallLimitMs = ms;
    std::lock_guard<std::mutex> lock(state.mutex);
    // The stored value changes in any case; an IO thread that exists now also gets the new limit
    // at once.
    if (state.io) {
        state.io->SetStallLimit(std::chrono::milliseconds(ms));
    }
}

size_t BrowserEngineControl::LargestMessageDecodedOnUiThread() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The pump, which reads the channels besides the IO thread, runs on the UI thread only.
    return state.io ? state.io->LargestPumpMessage() : 0;
}

int BrowserEngineControl::DebuggingPort() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.debugPort;
}

int BrowserEngineControl::WorkCount() {
    return State().workCount.load();
}
int BrowserEngineControl::WorkOffUiThreadCount() {
    return State().workOffUiThread.load();
}
int BrowserEngineControl::ScheduleCount() {
    return State().scheduleCount.load();
}
