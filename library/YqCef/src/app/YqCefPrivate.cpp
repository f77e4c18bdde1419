/*
 * Creates and drives one browser inside a host Qt widget. CreateBrowser builds a handler from the
 * delegate, the manager's folder mappings and the trusted origins, and shares the JS bridge with
 * it. It then asks the engine for a windowless or child-window browser and keeps the handler only
 * after creation succeeds. Later calls reach the browser through that handler and do nothing or
 * return false until one exists. Initialize must run first so that a bridge exists to register
 * native functions on and to hand to the handler.
 */
#include "YqCefPrivate.h"

#include "BrowserHandler.h"
#include "CefJSBridge.h"
#include "YqCefEvent.h"
#include "YqCefHandlerDelegate.h"
#include "YqCefManager.h"
#include "YqCefSettingPrivate.h"
#include "cef_browser.h"
#include "cef_request_context.h"

#include <QDateTime>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>

namespace {

// X window sizes are 16-bit and an unlimited maximum reads 16777215.
constexpr int kMaxWindowExtent = 32767;

// For example, an unlimited maximum of 16777215 becomes 32767, and 0 or a negative value becomes
// 1.
int ClampWindowExtent(int value) {
    return std::clamp(value, 1, kMaxWindowExtent);
}

// hostWidget must not be null; winId makes the widget native if it is not already. A child window
// is placed at the origin and sized from the widget's clamped maximum size, while a windowless
// browser needs only the parent handle.
CefWindowInfo MakeWindowInfo(bool offScreen, QWidget *hostWidget) {
    CefWindowInfo info;
    const auto parent = static_cast<CefWindowHandle>(hostWidget->winId());
    if (offScreen) {
        info.SetAsWindowless(parent);
    } else {
        info.SetAsChild(parent, CefRect(0, 0, ClampWindowExtent(hostWidget->maximumWidth()),
                                        ClampWindowExtent(hostWidget->maximumHeight())));
    }
    return info;
}

} // namespace

YqCefPrivate::YqCefPrivate() = default;

// The browser lives on without this object; the delegate it was given may
// go with it, so the handler stops calling it.
YqCefPrivate::~YqCefPrivate() {
    // handler stays null when no browser was ever created, and then there is nothing to detach.
    if (handler != nullptr) {
        handler->DetachDelegateOnUI();
    }
}

bool YqCefPrivate::Initialize() {
    // An existing bridge is kept, so native functions registered on it earlier survive a repeated
    // call.
    if (bridge == nullptr) {
        bridge = std::make_shared<CefJSBridge>();
    }
    return true;
}

// Returns false before Initialize, while there is no bridge.
bool YqCefPrivate::RegisterCppFunc(const std::string &name) {
    return bridge != nullptr && bridge->AddNativeFunction(name);
}

bool YqCefPrivate::UnRegisterCppFunc(const std::string &name) {
    return bridge != nullptr && bridge->RemoveNativeFunction(name);
}

bool YqCefPrivate::CreateBrowser(void *host, YqCefHandlerDelegate *newDelegate, const std::string &url,
                                 std::unique_ptr<YqCefSetting> setting) {
    // Past this check, delegate, offScreen and hostWidget change even if the engine later refuses
    // the browser; handler then keeps its earlier value.
    if (host == nullptr || setting == nullptr || newDelegate == nullptr) {
        return false;
    }
    delegate = newDelegate;
    offScreen = setting->GetIfOffScreenRendering();
    hostWidget = static_cast<QWidget *>(host);

    CefRefPtr<BrowserHandler> newHandler(new BrowserHandler());
    newHandler->SetHostWidget(hostWidget);
    newHandler->SetDelegate(delegate);
    newHandler->SetOffScreen(offScreen);
    newHandler->SetJSBridge(bridge);
    for (const FolderResourceMapping &mapping : YqCefManager::GetInstance()->folderResourceMappingList()) {
        newHandler->AddLocalFolderMapping(mapping.path.toStdString(), mapping.url.toStdString(), mapping.priority);
    }
    // The handler and the bridge get the same list, so both agree on which frames may call native
    // functions.
    const std::vector<std::string> origins = TrustedOrigins(url);
    newHandler->SetTrustedOrigins(origins);
    if (bridge != nullptr) {
        bridge->SetTrustedOrigins(origins);
    }

    const CefWindowInfo windowInfo = MakeWindowInfo(offScreen, hostWidget);
    CefBrowserSettings browserSettings;
    // The size field is set before the fill so that the engine accepts the structure.
    browserSettings.size = sizeof(cef_browser_settings_t);
    YqCefSettingPrivate::FillBrowserSettings(setting.get(), &browserSettings);

    if (!CefBrowserHost::CreateBrowser(windowInfo, newHandler.get(), CefString(url), browserSettings, nullptr,
                                       CefRequestContext::GetGlobalContext())) {
        qWarning("Failed to create cef browser");
        return false;
    }
    handler = newHandler;
    return true;
}

// Without a handler, the delegate is only stored and takes effect at the next CreateBrowser.
void YqCefPrivate::SetYqCefDelegate(YqCefHandlerDelegate *newDelegate) {
    delegate = newDelegate;
    if (handler != nullptr) {
        handler->SetDelegate(newDelegate);
    }
}

void YqCefPrivate::DetachDelegate() {
    delegate = nullptr;
    if (handler != nullptr) {
        handler->DetachDelegateOnUI();
    }
}

bool YqCefPrivate::CloseBrowser() {
    // Only off-screen browsers are closed here; a windowed browser, a missing handler or a close
    // already under way gives false.
    if (!offScreen || handler == nullptr || handler->IsClosing()) {
        return false;
    }
    handler->DetachBrowserWindow();
    const CefRefPtr<CefBrowser> browser = handler->GetBrowser();
    if (browser == nullptr) {
        return false;
    }
    browser->StopLoad();
    // With force set, the engine closes without waiting for the page's unload handlers to agree.
    browser->GetHost()->CloseBrowser(true);
    return true;
}

bool YqCefPrivate::ExecuteJavascript(int64_t frameId, const QString &code, const QString &scriptUrl) {
    if (code.isEmpty() || handler == nullptr) {
        return false;
    }
    const CefRefPtr<CefBrowser> browser = handler->GetBrowser();
    if (browser == nullptr) {
        return false;
    }
    // An unknown frame id gives a null frame and a false result.
    const CefRefPtr<CefFrame> frame = browser->GetFrame(frameId);
    if (frame == nullptr) {
        return false;
    }
    // With no script URL, the frame's own URL is used as the script's source name; the starting
    // line is 0.
    const CefString source = scriptUrl.isEmpty() ? frame->GetURL() : CefString(scriptUrl.toStdString());
    frame->ExecuteJavaScript(CefString(code.toStdString()), source, 0);
    return true;
}

void YqCefPrivate::ReloadBrowser() {
    if (handler != nullptr && handler->GetBrowser() != nullptr) {
        handler->GetBrowser()->Reload();
    }
}

void YqCefPrivate::SetZoomLevel(double level) {
    if (handler != nullptr) {
        handler->SetZoomLevel(level);
    }
}

void YqCefPrivate::NotifyBrowserSizeChanged() {
    // Only windowless browsers are told about a resize; a windowed one gets nothing here.
    if (offScreen && handler != nullptr && handler->GetBrowser() != nullptr) {
        handler->GetBrowser()->GetHost()->WasResized();
    }
}

void YqCefPrivate::OnViewSizeChanged() {
    if (handler != nullptr) {
        handler->UpdateWindowMask();
    }
}

bool YqCefPrivate::SendMessageToWeb(int code, const QString &message, const QString &sdk, const QString &event,
                                    const QString &data, int64_t frameId) {
    // Seconds since 1970, truncated to int for the envelope.
    const auto now = static_cast<int>(QDateTime::currentDateTime().toTime_t());
    YqCefEvent webEvent(QStringLiteral("WebCallback"));
    webEvent.arguments().append(BuildWebCallback(code, message, sdk, event, data, now));
    if (bridge == nullptr || handler == nullptr) {
        return false;
    }
    // The bridge is pointed at the handler's current browser on every send, so it targets the live
    // browser.
    bridge->SetBrowser(handler->GetBrowser());
    return bridge->TriggerEvent(webEvent, frameId);
}

CefRefPtr<CefBrowser> YqCefPrivate::OffScreenBrowser() const {
    if (!offScreen || handler == nullptr) {
        return nullptr;
    }
    return handler->GetBrowser();
}
