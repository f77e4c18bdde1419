// Off-screen input forwarding: Qt events of the widget that shows the
// browser's pixels become the engine's input events, in the engine's
// Windows conventions (see YqCefInputMapping). Windowed or browserless:
// nothing is sent. Also the trusted origins of a new browser.
#include "YqCef.h"
#include "YqCefInputMapping.h"
#include "YqCefPrivate.h"
#include "YqCefUrlOrigin.h"
#include "cef_browser.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Every forwarder goes through this helper, so a null host drops the event before any conversion
// happens.
CefRefPtr<CefBrowserHost> OffScreenHost(const YqCefPrivate *d) {
    const CefRefPtr<CefBrowser> browser = d->OffScreenBrowser();
    return browser != nullptr ? browser->GetHost() : nullptr;
}

// The conversion goes through UTF-8, so characters outside ASCII survive the trip.
CefString ToCefString(const QString &text) {
    return CefString(text.toUtf8().toStdString());
}

// A release sends only a key-up. A press sends a raw key-down and then, when the event has text, a
// char event built from its first UTF-16 unit. For Shift+A, the text is "A", so the char event
// carries 0x41 as both code and character.
void SendKey(CefBrowserHost *host, const QKeyEvent &event) {
    CefKeyEvent key;
    key.windows_key_code = yqcef_input::WindowsKeyCode(event.key(), event.modifiers() & Qt::KeypadModifier);
    key.native_key_code = 0;
    key.modifiers = yqcef_input::KeyEventFlags(event);
    // Alt marks the key as a system key, following the Windows convention the engine expects.
    key.is_system_key = (key.modifiers & EVENTFLAG_ALT_DOWN) != 0 ? 1 : 0;
    if (event.type() == QEvent::KeyRelease) {
        key.type = KEYEVENT_KEYUP;
        host->SendKeyEvent(key);
        return;
    }
    key.type = KEYEVENT_RAWKEYDOWN;
    host->SendKeyEvent(key);
    const QString text = event.text();
    if (text.isEmpty()) {
        return;
    }
    key.type = KEYEVENT_CHAR;
    key.windows_key_code = text.at(0).unicode();
    key.character = text.at(0).unicode();
    // The mask keeps 16 bits, so for Qt::Key_A the value is 0x41, and special keys such as
    // Qt::Key_Escape (0x01000000) give 0.
    key.unmodified_character = static_cast<char16_t>(event.key() & 0xFFFF);
    host->SendKeyEvent(key);
}

// A move is reported with its button state. A press, a double click and a release become click
// events with counts of 1, 2 and 1, and a release sets the mouse-up flag.
void SendMouse(CefBrowserHost *host, const QMouseEvent &event) {
    CefMouseEvent mouse;
    mouse.x = event.pos().x();
    mouse.y = event.pos().y();
    mouse.modifiers = yqcef_input::MouseEventFlags(event.buttons(), event.modifiers());
    if (event.type() == QEvent::MouseMove) {
        host->SendMouseMoveEvent(mouse, false);
        return;
    }
    // Anything other than the right or middle button, including extra buttons, is sent as the left
    // button.
    const CefBrowserHost::MouseButtonType button = event.button() == Qt::RightButton    ? MBT_RIGHT
                                                   : event.button() == Qt::MiddleButton ? MBT_MIDDLE
                                                                                        : MBT_LEFT;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        host->SendMouseClickEvent(mouse, button, false, 1);
        break;
    case QEvent::MouseButtonDblClick:
        host->SendMouseClickEvent(mouse, button, false, 2);
        break;
    case QEvent::MouseButtonRelease:
        host->SendMouseClickEvent(mouse, button, true, 1);
        break;
    default:
        break;
    }
}

void SendWheel(CefBrowserHost *host, const QWheelEvent &event) {
    CefMouseEvent mouse;
    // The fractional position is cut to whole pixels.
    mouse.x = static_cast<int>(event.position().x());
    mouse.y = static_cast<int>(event.position().y());
    mouse.modifiers = yqcef_input::MouseEventFlags(event.buttons(), event.modifiers());
    const bool shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    const QPoint delta = event.angleDelta();
    host->SendMouseWheelEvent(mouse, shift ? 0 : delta.x(), shift ? 0 : delta.y());
}

// A commit string wins and is inserted as typed text. With no commit and no preedit, any open
// composition is cancelled. Otherwise the preedit is shown underlined from start to end.
void SendIme(CefBrowserHost *host, const QInputMethodEvent &event) {
    const CefRange noReplacement = CefRange::InvalidRange();
    if (!event.commitString().isEmpty()) {
        host->ImeCommitText(ToCefString(event.commitString()), noReplacement, 0);
        return;
    }
    const QString preedit = event.preeditString();
    if (preedit.isEmpty()) {
        host->ImeCancelComposition();
        return;
    }
    CefCompositionUnderline underline;
    underline.range = CefRange(0, static_cast<uint32_t>(preedit.length()));
    underline.color = 0;
    underline.background_color = 0;
    underline.thick = 0;
    underline.style = CEF_CUS_SOLID;
    CefRange selection(0, 0);
    // A Cursor attribute becomes a collapsed selection at its position, and the last one wins. For
    // a preedit of "ni" with the cursor at 2, the underline spans 0 to 2 and the selection is 2 to
    // 2.
    for (const QInputMethodEvent::Attribute &attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            const auto start = static_cast<uint32_t>(attribute.start);
            selection = CefRange(start, start);
        }
    }
    host->ImeSetComposition(ToCefString(preedit), {underline}, noReplacement, selection);
}

} // namespace

void YqCef::SendKeyPressEvent(QKeyEvent *event) {
    Q_D(YqCef);
    if (const CefRefPtr<CefBrowserHost> host = OffScreenHost(d); host != nullptr && event != nullptr) {
        SendKey(host.get(), *event);
    }
}

void YqCef::SendKeyReleaseEvent(QKeyEvent *event) {
    SendKeyPressEvent(event); // the event's type decides
}

void YqCef::SendMousePressEvent(QMouseEvent *event) {
    Q_D(YqCef);
    if (const CefRefPtr<CefBrowserHost> host = OffScreenHost(d); host != nullptr && event != nullptr) {
        SendMouse(host.get(), *event);
    }
}

// Move and release share the press path; SendMouse reads the event's type and picks the engine
// call.
void YqCef::SendMouseMoveEvent(QMouseEvent *event) {
    SendMousePressEvent(event);
}

void YqCef::SendMouseReleaseEvent(QMouseEvent *event) {
    SendMousePressEvent(event);
}

void YqCef::SendMouseWheelEvent(QWheelEvent *event) {
    Q_D(YqCef);
    if (const CefRefPtr<CefBrowserHost> host = OffScreenHost(d); host != nullptr && event != nullptr) {
        SendWheel(host.get(), *event);
    }
}

void YqCef::SendImeEvent(QInputMethodEvent *event) {
    Q_D(YqCef);
    if (const CefRefPtr<CefBrowserHost> host = OffScreenHost(d); host != nullptr && event != nullptr) {
        SendIme(host.get(), *event);
    }
}

void YqCef::SendFocusInEvent(QFocusEvent *event) {
    Q_D(YqCef);
    if (const CefRefPtr<CefBrowserHost> host = OffScreenHost(d); host != nullptr && event != nullptr) {
        // Only FocusIn gives focus; FocusOut, or any other type passed in, takes it away.
        host->SetFocus(event->type() == QEvent::FocusIn);
    }
}

void YqCef::SendFocusOutEvent(QFocusEvent *event) {
    SendFocusInEvent(event);
}

// Forwards to BrowserTrustedOrigins with the browser's URL.
std::vector<std::string> YqCefPrivate::TrustedOrigins(const std::string &url) const {
    return BrowserTrustedOrigins(url);
}
