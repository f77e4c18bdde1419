/*
 * Connects one frame's page script to the browser process. The constructor puts fixed functions on
 * the global object, and every call to them reaches one V8Handler, which dispatches by function
 * name to this client. invokeMethod and __report_js_result__ turn their arguments into a process
 * message stamped with the client's document id and send it to the browser process.
 * addEventListener and removeEventListener keep a list of callbacks per event name, each with the
 * context it was added in, and DispatchEvent later calls them with converted values. The
 * destructor detaches the handler, so page calls that arrive after the client is gone fall through
 * as unhandled.
 */
#include "CefViewClient.h"

#include "CefViewValueConvert.h"
#include "cef_process_message.h"

namespace {

const char *const kInvokeMethod = "invokeMethod";
const char *const kAddEventListener = "addEventListener";
const char *const kRemoveEventListener = "removeEventListener";
const char *const kReportJSResult = "__report_js_result__";
const char *const kInvokeMethodMessage = "CefViewClientRender.InvokeMethod";
const char *const kReportJSResultMessage = "CefViewClientRender.ReportJSResult";

// Read-only, non-enumerable and non-deletable, so page script can neither overwrite nor delete the
// bridge functions.
const cef_v8_propertyattribute_t kFixed = cef_v8_propertyattribute_t(
    V8_PROPERTY_ATTRIBUTE_READONLY | V8_PROPERTY_ATTRIBUTE_DONTENUM | V8_PROPERTY_ATTRIBUTE_DONTDELETE);

// The checks shared by addEventListener and removeEventListener.
bool ListenerArgumentsValid(const CefV8ValueList &arguments, CefString &exception) {
    if (arguments.size() != 2) {
        exception = "Invalid arguments; expecting 2 arguments";
        return false;
    }
    if (!arguments[0]->IsString()) {
        exception = "Invalid arguments; argument 1 must be a string";
        return false;
    }
    if (!arguments[1]->IsFunction()) {
        exception = "Invalid arguments; argument 2 must be a function";
        return false;
    }
    return true;
}

} // namespace

bool CefViewClient::V8Handler::Execute(const CefString &function, CefRefPtr<CefV8Value> object,
                                       const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                                       CefString &exception) {
    (void)object;
    // A detached handler answers false, the same as for an unknown function name.
    if (m_client == nullptr) {
        return false;
    }
    const std::string name = function.ToString();
    if (name == kInvokeMethod) {
        // invokeMethod sets no return value for the page.
        m_client->InvokeMethod(arguments);
    } else if (name == kAddEventListener) {
        retval = CefV8Value::CreateBool(m_client->AddEventListener(arguments, exception));
    } else if (name == kRemoveEventListener) {
        retval = CefV8Value::CreateBool(m_client->RemoveEventListener(arguments, exception));
    } else if (name == kReportJSResult) {
        // ReportJSResult reports bad arguments only through the exception string.
        m_client->ReportJSResult(arguments, exception);
    } else {
        return false;
    }
    return true;
}

// A null frame gives document id 0.
CefViewClient::CefViewClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Value> global,
                             const std::string &name)
    : m_name(name.empty() ? "CefViewClient" : name), m_browser(browser), m_frame(frame),
      m_documentId(frame ? frame->GetDocumentId() : 0), m_handler(new V8Handler(this)) {
    // The report function sits directly on the global object, apart from the bridge object, and
    // shares the same handler.
    m_reportFunction = CefV8Value::CreateFunction(kReportJSResult, m_handler);
    global->SetValue(kReportJSResult, m_reportFunction, kFixed);
    m_bridgeObject = CefV8Value::CreateObject(nullptr, nullptr);
    for (const char *function : {kInvokeMethod, kAddEventListener, kRemoveEventListener}) {
        m_bridgeObject->SetValue(function, CefV8Value::CreateFunction(function, m_handler), kFixed);
    }
    global->SetValue(m_name, m_bridgeObject, kFixed);
}

CefViewClient::~CefViewClient() {
    // The handler is reference-counted and can outlive the client, so its back reference is
    // cleared here.
    m_handler->Detach();
}

void CefViewClient::InvokeMethod(const CefV8ValueList &arguments) {
    Send(kInvokeMethodMessage, arguments);
}

bool CefViewClient::AddEventListener(const CefV8ValueList &arguments, CefString &exception) {
    if (!ListenerArgumentsValid(arguments, exception)) {
        return false;
    }
    const CefString eventName = arguments[0]->GetStringValue();
    const CefRefPtr<CefV8Value> &callback = arguments[1];
    // operator[] creates an empty list the first time an event name is seen.
    std::list<ListenerEntry> &entries = m_listeners[eventName];
    for (const ListenerEntry &entry : entries) {
        // The same function added twice is kept once, and the call still returns true.
        if (entry.callback->IsSame(callback)) {
            return true;
        }
    }
    // The current context is stored so that DispatchEvent can enter it before calling back.
    entries.push_back({callback, CefV8Context::GetCurrentContext()});
    return true;
}

bool CefViewClient::RemoveEventListener(const CefV8ValueList &arguments, CefString &exception) {
    if (!ListenerArgumentsValid(arguments, exception)) {
        return false;
    }
    // An event name with no list leaves all lists untouched.
    const auto found = m_listeners.find(arguments[0]->GetStringValue());
    if (found == m_listeners.end()) {
        return false;
    }
    std::list<ListenerEntry> &entries = found->second;
    // Only the first matching entry is erased, and an emptied list stays in the map.
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->callback->IsSame(arguments[1])) {
            entries.erase(entry);
            break;
        }
    }
    return false;
}

void CefViewClient::ReportJSResult(const CefV8ValueList &arguments, CefString &exception) {
    if (arguments.size() != 2) {
        exception = "Invalid argument; expecting 2 argument";
        return;
    }
    // The first argument must be a number, whether int, uint or double.
    if (!arguments[0]->IsInt() && !arguments[0]->IsUInt() && !arguments[0]->IsDouble()) {
        exception = "Invalid argument; argument 1 must be a double";
        return;
    }
    Send(kReportJSResultMessage, arguments);
}

void CefViewClient::Send(const char *messageName, const CefV8ValueList &arguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(messageName);
    CefViewValueConvert::ScriptArgumentsToList(arguments, message->GetArgumentList());
    // The browser process takes a page call only from the document it has
    // committed in the frame: a page being replaced can still run a while.
    message->SetDocumentId(m_documentId);
    // Without a browser and a frame the message is dropped without any report.
    if (m_browser && m_frame) {
        m_frame->SendProcessMessage(PID_BROWSER, message);
    }
}

void CefViewClient::DispatchEvent(const CefString &eventName, const CefRefPtr<CefListValue> &arguments) {
    const auto found = m_listeners.find(eventName);
    if (found == m_listeners.end()) {
        return;
    }
    // A listener may add or remove listeners: walk a copy of the list.
    const std::list<ListenerEntry> entries = found->second;
    for (const ListenerEntry &entry : entries) {
        // Entries whose context is missing or cannot be entered are skipped.
        if (!entry.context || !entry.context->Enter()) {
            continue;
        }
        CefV8ValueList values;
        // The values are built after entering the listener's context, so each listener gets values
        // of its own context.
        for (size_t i = 0; i < arguments->GetSize(); ++i) {
            values.push_back(CefViewValueConvert::MessageToScript(arguments->GetValue(i)));
        }
        entry.callback->ExecuteFunction(m_bridgeObject, values); // result and exceptions dropped
        // This Exit pairs with the successful Enter above.
        entry.context->Exit();
    }
}
