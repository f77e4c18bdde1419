#pragma once

// The browser process's engine state, one per process.

#include "BrowserEngineControl.h"
#include "BrowserImpl.h"
#include "IoThread.h"
#include "UiTaskQueue.h"
#include "cef_app.h"
#include "cef_process_message.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace browser_engine {

// A child process and its channel (the browser's end of the socket pair).
struct ChildRecord {
    BrowserEngineChild info;
    int fd = -1;
    // Opened at launch, so signals never reach a process that took over the
    // pid; the IO thread closes it once it has reaped the child.
    int pidfd = -1;
    bool reaped = false; // waited for already: its pid may belong to another process now
};

struct EngineState {
    std::mutex mutex; // guards everything below that is not atomic
    std::atomic<bool> running{false};
    std::thread::id uiThread;
    CefRefPtr<CefApp> app;
    CefRefPtr<CefBrowserProcessHandler> handler;
    CefRefPtr<CefCommandLine> commandLine;
    cef_settings_t settings;
    std::vector<ChildRecord> children;
    int debugListenFd = -1;
    int debugPort = 0;
    std::unique_ptr<IoThread> io;
    UiTaskQueue ui;
    // Process messages from children, delivered on the UI thread.
    std::function<void(pid_t, CefRefPtr<CefProcessMessage>)> messageSink;

    std::atomic<bool> refuseInitialize{false};
    // How long bytes may wait on a child's channel that takes none (tests shorten it).
    std::atomic<int64_t> channelStallLimitMs{IoThread::kStallLimit.count()};
    std::atomic<bool> failDictionaryKeys{false};
    std::atomic<int> initializeCalls{0};
    std::atomic<int> highDpiCalls{0};
    std::atomic<int> workCount{0};
    std::atomic<int> workOffUiThread{0};
    std::atomic<int> scheduleCount{0};

    // Browsers (UI thread; read elsewhere under the mutex).
    std::vector<CefRefPtr<BrowserImpl>> browsers; // open ones, in creation order
    int nextBrowserId = 1;
    int64_t nextFrameId = 1;
    int64_t nextDocumentId = 1;
    std::atomic<bool> refuseCreateBrowser{false};
    std::unique_ptr<IoThread> network; // blocking network transfers
};

EngineState &State();

// Asks the application for pump work from the calling thread.
void ScheduleWork(int64_t delayMs);

// Starts a child of type with the application's and the engine's switches;
// its pid, or 0. Any thread.
pid_t LaunchChild(const std::string &type);
// Shuts every channel down and waits for the children (SIGTERM after 2 s,
// SIGKILL after 1 s more). Engine shutdown only: it waits on the UI thread.
void EndChildren();
// Closes the channels' descriptors; once the IO thread has ended.
void CloseChannels();

// Queues a message for the channel of child pid and returns at once (the IO
// thread writes it as the child reads); false when it has none, or when the
// child is given up as unresponsive.
bool SendProcessMessage(pid_t pid, const CefRefPtr<CefProcessMessage> &message);
// Who receives the children's process messages on the UI thread.
void SetProcessMessageSink(std::function<void(pid_t, CefRefPtr<CefProcessMessage>)> sink);

// Waits up to the deadline for pid to end; reaps it (and marks it reaped)
// when it did. The waitpid status goes to status when this call reaped it.
bool WaitChildUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int *status = nullptr);

// Browsers.
CefRefPtr<BrowserImpl> FindBrowser(int browserId);
CefRefPtr<BrowserImpl> FindBrowserByRenderer(pid_t pid);
int64_t NewFrameId();
int64_t NewDocumentId();
// A process message from a renderer (UI thread); false when pid is not one.
bool RouteRendererMessage(pid_t pid, const CefRefPtr<CefProcessMessage> &message);
// A child was reaped on the IO thread with the waitpid status (UI thread);
// for the renderer of an open browser this is its one termination report.
void OnRendererEnded(pid_t pid, int waitStatus);
// Drops every browser without callbacks (engine shutdown).
void DropBrowsers();

// The loopback remote-debugging listener.
int OpenDebugListener(int port);

// The log of this process; children get the same file and severity.
void ConfigureLog(const std::string &file, int severity);
std::string LogFile();
int LogSeverity();

// Cookie store; changed on the IO thread only.
void ClearCookies();

} // namespace browser_engine
