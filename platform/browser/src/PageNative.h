#pragma once

// The native side of one page's built-in objects (console, location,
// window.open, timers, cookies, elements, bridge functions). The page never
// sees this object itself: only the closures of the built-in objects hold it.

#include <QJSValue>
#include <QObject>
#include <QString>

namespace browser_engine {

class PageContext;

class PageNative : public QObject {
    Q_OBJECT
public:
    explicit PageNative(PageContext &page) : m_page(page) {}

    Q_INVOKABLE QJSValue callHandler(int id, const QJSValue &self, const QJSValue &arguments);
    Q_INVOKABLE void console(int severity, const QString &text);
    Q_INVOKABLE QString url();
    Q_INVOKABLE void navigate(const QString &url);
    Q_INVOKABLE void openWindow(const QString &url, const QString &name);
    Q_INVOKABLE void addTimer(int id, int delayMs);
    Q_INVOKABLE void removeTimer(int id);
    Q_INVOKABLE QString cookie();
    Q_INVOKABLE void setCookie(const QString &line);
    // "focus", "blur" or "click" on the element with the id, from a script.
    Q_INVOKABLE void elementAction(const QString &id, const QString &action);

private:
    PageContext &m_page;
};

} // namespace browser_engine
