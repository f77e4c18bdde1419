#pragma once

// Start-up and end of the engine, the application object and its
// browser-process hooks.
//
// The engine runs with an external message pump only: the thread that calls
// cef_initialize is its UI thread, and browser-side callbacks run only inside
// cef_do_message_loop_work on that thread. The engine asks for work through
// CefBrowserProcessHandler::OnScheduleMessagePumpWork, from any thread.

#include "cef_command_line.h"
#include "cef_render_process_handler.h"
#include "cef_types.h"

#include <cstdint>

struct CefMainArgs {
    CefMainArgs() = default;
    CefMainArgs(int argcIn, char **argvIn) : argc(argcIn), argv(argvIn) {}
    int argc = 0;
    char **argv = nullptr;
};

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnContextInitialized() {}
    // Called on the launching thread before every child starts; the engine
    // adds its own switches afterwards.
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) { (void)commandLine; }
    // delayMs <= 0: work as soon as possible; otherwise after the delay.
    virtual void OnScheduleMessagePumpWork(int64_t delayMs) { (void)delayMs; }
};

class CefApp : public virtual CefBaseRefCounted {
public:
    // processType is empty in the browser process.
    virtual void OnBeforeCommandLineProcessing(const CefString &processType, CefRefPtr<CefCommandLine> commandLine) {
        (void)processType;
        (void)commandLine;
    }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Child entry: in a process started by the engine (a "type" switch in argv)
// runs the child's work and returns its exit code (0 or more); in the browser
// process returns -1 at once.
int cef_execute_process(const CefMainArgs &args, CefRefPtr<CefApp> app, void *windowsSandboxInfo);

// Starts the engine on the calling thread. False unless the pump is external
// and single-threaded, when the engine runs already, and when a test refused
// the start.
bool cef_initialize(const CefMainArgs &args, const cef_settings_t &settings, CefRefPtr<CefApp> app,
                    void *windowsSandboxInfo);

// Runs the UI tasks queued before the call, the process messages that have
// arrived and the timers that are due. Does nothing off the UI thread or
// while the engine is down.
void cef_do_message_loop_work();

// Stops the engine: closes the children's channels, waits for them (SIGTERM
// after 2 s) and ends the engine's threads. UI thread only.
void cef_shutdown();

// Ends the loop of the renderer child (cef_execute_process returns). Any
// thread; does nothing outside a renderer child.
void CefQuitMessageLoop();

// Recorded; nothing else on this platform.
void cef_enable_highdpi_support();
