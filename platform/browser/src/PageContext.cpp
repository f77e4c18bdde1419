// One frame document: its script engine, built-in objects and elements.
#include "PageContext.h"

#include "EngineMessages.h"
#include "PageNative.h"
#include "PagePrelude.h"
#include "RenderBrowser.h"
#include "RenderProcess.h"
#include "cef_log.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QUrl>

namespace browser_engine {

namespace {

// Counts up from 1 per process, so each page gets its own serial and 0 is never handed out.
uint64_t NextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// The explicit length keeps embedded NUL bytes and avoids a scan for the end.
QString Q(const std::string &text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string S(const QString &text) {
    return text.toStdString();
}

// "name" of a "name=value; attributes" line; empty when it has none.
std::string CookieName(const std::string &line) {
    const size_t equals = line.find('=');
    const size_t semicolon = line.find(';');
    // Spaces around the name are trimmed, and a semicolon before the first '=' means there is no
    // pair. So " sid = 1; Path=/" gives "sid", while "a; b=c" and "=x" give an empty name.
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
        return std::string();
    }
    const size_t first = line.find_first_not_of(' ');
    return first < equals ? line.substr(first, line.find_last_not_of(' ', equals - 1) + 1 - first) : std::string();
}

} // namespace

// Members are built in declaration order, so m_model and m_engine exist before the body runs the
// prelude.
PageContext::PageContext(RenderFrame &frame, const PageLoad &load)
    : m_frame(frame), m_serial(NextSerial()), m_url(load.url), m_cookies(load.cookies), m_model(ParsePage(load.html)),
      m_scripts(load.scripts), m_engine(new QJSEngine()), m_native(new PageNative(*this)),
      m_context(std::make_shared<CefV8ContextData>()) {
    // m_native owns the bridge object, so the script engine's garbage collector must never delete
    // it.
    QQmlEngine::setObjectOwnership(m_native.get(), QQmlEngine::CppOwnership);
    const QJSValue native = m_engine->newQObject(m_native.get());
    QJSValue prelude = m_engine->evaluate(QString::fromUtf8(kPagePrelude), QStringLiteral("engine:prelude"));
    // The prelude evaluates to a function. It takes the native bridge, the global object and the
    // element table, and returns the helpers object CallBuiltin uses.
    QJSValue helpers = prelude.call({native, m_engine->globalObject(), ElementInfo()});
    const QJSValue evaluators = m_engine->evaluate(QString::fromUtf8(kPageEval), QStringLiteral("engine:eval"));
    // A failure is only logged: construction still completes and marks the context valid.
    if (helpers.isError() || !helpers.isObject() || !evaluators.isObject()) {
        LOG(ERROR) << "The page's built-in objects failed: " << S(helpers.toString());
    } else {
        helpers.setProperty(QStringLiteral("run"), evaluators.property(QStringLiteral("run")));
        helpers.setProperty(QStringLiteral("evalCode"), evaluators.property(QStringLiteral("evalCode")));
    }
    // CefV8Context objects handed to clients read these fields; the destructor clears the
    // pointers.
    m_context->valid = true;
    m_context->engine = m_engine.get();
    m_context->page = this;
    m_context->browser = &frame.Browser();
    m_context->frame = &frame;
    m_context->helpers = helpers;
    m_context->nativeValue = native;
}

PageContext::~PageContext() {
    Release();
    m_context->engine = nullptr;
    m_context->page = nullptr;
    m_context->browser = nullptr; // contexts kept by clients must not keep the frame
    m_context->frame = nullptr;
    m_engine.reset(); // before the native object its closures hold
}

int64_t PageContext::FrameId() const {
    return m_frame.GetIdentifier();
}

// Maps each element id to {id, tag, attributes, value}. The value is a textarea's text, otherwise
// its value attribute, otherwise empty. Ids are unique because the model keeps only the first
// element with each id.
QJSValue PageContext::ElementInfo() {
    QJSValue info = m_engine->newObject();
    for (const PageElement &element : m_model.elements) {
        QJSValue entry = m_engine->newObject();
        entry.setProperty(QStringLiteral("id"), Q(element.id));
        entry.setProperty(QStringLiteral("tag"), Q(element.tag));
        QJSValue attributes = m_engine->newObject();
        for (const auto &attribute : element.attributes) {
            attributes.setProperty(Q(attribute.first), Q(attribute.second));
        }
        entry.setProperty(QStringLiteral("attributes"), attributes);
        const auto value = element.attributes.find("value");
        entry.setProperty(QStringLiteral("value"), element.tag == "textarea"
                                                       ? Q(element.text)
                                                       : Q(value != element.attributes.end() ? value->second : ""));
        info.setProperty(Q(element.id), entry);
    }
    return info;
}

void PageContext::Release() {
    // Makes Release idempotent; the destructor calls it again after any explicit release.
    if (m_released) {
        return;
    }
    m_released = true;
    // This page's timers are dropped, then the handler is notified inside a scope on the
    // still-valid context.
    if (RenderProcess *process = RenderProcess::Current()) {
        process->DropTimers(*this);
        const CefRefPtr<CefRenderProcessHandler> handler = process->Handler();
        if (handler) {
            const ContextScope scope(m_context);
            handler->OnContextReleased(&m_frame.Browser(), &m_frame, new CefV8Context(m_context));
        }
    }
    ReleaseContext(m_context);
}

QJSValue PageContext::CallBuiltin(const char *name, const QJSValueList &arguments, bool *threw) {
    if (threw != nullptr) {
        *threw = false;
    }
    // Once the context is invalid, nothing runs and undefined is returned.
    if (!m_context->valid) {
        return QJSValue();
    }
    // The arguments are packed into a JS array for the helpers' call function.
    QJSValue list = m_engine->newArray(uint(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i) {
        list.setProperty(quint32(i), arguments[i]);
    }
    QJSValue outcome;
    {
        const ContextScope scope(m_context);
        // helpers.call(fn, this, args) catches exceptions and returns {ok, v, e}. When ok is
        // false, e holds what was thrown; otherwise v is the result.
        outcome = m_context->helpers.property(QStringLiteral("call"))
                      .call({m_context->helpers.property(QString::fromLatin1(name)), m_context->helpers, list});
    }
    // A thrown value becomes an uncaught report and an undefined result. Callers that must tell a
    // failure from undefined pass threw.
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        if (threw != nullptr) {
            *threw = true;
        }
        ReportUncaught(outcome.property(QStringLiteral("e")));
        return QJSValue();
    }
    return outcome.property(QStringLiteral("v"));
}

void PageContext::ReportUncaught(const QJSValue &error) {
    if (!m_context->valid) {
        return;
    }
    // Error objects contribute their message property; any other thrown value is converted to a
    // string.
    const QString message = error.isError() ? error.property(QStringLiteral("message")).toString() : error.toString();
    Console(LOGSEVERITY_ERROR, "Uncaught " + S(message));
    RenderProcess *process = RenderProcess::Current();
    const CefRefPtr<CefRenderProcessHandler> handler = process != nullptr ? process->Handler() : nullptr;
    if (handler) {
        const ContextScope scope(m_context);
        handler->OnUncaughtException(&m_frame.Browser(), &m_frame, new CefV8Context(m_context),
                                     new CefV8Exception(FromQString(message), CefString(m_url), 0),
                                     new CefV8StackTrace());
    }
}

void PageContext::RunScripts() {
    LOG(VERBOSE) << "Running " << m_model.scripts.size() << " scripts of " << m_url;
    // Index into m_scripts, which holds the fetched texts of the src scripts in document order. It
    // advances on failures too, so later scripts stay matched. For example, scripts [inline, src
    // a, src b] with fetched [a failed, b ok] run the inline one, log a's failure, then run b from
    // slot 1.
    size_t fetched = 0;
    for (const PageScript &script : m_model.scripts) {
        // Stops as soon as the context has turned invalid, leaving the remaining scripts unrun.
        if (!m_context->valid) {
            return;
        }
        std::string text = script.text;
        if (!script.src.empty()) {
            if (fetched >= m_scripts.size() || !m_scripts[fetched].ok) {
                Console(LOGSEVERITY_ERROR, "Failed to load script " + script.src);
                ++fetched;
                continue;
            }
            text = m_scripts[fetched++].text;
        }
        // Inline scripts are attributed to the page URL, src scripts to their resolved URL.
        Execute(text, script.src.empty() ? m_url : Resolve(script.src), script.line);
    }
}

void PageContext::Execute(const std::string &code, const std::string &scriptUrl, int startLine) {
    (void)scriptUrl;
    (void)startLine;
    // Errors surface through CallBuiltin as uncaught reports.
    CallBuiltin("run", {QJSValue(Q(code))});
}

void PageContext::Click(const std::string &elementId, bool userGesture) {
    const PageElement *element = m_model.FindElement(elementId);
    if (element == nullptr || !m_context->valid) {
        return;
    }
    // Navigate, OpenWindow and nested script clicks read m_userGesture; saving it here and
    // restoring it at the end lets clicks nest.
    const bool outerGesture = m_userGesture;
    m_userGesture = userGesture;
    Focus(elementId);
    bool threw = false;
    // A falsy or thrown result cancels the default action below.
    const QJSValue proceed = CallBuiltin("runClick", {QJSValue(Q(elementId))}, &threw);
    const auto href = element->attributes.find("href");
    // element stays valid because only the constructor fills m_model. Validity is checked again
    // because the click handler ran in between.
    if (m_context->valid && !threw && proceed.toBool() && element->tag == "a" && href != element->attributes.end()) {
        const auto target = element->attributes.find("target");
        const std::string targetName = target != element->attributes.end() ? target->second : std::string();
        // Only _blank opens a new window; any other target, named frames included, navigates this
        // frame.
        if (targetName == "_blank") {
            OpenWindow(href->second, targetName);
        } else {
            Navigate(href->second);
        }
    }
    m_userGesture = outerGesture;
}

void PageContext::Focus(const std::string &elementId) {
    const PageElement *element = m_model.FindElement(elementId);
    if (element != nullptr) {
        m_frame.Browser().SetFocus(m_frame, element);
    }
}

void PageContext::Blur(const std::string &elementId) {
    RenderBrowser &browser = m_frame.Browser();
    // Clears focus only when this frame's element is the focused one; otherwise nothing happens.
    if (browser.FocusedFrameId() == m_frame.GetIdentifier() && browser.FocusedElementId() == elementId) {
        browser.SetFocus(m_frame, nullptr);
    }
}

void PageContext::RunTimer(int id) {
    const QJSValue code = CallBuiltin("runTimer", {QJSValue(id)});
    // A string result is timer source text to evaluate; any other result needs no further run.
    if (code.isString()) {
        CallBuiltin("run", {code});
    }
}

void PageContext::Console(int severity, const std::string &text) {
    // Lines below the minimum log level are dropped before any formatting.
    if (severity >= cef_get_min_log_level()) {
        const std::string line = "\"" + text + "\", source: " + m_url;
        cef_log("CONSOLE", 0, severity, line.c_str());
    }
}

std::string PageContext::Resolve(const std::string &url) const {
    return S(QUrl(Q(m_url)).resolved(QUrl(Q(url))).toString());
}

void PageContext::Navigate(const std::string &url) {
    RenderProcess *process = RenderProcess::Current();
    if (process == nullptr || !m_context->valid) {
        return;
    }
    CefRefPtr<CefProcessMessage> message = engine_messages::Make(engine_messages::kNavigate, m_frame.GetIdentifier());
    message->GetArgumentList()->SetString(1, CefString(Resolve(url)));
    // Lets the browser process tell user navigations from script ones.
    message->GetArgumentList()->SetBool(2, m_userGesture);
    process->Send(message);
}

void PageContext::OpenWindow(const std::string &url, const std::string &name) {
    RenderProcess *process = RenderProcess::Current();
    if (process == nullptr || !m_context->valid) {
        return;
    }
    CefRefPtr<CefProcessMessage> message = engine_messages::Make(engine_messages::kPopup, m_frame.GetIdentifier());
    // An empty URL opens about:blank.
    message->GetArgumentList()->SetString(1, CefString(url.empty() ? std::string("about:blank") : Resolve(url)));
    message->GetArgumentList()->SetString(2, CefString(name));
    message->GetArgumentList()->SetBool(3, m_userGesture);
    process->Send(message);
}

void PageContext::AddTimer(int id, int delayMs) {
    if (RenderProcess *process = RenderProcess::Current()) {
        process->AddTimer(*this, id, delayMs);
    }
}

void PageContext::RemoveTimer(int id) {
    if (RenderProcess *process = RenderProcess::Current()) {
        process->RemoveTimer(*this, id);
    }
}

// A script's cookie: kept for the page's later reads and handed to the
// browser process, which stores it for the page's URL. Scripts cannot set
// httponly cookies.
void PageContext::SetCookie(const std::string &line) {
    // Lines without a name are ignored.
    const std::string name = CookieName(line);
    if (name.empty()) {
        return;
    }
    std::string lower = line;
    for (char &c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    // The check runs on the whole lowercased line, so httponly anywhere in it, even inside the
    // value, drops the cookie.
    if (lower.find("httponly") != std::string::npos) {
        return;
    }
    // Only name=value is kept locally; the attributes reach the browser process with the full
    // line.
    const std::string pair = line.substr(0, line.find(';'));
    std::string kept;
    size_t start = 0;
    // Rebuilds m_cookies without entries of the same name and appends the new pair. With "a=1;
    // b=2" and line "a=3; Path=/", the result is "b=2; a=3". Entries are split on "; ", the form
    // in which m_cookies is kept.
    while (start < m_cookies.size()) {
        size_t end = m_cookies.find("; ", start);
        if (end == std::string::npos) {
            end = m_cookies.size();
        }
        const std::string entry = m_cookies.substr(start, end - start);
        if (CookieName(entry) != name) {
            kept += (kept.empty() ? "" : "; ") + entry;
        }
        start = end + 2;
    }
    m_cookies = kept + (kept.empty() ? "" : "; ") + pair;
    if (RenderProcess *process = RenderProcess::Current()) {
        CefRefPtr<CefProcessMessage> message =
            engine_messages::Make(engine_messages::kSetCookie, m_frame.GetIdentifier());
        message->GetArgumentList()->SetString(1, CefString(line));
        // The document id travels as a double.
        message->GetArgumentList()->SetDouble(2, double(m_frame.GetDocumentId()));
        process->Send(message);
    }
}

QJSValue PageNative::callHandler(int id, const QJSValue &self, const QJSValue &arguments) {
    // Script-callable bridge methods forward to the page; this one hands the shared context data
    // to CallHandler.
    return CallHandler(m_page.Context(), id, self, arguments);
}

void PageNative::console(int severity, const QString &text) {
    m_page.Console(severity, text.toStdString());
}

QString PageNative::url() {
    return QString::fromStdString(m_page.Url());
}

void PageNative::navigate(const QString &url) {
    m_page.Navigate(url.toStdString());
}

void PageNative::openWindow(const QString &url, const QString &name) {
    m_page.OpenWindow(url.toStdString(), name.toStdString());
}

void PageNative::addTimer(int id, int delayMs) {
    m_page.AddTimer(id, delayMs);
}

void PageNative::removeTimer(int id) {
    m_page.RemoveTimer(id);
}

QString PageNative::cookie() {
    return QString::fromStdString(m_page.Cookie());
}

void PageNative::setCookie(const QString &line) {
    m_page.SetCookie(line.toStdString());
}

void PageNative::elementAction(const QString &id, const QString &action) {
    // Unknown actions are ignored. A script's click inherits the gesture state of whatever is
    // running now.
    if (action == QLatin1String("focus")) {
        m_page.Focus(id.toStdString());
    } else if (action == QLatin1String("blur")) {
        m_page.Blur(id.toStdString());
    } else if (action == QLatin1String("click")) {
        m_page.Click(id.toStdString(), m_page.UserGesture());
    }
}

} // namespace browser_engine
