#pragma once

#include "YqCefExport.h"
#include "YqCefSetting.h"
#include "cef_string.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class YqCefHandlerDelegate;
class YqCefPrivate;

// One embedded web page shown inside a host widget, windowed (the engine's
// own child window) or off-screen (pixels through the delegate, input fed
// back through the Send* operations). Main thread only; the engine must be
// running before CreateBrowser.
class YQCEF_EXPORT YqCef : public QObject {
    Q_OBJECT
public:
    YqCef();
    ~YqCef() override;

    // Creates the page bridge (a second call keeps the first); always true.
    bool Initialize();
    bool RegisterCppFunc(const std::string &name);
    bool UnRegisterCppFunc(const std::string &name);

    // The browser arrives later through the delegate's OnAfterCreated.
    // hostWidget is a QWidget*; the setting is consumed on every path.
    bool CreateBrowser(void *hostWidget, YqCefHandlerDelegate *delegate, const std::string &url,
                       std::unique_ptr<YqCefSetting> setting);
    // Also hands the delegate to a live handler.
    void SetYqCefDelegate(YqCefHandlerDelegate *delegate);
    // No delegate call is made after this returns.
    void DetachDelegate();
    // Off-screen browsers only.
    bool CloseBrowser();
    bool ExecuteJavascript(int64_t frameId, const QString &code, const QString &scriptUrl);
    void ReloadBrowser();
    void SetZoomLevel(double level);
    void NotifyBrowserSizeChanged();
    void OnViewSizeChanged(const QSize &oldSize, const QSize &newSize);
    // frameId: 0 main frame, -1 every frame, else that frame.
    bool SendMessageToWeb(int code, const QString &message, const QString &sdk, const QString &event,
                          const QString &data, int64_t frameId);
    void LoadURL(const CefString &url);
    void UnInitialize();

    // Off-screen input forwarding; windowed or browserless: nothing.
    void SendKeyPressEvent(QKeyEvent *event);
    void SendKeyReleaseEvent(QKeyEvent *event);
    void SendMousePressEvent(QMouseEvent *event);
    void SendMouseMoveEvent(QMouseEvent *event);
    void SendMouseReleaseEvent(QMouseEvent *event);
    void SendMouseWheelEvent(QWheelEvent *event);
    void SendImeEvent(QInputMethodEvent *event);
    void SendFocusInEvent(QFocusEvent *event);
    void SendFocusOutEvent(QFocusEvent *event);

private:
    YqCefPrivate *d_ptr;
    Q_DECLARE_PRIVATE(YqCef)
    Q_DISABLE_COPY(YqCef)
};
