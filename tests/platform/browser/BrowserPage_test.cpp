// Browsers of the engine stand-in with real renderer children: creation and
// closing, documents and their scripts, frames, process messages both ways,
// script values, clicks and focus, loads from files, client handlers and
// the loopback backend, and the renderer's end.
#include "BackendServer.h"
#include "BrowserEngineControl.h"
#include "Deadline.h"
#include "EngineWork.h"
#include "SanitizerSlowdown.h"
#include "TempDir.h"
#include "YqOsProcess.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_cookie.h"
#include "cef_task.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tests browsers whose renderers are real BrowserTestChild processes, driven through process
// messages: the child answers messages such as "run", "call", "flood" and "quit" with messages
// like "run-result", "native-call" and "focus", and TestClient records them. Open creates a
// browser and pumps engine work until a given number of load ends. Run and the call lambda each
// send one message, then pump until a new reply of the matching name appears and return the last
// one. The fixture starts a BackendServer, passes its CA file as a switch to cef_initialize and
// logs verbosely into the temp dir. On failure it dumps that log and every client's events and
// messages, and several tests search the log or watch renderers through pidfds.
struct Message {
    int64_t frameId;
    std::string name;
    std::vector<std::string> args;
};

// Answers one request from a string.
class StringResourceHandler : public CefResourceHandler {
public:
    StringResourceHandler(std::string body, int status) : m_body(std::move(body)), m_status(status) {}
    // Takes the request at once and never uses the callback, so the response starts straight away.
    bool Open(CefRefPtr<CefRequest>, bool &handleRequest, CefRefPtr<CefCallback>) override {
        handleRequest = true;
        return true;
    }
    // Always reports the status given to the constructor, an HTML type, and the body's full size
    // as the length.
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t &length, CefString &) override {
        response->SetStatus(m_status);
        response->SetMimeType("text/html");
        length = int64_t(m_body.size());
    }
    bool Read(void *out, int bytesToRead, int &bytesRead, CefRefPtr<CefResourceReadCallback>) override {
        // Copies at most bytesToRead from the current offset; a 10-byte body read 4 bytes at a
        // time gives 4, 4, 2, then 0, and that 0 returns false to end the response.
        bytesRead = int(std::min<size_t>(size_t(bytesToRead), m_body.size() - m_offset));
        std::memcpy(out, m_body.data() + m_offset, size_t(bytesRead));
        m_offset += size_t(bytesRead);
        return bytesRead > 0;
    }

private:
    std::string m_body;
    int m_status;
    size_t m_offset = 0;
};

// The UI thread's loop as a program runs it: engine work between short
// waits.
class UiLoop {
public:
    using Clock = std::chrono::steady_clock;
    // One round of engine work followed by a 1 ms sleep, as a program's UI loop would do.
    void Pass() {
        cef_do_message_loop_work();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks cond before each pass, so a condition that is already true returns at once with no
    // work done; returns false only when the deadline has passed and cond is still false.
    bool Until(const std::function<bool()> &cond, std::chrono::milliseconds limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!cond()) {
            if (Clock::now() > deadline) {
                return false;
            }
            Pass();
        }
        return true;
    }
};

// Reads the whole file; if it cannot be opened the result is empty.
std::string ReadLog(const fs::path &path) {
    std::ifstream log(path);
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

// A single object acts as client, lifetime, load, request and resource-request handler. It keeps
// ordered logs of events, navigations, renderer messages and terminations for the tests to read.
class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefRequestHandler,
                   public CefResourceRequestHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    void OnAfterCreated(CefRefPtr<CefBrowser> created) override {
        // Keeps only the last created browser, so each TestClient is used for one browser.
        browser = created;
        events.push_back("created");
    }
    bool DoClose(CefRefPtr<CefBrowser>) override {
        events.push_back("do-close");
        // Returning false lets the close go on; tests expect "do-close" to be followed by
        // "closed".
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override {
        events.push_back("closed");
        closed = true;
    }
    void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override {
        events.push_back(isLoading ? "loading" : "idle");
    }
    void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, TransitionType) override {
        events.push_back("start " + frame->GetURL().ToString());
    }
    // Counts the load ends of every frame, which is what Open waits on.
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
        events.push_back("end " + frame->GetURL().ToString() + " " + std::to_string(status));
        ++loadEnds;
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode error, const CefString &,
                     const CefString &url) override {
        events.push_back("error " + std::to_string(int(error)) + " " + url.ToString());
        // Only the last error is kept; the failure loop resets it before each load.
        lastError = error;
    }
    // Every navigation is logged with "gesture" or "script" in front of it. Returning true cancels
    // it, which happens only for gesture navigations while cancelGestures is set.
    bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request, bool gesture,
                        bool) override {
        browses.push_back((gesture ? "gesture " : "script ") + request->GetURL().ToString());
        return gesture && cancelGestures;
    }
    CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                   CefRefPtr<CefRequest>, bool, bool, const CefString &,
                                                                   bool &) override {
        // Returns itself for every request, so OnBeforeResourceLoad and GetResourceHandler see all
        // loads.
        return this;
    }
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback>) override {
        // Any URL that contains "blocked" is cancelled, which the load test expects to surface as
        // ERR_ABORTED.
        return request->GetURL().ToString().find("blocked") != std::string::npos ? RV_CANCEL : RV_CONTINUE;
    }
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                     CefRefPtr<CefRequest> request) override {
        // Matches the exact URL; returning nullptr leaves the request to the engine's normal
        // loading.
        const auto found = served.find(request->GetURL().ToString());
        return found == served.end() ? nullptr : new StringResourceHandler(found->second, 200);
    }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
        terminations.push_back(status);
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_process_id_t source,
                                  CefRefPtr<CefProcessMessage> message) override {
        // The id of the frame that sent the message is kept, so tests can tell which frame
        // answered.
        Message entry{frame->GetIdentifier(), message->GetName().ToString(), {}};
        const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
        for (size_t i = 0; i < arguments->GetSize(); ++i) {
            // A flood's items are counted, not kept.
            entry.args.push_back(entry.name == "flood-item" ? std::to_string(arguments->GetString(i).length())
                                                            : arguments->GetString(i).ToString());
        }
        // Every message here is expected to come from the renderer side.
        EXPECT_EQ(PID_RENDERER, source);
        messages.push_back(entry);
        // Returning true marks the message as handled.
        return true;
    }

    // The messages of that name, in order.
    std::vector<Message> Named(const std::string &name) const {
        // Linear scan that keeps message order, so back() is the newest match.
        std::vector<Message> found;
        for (const Message &message : messages) {
            if (message.name == name) {
                found.push_back(message);
            }
        }
        return found;
    }
    bool HasEvent(const std::string &event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    CefRefPtr<CefBrowser> browser;
    std::vector<std::string> events;
    std::vector<std::string> browses;
    std::vector<Message> messages;
    std::vector<TerminationStatus> terminations;
    std::map<std::string, std::string> served;
    bool cancelGestures = false;
    bool closed = false;
    int loadEnds = 0;
    ErrorCode lastError = ERR_NONE;
};

class BrowserPage : public testing::Test {
protected:
    void SetUp() override {
        BrowserEngineControl::Reset();
        m_settings.external_message_pump = 1;
        m_settings.browser_subprocess_path = CefString(yqos::CurrentExecutableDir() + "/BrowserTestChild");
        m_settings.log_file = CefString((m_dir.path() / "engine.log").string());
        // Verbose logging is needed because the unresponsive-child tests search the log for the
        // close reason.
        m_settings.log_severity = LOGSEVERITY_VERBOSE;
        static char program[] = "browser-page-test";
        // Static, like argv, so that argv[1] still points at live text after SetUp returns; it is
        // reassigned for each test.
        static std::string caSwitch;
        caSwitch = "--yq-ca-bundle=" + m_server.CaFile();
        static char *argv[3];
        argv[0] = program;
        argv[1] = caSwitch.data();
        argv[2] = nullptr;
        // The argument count is 2 and excludes the trailing null.
        ASSERT_TRUE(cef_initialize(CefMainArgs(2, argv), m_settings, nullptr, nullptr));
    }
    void TearDown() override {
        // Shuts the engine down first, so the log is complete before it is dumped.
        cef_shutdown();
        BrowserEngineControl::Reset();
        // Extra output only on failure: the engine log, then every client's events and message
        // names.
        if (HasFailure()) {
            std::ifstream log(m_dir.path() / "engine.log");
            std::cerr << log.rdbuf();
            for (const CefRefPtr<TestClient> &client : m_clients) {
                for (const std::string &event : client->events) {
                    std::cerr << "event: " << event << "\n";
                }
                for (const Message &message : client->messages) {
                    std::cerr << "message: " << message.name << "\n";
                }
            }
        }
    }

    std::string Page(const std::string &name, const std::string &html) {
        const fs::path path = m_dir.path() / name;
        std::ofstream(path) << html;
        return "file://" + path.string();
    }

    // Creates a browser of client at url and waits for the main frame's load end.
    bool Open(const CefRefPtr<TestClient> &client, const std::string &url, int loads = 1) {
        CefWindowInfo info;
        info.SetAsWindowless(0);
        // The client is recorded before creation, so its events are dumped on failure even if
        // creation fails.
        m_clients.push_back(client);
        if (!CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr, nullptr)) {
            return false;
        }
        // loads defaults to 1; pages with an iframe pass 2 because every frame's load end counts.
        return WorkUntil([&] { return client->loadEnds >= loads; });
    }

    // Runs code in the frame and returns the "run-result" items.
    std::vector<std::string> Run(const CefRefPtr<TestClient> &client, const std::string &code,
                                 CefRefPtr<CefFrame> frame = nullptr) {
        if (!frame) {
            // With no frame given the code runs in the main frame.
            frame = client->browser->GetMainFrame();
        }
        // The reply count is taken before sending, so an older "run-result" is not taken for this
        // one.
        const size_t before = client->Named("run-result").size();
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("run");
        message->GetArgumentList()->SetString(0, CefString(code));
        frame->SendProcessMessage(PID_RENDERER, message);
        if (!WorkUntil([&] { return client->Named("run-result").size() > before; })) {
            // A readable sentinel, so the comparing EXPECT shows "timeout" instead of an empty
            // list.
            return {"timeout"};
        }
        // Replies look like {"ok", "s:..."} for a value or {"exception", message}.
        return client->Named("run-result").back().args;
    }

    TempDir m_dir;
    std::vector<CefRefPtr<TestClient>> m_clients;
    yqbackend::BackendServer m_server;
    cef_settings_t m_settings;
};

} // namespace

TEST_F(BrowserPage, ScriptsRunInOrderAndCallNativeFunctions) {
    Page("lib.js", "var fromSrc = order.concat('src'); order = fromSrc;");
    // The native call passes one argument of each type; 2147483648 does not fit in 32 bits, so it
    // is expected as a double.
    const std::string url = Page("page.html", "<html><body bgcolor='#336699'><script>var order = ['first'];\n"
                                              "native('a', 3, 3.5, 2147483648, true, null, undefined, {}, [1, 2]);"
                                              "</script><script src='lib.js'></script>"
                                              "<script>order.push('last');</script></body></html>");
    CefRefPtr<TestClient> client = new TestClient();
    ASSERT_TRUE(Open(client, url));
    const auto calls = client->Named("native-call");
    ASSERT_EQ(1u, calls.size());
    const std::vector<std::string> expected = {
        "s:a", "i:3", "d:3.500000", "d:2147483648.000000", "b:true", "null", "undefined", "object", "array:2"};
    EXPECT_EQ(expected, calls[0].args);
    EXPECT_EQ(client->browser->GetMainFrame()->GetIdentifier(), calls[0].frameId);
    // The external script's 'src' falls between 'first' and 'last', so scripts ran in document
    // order.
    EXPECT_EQ((std::vector<std::string>{"ok", "s:first,src,last"}), Run(client, "order.join(',')"));
    EXPECT_EQ((std::vector<std::string>{"ok", "s:function"}), Run(client, "typeof native"));
    EXPECT_EQ((std::vector<std::string>{"ok", "s:function"}), Run(client, "typeof window.native"));
    EXPECT_EQ((std::vector<std::string>{"ok", "i:2"}), Run(client, "window.native(1, 2)"));
    EXPECT_EQ((std::vector<std::string>{"ok", "i:2"}), Run(client, "native(1, 2)"));
    EXPECT_EQ((std::vector<std::string>{"ok", "s:bad thing"}),
              Run(client, "try { native('throw', 'bad thing'); 'no' } catch (e) { e.message }"));
    EXPECT_EQ((std::vector<std::string>{"exception", "nope is not defined"}), Run(client, "nope()"));
    // The attributes of the function: not writable, not deletable, not listed.
    EXPECT_EQ((std::vector<std::string>{"ok", "s:function,-1"}),
              Run(client, "window.native = 1; delete window.native; [typeof native, "
                          "Object.keys(window).indexOf('native')].join(',')"));
    // A single load gives exactly one start/end pair between loading and idle.
    EXPECT_EQ((std::vector<std::string>{"created", "loading", "start " + url, "end " + url + " 200", "idle"}),
              client->events);
}

TEST_F(BrowserPage, ScriptValuesSeenFromTheRenderSide) {
    const std::string url = Page("values.html", "<script>function twice(s) { return s + s; }"
                                                "function fails(s) { throw new Error('failed ' + s); }</script>");
    CefRefPtr<TestClient> client = new TestClient();
    ASSERT_TRUE(Open(client, url));
    // Each case gives code and its expected description. -2147483649 is below the 32-bit range, so
    // it is a double; 1e308 * 10 overflows to infinity; the string case checks that non-ASCII text
    // survives the trip.
    const struct {
        const char *code;
        const char *described;
    } values[] = {
        {"-1", "i:-1"},
        {"2147483647", "i:2147483647"},
        {"-2147483649", "d:-2147483649.000000"},
        {"1e308 * 10", "d:inf"},
        {"'\u00e9\u4e2d'", "s:\xc3\xa9\xe4\xb8\xad"},
        {"new Date(0)", "date"},
        {"new ArrayBuffer(4)", "arraybuffer"},
        {"new Array(5)", "array:5"},
        {"(function () {})", "function"},
        {"({a: 1})", "object"},
    };
    for (const auto &c : values) {
        EXPECT_EQ((std::vector<std::string>{"ok", c.described}), Run(client, c.code)) << c.code;
    }
    // Functions called from the render side, with the page's exceptions kept.
    const auto call = [&](const std::string &name, const std::string &argument) {
        const size_t before = client->Named("call-result").size();
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("call");
        message->GetArgumentList()->SetString(0, CefString(name));
        message->GetArgumentList()->SetString(1, CefString(argument));
        client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
        EXPECT_TRUE(WorkUntil([&] { return client->Named("call-result").size() > before; }));
        return client->Named("call-result").back().args;
    };
    // twice("ab") returns "ab" + "ab".
    EXPECT_EQ((std::vector<std::string>{"ok", "s:abab"}), call("twice", "ab"));
    EXPECT_EQ((std::vector<std::string>{"exception", "failed x"}), call("fails", "x"));
}

TEST_F(BrowserPage, FramesHaveTheirOwnContextsAndMessages) {
    Page("sub.html", "<script>native('sub', location.href)</script>");
    const std::string url =
        Page("main.html", "<iframe name='child' src='sub.html'></iframe><script>native('main')</script>");
    CefRefPtr<TestClient> client = new TestClient();
    // Two load ends: the main document and its iframe.
    ASSERT_TRUE(Open(client, url, 2));
    const int id = client->browser->GetIdentifier();
    const auto frames = BrowserEngineControl::Frames(id);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(url, frames[0].url);
    // The main frame has parent id 0, and the iframe's parent is the main frame.
    EXPECT_EQ(0, frames[0].parentId);
    EXPECT_EQ(frames[0].id, frames[1].parentId);
    EXPECT_EQ("child", frames[1].name);
    EXPECT_EQ(m_dir.path() / "sub.html", fs::path(frames[1].url.substr(7)));
    std::vector<int64_t> ids;
    client->browser->GetFrameIdentifiers(ids);
    // The engine lists frame ids in the same order as Frames: main frame first.
    EXPECT_EQ((std::vector<int64_t>{frames[0].id, frames[1].id}), ids);
    const auto calls = client->Named("native-call");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(frames[0].id, calls[0].frameId);
    // calls[0] came from the main frame's script; calls[1] is the sub frame's, carrying its own
    // URL.
    EXPECT_EQ((std::vector<std::string>{"s:sub", "s:" + frames[1].url}), calls[1].args);
    EXPECT_EQ(frames[1].id, calls[1].frameId);
    // Each frame answers in its own context.
    const CefRefPtr<CefFrame> sub = client->browser->GetFrame(frames[1].id);
    ASSERT_NE(nullptr, sub.get());
    EXPECT_FALSE(sub->IsMain());
    EXPECT_EQ((std::vector<std::string>{"ok", "s:" + frames[1].url}), Run(client, "location.href", sub));
    // The reply carries the sub frame's id, so the code ran in that frame.
    EXPECT_EQ(frames[1].id, client->Named("run-result").back().frameId);

    // Navigating the main frame releases both contexts; the sub-frame goes.
    const std::string next = Page("next.html", "<p>next</p>");
    client->browser->GetMainFrame()->LoadURL(CefString(next));
    ASSERT_TRUE(WorkUntil([&] { return client->HasEvent("end " + next + " 200"); }));
    // Only the main frame's release is heard: the sub-frame left before its message came.
    EXPECT_EQ(1u, client->Named("context-released").size());
    EXPECT_EQ(1u, BrowserEngineControl::Frames(id).size());
    EXPECT_FALSE(sub->IsValid());
    EXPECT_EQ(nullptr, client->browser->GetFrame(frames[1].id).get());
    // The navigation added a history entry.
    EXPECT_TRUE(client->browser->CanGoBack());
}

TEST_F(BrowserPage, ClicksCarryAGestureAndScriptsDoNot) {
    const std::string target = Page("target.html", "<p>target</p>");
    const std::string url = Page("links.html", "<a id='link' href='target.html' target='_self'>go</a>"
                                               "<input id='text'><textarea id='area'></textarea><button id='button' "
                                               "onclick=\"native('clicked', this.id)\">b</button>"
                                               "<div id='editor' contenteditable='true'></div>");
    CefRefPtr<TestClient> client = new TestClient();
    // Link clicks with a gesture are cancelled, so the page stays put while the focus and click
    // checks run.
    client->cancelGestures = true;
    ASSERT_TRUE(Open(client, url));
    const int id = client->browser->GetIdentifier();

    // For each element, the renderer reports whether focus landed on something editable, and the
    // tag; a contenteditable div counts as editable.
    const struct {
        const char *element;
        const char *kind;
        const char *tag;
    } focus[] = {{"text", "editable", "input"},
                 {"area", "editable", "textarea"},
                 {"button", "plain", "button"},
                 {"editor", "editable", "div"}};
    for (const auto &c : focus) {
        const size_t before = client->Named("focus").size();
        ASSERT_TRUE(BrowserEngineControl::FocusElement(id, c.element));
        ASSERT_TRUE(WorkUntil([&] { return client->Named("focus").size() > before; })) << c.element;
        EXPECT_EQ((std::vector<std::string>{c.kind, c.tag}), client->Named("focus").back().args) << c.element;
    }
    // An unknown frame id makes FocusElement fail.
    EXPECT_FALSE(BrowserEngineControl::FocusElement(id, "text", 999999)) << "no such frame";

    // The click runs the button's onclick, which makes the one native call.
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "button"));
    ASSERT_TRUE(WorkUntil([&] { return client->Named("native-call").size() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"s:clicked", "s:button"}), client->Named("native-call")[0].args);

    // A user's click on the link asks with a gesture; the client cancels it.
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "link"));
    // browses[0] is the page's own first load; the second entry is the link click.
    ASSERT_TRUE(WorkUntil([&] { return client->browses.size() == 2; }));
    EXPECT_EQ("gesture " + target, client->browses[1]);
    // A script's navigation has none and goes through.
    Run(client, "document.getElementById('link').click()");
    ASSERT_TRUE(WorkUntil([&] { return client->browses.size() == 3; }));
    EXPECT_EQ("script " + target, client->browses[2]);
    // A navigation started by script is not cancelled, so this one is waited on until it ends.
    Run(client, "location.href = 'target.html'");
    ASSERT_TRUE(WorkUntil([&] { return client->HasEvent("end " + target + " 200"); }));
    EXPECT_EQ(target, client->browser->GetMainFrame()->GetURL().ToString());
}

TEST_F(BrowserPage, TimersAndCookiesInThePage) {
    // One Set-Cookie a response: the page sets a visible cookie, its script an httponly one.
    m_server.Route("/cookies", [](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Text(
            "<script>native(document.cookie)</script><script src='/secret.js'></script>");
        response.strContentType = "text/html";
        response.headers.push_back({"Set-Cookie", "visible=1; Path=/"});
        return response;
    });
    m_server.Route("/secret.js", [](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Text("");
        response.headers.push_back({"Set-Cookie", "secret=2; Path=/; HttpOnly"});
        return response;
    });
    // A loopback HTTPS URL on the server's port, checked against the CA passed at start.
    const std::string url = "https://h5.yq.localhost:" + std::to_string(m_server.HttpsPort()) + "/cookies";
    CefRefPtr<TestClient> client = new TestClient();
    ASSERT_TRUE(Open(client, url));
    // The response's cookie is there for the page's scripts.
    EXPECT_EQ((std::vector<std::string>{"s:visible=1"}), client->Named("native-call")[0].args);
    // The second load carries both cookies; the page reads only the visible one.
    client->browser->Reload();
    ASSERT_TRUE(WorkUntil([&] { return client->loadEnds == 2; }));
    EXPECT_EQ((std::vector<std::string>{"s:visible=1"}), client->Named("native-call")[1].args);
    EXPECT_EQ("visible=1; secret=2", m_server.RequestsFor("/cookies").back().Header("Cookie"));
    // document.cookie cannot set an HttpOnly cookie, so only mine=3 is added.
    Run(client, "document.cookie = 'mine=3; path=/'; document.cookie = 'sneaky=4; HttpOnly'");
    EXPECT_EQ((std::vector<std::string>{"ok", "s:visible=1; mine=3"}), Run(client, "document.cookie"));

    // Timers fire in delay order: 0 ms pushes y, 5 ms runs the string and pushes "function", and
    // 20 ms pushes x then calls native. The cleared 10 ms timer never runs, giving "y,function,x".
    Run(client, "var fired = []; setTimeout(function (a) { fired.push(a); native('timer', fired.join()); }, 20, 'x');"
                "var dropped = setTimeout(function () { native('dropped'); }, 10); clearTimeout(dropped);"
                "setTimeout(function () { fired.push('y'); }, 0); setTimeout(\"fired.push(typeof native)\", 5);");
    // Two native calls came from the two loads; the third is the timer's.
    ASSERT_TRUE(WorkUntil([&] { return client->Named("native-call").size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"s:timer", "s:y,function,x"}), client->Named("native-call")[2].args);
}

TEST_F(BrowserPage, LoadsGoThroughTheClientAndReachOnlyLoopback) {
    CefRefPtr<TestClient> client = new TestClient();
    // Served from the map by GetResourceHandler, so this scheme needs no network.
    client->served["custom://app/page"] = "<script>native('served')</script>";
    ASSERT_TRUE(Open(client, "custom://app/page"));
    EXPECT_EQ((std::vector<std::string>{"s:served"}), client->Named("native-call")[0].args);

    // Hosts that are not loopback fail name resolution. The missing file, the URL cancelled by
    // OnBeforeResourceLoad and the unsupported scheme each give their own error.
    const struct {
        std::string url;
        cef_errorcode_t error;
    } failures[] = {
        {"https://example.com/", ERR_NAME_NOT_RESOLVED},
        {"http://10.0.0.1/", ERR_NAME_NOT_RESOLVED},
        {"http://localhost.example/", ERR_NAME_NOT_RESOLVED},
        {"file://" + (m_dir.path() / "missing.html").string(), ERR_FILE_NOT_FOUND},
        {"custom://app/blocked", ERR_ABORTED},
        {"ftp://127.0.0.1/x", ERR_UNKNOWN_URL_SCHEME},
    };
    for (const auto &c : failures) {
        // Resetting first makes each case wait for its own error.
        client->lastError = ERR_NONE;
        client->browser->GetMainFrame()->LoadURL(CefString(c.url));
        ASSERT_TRUE(WorkUntil([&] { return client->lastError != ERR_NONE; })) << c.url;
        EXPECT_EQ(c.error, client->lastError) << c.url;
    }
    // A page on the loopback HTTP port that loads a script from a second route, so a subresource
    // goes over HTTP too.
    m_server.Route("/page", [](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Text("<script src='/lib.js'></script>");
        response.strContentType = "text/html";
        return response;
    });
    m_server.Answer("/lib.js", yqbackend::BackendResponse::Text("native('over http')"));
    const std::string page = "http://127.0.0.1:" + std::to_string(m_server.HttpPort()) + "/page";
    client->browser->GetMainFrame()->LoadURL(CefString(page));
    ASSERT_TRUE(WorkUntil([&] { return client->Named("native-call").size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"s:over http"}), client->Named("native-call")[1].args);
}

TEST_F(BrowserPage, CloseEndsTheRendererAndAKillIsReported) {
    const std::string url = Page("plain.html", "<p>plain</p>");
    CefRefPtr<TestClient> first = new TestClient();
    CefRefPtr<TestClient> second = new TestClient();
    ASSERT_TRUE(Open(first, url));
    ASSERT_TRUE(Open(second, url));
    const int firstId = first->browser->GetIdentifier();
    const int secondId = second->browser->GetIdentifier();
    EXPECT_NE(firstId, secondId);
    EXPECT_NE(first->browser->GetMainFrame()->GetIdentifier(), second->browser->GetMainFrame()->GetIdentifier());
    // Each browser gets its own renderer process.
    const pid_t firstRenderer = BrowserEngineControl::RendererPid(firstId);
    const pid_t secondRenderer = BrowserEngineControl::RendererPid(secondId);
    ASSERT_GT(firstRenderer, 0);
    EXPECT_NE(firstRenderer, secondRenderer);

    first->browser->GetHost()->CloseBrowser(true);
    // CloseBrowser only queues the close, so the browser is valid until the engine's work runs.
    EXPECT_TRUE(first->browser->IsValid()) << "closing comes from the task queue";
    ASSERT_TRUE(WorkUntil([&] { return first->closed; }));
    EXPECT_EQ((std::vector<std::string>{"do-close", "closed"}),
              std::vector<std::string>(first->events.end() - 2, first->events.end()));
    EXPECT_FALSE(first->browser->IsValid());
    EXPECT_EQ((std::vector<int>{secondId}), BrowserEngineControl::BrowserIds());
    // kill with signal 0 fails once the process no longer exists.
    EXPECT_TRUE(WorkUntil([&] { return kill(firstRenderer, 0) != 0; })) << "the renderer ended";
    // A close the client asked for is not reported as a termination.
    EXPECT_TRUE(first->terminations.empty());

    CefRefPtr<TestClient> third = new TestClient();
    ASSERT_TRUE(Open(third, url));
    const int thirdId = third->browser->GetIdentifier();
    const pid_t thirdRenderer = BrowserEngineControl::RendererPid(thirdId);
    // The renderer ends by itself while its browser is open; the browser stays valid.
    third->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("quit"));
    ASSERT_TRUE(WorkUntil([&] { return !third->terminations.empty(); }));
    EXPECT_EQ(TS_ABNORMAL_TERMINATION, third->terminations[0]) << "a renderer that quits while its browser is open";
    EXPECT_NE(0, kill(thirdRenderer, 0));
    EXPECT_TRUE(third->browser->IsValid());

    ASSERT_TRUE(BrowserEngineControl::KillRenderer(secondId, SIGKILL));
    ASSERT_TRUE(WorkUntil([&] { return !second->terminations.empty(); }));
    EXPECT_EQ(TS_PROCESS_WAS_KILLED, second->terminations[0]);
    // After the kill no renderer is recorded, so a second kill fails.
    EXPECT_EQ(0, BrowserEngineControl::RendererPid(secondId));
    EXPECT_FALSE(BrowserEngineControl::KillRenderer(secondId, SIGKILL));
}

TEST_F(BrowserPage, ARendererThatBreaksItsChannelIsEndedOffTheUiThreadAndReportedOnce) {
    const std::string url = Page("plain.html", "<p>plain</p>");
    // A bad frame ends it at once; a channel shut down gives it 2 s to end by
    // itself first. It ignores SIGTERM, so SIGKILL follows 1 s later.
    for (const std::string how : {"break-protocol", "drop-channel"}) {
        CefRefPtr<TestClient> client = new TestClient();
        ASSERT_TRUE(Open(client, url)) << how;
        const int id = client->browser->GetIdentifier();
        const pid_t renderer = BrowserEngineControl::RendererPid(id);
        ASSERT_GT(renderer, 0);
        // The marker's appearance is how the test learns that the child got SIGTERM.
        const fs::path marker = m_dir.path() / (how + ".term");
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(how);
        message->GetArgumentList()->SetString(0, CefString(marker.string()));
        client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
        ASSERT_TRUE(WorkUntil([&] { return fs::exists(marker); }, 10s)) << how << ": no SIGTERM";

        // While the renderer is being ended the UI thread goes on: a task
        // queued now runs before the end is reported.
        bool ran = false;
        bool beforeTheEnd = false;
        // Posted after SIGTERM; if it runs before any termination is reported, the ending did not
        // hold up the UI thread.
        CefPostTask(TID_UI, [&] {
            ran = true;
            beforeTheEnd = client->terminations.empty();
        });
        ASSERT_TRUE(WorkUntil([&] { return ran; }));
        EXPECT_TRUE(beforeTheEnd) << how;

        ASSERT_TRUE(WorkUntil([&] { return !client->terminations.empty(); }, 10s)) << how;
        EXPECT_EQ(TS_PROCESS_WAS_KILLED, client->terminations[0]) << how;
        EXPECT_NE(0, kill(renderer, 0)) << how << ": still there";
        EXPECT_EQ(0, BrowserEngineControl::RendererPid(id)) << how;
        // Once everything under way has run, it is still the one report.
        ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
        bool drained = false;
        CefPostTask(TID_UI, [&] { drained = true; });
        ASSERT_TRUE(WorkUntil([&] { return drained; }));
        EXPECT_EQ(1u, client->terminations.size()) << how;
        // The browser survives its renderer's end.
        EXPECT_TRUE(client->browser->IsValid()) << how;
    }
}

// A renderer whose page runs for ever reads its channel no more: the UI
// thread's sends return at once all the same, and the renderer is ended as
// unresponsive and reported once, when the time without progress passes or
// when what waits for it passes the bound.
TEST_F(BrowserPage, ARendererThatStopsReadingIsEndedWhileSendsReturnAtOnce) {
    const std::string url = Page("plain.html", "<p>plain</p>");
    // Scaled so that slower sanitizer builds get more time.
    const int stallMs = yqtest::ScaledMs(500);
    const struct {
        const char *name;
        int stallLimitMs;
        int bytes;
        int count;
        std::string reason;
    } cases[] = {
        {"stalled", stallMs, 200 * 1024, 40, "took nothing for " + std::to_string(stallMs) + " ms"},
        {"over the bound", 600000, 4 * 1024 * 1024, 24, "past the bound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserEngineControl::SetChannelStallLimit(c.stallLimitMs);
        CefRefPtr<TestClient> client = new TestClient();
        ASSERT_TRUE(Open(client, url));
        const pid_t renderer = BrowserEngineControl::RendererPid(client->browser->GetIdentifier());
        CefRefPtr<CefProcessMessage> loop = CefProcessMessage::Create("run");
        // native('looping') comes first, so the test knows when the endless loop has started.
        loop->GetArgumentList()->SetString(0, "native('looping'); while (true) {}");
        client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, loop);
        ASSERT_TRUE(WorkUntil([&] { return !client->Named("native-call").empty(); }));

        // A send that waits for the page would never come back: the renderer
        // is killed after the limit, so that the test fails instead.
        const int pidfd = int(syscall(SYS_pidfd_open, renderer, 0));
        ASSERT_GE(pidfd, 0);
        UiLoop ui;
        std::atomic<bool> killed{false};
        {
            // If it fires, killed shows that a send or the loop blocked; the SIGKILL then ends the
            // wait so the test can fail.
            const yqtest::Deadline watchdog(std::chrono::milliseconds(yqtest::ScaledMs(20000)), [pidfd, &killed] {
                killed = true;
                syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            });
            for (int i = 0; i < c.count; ++i) {
                CefRefPtr<CefProcessMessage> event = CefProcessMessage::Create("event");
                event->GetArgumentList()->SetString(0, CefString(std::string(size_t(c.bytes), 'e')));
                client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, event);
                // One pass after each send, as a program's loop would, so the engine can notice
                // the stall as the sends go on.
                ui.Pass();
            }
            EXPECT_TRUE(ui.Until([&] { return !client->terminations.empty(); },
                                 std::chrono::milliseconds(yqtest::ScaledMs(20000))));
        }
        // Closed after the watchdog's scope has ended.
        close(pidfd);
        ASSERT_FALSE(client->terminations.empty());
        EXPECT_FALSE(killed) << "a send, or the UI loop, waited for the renderer";
        EXPECT_EQ(TS_PROCESS_WAS_KILLED, client->terminations[0]);
        EXPECT_NE(0, kill(renderer, 0)) << "still there";
        const std::string log = ReadLog(m_dir.path() / "engine.log");
        const size_t line = log.find("Closed the channel of child " + std::to_string(renderer) + " as unresponsive (");
        ASSERT_NE(std::string::npos, line);
        // The reason is searched for only after the "Closed the channel" line for this child.
        EXPECT_NE(std::string::npos, log.find(c.reason, line));
        ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
        bool drained = false;
        CefPostTask(TID_UI, [&] { drained = true; });
        ASSERT_TRUE(WorkUntil([&] { return drained; }));
        EXPECT_EQ(1u, client->terminations.size());
    }
}

// What waits for a busy UI thread is bounded per renderer: past the bound
// the renderer is ended, and what it sent beyond is never read.
TEST_F(BrowserPage, MessagesPilingUpForABusyUiThreadEndTheirRenderer) {
    const std::string url = Page("plain.html", "<p>plain</p>");
    CefRefPtr<TestClient> client = new TestClient();
    ASSERT_TRUE(Open(client, url));
    const pid_t renderer = BrowserEngineControl::RendererPid(client->browser->GetIdentifier());
    const int pidfd = int(syscall(SYS_pidfd_open, renderer, 0));
    ASSERT_GE(pidfd, 0);
    constexpr int kItemMiB = 8;
    CefRefPtr<CefProcessMessage> flood = CefProcessMessage::Create("flood");
    // 20 items of 8 MiB each, 160 MiB in all.
    flood->GetArgumentList()->SetInt(0, 20);
    flood->GetArgumentList()->SetInt(1, kItemMiB * 1024 * 1024);
    client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, flood);
    // The UI thread is busy: nothing is worked until the renderer has gone.
    pollfd gone{pidfd, POLLIN, 0};
    const int ready = poll(&gone, 1, yqtest::ScaledMs(30000));
    close(pidfd);
    ASSERT_EQ(1, ready) << "the renderer is still there";
    ASSERT_TRUE(WorkUntil([&] { return !client->terminations.empty(); }));
    const size_t items = client->Named("flood-item").size();
    EXPECT_GT(items, 0u);
    // With 8 MiB items, at most 64 / 8 = 8 may have been read before the renderer was ended.
    EXPECT_LE(items, size_t(64 / kItemMiB)) << "more waited for the UI thread than the bound";
    EXPECT_EQ(TS_PROCESS_WAS_KILLED, client->terminations[0]);
    const std::string log = ReadLog(m_dir.path() / "engine.log");
    const size_t line = log.find("Closed the channel of child " + std::to_string(renderer) + " as unresponsive (");
    ASSERT_NE(std::string::npos, line);
    EXPECT_NE(std::string::npos, log.find("wait to be taken", line));
}

TEST_F(BrowserPage, CreationIsRefusedWithoutClientOrWhenTold) {
    CefWindowInfo info;
    // No client: creation fails.
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, nullptr, "about:blank", CefBrowserSettings(), nullptr, nullptr));
    BrowserEngineControl::SetRefuseCreateBrowser(true);
    CefRefPtr<TestClient> client = new TestClient();
    EXPECT_FALSE(
        CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr, nullptr));
    BrowserEngineControl::SetRefuseCreateBrowser(false);
    // Even without the refusal flag, creating off the UI thread fails.
    std::thread other([&] {
        EXPECT_FALSE(
            CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr, nullptr))
            << "off the UI thread";
    });
    other.join();
    // None of the three attempts left a browser.
    EXPECT_TRUE(BrowserEngineControl::BrowserIds().empty());
}
