/*
 * Connects each screen present at construction to onDpiChange, which passes the new logical DPI
 * and the stored user data to the registered callback. With no callback registered, the change is
 * dropped.
 */
#include "YqDpiCore.h"

#include <QGuiApplication>
#include <QScreen>

YqDpiCore::YqDpiCore() : QObject(nullptr) {
    for (QScreen *screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &YqDpiCore::onDpiChange);
    }
}

void YqDpiCore::RegisterDPICoreCallBack(DpiCallback callback) {
    // A later registration replaces the earlier callback.
    m_fnCallback = std::move(callback);
}

void YqDpiCore::SetUserData(void *userData) {
    m_pUserData = userData;
}

void *YqDpiCore::GetUserData() const {
    return m_pUserData;
}

void YqDpiCore::onDpiChange(double dpi) {
    if (m_fnCallback) {
        m_fnCallback(m_pUserData, dpi);
    }
}
