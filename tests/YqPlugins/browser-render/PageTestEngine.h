#pragma once

// The browser engine in the test process, with the render child program as
// its subprocess, and a recording client: browsers made from pages written
// into a temporary folder; every process message from their renderers is
// kept with its frame.

#include "BrowserEngineControl.h"
#include "EngineWork.h"
#include "RenderProgramRun.h"
#include "TempDir.h"
#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace render_test {

struct ReceivedMessage {
    int64_t frameId = 0;
    cef_process_id_t source = PID_BROWSER;
    std::string name;
    CefRefPtr<CefListValue> arguments;

    // Index 1 as UTF-8 ("" when not a string): the label pages put there.
    std::string Label() const { return arguments->GetSize() > 1 ? arguments->GetString(1).ToString() : ""; }
};

class PageTestApp : public CefApp, public CefBrowserProcessHandler {
public:
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    // As the browser library does: children watch this process.
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override {
        commandLine->AppendSwitchWithValue("parent_pid", std::to_string(getpid()));
    }
};

class RecordingClient : public CefClient, public CefLifeSpanHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_process_id_t source,
                                  CefRefPtr<CefProcessMessage> message) override {
        messages.push_back({frame ? frame->GetIdentifier() : -2, source, message->GetName().ToString(),
                            message->GetArgumentList()->Copy()});
        return true;
    }

    // Messages of a name.
    std::vector<ReceivedMessage> Named(const std::string &name) const {
        std::vector<ReceivedMessage> found;
        for (const ReceivedMessage &message : messages) {
            if (message.name == name) {
                found.push_back(message);
            }
        }
        return found;
    }

    // invokeMethod calls of a method (index 0), and of a label (index 1) when given.
    std::vector<ReceivedMessage> Calls(const std::string &method, const std::string &label = std::string()) const {
        std::vector<ReceivedMessage> found;
        for (const ReceivedMessage &message : Named("CefViewClientRender.InvokeMethod")) {
            if (message.arguments->GetSize() > 0 && message.arguments->GetString(0).ToString() == method &&
                (label.empty() || message.Label() == label)) {
                found.push_back(message);
            }
        }
        return found;
    }

    CefRefPtr<CefBrowser> browser;
    bool closed = false;
    std::vector<ReceivedMessage> messages;
};

class PageTestEngine {
public:
    PageTestEngine() {
        BrowserEngineControl::Reset();
        cef_settings_t settings;
        settings.external_message_pump = 1;
        settings.no_sandbox = 1;
        settings.browser_subprocess_path = RenderProgram();
        settings.log_file = LogPath().string();
        settings.log_severity = LOGSEVERITY_INFO;
        static char program[] = "page-test";
        static char *argv[] = {program, nullptr};
        started = cef_initialize(CefMainArgs(1, argv), settings, new PageTestApp(), nullptr);
    }
    ~PageTestEngine() {
        for (const auto &client : m_clients) {
            if (client->browser && !client->closed) {
                client->browser->GetHost()->CloseBrowser(true);
                WorkUntil([&] { return client->closed; }, std::chrono::seconds(10));
            }
        }
        if (started) {
            cef_shutdown();
        }
    }

    std::filesystem::path LogPath() const { return m_dir.path() / "engine.log"; }
    std::string Log() const { return ReadText(LogPath()); }

    // Writes a page into the folder; its file:// URL.
    std::string WritePage(const std::string &name, const std::string &html) const {
        std::ofstream(m_dir.path() / name) << html;
        return "file://" + (m_dir.path() / name).string();
    }

    // A windowless browser on the URL, once the engine reported it.
    CefRefPtr<RecordingClient> Open(const std::string &url) {
        CefRefPtr<RecordingClient> client = new RecordingClient();
        CefWindowInfo window;
        window.SetAsWindowless(0);
        if (!CefBrowserHost::CreateBrowser(window, client, url, CefBrowserSettings(), nullptr, nullptr) ||
            !WorkUntil([&] { return client->browser != nullptr; })) {
            return nullptr;
        }
        m_clients.push_back(client);
        return client;
    }

    const std::vector<CefRefPtr<RecordingClient>> &Clients() const { return m_clients; }

    bool started = false;

private:
    TempDir m_dir;
    std::vector<CefRefPtr<RecordingClient>> m_clients;
};

} // namespace render_test
