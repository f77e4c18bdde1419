#pragma once

#include "MessageLoopPumpObject.h"
#include "YqCefBrowserAppDelegateInterface.h"
#include "YqCefExport.h"
#include "cef_app.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <string>

// The browser process's application object: hands the configured switches
// to the delegate, gives every child the parent's pid and the bridge object
// name, and drives the engine from the Qt event loop through the pump.
class YQCEF_EXPORT ClientApp : public CefApp, public CefBrowserProcessHandler {
public:
    ClientApp(std::string bridgeObjectName, std::shared_ptr<YqCefBrowserAppDelegateInterface> delegate);
    // Releases the pump: nobody can ask it for work once the last reference
    // to this object (which every caller holds during a call) is gone.
    ~ClientApp() override;

    void OnBeforeCommandLineProcessing(const CefString &processType, CefRefPtr<CefCommandLine> commandLine) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;
    // Any thread: the request is carried to the pump's thread, the Qt main thread.
    void OnScheduleMessagePumpWork(int64_t delayMs) override;

    // The pump, once the first request made it; null before.
    MessageLoopPumpObject *Pump() const { return m_pump.data(); }
    // Stops the pump's timer at engine shutdown; main thread.
    void StopPump();

private:
    MessageLoopPumpObject *CreatePump();

    std::mutex m_bridgeMutex; // launches may come from several threads
    std::string m_bridgeObjectName;
    std::shared_ptr<YqCefBrowserAppDelegateInterface> m_delegate;
    std::once_flag m_pumpOnce;
    QPointer<MessageLoopPumpObject> m_pump;
};
