#pragma once

#include "YqCef.h"
#include "YqCefHandlerDelegate.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QWidget;

// Opens the URLs a page hands to the system browser: the host only prints
// them ("[host] would open <url>").
class HostUrlOpener : public QObject {
    Q_OBJECT
public:
    // Registers the opener for http, https and file.
    void Install();
    void Uninstall();

public slots:
    void openUrl(const QUrl &url);
};

// The page step: an off-screen page served from a local folder under
// "https://h5.yq.localhost/" asks for the system information over the
// bridge, the host answers with SendMessageToWeb, and the page's listener
// calls back; "[host] page bridge ok" when the round trip is complete.
class HostPageBridge : public YqCefHandlerDelegate {
public:
    HostPageBridge();
    ~HostPageBridge() override;
    HostPageBridge(const HostPageBridge &) = delete;
    HostPageBridge &operator=(const HostPageBridge &) = delete;

    // Runs the round trip on the Qt main thread, waiting at most timeoutMs;
    // true when the page answered and the browser closed.
    bool Run(int timeoutMs = 30000);

    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     CefLoadHandler::TransitionType transitionType) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefLoadHandler::ErrorCode errorCode,
                     const CefString &errorText, const CefString &failedUrl) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                 const CefRenderHandler::RectList &dirtyRects, const void *buffer, int width, int height) override;
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnInvokeMethod(const QString &method, const QString &argument) override;

private:
    bool WritePage();

    QTemporaryDir m_folder;
    std::unique_ptr<QWidget> m_view;
    YqCef m_cef;
    bool m_answered = false;
    bool m_closed = false;
    bool m_failed = false;
};
