// Placeholder for the off-screen input forwarding and the page-call trust
// list; replaced wholly by the input work.
#include "YqCef.h"
#include "YqCefPrivate.h"

void YqCef::SendKeyPressEvent(QKeyEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendKeyReleaseEvent(QKeyEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendMousePressEvent(QMouseEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendMouseMoveEvent(QMouseEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendMouseReleaseEvent(QMouseEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendMouseWheelEvent(QWheelEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendImeEvent(QInputMethodEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendFocusInEvent(QFocusEvent *event) {
    Q_UNUSED(event)
}

void YqCef::SendFocusOutEvent(QFocusEvent *event) {
    Q_UNUSED(event)
}

std::vector<std::string> YqCefPrivate::TrustedOrigins(const std::string &url) const {
    Q_UNUSED(url)
    return {};
}
