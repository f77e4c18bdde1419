#include "ClientApp.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

ClientApp::ClientApp(std::string bridgeObjectName, std::shared_ptr<YqCefBrowserAppDelegateInterface> delegate)
    : m_bridgeObjectName(std::move(bridgeObjectName)), m_delegate(std::move(delegate)) {}

ClientApp::~ClientApp() {
    MessageLoopPumpObject *pump = m_pump.data();
    if (pump == nullptr) {
        return;
    }
    // A QObject is deleted on its own thread; elsewhere its loop deletes it.
    if (pump->thread() == QThread::currentThread()) {
        delete pump;
    } else {
        pump->deleteLater();
    }
}

void ClientApp::OnBeforeCommandLineProcessing(const CefString &processType, CefRefPtr<CefCommandLine> commandLine) {
    if (m_delegate) {
        m_delegate->OnBeforeCommandLineProcessing(processType, commandLine);
    }
}

void ClientApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
    if (!commandLine) {
        return;
    }
    if (m_delegate) {
        m_delegate->OnBeforeChildProcessLaunch(commandLine);
    }
    commandLine->AppendSwitchWithValue("parent_pid", CefString(std::to_string(getpid())));
    std::string bridgeObjectName;
    {
        std::lock_guard<std::mutex> lock(m_bridgeMutex);
        if (m_bridgeObjectName.empty()) {
            m_bridgeObjectName = "CefViewClient";
        }
        bridgeObjectName = m_bridgeObjectName;
    }
    commandLine->AppendSwitchWithValue("bridge-obj-name", CefString(bridgeObjectName));
}

// Made once, whatever thread asks first; it always lives on the Qt main
// thread, where the engine was started and the event loop runs.
MessageLoopPumpObject *ClientApp::CreatePump() {
    auto *pump = new MessageLoopPumpObject(); // owned by this object, released with it
    QCoreApplication *app = QCoreApplication::instance();
    if (app != nullptr && app->thread() != QThread::currentThread()) {
        pump->moveToThread(app->thread());
    }
    pump->Start();
    return pump;
}

void ClientApp::OnScheduleMessagePumpWork(int64_t delayMs) {
    std::call_once(m_pumpOnce, [this] { m_pump = CreatePump(); });
    MessageLoopPumpObject *pump = m_pump.data();
    if (pump != nullptr) {
        emit pump->sigProcess(static_cast<int>(delayMs));
    }
}

void ClientApp::StopPump() {
    if (MessageLoopPumpObject *pump = m_pump.data()) {
        pump->Stop();
    }
}
