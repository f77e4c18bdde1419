#pragma once

// What stands behind the render process's script contexts and values: a
// context is one frame document's QJSEngine; a value is a QJSValue of it.
// When the document goes, its context and every value made in it turn
// invalid before the engine is deleted.

#include "cef_browser.h"
#include "cef_v8.h"

#include <QJSValue>

#include <map>
#include <memory>
#include <set>

class QJSEngine;

namespace browser_engine {
class PageContext;
}

struct CefV8ContextData {
    bool valid = false;
    QJSEngine *engine = nullptr;                 // owned by the page
    browser_engine::PageContext *page = nullptr; // the page behind the context
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
    QJSValue helpers;     // the engine's helper functions (not reachable from the page)
    QJSValue nativeValue; // the page's native object, as the helpers see it
    struct Function {
        CefString name;
        CefRefPtr<CefV8Handler> handler;
    };
    std::map<int, Function> functions;
    int nextFunction = 1;
    std::set<CefV8ValueData *> values; // live values made in this context
};

struct CefV8ValueData {
    ~CefV8ValueData();
    std::weak_ptr<CefV8ContextData> context;
    QJSValue value;
    bool valid = false;
    CefRefPtr<CefV8Exception> exception; // of the last ExecuteFunction
};

namespace browser_engine {

// The contexts entered, innermost last (render process main thread only).
void PushContext(const std::shared_ptr<CefV8ContextData> &context);
void PopContext();
std::shared_ptr<CefV8ContextData> CurrentContext();

// Enters a context for the scope's life.
class ContextScope {
public:
    explicit ContextScope(const std::shared_ptr<CefV8ContextData> &context) { PushContext(context); }
    ~ContextScope() { PopContext(); }
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;
};
// Makes the context and all its values invalid and drops its functions.
void ReleaseContext(const std::shared_ptr<CefV8ContextData> &context);

CefRefPtr<CefV8Value> WrapValue(const std::shared_ptr<CefV8ContextData> &context, const QJSValue &value);
QString ToQString(const CefString &text);
CefString FromQString(const QString &text);

// Calls the handler registered under id for a page call; sets the page's
// exception when the handler reports one.
QJSValue CallHandler(const std::shared_ptr<CefV8ContextData> &context, int id, const QJSValue &self,
                     const QJSValue &arguments);

} // namespace browser_engine
