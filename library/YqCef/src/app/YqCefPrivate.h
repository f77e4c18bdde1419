#pragma once

#include "YqCef.h"
#include "cef_base.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class BrowserHandler;
class CefBrowser;
class CefJSBridge;
class QWidget;
class YqCefHandlerDelegate;
class YqCefEvent;

class YqCefPrivate : public QObject {
public:
    YqCefPrivate();
    ~YqCefPrivate() override;

    bool Initialize();
    bool RegisterCppFunc(const std::string &name);
    bool UnRegisterCppFunc(const std::string &name);
    bool CreateBrowser(void *hostWidget, YqCefHandlerDelegate *delegate, const std::string &url,
                       std::unique_ptr<YqCefSetting> setting);
    void SetYqCefDelegate(YqCefHandlerDelegate *delegate);
    void DetachDelegate();
    bool CloseBrowser();
    bool ExecuteJavascript(int64_t frameId, const QString &code, const QString &scriptUrl);
    void ReloadBrowser();
    void SetZoomLevel(double level);
    void NotifyBrowserSizeChanged();
    void OnViewSizeChanged();
    bool SendMessageToWeb(int code, const QString &message, const QString &sdk, const QString &event,
                          const QString &data, int64_t frameId);

    // The live off-screen browser that input goes to; null when windowed or
    // when there is none.
    CefRefPtr<CefBrowser> OffScreenBrowser() const;

    // The origins whose frames may call native functions of a browser made
    // for url: its own origin (for a file URL its folder and below), those
    // of the folder mappings and the program's other page hosts.
    std::vector<std::string> TrustedOrigins(const std::string &url) const;

    // The WebCallback envelope, serialised; exectime in seconds since 1970.
    static QString BuildWebCallback(int code, const QString &message, const QString &sdk, const QString &event,
                                    const QString &data, int exectime);

    bool offScreen = false;
    YqCefHandlerDelegate *delegate = nullptr;
    std::shared_ptr<CefJSBridge> bridge;
    CefRefPtr<BrowserHandler> handler;
    QWidget *hostWidget = nullptr;
};
