#pragma once

// One frame document in the render process: its QJSEngine with the
// built-in objects, its script context, its elements and timers.

#include "PageModel.h"
#include "V8Data.h"

#include <QJSValue>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QJSEngine;

namespace browser_engine {

class PageNative;
class RenderFrame;

struct FetchedScript {
    std::string url;
    std::string text;
    bool ok = false;
};

// A document as the browser process sends it.
struct PageLoad {
    std::string url;
    std::string html;
    std::vector<FetchedScript> scripts; // the src scripts, in document order
    std::string cookies;                // "name=value; ..." the page may read
    int64_t documentId = 0;             // given by the browser process when it committed the document
};

class PageContext {
public:
    PageContext(RenderFrame &frame, const PageLoad &load);
    ~PageContext(); // the context must have been released
    PageContext(const PageContext &) = delete;
    PageContext &operator=(const PageContext &) = delete;

    const std::shared_ptr<CefV8ContextData> &Context() const { return m_context; }
    uint64_t Serial() const { return m_serial; }
    int64_t FrameId() const;
    const std::string &Url() const { return m_url; }
    const PageModel &Model() const { return m_model; }

    // The document's scripts, in order.
    void RunScripts();
    void Execute(const std::string &code, const std::string &scriptUrl, int startLine);
    // A user's click (gesture true) or a script's click on the element.
    void Click(const std::string &elementId, bool userGesture);
    void Focus(const std::string &elementId);
    void Blur(const std::string &elementId);
    void RunTimer(int id);
    // OnContextReleased, then the context and its values turn invalid.
    void Release();

    // For the native object.
    void Console(int severity, const std::string &text);
    void Navigate(const std::string &url);
    void OpenWindow(const std::string &url, const std::string &name);
    void AddTimer(int id, int delayMs);
    void RemoveTimer(int id);
    std::string Cookie() const { return m_cookies; }
    void SetCookie(const std::string &line);
    bool UserGesture() const { return m_userGesture; }

private:
    std::string Resolve(const std::string &url) const;
    QJSValue ElementInfo();
    // Calls a built-in with exceptions reported as uncaught; its result.
    QJSValue CallBuiltin(const char *name, const QJSValueList &arguments, bool *threw = nullptr);
    void ReportUncaught(const QJSValue &error);

    RenderFrame &m_frame;
    const uint64_t m_serial;
    std::string m_url;
    std::string m_cookies;
    PageModel m_model;
    std::vector<FetchedScript> m_scripts;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<PageNative> m_native;
    std::shared_ptr<CefV8ContextData> m_context;
    bool m_userGesture = false;
    bool m_released = false;
};

} // namespace browser_engine
