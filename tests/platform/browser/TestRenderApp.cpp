// The render side of the engine's page tests.
#include "TestRenderApp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Builds the render-process app for page tests: its handler puts a hidden, read-only "native"
// function into each new V8 context, reports context and focus events to the browser process as
// messages of string arguments, and answers browser messages that run or call script, flood, quit
// or misbehave. Describe turns each V8 value into the tagged string those messages carry. The app
// holds one TestRenderHandler, and that handler holds one NativeHandler shared by every context's
// "native" function. Misbehave stores a marker path in g_termMarker before installing MarkTerm for
// SIGTERM, then hangs forever.
constexpr int kChannelFd = 3; // where the engine puts a child's channel

// Set by Misbehave before the SIGTERM handler is installed; MarkTerm only reads it.
const char *g_termMarker = nullptr;

void MarkTerm(int) {
    // Only open and close run in the handler, and both are async-signal-safe; the marker is
    // created empty, and because the handler returns, the process keeps running.
    const int fd = open(g_termMarker, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
}

// A renderer gone bad: it breaks its channel, shrugs SIGTERM off and hangs.
[[noreturn]] void Misbehave(const std::string &how, const std::string &marker) {
    // Static, so the pointer stored in g_termMarker stays valid for as long as the process runs.
    static std::string path;
    path = marker;
    g_termMarker = path.c_str();
    struct sigaction action = {};
    action.sa_handler = MarkTerm;
    sigaction(SIGTERM, &action, nullptr);
    if (how == "break-protocol") {
        const std::string bytes = std::string("\x05\x00\x00\x00\x01\x02", 6) + std::string(5, '\xff');
        // The send result is ignored; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        [[maybe_unused]] const ssize_t n = send(kChannelFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } else {
        // Any value other than "break-protocol" shuts both directions of the channel.
        shutdown(kChannelFd, SHUT_RDWR);
    }
    // pause returns after each handled SIGTERM, and the loop waits again.
    for (;;) {
        pause();
    }
}

// The checks run in a fixed order and the first match wins; anything left over ends as "object".
// std::to_string prints doubles with six decimals, so 3.5 gives "d:3.500000".
std::string Describe(const CefRefPtr<CefV8Value> &value) {
    if (!value || !value->IsValid()) {
        return "invalid";
    }
    if (value->IsUndefined()) {
        return "undefined";
    }
    if (value->IsNull()) {
        return "null";
    }
    if (value->IsBool()) {
        return value->GetBoolValue() ? "b:true" : "b:false";
    }
    if (value->IsInt()) {
        return "i:" + std::to_string(value->GetIntValue());
    }
    if (value->IsDouble()) {
        return "d:" + std::to_string(value->GetDoubleValue());
    }
    if (value->IsString()) {
        return "s:" + value->GetStringValue().ToString();
    }
    if (value->IsFunction()) {
        return "function";
    }
    if (value->IsDate()) {
        return "date";
    }
    if (value->IsArrayBuffer()) {
        return "arraybuffer";
    }
    if (value->IsArray()) {
        return "array:" + std::to_string(value->GetArrayLength());
    }
    return "object";
}

void Send(const CefRefPtr<CefFrame> &frame, const std::string &name, const std::vector<std::string> &items) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    // Item i goes to argument index i, so the browser reads the strings in the same order.
    for (size_t i = 0; i < items.size(); ++i) {
        message->GetArgumentList()->SetString(i, CefString(items[i]));
    }
    frame->SendProcessMessage(PID_BROWSER, message);
}

class NativeHandler : public CefV8Handler {
public:
    bool Execute(const CefString &name, CefRefPtr<CefV8Value> object, const CefV8ValueList &arguments,
                 CefRefPtr<CefV8Value> &retval, CefString &exception) override {
        (void)name;
        (void)object;
        // The throw form needs exactly two arguments with the string "throw" first; setting
        // exception and returning true makes the script call throw that text.
        if (arguments.size() == 2 && arguments[0]->IsString() && arguments[0]->GetStringValue().ToString() == "throw") {
            exception = arguments[1]->GetStringValue();
            return true;
        }
        std::vector<std::string> items;
        for (const CefRefPtr<CefV8Value> &argument : arguments) {
            items.push_back(Describe(argument));
        }
        // The call is reported only when a current context exists, but the count is returned
        // either way: native(1, "a") sends ["i:1", "s:a"] and returns 2.
        const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
        if (context) {
            Send(context->GetFrame(), "native-call", items);
        }
        retval = CefV8Value::CreateInt(int(arguments.size()));
        return true;
    }
};

class TestRenderHandler : public CefRenderProcessHandler {
public:
    void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
        // The engine enters the context while the hook runs: no Enter here.
        const auto attributes = cef_v8_propertyattribute_t(
            V8_PROPERTY_ATTRIBUTE_READONLY | V8_PROPERTY_ATTRIBUTE_DONTENUM | V8_PROPERTY_ATTRIBUTE_DONTDELETE);
        context->GetGlobal()->SetValue("native", CefV8Value::CreateFunction("native", m_handler), attributes);
        Send(frame, "context-created", {frame->GetURL().ToString()});
    }
    void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context>) override {
        Send(frame, "context-released", {frame->GetURL().ToString()});
    }
    void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override {
        // A null frame falls back to the browser's main frame, so the report still has a frame to
        // go through.
        const CefRefPtr<CefFrame> target = frame ? frame : browser->GetMainFrame();
        if (!node) {
            Send(target, "focus", {"none", ""});
        } else {
            Send(target, "focus", {node->IsEditable() ? "editable" : "plain", node->GetElementTagName().ToString()});
        }
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_process_id_t source,
                                  CefRefPtr<CefProcessMessage> message) override {
        // Messages from any process other than the browser are left unhandled.
        if (source != PID_BROWSER) {
            return false;
        }
        const std::string name = message->GetName().ToString();
        const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
        if (name == "quit") {
            // Detached, so this handler returns before the loop is asked to quit.
            std::thread([] { CefQuitMessageLoop(); }).detach(); // from another thread, as a watcher does
            return true;
        }
        if (name == "flood") {
            const CefRefPtr<CefProcessMessage> item = CefProcessMessage::Create("flood-item");
            // Argument 0 is the count and argument 1 the length of each string; the same message
            // object is sent on every pass, and a count of 0 or less sends nothing.
            item->GetArgumentList()->SetString(0, CefString(std::string(size_t(arguments->GetInt(1)), 'f')));
            for (int i = 0; i < arguments->GetInt(0); ++i) {
                frame->SendProcessMessage(PID_BROWSER, item);
            }
            return true;
        }
        if (name == "break-protocol" || name == "drop-channel") {
            // Misbehave never returns, so these two messages never reach the context check below.
            Misbehave(name, arguments->GetString(0).ToString());
        }
        // Both "run" and "call" need a live context of the frame; without one the message is not
        // handled.
        const CefRefPtr<CefV8Context> context = frame->GetV8Context();
        if (!context || !context->IsValid()) {
            return false;
        }
        if (name == "run") {
            CefRefPtr<CefV8Value> result;
            CefRefPtr<CefV8Exception> exception;
            if (context->Eval(arguments->GetString(0), CefString(), 0, result, exception)) {
                Send(frame, "run-result", {"ok", Describe(result)});
            } else {
                Send(frame, "run-result", {"exception", exception ? exception->GetMessage().ToString() : ""});
            }
            return true;
        }
        if (name == "call") {
            // Entered only while reading the global and creating the argument, then exited again
            // before the call, which is given the context explicitly.
            context->Enter();
            const CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue(arguments->GetString(0));
            CefV8ValueList list;
            list.push_back(CefV8Value::CreateString(arguments->GetString(1)));
            context->Exit();
            const CefRefPtr<CefV8Value> result = function->ExecuteFunctionWithContext(context, nullptr, list);
            if (result) {
                Send(frame, "call-result", {"ok", Describe(result)});
            } else {
                // A null result means the call threw, and the message is taken from the function's
                // stored exception.
                const CefRefPtr<CefV8Exception> exception = function->GetException();
                Send(frame, "call-result", {"exception", exception ? exception->GetMessage().ToString() : ""});
            }
            return true;
        }
        return false;
    }

private:
    CefRefPtr<CefV8Handler> m_handler = new NativeHandler();
};

class TestRenderApp : public CefApp {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return m_handler; }

private:
    CefRefPtr<CefRenderProcessHandler> m_handler = new TestRenderHandler();
};

} // namespace

CefRefPtr<CefApp> MakeTestRenderApp() {
    return new TestRenderApp();
}
