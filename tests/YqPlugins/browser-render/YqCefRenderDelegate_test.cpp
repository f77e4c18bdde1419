// The render application and its default delegate in process, for what
// needs no page: which event messages are taken, from whom, and the error
// lines of malformed ones.
#include "StderrCapture.h"
#include "TempDir.h"
#include "YqRenderApp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Builds a process message whose argument list holds args in order; empty args give an empty list.
CefRefPtr<CefProcessMessage> Message(const std::string &name, const std::vector<CefRefPtr<CefValue>> &args) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    for (size_t i = 0; i < args.size(); ++i) {
        message->GetArgumentList()->SetValue(i, args[i]);
    }
    return message;
}

CefRefPtr<CefValue> Str(const std::string &text) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(text);
    return value;
}

CefRefPtr<CefValue> Int(int number) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(number);
    return value;
}

} // namespace

TEST(YqRenderApp, EventMessagesAreTakenOnlyFromTheBrowserProcess) {
    // The app is made with the bridge name that the pages use as window.RaRuzuDER.
    CefRefPtr<YqRenderApp> app = new YqRenderApp("RaRuzuDER");
    // The app is its own render process handler, and it offers no load handler.
    EXPECT_EQ(app.get(), static_cast<CefRenderProcessHandler *>(app->GetRenderProcessHandler().get()));
    EXPECT_EQ(nullptr, app->GetLoadHandler().get());

    struct Case {
        std::string name;
        cef_process_id_t source;
        std::vector<CefRefPtr<CefValue>> args;
        bool handled;
        std::string line; // error line expected, "" for none
    };
    // A well-formed event from the browser is taken silently. Malformed ones from the browser are
    // still taken, but with an error line. Anything from a renderer, a name that differs only in
    // case, or another message name is not taken and logs nothing.
    const std::vector<Case> cases = {
        {"YqCefClientBrowser.TriggerEvent", PID_BROWSER, {Str("ev"), Int(1)}, true, ""},
        {"YqCefClientBrowser.TriggerEvent", PID_BROWSER, {}, true, "Invalid message arguments, event name is required"},
        {"YqCefClientBrowser.TriggerEvent",
         PID_BROWSER,
         {Int(3), Str("ev")},
         true,
         "Invalid message arguments, invalid type for event name"},
        {"YqCefClientBrowser.TriggerEvent", PID_RENDERER, {Str("ev")}, false, ""},
        {"YqCefClientBrowser.TriggerEvent", PID_RENDERER, {}, false, ""},
        {"yqcefclientbrowser.triggerevent", PID_BROWSER, {Str("ev")}, false, ""},
        {"CefViewClientRender.InvokeMethod", PID_BROWSER, {Str("ev")}, false, ""},
    };
    for (const Case &c : cases) {
        // A fresh capture for each row, so the text holds only that call's stderr.
        StderrCapture log;
        EXPECT_EQ(c.handled, app->OnProcessMessageReceived(nullptr, nullptr, c.source, Message(c.name, c.args)))
            << c.name << " from " << c.source << " with " << c.args.size();
        const std::string text = log.Text();
        // The phrase must appear exactly when an error line is expected.
        EXPECT_EQ(!c.line.empty(), text.find("Invalid message arguments") != std::string::npos) << text;
        if (!c.line.empty()) {
            EXPECT_NE(std::string::npos, text.find("ERROR")) << text;
            EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        }
    }
}
