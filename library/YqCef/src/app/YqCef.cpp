/*
 * The public browser object forwards every call to a YqCefPrivate, which is made in the
 * constructor and deleted in the destructor. Q_D reaches that private object with its real type.
 */
#include "YqCef.h"

#include "YqCefPrivate.h"

YqCef::YqCef() : d_ptr(new YqCefPrivate()) {}

YqCef::~YqCef() {
    delete d_ptr;
}

bool YqCef::Initialize() {
    Q_D(YqCef);
    return d->Initialize();
}

bool YqCef::RegisterCppFunc(const std::string &name) {
    Q_D(YqCef);
    return d->RegisterCppFunc(name);
}

bool YqCef::UnRegisterCppFunc(const std::string &name) {
    Q_D(YqCef);
    return d->UnRegisterCppFunc(name);
}

// The settings object is moved into the private object, so the caller's unique_ptr is empty
// afterwards.
bool YqCef::CreateBrowser(void *hostWidget, YqCefHandlerDelegate *delegate, const std::string &url,
                          std::unique_ptr<YqCefSetting> setting) {
    Q_D(YqCef);
    return d->CreateBrowser(hostWidget, delegate, url, std::move(setting));
}

// The delegate stays owned by the caller.
void YqCef::SetYqCefDelegate(YqCefHandlerDelegate *delegate) {
    Q_D(YqCef);
    d->SetYqCefDelegate(delegate);
}

void YqCef::DetachDelegate() {
    Q_D(YqCef);
    d->DetachDelegate();
}

bool YqCef::CloseBrowser() {
    Q_D(YqCef);
    return d->CloseBrowser();
}

bool YqCef::ExecuteJavascript(int64_t frameId, const QString &code, const QString &scriptUrl) {
    Q_D(YqCef);
    return d->ExecuteJavascript(frameId, code, scriptUrl);
}

void YqCef::ReloadBrowser() {
    Q_D(YqCef);
    d->ReloadBrowser();
}

void YqCef::SetZoomLevel(double level) {
    Q_D(YqCef);
    d->SetZoomLevel(level);
}

void YqCef::NotifyBrowserSizeChanged() {
    Q_D(YqCef);
    d->NotifyBrowserSizeChanged();
}

// Both sizes are dropped; the private object works out the new size itself.
void YqCef::OnViewSizeChanged(const QSize &oldSize, const QSize &newSize) {
    Q_UNUSED(oldSize)
    Q_UNUSED(newSize)
    Q_D(YqCef);
    d->OnViewSizeChanged();
}

// The same call shape takes a frame id, so a message can be aimed at one frame; the private object
// decides how it reaches the page.
bool YqCef::SendMessageToWeb(int code, const QString &message, const QString &sdk, const QString &event,
                             const QString &data, int64_t frameId) {
    Q_D(YqCef);
    return d->SendMessageToWeb(code, message, sdk, event, data, frameId);
}

void YqCef::LoadURL(const CefString &url) {
    Q_UNUSED(url)
}

void YqCef::UnInitialize() {}
