#pragma once

// The page bridge of one frame's script context: the bridge object on the
// global object with "invokeMethod", "addEventListener" and
// "removeEventListener", the global "__report_js_result__", and the event
// listeners the page registered.

#include "cef_browser.h"
#include "cef_v8.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class CefViewClient : public CefBaseRefCounted {
public:
    // The one script-function handler behind all four page functions.
    class V8Handler : public CefV8Handler {
    public:
        explicit V8Handler(CefViewClient *client) : m_client(client) {}

        bool Execute(const CefString &function, CefRefPtr<CefV8Value> object, const CefV8ValueList &arguments,
                     CefRefPtr<CefV8Value> &retval, CefString &exception) override;

        // The client goes before its handler may: page functions then do nothing.
        void Detach() { m_client = nullptr; }

    private:
        CefViewClient *m_client; // plain back reference
    };

    // name: the bridge object's property ("CefViewClient" when empty). Made
    // when the frame's document gets its script context: the client keeps
    // that document's id, stamps it on every message it sends and takes
    // events only for it.
    CefViewClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Value> global,
                  const std::string &name);
    ~CefViewClient() override;

    int64_t DocumentId() const { return m_documentId; }

    // Calls every listener of the event, in order, with fresh script values.
    void DispatchEvent(const CefString &eventName, const CefRefPtr<CefListValue> &arguments);

private:
    struct ListenerEntry {
        CefRefPtr<CefV8Value> callback;
        CefRefPtr<CefV8Context> context;
    };

    void InvokeMethod(const CefV8ValueList &arguments);
    bool AddEventListener(const CefV8ValueList &arguments, CefString &exception);
    bool RemoveEventListener(const CefV8ValueList &arguments, CefString &exception);
    void ReportJSResult(const CefV8ValueList &arguments, CefString &exception);
    void Send(const char *messageName, const CefV8ValueList &arguments);

    std::string m_name;
    CefRefPtr<CefV8Value> m_bridgeObject;
    CefRefPtr<CefV8Value> m_reportFunction;
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<CefFrame> m_frame;
    const int64_t m_documentId;
    CefRefPtr<V8Handler> m_handler;
    std::map<CefString, std::list<ListenerEntry>> m_listeners;
};
