/*
 * Writes an HTML page into a temporary folder, serves that folder under a local host name, and
 * opens it off-screen in a browser whose delegate is this object. The page's script calls
 * GetSystemInfo. OnInvokeMethod answers it with a JSON object of os and cpu through
 * SendMessageToWeb. The page then echoes the event name through SendCallBackToQt, which sets
 * m_answered and closes the browser. Run pumps the Qt event loop until the browser closes, the
 * main frame fails to load, or the time runs out. HostBrowser::RunPageBridge wraps the run with a
 * HostUrlOpener, so any URL handed to the desktop is only printed.
 */
#include "HostPageBridge.h"

#include "HostBrowser.h"

#include "YqCefManager.h"
#include "YqCefSetting.h"
#include "YqWebSDK.h"
#include "json11.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

// Joined with kPageName, this gives the URL the browser opens; Run maps the same host to the
// temporary folder.
const char kPageHost[] = "https://h5.yq.localhost/";
const char kPageName[] = "bridge.html";

// The page: asks for the system information at once and sends the answer's
// event name back through the other native function.
const char kPage[] = R"(<html><body bgcolor="#ffffff"><p>bridge</p><script>
var bridge = window.RaRuzuDER;
bridge.addEventListener("WebCallback", function (text) {
    var envelope = JSON.parse(text);
    if (envelope.event === "GetSystemInfo" && envelope.data && envelope.data.os) {
        bridge.invokeMethod("SendCallBackToQt", envelope.event);
    }
});
bridge.invokeMethod("GetSystemInfo");
</script></body></html>
)";

// Flushes after every line so each step's result is written out at once instead of waiting in the
// stdout buffer.
void Print(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

// Qt looks up the handler slot by the name "openUrl", which is why openUrl is declared as a public
// slot.
void HostUrlOpener::Install() {
    for (const char *scheme : {"http", "https", "file"}) {
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    }
}

// Removes the handlers for the same three schemes, so Qt's default URL opening applies again after
// the run.
void HostUrlOpener::Uninstall() {
    for (const char *scheme : {"http", "https", "file"}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void HostUrlOpener::openUrl(const QUrl &url) {
    std::printf("[host] would open %s\n", url.toString().toUtf8().constData());
    std::fflush(stdout);
}

HostPageBridge::HostPageBridge() = default;

// Unhooks this object as m_cef's delegate before the members are destroyed; they go in reverse
// declaration order: m_cef, then m_view, then the folder.
HostPageBridge::~HostPageBridge() {
    m_cef.DetachDelegate();
}

// Fails when the temporary folder could not be created, when the file cannot be opened, or on a
// short write. The expected length `sizeof kPage - 1` leaves out the terminating NUL.
bool HostPageBridge::WritePage() {
    if (!m_folder.isValid()) {
        return false;
    }
    QFile page(m_folder.filePath(kPageName));
    return page.open(QIODevice::WriteOnly) && page.write(kPage) == qint64(sizeof kPage - 1);
}

bool HostPageBridge::Run(int timeoutMs) {
    if (!WritePage()) {
        Print("[host] page bridge failed: no page folder");
        return false;
    }
    // The folder is mapped before the browser is created, so the page URL resolves to the file
    // just written.
    YqCefManager::GetInstance()->addLocalFolderResource(m_folder.path(), kPageHost, 0);
    m_cef.Initialize();
    m_cef.RegisterCppFunc(YqWebSDK::kGetSystemInfo);
    m_cef.RegisterCppFunc(YqWebSDK::kSendCallBackToQt);
    // The browser is created on this widget; GetViewRect reports its 320x240 size as the
    // off-screen view rectangle.
    m_view = std::make_unique<QWidget>();
    m_view->resize(320, 240);
    auto setting = std::make_unique<YqCefSetting>();
    setting->SetIfOffScreenRendering(true);
    if (!m_cef.CreateBrowser(m_view.get(), this, std::string(kPageHost) + kPageName, std::move(setting))) {
        Print("[host] page bridge failed: no browser");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Polls three exits while pumping Qt events: the browser closed, the main frame failed to
    // load, or timeoutMs elapsed. The 1 ms sleep keeps the loop from spinning.
    while (!m_closed && !m_failed && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // After a timeout or a load error the browser is still open, so Run asks it to close and waits
    // up to 5 s for OnBeforeClose.
    if (!m_closed && m_cef.CloseBrowser()) {
        QElapsedTimer closing;
        closing.start();
        while (!m_closed && closing.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    if (m_answered && m_closed) {
        Print("[host] page bridge ok");
        return true;
    }
    // The "no answer" text also covers the case where the answer came but the close never
    // finished.
    Print(m_failed ? "[host] page bridge failed: the page did not load" : "[host] page bridge failed: no answer");
    return false;
}

void HostPageBridge::OnInvokeMethod(const QString &method, const QString &argument) {
    if (method == YqWebSDK::kGetSystemInfo) {
        const json11::Json info = json11::Json::object{
            {"os", QSysInfo::prettyProductName().toStdString()},
            {"cpu", QSysInfo::currentCpuArchitecture().toStdString()},
        };
        m_cef.SendMessageToWeb(0, "ok", "yq", YqWebSDK::kGetSystemInfo, QString::fromStdString(info.dump()), 0);
    } else if (method == YqWebSDK::kSendCallBackToQt && argument == YqWebSDK::kGetSystemInfo && !m_answered) {
        m_answered = true;
        m_cef.CloseBrowser();
    }
}

void HostPageBridge::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefLoadHandler::ErrorCode,
                                 const CefString &, const CefString &) {
    // Only a failure of the main frame ends the wait; errors in sub-frames are ignored.
    if (frame != nullptr && frame->IsMain()) {
        m_failed = true;
    }
}

void HostPageBridge::OnBeforeClose(CefRefPtr<CefBrowser>) {
    m_closed = true;
}

void HostPageBridge::GetViewRect(CefRefPtr<CefBrowser>, CefRect &rect) {
    rect = CefRect(0, 0, m_view->width(), m_view->height());
}

// The run depends only on load errors, the close notice and the bridge calls, so these notices do
// nothing.
void HostPageBridge::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) {}
void HostPageBridge::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefLoadHandler::TransitionType) {}
void HostPageBridge::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) {}
void HostPageBridge::OnPaint(CefRefPtr<CefBrowser>, CefRenderHandler::PaintElementType,
                             const CefRenderHandler::RectList &, const void *, int, int) {}
void HostPageBridge::OnAfterCreated(CefRefPtr<CefBrowser>) {}
bool HostPageBridge::DoClose(CefRefPtr<CefBrowser>) {
    return false;
}

// When no browser engine started, the step is skipped. The temporary HostPageBridge is destroyed
// at the end of its statement, which is before the opener is uninstalled.
bool HostBrowser::RunPageBridge() {
    if (!m_bStarted) {
        Print("[host] page bridge skipped: no browser engine");
        return false;
    }
    HostUrlOpener opener;
    opener.Install();
    const bool ok = HostPageBridge().Run();
    opener.Uninstall();
    return ok;
}
