// Placeholder for the navigation, pop-up, menu, resource, page-call and
// termination policies; replaced wholly by the policy work.
#include "BrowserHandler.h"

#include "BrowserHandlerLog.h"
#include "CefJSBridge.h"
#include "YqCefHandlerDelegate.h"
#include "YqCefValueConvert.h"

#include <QDesktopServices>
#include <QUrl>

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(sourceProcess)
    if (message == nullptr || message->GetName().ToString() != "CefViewClientRender.InvokeMethod") {
        return false;
    }
    const CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (args == nullptr || args->GetSize() == 0 || m_delegate == nullptr) {
        return false;
    }
    if (args->GetType(0) != VTYPE_STRING || args->GetString(0).empty()) {
        return false;
    }
    const QString method = QString::fromStdString(args->GetString(0).ToString());
    QString first;
    if (args->GetSize() > 1) {
        QVariant value;
        CefValueToQVariant(&value, args->GetValue(1).get());
        first = value.toString();
    }
    if (m_bridge != nullptr && m_bridge->IsNativeFunction(method.toStdString())) {
        m_delegate->OnInvokeMethod(method, first);
    }
    return true;
}

bool BrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &targetUrl,
                                   const CefString &targetFrameName,
                                   CefLifeSpanHandler::WindowOpenDisposition targetDisposition, bool userGesture,
                                   const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                                   CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                                   CefRefPtr<CefDictionaryValue> &extraInfo, bool *noJavascriptAccess) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(targetUrl)
    Q_UNUSED(targetFrameName)
    Q_UNUSED(targetDisposition)
    Q_UNUSED(userGesture)
    Q_UNUSED(popupFeatures)
    Q_UNUSED(windowInfo)
    Q_UNUSED(client)
    Q_UNUSED(settings)
    Q_UNUSED(extraInfo)
    Q_UNUSED(noJavascriptAccess)
    return true;
}

void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(params)
    Q_UNUSED(model)
}

CefResourceRequestHandler::ReturnValue BrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                                            CefRefPtr<CefFrame> frame,
                                                                            CefRefPtr<CefRequest> request,
                                                                            CefRefPtr<CefCallback> callback) {
    return m_resourceManager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> BrowserHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request) {
    return m_resourceManager->GetResourceHandler(browser, frame, request);
}

bool BrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(request)
    Q_UNUSED(userGesture)
    Q_UNUSED(isRedirect)
    return false;
}

CefRefPtr<CefResourceRequestHandler>
BrowserHandler::GetResourceRequestHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, bool isNavigation, bool isDownload,
                                          const CefString &requestInitiator, bool &disableDefaultHandling) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(request)
    Q_UNUSED(isNavigation)
    Q_UNUSED(isDownload)
    Q_UNUSED(requestInitiator)
    Q_UNUSED(disableDefaultHandling)
    return this;
}

void BrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                               CefRequestHandler::TerminationStatus status) {
    Q_UNUSED(browser)
    BROWSER_HANDLER_LOG(WARNING) << "OnRenderProcessTerminated Status:" << static_cast<int>(status);
}

void BrowserHandler::AddLocalFolderMapping(const std::string &path, const std::string &url, int priority) {
    if (path.empty() || url.empty()) {
        return;
    }
    m_resourceManager->AddDirectoryProvider(url, path, priority, std::string());
}

void BrowserHandler::SetTrustedOrigins(const std::vector<std::string> &origins) {
    m_trustedOrigins = origins;
}
