/*
 * Carries one browser through its life. OnAfterCreated stores the browser on the engine UI thread.
 * For a windowed browser, it queues EmbedBrowserWindow on the host widget's thread to place the
 * native window in a frameless container with the host's mask. It also starts watching that
 * window. When the window's surface is about to go, eventFilter detaches the delegate and
 * force-closes the browser. DoClose then marks the handler closing, and OnBeforeClose clears the
 * browser and stops the watch. m_browser, m_delegate and m_closing change only inside steps run
 * through RunOnUI. Load and paint callbacks go straight to the delegate when one is set.
 */
#include "BrowserHandler.h"

#include "BrowserHandlerLog.h"
#include "XWindowShape.h"
#include "YqCefHandlerDelegate.h"
#include "cef_task.h"

#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <thread>

namespace {

// Browsers alive in this process; only the log lines read it.
int g_browserCount = 0;

// Gives an empty string when there is no browser or no main frame.
std::string MainFrameUrl(const CefRefPtr<CefBrowser> &browser) {
    const CefRefPtr<CefFrame> frame = browser != nullptr ? browser->GetMainFrame() : nullptr;
    return frame != nullptr ? frame->GetURL().ToString() : std::string();
}

// The container takes no input, takes no focus and has no frame.
constexpr Qt::WindowFlags kContainerFlags =
    Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::CustomizeWindowHint;

} // namespace

BrowserHandler::BrowserHandler() : m_resourceManager(new CefResourceManager()) {}

// Counts still waiting go out with the handler rather than being lost.
BrowserHandler::~BrowserHandler() {
    LogRefusalCounts(m_refusals.TakeAll());
}

void BrowserHandler::RunOnUI(std::function<void()> step) {
    // On the UI thread the step runs at once, before this call returns. Elsewhere the posted copy
    // holds a reference, so the handler lives until the step has run.
    if (CefCurrentlyOn(TID_UI)) {
        step();
        return;
    }
    CefRefPtr<BrowserHandler> self(this);
    CefPostTask(TID_UI, std::function<void()>([self, step = std::move(step)] { step(); }));
}

void BrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    // The count changes on the calling thread, before the UI step runs.
    ++g_browserCount;
    BROWSER_HANDLER_LOG(INFO) << "[yqcef] succeed to create url=" << MainFrameUrl(browser)
                              << " browser, total = " << g_browserCount;
    RunOnUI([this, browser] {
        m_browser = browser;
        if (!m_offScreen && browser != nullptr) {
            // Wraps the browser's native window handle as a foreign QWindow.
            QWindow *window = QWindow::fromWinId(static_cast<WId>(browser->GetHost()->GetWindowHandle()));
            m_browserWindow = window;
            if (m_hostWidget != nullptr && window != nullptr) {
                // The window is moved to the host widget's thread before the queued embed, so the
                // container there is created around a window of its own thread.
                if (m_hostWidget->thread() != QThread::currentThread()) {
                    window->moveToThread(m_hostWidget->thread());
                }
                CefRefPtr<BrowserHandler> self(this);
                // Queued and holding a reference: the embed runs later on the host's thread, even
                // if the engine drops its own reference first.
                QMetaObject::invokeMethod(
                    m_hostWidget.data(), [self, browser, window] { self->EmbedBrowserWindow(browser, window); },
                    Qt::QueuedConnection);
            }
            if (window != nullptr) {
                WatchBrowserWindow(window);
            }
        }
        // A zoom level set before the browser existed is applied here. Level 0.0 is left to the
        // engine.
        if (m_zoomLevel != 0.0 && browser != nullptr) {
            browser->GetHost()->SetZoomLevel(m_zoomLevel);
        }
        if (m_delegate != nullptr) {
            m_delegate->OnAfterCreated(browser);
        }
    });
}

// Runs queued on the host widget's thread, after OnAfterCreated has returned.
void BrowserHandler::EmbedBrowserWindow(CefRefPtr<CefBrowser> browser, QWindow *window) {
    // Pop-ups are never embedded. If the host widget is already gone, the QPointer reads null and
    // nothing happens.
    if (browser->IsPopup() || m_hostWidget == nullptr) {
        return;
    }
    QWidget *container = QWidget::createWindowContainer(window, m_hostWidget.data(), kContainerFlags);
    if (container == nullptr) {
        // Without a container the window cannot be shown, so the browser is force-closed.
        browser->GetHost()->CloseBrowser(true);
        return;
    }
    container->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(); // owned by the host widget from setLayout on
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(container);
    m_hostWidget->setLayout(layout);
    // The mask is applied while the container is hidden, so the window first appears already
    // shaped.
    container->hide();
    ApplyWindowMask(window, m_hostWidget->mask());
    container->show();
}

bool BrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) {
    BROWSER_HANDLER_LOG(INFO) << "[yqcef] succeed to do close url=" << MainFrameUrl(browser)
                              << " browser, total = " << g_browserCount;
    RunOnUI([this, browser] {
        // After this, CloseBrowserOnUI does nothing.
        m_closing = true;
        if (m_delegate != nullptr) {
            m_delegate->DoClose(browser);
        }
    });
    // false lets the engine's standard close go on.
    return false;
}

void BrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    --g_browserCount;
    BROWSER_HANDLER_LOG(INFO) << "[yqcef] succeed to closed url=" << MainFrameUrl(browser)
                              << " brower, total = " << g_browserCount;
    RunOnUI([this, browser] {
        // Cleared before the delegate hears of it, so GetBrowser already gives null.
        m_browser = nullptr;
        UnwatchBrowserWindow();
        if (m_delegate != nullptr) {
            m_delegate->OnBeforeClose(browser);
        }
    });
}

void BrowserHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) {
    // With no delegate, rect keeps what the engine passed in.
    if (m_delegate != nullptr) {
        m_delegate->GetViewRect(browser, rect);
    }
}

void BrowserHandler::OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                             const CefRenderHandler::RectList &dirtyRects, const void *buffer, int width, int height) {
    if (m_delegate != nullptr) {
        m_delegate->OnPaint(browser, type, dirtyRects, buffer, width, height);
    }
}

void BrowserHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                          bool canGoForward) {
    if (m_delegate != nullptr) {
        m_delegate->OnLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
    }
}

void BrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefLoadHandler::TransitionType transitionType) {
    if (m_delegate != nullptr) {
        m_delegate->OnLoadStart(browser, frame, transitionType);
    }
}

void BrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
    if (m_delegate != nullptr) {
        m_delegate->OnLoadEnd(browser, frame, httpStatusCode);
    }
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefLoadHandler::ErrorCode errorCode, const CefString &errorText,
                                 const CefString &failedUrl) {
    if (m_delegate != nullptr) {
        m_delegate->OnLoadError(browser, frame, errorCode, errorText, failedUrl);
    }
}

// The window close path: the browser's native window leaves the host's tree
// and the browser closes before Qt destroys the surface.
bool BrowserHandler::eventFilter(QObject *watched, QEvent *event) {
    // Acts only for a windowed browser, only on its own watched window, and only when the surface
    // is about to be destroyed.
    if (!m_offScreen && m_browserWindow != nullptr && watched == m_browserWindow &&
        event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // Both steps go through RunOnUI in this order, so the delegate is gone before the close
        // starts.
        DetachDelegateOnUI();
        CloseBrowserOnUI();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // true consumes the event, so it goes no further.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void BrowserHandler::SetHostWidget(QWidget *hostWidget) {
    m_hostWidget = hostWidget;
}

void BrowserHandler::SetDelegate(YqCefHandlerDelegate *delegate) {
    m_delegate = delegate;
}

void BrowserHandler::SetOffScreen(bool offScreen) {
    m_offScreen = offScreen;
}

void BrowserHandler::SetJSBridge(std::shared_ptr<CefJSBridge> bridge) {
    m_bridge = std::move(bridge);
}

void BrowserHandler::SetZoomLevel(double level) {
    m_zoomLevel = level;
    // With no browser yet, the level waits for OnAfterCreated.
    if (m_browser != nullptr) {
        m_browser->GetHost()->SetZoomLevel(level);
    }
}

CefRefPtr<CefBrowser> BrowserHandler::GetBrowser() const {
    return m_browser;
}

bool BrowserHandler::IsClosing() const {
    return m_closing;
}

void BrowserHandler::DetachBrowserWindow() {
    if (!m_offScreen && m_browserWindow != nullptr) {
        // The watch stops first; the window then becomes parentless and leaves its container.
        UnwatchBrowserWindow();
        m_browserWindow->setParent(nullptr);
    }
}

// Only the browser's own window is watched, and only while the browser is
// open: the engine may drop its last reference to this handler on any of its
// threads, and the main thread's event delivery must not reach it then.
void BrowserHandler::WatchBrowserWindow(QWindow *window) {
    // A window on another thread, such as one moved to the host widget's thread, is never watched.
    if (window->thread() == thread()) {
        window->installEventFilter(this);
    }
}

void BrowserHandler::UnwatchBrowserWindow() {
    if (m_browserWindow != nullptr) {
        // The QPointer is null once the window is destroyed, so there is nothing to remove.
        m_browserWindow->removeEventFilter(this);
    }
}

void BrowserHandler::UpdateWindowMask() {
    if (m_hostWidget != nullptr) {
        // A null m_browserWindow makes ApplyWindowMask return without change.
        ApplyWindowMask(m_browserWindow, m_hostWidget->mask());
    }
}

void BrowserHandler::DetachDelegateOnUI() {
    RunOnUI([this] { m_delegate = nullptr; });
}

void BrowserHandler::CloseBrowserOnUI() {
    RunOnUI([this] {
        // Once DoClose has run, the browser is already closing and nothing is done twice.
        if (m_closing) {
            return;
        }
        DetachBrowserWindow();
        if (m_browser != nullptr) {
            // Loading stops first, then the close is forced without asking the page.
            m_browser->StopLoad();
            m_browser->GetHost()->CloseBrowser(true);
        }
    });
}

void BrowserHandler::ApplyWindowMask(QWindow *window, const QRegion &region) {
    if (window == nullptr) {
        return;
    }
    // The X window id goes to XWindowShape, which sets or removes the shape.
    XWindowShape::Apply(static_cast<unsigned long>(window->winId()), region);
}
