// What a browser may do on its own: which navigations leave for the user's
// browser, pop-ups, context menus, local folders served under URL prefixes,
// page calls of native functions and the end of a renderer.
#include "BrowserHandler.h"

#include "BrowserHandlerLog.h"
#include "CefJSBridge.h"
#include "YqCefHandlerDelegate.h"
#include "YqCefUrlOrigin.h"
#include "YqCefValueConvert.h"
#include "cef_task.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <chrono>

namespace {

// The one message name this handler answers. OnProcessMessageReceived returns false for every
// other name.
constexpr const char *kInvokeMethod = "CefViewClientRender.InvokeMethod";

// Only web pages leave for the user's browser; other schemes (file,
// javascript, the program's own) could run or reveal local things there.
// False when the URL was not handed on.
bool OpenInUserBrowser(const std::string &url) {
    if (!IsWebUrl(url)) {
        return false;
    }
    // TolerantMode lets QUrl repair small flaws, such as stray spaces, rather than reject the URL.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    return true;
}

std::string SchemeOf(const std::string &url) {
    return QUrl(QString::fromStdString(url), QUrl::TolerantMode).scheme().toLower().toStdString();
}

// Only an untrusted origin puts anything from the page into the log line, and then only its
// origin.
std::string RefusalText(BrowserHandler::RefusalReason reason, const std::string &frameUrl) {
    switch (reason) {
    case BrowserHandler::RefusalReason::NotFromRenderer:
        return "not from a renderer";
    case BrowserHandler::RefusalReason::OtherBrowser:
        return "not this browser's page";
    case BrowserHandler::RefusalReason::ReplacedDocument:
        return "not from the frame's committed document";
    case BrowserHandler::RefusalReason::UntrustedOrigin:
        break;
    }
    return "untrusted origin " + UrlOrigin(frameUrl);
}

} // namespace

// Returning true cancels the navigation in this browser. A navigation with a user gesture is
// always cancelled and handed to the user's browser when it is a web URL, so the view never
// follows a clicked link.
bool BrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(isRedirect)
    if (!userGesture) {
        return false; // loads, redirects and script navigations stay inside
    }
    // A null request yields an empty URL; the navigation is still cancelled.
    const std::string url = request != nullptr ? request->GetURL().ToString() : std::string();
    if (!OpenInUserBrowser(url)) {
        BROWSER_HANDLER_LOG(WARNING) << "[yqcef] link with scheme \"" << SchemeOf(url) << "\" not opened";
    }
    // The navigation is cancelled whether or not the user's browser took the URL.
    return true;
}

// Returning true blocks the pop-up. A pop-up with a user gesture goes to the user's browser when
// it is a web URL; a pop-up without one only writes a log line.
bool BrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &targetUrl,
                                   const CefString &targetFrameName,
                                   CefLifeSpanHandler::WindowOpenDisposition targetDisposition, bool userGesture,
                                   const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                                   CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                                   CefRefPtr<CefDictionaryValue> &extraInfo, bool *noJavascriptAccess) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    Q_UNUSED(targetFrameName)
    Q_UNUSED(targetDisposition)
    Q_UNUSED(popupFeatures)
    Q_UNUSED(windowInfo)
    Q_UNUSED(client)
    Q_UNUSED(settings)
    Q_UNUSED(extraInfo)
    Q_UNUSED(noJavascriptAccess)
    const std::string url = targetUrl.ToString();
    if (!userGesture) {
        BROWSER_HANDLER_LOG(WARNING) << "[yqcef] pop-up without a user gesture not opened";
    } else if (!OpenInUserBrowser(url)) {
        BROWSER_HANDLER_LOG(WARNING) << "[yqcef] pop-up with scheme \"" << SchemeOf(url) << "\" not opened";
    }
    return true; // never a second browser
}

// An emptied model shows no menu, so clicks on the page or a frame get no context menu. Menus
// whose type flags carry neither flag keep their items.
void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    if (params == nullptr || model == nullptr) {
        return;
    }
    // Any menu carrying the page or frame flag is matched, whatever other flags it has.
    const int pageOrFrame = CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME;
    if ((params->GetTypeFlags() & pageOrFrame) != 0 && model->GetCount() > 0) {
        model->Clear();
    }
}

// Returning this for every request sends each load through OnBeforeResourceLoad and
// GetResourceHandler, and so through the resource manager.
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

cef_return_value_t BrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                        CefRefPtr<CefRequest> request,
                                                        CefRefPtr<CefCallback> callback) {
    // The resource manager decides whether the load goes on. The folders added by
    // AddLocalFolderMapping are served by it.
    return m_resourceManager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> BrowserHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request) {
    return m_resourceManager->GetResourceHandler(browser, frame, request);
}

void BrowserHandler::AddLocalFolderMapping(const std::string &path, const std::string &url, int priority) {
    if (path.empty() || url.empty()) {
        return;
    }
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    m_resourceManager->AddDirectoryProvider(lower, path, priority, std::string());
}

// The list replaces the previous one as given. Every later page call is checked against it with
// IsTrustedUrl.
void BrowserHandler::SetTrustedOrigins(const std::vector<std::string> &origins) {
    m_trustedOrigins = origins;
}

// True means the message is consumed. Refused calls also return true so that no other handler acts
// on them; false is returned only for other names or malformed calls.
bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) {
    if (message == nullptr || message->GetName().ToString() != kInvokeMethod) {
        return false; // ReportJSResult, FocusedNodeChanged and others are not handled here
    }
    const CefRefPtr<CefListValue> args = message->GetArgumentList();
    // Without a delegate there is nothing to hand a call to, so the message is left for other
    // handlers.
    if (args == nullptr || args->GetSize() == 0 || m_delegate == nullptr) {
        return false;
    }
    // Argument 0 must be the method name as a non-empty string.
    if (args->GetType(0) != VTYPE_STRING || args->GetString(0).ToString().empty()) {
        return false;
    }
    const std::string method = args->GetString(0).ToString();
    // Only this browser's own pages, from an origin it was made for, reach
    // the program: a foreign frame or process must not drive it. The frame's
    // URL is that of the document committed last; the renderer may still run
    // the one before (a foreign page that has just set its location to a
    // trusted address), so the call must come from the committed document.
    const bool ownBrowser = browser != nullptr && m_browser != nullptr && browser->IsSame(m_browser);
    // A missing frame gives document id 0, which never counts as committed, so the call is refused
    // as a replaced document.
    const int64_t committed = frame != nullptr ? frame->GetDocumentId() : 0;
    const bool committedDocument = committed != 0 && message->GetDocumentId() == committed;
    const std::string frameUrl = frame != nullptr ? frame->GetURL().ToString() : std::string();
    const bool trustedOrigin = IsTrustedUrl(m_trustedOrigins, frameUrl);
    if (sourceProcess != PID_RENDERER || !ownBrowser || !committedDocument || !trustedOrigin) {
        // The first failed check picks the reason. For example, a call from another browser's
        // renderer whose origin is also untrusted is logged as OtherBrowser.
        const RefusalReason reason = sourceProcess != PID_RENDERER ? RefusalReason::NotFromRenderer
                                     : !ownBrowser                 ? RefusalReason::OtherBrowser
                                     : !committedDocument          ? RefusalReason::ReplacedDocument
                                                                   : RefusalReason::UntrustedOrigin;
        // Refusals are counted by the document id the message came from, so each renderer-side
        // document is throttled on its own.
        LogRefusedCall(message->GetDocumentId(), method, reason, frameUrl);
        return true;
    }
    QVariantList converted; // every argument after the name, in order
    for (size_t i = 1; i < args->GetSize(); ++i) {
        QVariant value;
        CefValueToQVariant(&value, args->GetValue(i).get());
        converted.append(value);
    }
    // Only names registered in the bridge reach the delegate; other names are dropped but still
    // answered true. The delegate gets the method and only the first argument as text, or an empty
    // string when there is none.
    if (m_delegate != nullptr && m_bridge != nullptr && m_bridge->IsNativeFunction(method)) {
        m_delegate->OnInvokeMethod(QString::fromStdString(method),
                                   converted.isEmpty() ? QString() : converted.first().toString());
    }
    return true;
}

// A page calling in a loop would write a line for each refused call.
void BrowserHandler::LogRefusedCall(int64_t document, const std::string &method, RefusalReason reason,
                                    const std::string &frameUrl) {
    // The first refusal per document and reason is logged in full. Counts that fall due meanwhile,
    // including that of an evicted document, come back in due and are logged at once. A timer is
    // then posted for the rest.
    std::vector<PageCallRefusals::Count> due;
    if (m_refusals.Refused(document, static_cast<unsigned>(reason), PageCallRefusals::Clock::now(), due)) {
        BROWSER_HANDLER_LOG(WARNING) << "[yqcef] page call " << method << " refused: " << RefusalText(reason, frameUrl);
    }
    LogRefusalCounts(due);
    ScheduleRefusalCounts();
}

void BrowserHandler::LogRefusalCounts(const std::vector<PageCallRefusals::Count> &counts) {
    for (const PageCallRefusals::Count &count : counts) {
        BROWSER_HANDLER_LOG(WARNING) << "[yqcef] further page calls of document " << count.document
                                     << " refused: " << count.refused;
    }
}

// Counts of documents that stopped calling are logged when due, too.
void BrowserHandler::ScheduleRefusalCounts() {
    // At most one timer task waits at a time. No task is posted while no count waits.
    const std::optional<PageCallRefusals::Clock::time_point> next = m_refusals.NextDue();
    if (m_refusalCountsPending || !next) {
        return;
    }
    // Rounding up keeps the task from running before the count is due; for example, 0.3 ms left
    // becomes 1 ms. A time already past gives a negative wait, which becomes 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - PageCallRefusals::Clock::now());
    // The task holds a reference to the handler, so the handler lives until the task has run.
    CefRefPtr<BrowserHandler> self(this);
    // The flag takes the result of the post, so a failed post leaves it false and the next refusal
    // tries again.
    m_refusalCountsPending = CefPostDelayedTask(TID_UI, std::function<void()>([self] { self->LogDueRefusalCounts(); }),
                                                std::max<int64_t>(wait.count(), 0));
}

void BrowserHandler::LogDueRefusalCounts() {
    // The flag is cleared first so that the ScheduleRefusalCounts call below can post the next
    // task.
    m_refusalCountsPending = false;
    LogRefusalCounts(m_refusals.TakeDue(PageCallRefusals::Clock::now()));
    ScheduleRefusalCounts();
}

// Only a log line is written, with the status as a number; nothing is reloaded.
void BrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                               CefRequestHandler::TerminationStatus status) {
    Q_UNUSED(browser)
    BROWSER_HANDLER_LOG(WARNING) << "OnRenderProcessTerminated Status:" << static_cast<int>(status);
}
