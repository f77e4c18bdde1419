#pragma once

#include "PageCallRefusals.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_context_menu_handler.h"
#include "cef_display_handler.h"
#include "cef_life_span_handler.h"
#include "cef_load_handler.h"
#include "cef_other_handlers.h"
#include "cef_render_handler.h"
#include "cef_request_handler.h"
#include "cef_resource_manager.h"
#include "cef_resource_request_handler.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CefJSBridge;
class QWidget;
class QWindow;
class YqCefHandlerDelegate;

// The engine client of one browser: keeps the browser, embeds and masks a
// windowed browser's native window in the host widget, closes the browser
// when that window goes, passes load, paint and life-span events to the
// delegate and applies the navigation, pop-up, menu, resource and page-call
// policies. Reference counted the engine's way; lives on the Qt main thread.
class BrowserHandler : public QObject,
                       public CefClient,
                       public CefLifeSpanHandler,
                       public CefRenderHandler,
                       public CefContextMenuHandler,
                       public CefDisplayHandler,
                       public CefDragHandler,
                       public CefResourceRequestHandler,
                       public CefJSDialogHandler,
                       public CefKeyboardHandler,
                       public CefLoadHandler,
                       public CefRequestHandler,
                       public CefDialogHandler {
    Q_OBJECT
public:
    BrowserHandler();
    ~BrowserHandler() override;

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &targetUrl,
                       const CefString &targetFrameName, CefLifeSpanHandler::WindowOpenDisposition targetDisposition,
                       bool userGesture, const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                       CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                       CefRefPtr<CefDictionaryValue> &extraInfo, bool *noJavascriptAccess) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefRenderHandler
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                 const CefRenderHandler::RectList &dirtyRects, const void *buffer, int width, int height) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;

    // CefResourceRequestHandler (engine IO thread)
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;

    // CefLoadHandler
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     CefLoadHandler::TransitionType transitionType) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefLoadHandler::ErrorCode errorCode,
                     const CefString &errorText, const CefString &failedUrl) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                        bool userGesture, bool isRedirect) override;
    CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefRefPtr<CefRequest> request, bool isNavigation,
                                                                   bool isDownload, const CefString &requestInitiator,
                                                                   bool &disableDefaultHandling) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, CefRequestHandler::TerminationStatus status) override;

    // QObject: the window close path (filters the browser's own window).
    bool eventFilter(QObject *watched, QEvent *event) override;

    // For the browser object, main thread.
    void SetHostWidget(QWidget *hostWidget);
    void SetDelegate(YqCefHandlerDelegate *delegate);
    void SetOffScreen(bool offScreen);
    void SetJSBridge(std::shared_ptr<CefJSBridge> bridge);
    void SetZoomLevel(double level);
    CefRefPtr<CefBrowser> GetBrowser() const;
    bool IsClosing() const;
    void DetachBrowserWindow();
    void UpdateWindowMask();
    void DetachDelegateOnUI();
    void CloseBrowserOnUI();
    void AddLocalFolderMapping(const std::string &path, const std::string &url, int priority);

    // Page-call trust: entries made by UrlTrustEntry (web origins, local
    // folders) whose frames may call native functions.
    void SetTrustedOrigins(const std::vector<std::string> &origins);

    // Qt rectangles as X SHAPE rectangles (Qt's right and bottom are
    // inclusive, X's width and height count them); an empty region removes
    // the shape.
    static void ApplyWindowMask(QWindow *window, const QRegion &region);

    // Why a page call was refused, in the order the checks are made.
    enum class RefusalReason { NotFromRenderer, OtherBrowser, ReplacedDocument, UntrustedOrigin };

private:
    // Runs step on the engine UI thread: now when already there, else posted
    // holding a reference to this handler.
    void RunOnUI(std::function<void()> step);
    void EmbedBrowserWindow(CefRefPtr<CefBrowser> browser, QWindow *window);
    // Refused page calls: the first of a document in full, then its count.
    void LogRefusedCall(int64_t document, const std::string &method, RefusalReason reason, const std::string &frameUrl);
    static void LogRefusalCounts(const std::vector<PageCallRefusals::Count> &counts);
    void ScheduleRefusalCounts();
    void LogDueRefusalCounts();
    void WatchBrowserWindow(QWindow *window);
    void UnwatchBrowserWindow();

    CefRefPtr<CefBrowser> m_browser;
    YqCefHandlerDelegate *m_delegate = nullptr;
    bool m_offScreen = false;
    QPointer<QWidget> m_hostWidget;
    CefRefPtr<CefResourceManager> m_resourceManager;
    bool m_closing = false;
    std::shared_ptr<CefJSBridge> m_bridge;
    QPointer<QWindow> m_browserWindow; // owned by its container once embedded
    double m_zoomLevel = 0.0;
    std::vector<std::string> m_trustedOrigins;
    PageCallRefusals m_refusals;         // engine UI thread
    bool m_refusalCountsPending = false; // a task will log the counts
};
