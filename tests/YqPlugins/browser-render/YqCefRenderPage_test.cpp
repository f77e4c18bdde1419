// Pages in real renderer children of the browser engine: the bridge object
// and its checks, the values of invokeMethod, events from CefJSBridge to the
// listeners of each frame, and focus changes.
#include "BackendServer.h"
#include "BrowserValueCodec.h"
#include "CefJSBridge.h"
#include "PageTestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace render_test;

namespace {

// Page helpers: report(name, value) sends "result" with both; thrown(f) is
// the message f threw, or "none".
const char *const kHelpers = R"(
var R = window.RaRuzuDER;
function report(name, value) { R.invokeMethod("result", name, value); }
function thrown(f) {
    try { f(); return "none"; } catch (e) { return (e && e.message !== undefined) ? e.message : String(e); }
}
)";

// Puts the script after the helpers in one script tag at the end of the body, so the body's
// elements already exist when it runs.
std::string Page(const std::string &script, const std::string &body = std::string()) {
    return "<html><body>" + body + "<script>" + kHelpers + script + "</script></body></html>";
}

// Each test gets its own engine, which is built before SetUp and torn down after TearDown, with
// its browsers closed first.
class PageTest : public ::testing::Test {
protected:
    // The engine's start result; no browser can be opened without it.
    void SetUp() override { ASSERT_TRUE(engine.started); }
    // Frames are kept after every test body, whether it passed or failed.
    void TearDown() override {
        for (const auto &client : engine.Clients()) {
            KeepFrames(client);
        }
    }

    // With YQ_RENDERER_FRAMES_DIR set, the renderer's messages (up to 64 KiB
    // each) are written there as decoder payloads: the seeds of the frame
    // decoder's fuzz corpus.
    void KeepFrames(const CefRefPtr<RecordingClient> &client) {
        const char *dir = std::getenv("YQ_RENDERER_FRAMES_DIR");
        if (dir == nullptr || !client) {
            return;
        }
        // The test name goes into each file name, together with a running index over the messages
        // that are kept.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        int n = 0;
        for (const ReceivedMessage &received : client->messages) {
            // The message is rebuilt from the recorded name and copied argument list.
            CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(received.name);
            for (size_t i = 0; i < received.arguments->GetSize(); ++i) {
                message->GetArgumentList()->SetValue(i, received.arguments->GetValue(i));
            }
            std::string frame;
            // Messages that fail to encode or exceed 65536 bytes are skipped and take no index.
            // The first four bytes of each frame are left out of the file.
            if (browser_codec::EncodeMessage(message, frame) && frame.size() <= 65536) {
                std::ofstream(std::string(dir) + "/renderer_" + test + "_" + std::to_string(n++)) << frame.substr(4);
            }
        }
    }

    // The "result" values of a page by name, once "done" arrived.
    std::map<std::string, CefRefPtr<CefValue>> Results(const CefRefPtr<RecordingClient> &client,
                                                       std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::map<std::string, CefRefPtr<CefValue>> results;
        // "done" is the page's last report, so the reports sent before it are already in. A
        // timeout fails the test and prints the engine log, but the function still returns
        // whatever arrived.
        EXPECT_TRUE(WorkUntil([&] { return !client->Calls("result", "done").empty(); }, limit)) << engine.Log();
        for (const ReceivedMessage &message : client->Named("CefViewClientRender.InvokeMethod")) {
            // Only three-argument "result" calls count, and a later report under the same label
            // replaces an earlier one.
            if (message.arguments->GetSize() == 3 && message.arguments->GetString(0).ToString() == "result") {
                results[message.Label()] = message.arguments->GetValue(2);
            }
        }
        return results;
    }

    PageTestEngine engine;
};

std::string Text(const CefRefPtr<CefValue> &value) {
    // Null values and non-strings both read as "(not a string)", so a report that never came fails
    // the comparison.
    return value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "(not a string)";
}

} // namespace

TEST_F(PageTest, BridgeSurfaceAndItsChecks) {
    // The page reports each check under a label. thrown() turns a throw into its message, so one
    // bad call does not stop the script.
    const std::string url = engine.WritePage("surface.html", Page(R"(
function listener() {}
report("typeof", typeof R);
report("add1", thrown(function () { R.addEventListener("a"); }));
report("add3", thrown(function () { R.addEventListener("a", listener, 3); }));
report("addNumber", thrown(function () { R.addEventListener(1, listener); }));
report("addObject", thrown(function () { R.addEventListener("a", {}); }));
report("remove0", thrown(function () { R.removeEventListener(); }));
report("removeNumber", thrown(function () { R.removeEventListener(1, listener); }));
report("removeObject", thrown(function () { R.removeEventListener("a", "f"); }));
report("addOk", R.addEventListener("a", listener));
report("addAgain", R.addEventListener("a", listener));
report("removeOk", R.removeEventListener("a", listener));
report("removeNever", R.removeEventListener("a", function () {}));
report("removeUnknownName", R.removeEventListener("zzz", listener));
report("report3", thrown(function () { __report_js_result__(1, 2, 3); }));
report("reportString", thrown(function () { __report_js_result__("1", 2); }));
report("reportOk", thrown(function () { __report_js_result__(5, "r"); }));
report("reportDouble", thrown(function () { __report_js_result__(5.5, [1]); }));
report("invokeReturns", String(R.invokeMethod("noop")));
try { window.RaRuzuDER = 5; } catch (e) {}
report("assignGlobal", window.RaRuzuDER === R);
try { delete window.RaRuzuDER; } catch (e) {}
report("deleteGlobal", window.RaRuzuDER === R);
var invoke = R.invokeMethod;
try { R.invokeMethod = 5; } catch (e) {}
report("assignInvoke", R.invokeMethod === invoke);
try { delete R.invokeMethod; } catch (e) {}
report("deleteInvoke", R.invokeMethod === invoke);
try { __report_js_result__ = 1; } catch (e) {}
report("assignReport", typeof __report_js_result__);
var globalKeys = Object.keys(window);
report("globalKeys", globalKeys.indexOf("RaRuzuDER") + globalKeys.indexOf("__report_js_result__"));
report("bridgeKeys", Object.keys(R).length);
var seen = 0; for (var k in R) { seen++; }
report("forIn", seen);
report("functions", typeof R.invokeMethod + typeof R.addEventListener + typeof R.removeEventListener);
report("done", true);
)"));
    const CefRefPtr<RecordingClient> client = engine.Open(url);
    ASSERT_TRUE(client);
    auto results = Results(client);

    // Bad arguments throw these messages; reportOk and reportDouble threw nothing.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"typeof", "object"},
        {"add1", "Invalid arguments; expecting 2 arguments"},
        {"add3", "Invalid arguments; expecting 2 arguments"},
        {"addNumber", "Invalid arguments; argument 1 must be a string"},
        {"addObject", "Invalid arguments; argument 2 must be a function"},
        {"remove0", "Invalid arguments; expecting 2 arguments"},
        {"removeNumber", "Invalid arguments; argument 1 must be a string"},
        {"removeObject", "Invalid arguments; argument 2 must be a function"},
        {"report3", "Invalid argument; expecting 2 argument"},
        {"reportString", "Invalid argument; argument 1 must be a double"},
        {"reportOk", "none"},
        {"reportDouble", "none"},
        {"invokeReturns", "undefined"},
        {"assignReport", "function"},
        {"functions", "functionfunctionfunction"},
    };
    for (const auto &[name, text] : texts) {
        EXPECT_EQ(text, Text(results[name])) << name;
    }
    // Adding the same listener twice returns true both times. Removing it, removing an unknown
    // function and removing an unknown name all return false. The bridge and its invokeMethod
    // survive both assignment and delete.
    const std::vector<std::pair<std::string, bool>> flags = {
        {"addOk", true},        {"addAgain", true},           {"removeOk", false},
        {"removeNever", false}, {"removeUnknownName", false}, {"assignGlobal", true},
        {"deleteGlobal", true}, {"assignInvoke", true},       {"deleteInvoke", true},
    };
    for (const auto &[name, flag] : flags) {
        ASSERT_TRUE(results[name]) << name;
        EXPECT_EQ(VTYPE_BOOL, results[name]->GetType()) << name;
        EXPECT_EQ(flag, results[name]->GetBool()) << name;
    }
    // -1 + -1: indexOf gives -1 for each of the two names missing from Object.keys(window).
    EXPECT_EQ(-2, results["globalKeys"]->GetInt()); // neither name is enumerable
    // The bridge has no enumerable own properties, and for-in finds none either.
    EXPECT_EQ(0, results["bridgeKeys"]->GetInt());
    EXPECT_EQ(0, results["forIn"]->GetInt());

    // Only the two calls that passed the checks sent a result.
    const auto reports = client->Named("CefViewClientRender.ReportJSResult");
    // These are reportOk and reportDouble; the three calls with wrong arguments threw and sent
    // nothing.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(5, reports[0].arguments->GetInt(0));
    EXPECT_EQ("r", reports[0].arguments->GetString(1).ToString());
    EXPECT_EQ(5.5, reports[1].arguments->GetDouble(0));
    // The array argument arrives as a list.
    EXPECT_EQ(VTYPE_LIST, reports[1].arguments->GetType(1));
    // Every recorded message came from the renderer for the main frame, since the page has no
    // other frames.
    for (const ReceivedMessage &message : client->messages) {
        EXPECT_EQ(PID_RENDERER, message.source);
        EXPECT_EQ(client->browser->GetMainFrame()->GetIdentifier(), message.frameId);
    }
    // The engine's log file also collects renderer lines; this one marks the creation of the
    // frame's script context.
    EXPECT_NE(std::string::npos, engine.Log().find("[JSRuntime]:frame context created"));
}

TEST_F(PageTest, InvokeMethodArgumentConversion) {
    // The first call carries "conv" and sixteen values. Five more calls follow, the last being
    // "done", for six InvokeMethod messages in all.
    const std::string url = engine.WritePage("conv.html", Page(R"(
var cyclic = { name: "c" }; cyclic.self = cyclic;
var deep = 1; for (var i = 0; i < 65; i++) { deep = [deep]; }
var sparse = []; sparse[3000000] = 1;
R.invokeMethod("conv", null, undefined, true, 3, 3.5, 2147483648, "文字", new ArrayBuffer(4), new Date(0),
               [1, [2, "x"]], { a: 1, b: { c: [true] } }, function f() {}, cyclic, deep, -7, 4294967295);
R.invokeMethod();
R.invokeMethod(42, "x");
R.invokeMethod("sparse", sparse);
var deep63 = 1; for (var j = 0; j < 63; j++) { deep63 = [deep63]; }
R.invokeMethod("deep63", deep63);
R.invokeMethod("result", "done", true);
)"));
    const CefRefPtr<RecordingClient> client = engine.Open(url);
    ASSERT_TRUE(client);
    // A million values go through the renderer's script engine: slow under sanitizers.
    Results(client, std::chrono::seconds(240));
    const auto calls = client->Named("CefViewClientRender.InvokeMethod");
    ASSERT_EQ(6u, calls.size());

    // Index 0 is the method name, and the sixteen values follow it.
    const CefRefPtr<CefListValue> list = calls[0].arguments;
    ASSERT_EQ(17u, list->GetSize());
    // null and undefined become null. 2147483648 and 4294967295, outside the 32-bit int range,
    // become doubles. ArrayBuffer and Date become null. The function and the cyclic object become
    // dictionaries, and -7 stays an int.
    const std::vector<cef_value_type_t> types = {
        VTYPE_STRING,     VTYPE_NULL,       VTYPE_NULL, VTYPE_BOOL, VTYPE_INT,   VTYPE_DOUBLE,
        VTYPE_DOUBLE,     VTYPE_STRING,     VTYPE_NULL, VTYPE_NULL, VTYPE_LIST,  VTYPE_DICTIONARY,
        VTYPE_DICTIONARY, VTYPE_DICTIONARY, VTYPE_LIST, VTYPE_INT,  VTYPE_DOUBLE};
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i], list->GetType(i)) << "index " << i;
    }
    EXPECT_TRUE(list->GetBool(3));
    EXPECT_EQ(3, list->GetInt(4));
    EXPECT_EQ(3.5, list->GetDouble(5));
    EXPECT_EQ(2147483648.0, list->GetDouble(6));
    EXPECT_EQ("文字", list->GetString(7).ToString());
    // For [1, [2, "x"]], the inner array is index 1 of the list.
    const CefRefPtr<CefListValue> nested = list->GetValue(10)->GetList();
    ASSERT_EQ(2u, nested->GetSize());
    EXPECT_EQ(1, nested->GetInt(0));
    EXPECT_EQ("x", nested->GetValue(1)->GetList()->GetString(1).ToString());
    const CefRefPtr<CefDictionaryValue> object = list->GetValue(11)->GetDictionary();
    EXPECT_EQ(1, object->GetValue("a")->GetInt());
    EXPECT_TRUE(object->GetValue("b")->GetDictionary()->GetValue("c")->GetList()->GetBool(0));
    EXPECT_EQ(-7, list->GetInt(15));
    EXPECT_EQ(4294967295.0, list->GetDouble(16));

    // The cycle is cut where the nesting limit is reached: counted from the
    // argument list, objects at depth 1 to 63 arrive, the one at 64 is null.
    CefRefPtr<CefValue> level = list->GetValue(13);
    int depth = 0;
    while (level->GetType() == VTYPE_DICTIONARY) {
        EXPECT_EQ("c", level->GetDictionary()->GetValue("name")->GetString().ToString());
        level = level->GetDictionary()->GetValue("self");
        ++depth;
    }
    EXPECT_EQ(63, depth);
    EXPECT_EQ(VTYPE_NULL, level->GetType());
    // 65 arrays around 1: 63 lists arrive, then null.
    level = list->GetValue(14);
    depth = 0;
    while (level->GetType() == VTYPE_LIST) {
        level = level->GetList()->GetValue(0);
        ++depth;
    }
    EXPECT_EQ(63, depth);
    EXPECT_EQ(VTYPE_NULL, level->GetType());
    // 63 arrays around 1 arrive whole.
    level = calls[4].arguments->GetValue(1);
    depth = 0;
    while (level->GetType() == VTYPE_LIST) {
        level = level->GetList()->GetValue(0);
        ++depth;
    }
    EXPECT_EQ(63, depth);
    EXPECT_EQ(VTYPE_INT, level->GetType());

    EXPECT_EQ(0u, calls[1].arguments->GetSize()); // invokeMethod(): an empty list
    // A number given as the method name is passed through as an int at index 0.
    EXPECT_EQ(42, calls[2].arguments->GetInt(0));
    // A sparse array of three million: cut at the value limit, never whole.
    const CefRefPtr<CefListValue> sparse = calls[3].arguments->GetValue(1)->GetList();
    // The bound of 1000001 allows at most a million entries, and more than 900000 must still
    // arrive.
    EXPECT_LT(sparse->GetSize(), 1000001u);
    EXPECT_GT(sparse->GetSize(), 900000u);
}

namespace {

// A main page and an iframe, both with listeners that report what they got
// ("got", label, arguments, this === bridge).
class EventPageTest : public PageTest {
protected:
    // The iframe page listens for "ev". second.html is only written here, for the navigation test
    // to load later. The main page adds onEvent twice under "ev" and once under "other", then a
    // throwing listener, a listener after it, and one that navigates.
    void SetUp() override {
        PageTest::SetUp();
        const std::string inner = engine.WritePage("inner.html", Page(R"(
R.addEventListener("ev", function () { R.invokeMethod("got", "inner-ev"); });
R.invokeMethod("ready", "inner");
)"));
        engine.WritePage("second.html", Page(R"(
R.addEventListener("ev2", function () { R.invokeMethod("got", "second-ev2"); });
R.invokeMethod("ready", "second");
)"));
        const std::string main = engine.WritePage("events.html", Page(R"(
function onEvent() { R.invokeMethod("got", "main-ev", Array.prototype.slice.call(arguments), this === R); }
R.addEventListener("ev", onEvent);
R.addEventListener("ev", onEvent);
R.addEventListener("other", onEvent);
R.addEventListener("ev", function () { throw new Error("listener fails"); });
R.addEventListener("ev", function () { R.invokeMethod("got", "main-after-throw"); });
R.addEventListener("navigate", function () { location.href = "second.html"; });
R.invokeMethod("ready", "main");
)",
                                                                      "<iframe id=\"f\" src=\"inner.html\"></iframe>"));
        // Each frame reports "ready" with its label, and that message carries the frame's id.
        client = engine.Open(main);
        ASSERT_TRUE(client);
        // Both the main page and the iframe must be ready before any event is sent.
        ASSERT_TRUE(WorkUntil([&] { return client->Calls("ready").size() == 2; })) << engine.Log();
        // Any label other than "main" is taken as the iframe's.
        for (const ReceivedMessage &ready : client->Calls("ready")) {
            (ready.arguments->GetString(1).ToString() == "main" ? mainId : innerId) = ready.frameId;
        }
        // The bridge under test is bound to this browser and trusts only the main page's URL; the
        // iframe's file lies in the same folder.
        bridge = new CefJSBridge();
        bridge->SetBrowser(client->browser);
        mainUrl = main;
        bridge->SetTrustedOrigins({mainUrl});
    }

    // How many "got" calls with this label have arrived so far.
    size_t Got(const std::string &label) { return client->Calls("got", label).size(); }
    // Pumps engine work until at least count such calls have arrived, within WorkUntil's default
    // limit.
    bool WaitGot(const std::string &label, size_t count) {
        return WorkUntil([&] { return Got(label) >= count; });
    }

    CefRefPtr<RecordingClient> client;
    CefRefPtr<CefJSBridge> bridge;
    std::string mainUrl;
    int64_t mainId = 0;
    int64_t innerId = 0;
};

} // namespace

TEST_F(EventPageTest, FrameIdsReachTheirFramesListeners) {
    // The id that came with the main page's "ready" must be the browser's main-frame id.
    ASSERT_EQ(client->browser->GetMainFrame()->GetIdentifier(), mainId);
    ASSERT_NE(0, innerId);

    YqCefEvent event("ev");
    QVariantMap map;
    map["k"] = QVariantList({1, "two"});
    // Six arguments: an int, a double, a string, a map holding a list, a byte array and a null
    // variant.
    event.arguments() << 7 << 2.5 << QString("文字") << QVariant(map) << QByteArray("raw") << QVariant();
    // Frame id 0 sends to the main frame.
    ASSERT_TRUE(bridge->TriggerEvent(event, 0));
    // main-after-throw is registered last, so once it arrives the earlier listeners for this event
    // have run.
    ASSERT_TRUE(WaitGot("main-after-throw", 1)) << engine.Log();
    // Once for the listener added twice, and the throwing one did not stop the last.
    const auto got = client->Calls("got", "main-ev");
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(mainId, got[0].frameId);
    // The listener's arguments are at index 2 of its "got" call, and index 3 holds the this === R
    // flag.
    const CefRefPtr<CefListValue> args = got[0].arguments->GetValue(2)->GetList();
    ASSERT_EQ(6u, args->GetSize());
    EXPECT_EQ(VTYPE_INT, args->GetType(0));
    EXPECT_EQ(7, args->GetInt(0));
    EXPECT_EQ(2.5, args->GetDouble(1));
    EXPECT_EQ("文字", args->GetString(2).ToString());
    const CefRefPtr<CefListValue> nested = args->GetValue(3)->GetDictionary()->GetValue("k")->GetList();
    EXPECT_EQ(1, nested->GetInt(0));
    EXPECT_EQ("two", nested->GetString(1).ToString());
    EXPECT_EQ(VTYPE_NULL, args->GetType(4)); // binary
    EXPECT_EQ(VTYPE_NULL, args->GetType(5));
    EXPECT_TRUE(got[0].arguments->GetBool(3)); // called with the bridge as this

    // The iframe by its id; the main frame's listeners stay quiet.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), innerId));
    ASSERT_TRUE(WaitGot("inner-ev", 1));
    EXPECT_EQ(innerId, client->Calls("got", "inner-ev")[0].frameId);

    // -1: every frame.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), -1));
    // Each frame heard the event once more, and main-ev at 2 shows the listener added twice still
    // runs once per event.
    ASSERT_TRUE(WaitGot("main-after-throw", 2));
    ASSERT_TRUE(WaitGot("inner-ev", 2));
    EXPECT_EQ(2u, Got("main-ev"));

    // One function under a second name.
    YqCefEvent other("other");
    other.arguments() << "o";
    ASSERT_TRUE(bridge->TriggerEvent(other, 0));
    ASSERT_TRUE(WaitGot("main-ev", 3));
    // The third main-ev call is this one, after the two "ev" deliveries.
    EXPECT_EQ("o", client->Calls("got", "main-ev")[2].arguments->GetValue(2)->GetList()->GetString(0).ToString());

    // Refusals in the browser process.
    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent("ev"), 987654321));
    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent(""), 0));
    // Once this marker reaches the iframe, anything sent before it would have arrived too; main-ev
    // staying at 3 shows the refused calls delivered nothing.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), innerId)); // a marker behind them
    ASSERT_TRUE(WaitGot("inner-ev", 3));
    EXPECT_EQ(3u, Got("main-ev"));
    EXPECT_NE(std::string::npos, engine.Log().find("CefJSBridge::TriggerEvent frame: 0"));
}

// These messages go straight to the renderer, past the bridge: one has no arguments, and one has
// an int where the event name goes.
TEST_F(EventPageTest, MalformedEventMessagesAreConsumedWithErrors) {
    CefRefPtr<CefProcessMessage> nameless = CefProcessMessage::Create("YqCefClientBrowser.TriggerEvent");
    client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, nameless);
    CefRefPtr<CefProcessMessage> numbered = CefProcessMessage::Create("YqCefClientBrowser.TriggerEvent");
    numbered->GetArgumentList()->SetInt(0, 5);
    numbered->GetArgumentList()->SetString(1, "ev");
    client->browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, numbered);
    // One main-ev from the marker shows that neither malformed message reached a listener.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), 0)); // a marker behind them
    ASSERT_TRUE(WaitGot("main-after-throw", 1));
    EXPECT_EQ(1u, Got("main-ev"));
    // The error lines are polled for, because they reach the log file separately from the process
    // messages.
    ASSERT_TRUE(WorkUntil([&] {
        const std::string log = engine.Log();
        return log.find("Invalid message arguments, event name is required") != std::string::npos &&
               log.find("Invalid message arguments, invalid type for event name") != std::string::npos;
    })) << engine.Log();
}

TEST_F(EventPageTest, NavigationReplacesTheListeners) {
    // The "navigate" listener sets location to second.html, whose "ready" is the third.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("navigate"), 0));
    ASSERT_TRUE(WorkUntil([&] { return client->Calls("ready").size() == 3; })) << engine.Log();
    // The old page's "ev" listeners went with it; the new page hears "ev2".
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), 0));
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev2"), 0));
    ASSERT_TRUE(WaitGot("second-ev2", 1)) << engine.Log();
    EXPECT_EQ(0u, Got("main-ev"));
    EXPECT_EQ(0u, Got("main-after-throw"));
}

TEST_F(EventPageTest, UntrustedFramesGetNothing) {
    // Trusting only an origin that none of the pages has, a broadcast still returns true.
    bridge->SetTrustedOrigins({"https://h5.yq.localhost"});
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), -1));
    bridge->SetTrustedOrigins({mainUrl});
    // Trust is restored, and the inner event acts as a marker behind the untrusted broadcast.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), innerId)); // a marker behind it
    ASSERT_TRUE(WaitGot("inner-ev", 1));
    // main-ev at 0 shows the untrusted broadcast reached no listener, while the marker did reach
    // the iframe.
    EXPECT_EQ(0u, Got("main-ev"));
    EXPECT_NE(std::string::npos, engine.Log().find("CefJSBridge::TriggerEvent untrusted frame"));
}

TEST_F(PageTest, FocusChangesReportEditability) {
    // An input, a textarea, a button and a contenteditable div; a "ping" event is answered with
    // "pong".
    const std::string url = engine.WritePage("focus.html", Page(R"(
R.addEventListener("ping", function () { R.invokeMethod("pong"); });
R.invokeMethod("ready");
)",
                                                                "<input id=\"t1\"><textarea id=\"t2\"></textarea>"
                                                                "<button id=\"b1\" onclick=\"\">b</button>"
                                                                "<div id=\"e1\" contenteditable=\"true\"></div>"));
    const CefRefPtr<RecordingClient> client = engine.Open(url);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WorkUntil([&] { return !client->Calls("ready").empty(); }));
    const int browserId = client->browser->GetIdentifier();
    // Focus moves in this order, and each change may send a FocusedNodeChanged message.
    for (const char *id : {"t1", "t2", "b1", "t1", "e1"}) {
        ASSERT_TRUE(BrowserEngineControl::FocusElement(browserId, id)) << id;
    }
    CefRefPtr<CefJSBridge> bridge = new CefJSBridge();
    bridge->SetBrowser(client->browser);
    bridge->SetTrustedOrigins({url});
    // ping and pong act as a marker: pong arrives after the focus messages, so all of them are
    // recorded by then.
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ping"), 0));
    ASSERT_TRUE(WorkUntil([&] { return !client->Calls("pong").empty(); })) << engine.Log();
    // The first true comes from focusing t1 when nothing had focus yet; the later entries follow
    // the transitions listed below.
    std::vector<bool> editable;
    for (const ReceivedMessage &message : client->Named("CefViewClientRender.FocusedNodeChanged")) {
        editable.push_back(message.arguments->GetBool(0));
    }
    // text -> text: nothing; text -> button: false; button -> text: true; text -> editable div: nothing.
    EXPECT_EQ(std::vector<bool>({true, false, true}), editable);
}

TEST_F(PageTest, OnlyFramesInThePagesFolderGetEvents) {
    // Builds a page that listens for "ev" and reports "ready", both under the given label.
    const auto listening = [](const std::string &label) {
        return Page("R.addEventListener(\"ev\", function () { R.invokeMethod(\"got\", \"" + label +
                    "\"); }); R.invokeMethod(\"ready\", \"" + label + "\");");
    };
    // A folder outside the pages' folder, for the pages that must get nothing.
    TempDir elsewhere;
    std::ofstream(elsewhere.path() / "evil.html") << listening("elsewhere");
    std::ofstream(elsewhere.path() / "linked.html") << listening("link");
    const std::filesystem::path folder =
        std::filesystem::path(engine.WritePage("same.html", listening("same")).substr(7)).parent_path();
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "deep.html") << listening("sub");
    // link.html sits in the pages' folder by name but points to a file outside it.
    std::filesystem::create_symlink(elsewhere.path() / "linked.html", folder / "link.html");
    const std::string url = engine.WritePage(
        "main.html", Page("R.addEventListener(\"ev\", function () { R.invokeMethod(\"got\", \"main\"); });"
                          "R.invokeMethod(\"ready\", \"main\");",
                          "<iframe src=\"same.html\"></iframe><iframe src=\"sub/deep.html\"></iframe>"
                          "<iframe src=\"link.html\"></iframe><iframe src=\"file://" +
                              (elsewhere.path() / "evil.html").string() + "\"></iframe>"));
    const CefRefPtr<RecordingClient> client = engine.Open(url);
    ASSERT_TRUE(client);
    // Five frames: the main page and its four iframes.
    ASSERT_TRUE(WorkUntil([&] { return client->Calls("ready").size() == 5; })) << engine.Log();
    std::map<std::string, int64_t> frames;
    for (const ReceivedMessage &ready : client->Calls("ready")) {
        frames[ready.Label()] = ready.frameId;
    }
    CefRefPtr<CefJSBridge> bridge = new CefJSBridge();
    bridge->SetBrowser(client->browser);
    bridge->SetTrustedOrigins({url});
    // All three calls return true, even for frames that then get nothing.
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), -1));
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), frames["elsewhere"]));
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), frames["link"]));
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), 0)); // a marker behind them
    // main at 2 means both the broadcast and the marker have arrived.
    ASSERT_TRUE(WorkUntil([&] { return client->Calls("got", "main").size() == 2; })) << engine.Log();
    // The same-folder and subfolder frames each heard only the broadcast.
    for (const char *label : {"same", "sub"}) {
        EXPECT_EQ(1u, client->Calls("got", label).size()) << label;
    }
    // Neither the outside file nor the symlink into it heard the broadcast or the events sent to
    // them directly.
    for (const char *label : {"elsewhere", "link"}) {
        EXPECT_EQ(0u, client->Calls("got", label).size()) << label;
    }
}

TEST_F(PageTest, AnIframeOfAnotherOriginGetsNoEvents) {
    yqbackend::BackendServer::Options options;
    options.bHttps = false;
    yqbackend::BackendServer server(options);
    yqbackend::BackendResponse inner = yqbackend::BackendResponse::Text(Page(R"(
R.addEventListener("ev", function () { R.invokeMethod("got", "foreign-ev"); });
R.invokeMethod("ready", "foreign");
)"));
    // Served as HTML so the iframe runs its script.
    inner.strContentType = "text/html";
    server.Answer("/inner.html", inner);
    const std::string foreign = "http://" + server.HttpHost("127.0.0.1");
    const std::string url = engine.WritePage("host.html", Page(R"(
R.addEventListener("ev", function () { R.invokeMethod("got", "main-ev"); });
R.invokeMethod("ready", "main");
)",
                                                               "<iframe src=\"" + foreign + "/inner.html\"></iframe>"));
    const CefRefPtr<RecordingClient> client = engine.Open(url);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WorkUntil([&] { return client->Calls("ready").size() == 2; })) << engine.Log();
    int64_t foreignId = 0;
    for (const ReceivedMessage &ready : client->Calls("ready")) {
        if (ready.arguments->GetString(1).ToString() == "foreign") {
            foreignId = ready.frameId;
        }
    }
    CefRefPtr<CefJSBridge> bridge = new CefJSBridge();
    bridge->SetBrowser(client->browser);
    bridge->SetTrustedOrigins({url});
    // Both calls return true while the foreign origin is untrusted, but nothing is delivered to
    // it.
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), -1));
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), foreignId));
    // Trusted now: the frame itself works and hears what is sent to it from here on.
    bridge->SetTrustedOrigins({url, foreign});
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("ev"), foreignId));
    // Exactly one foreign-ev arrives: the two earlier events were not held back and delivered once
    // the origin became trusted.
    ASSERT_TRUE(WorkUntil([&] { return client->Calls("got", "foreign-ev").size() == 1; }));
    // The main frame heard only the broadcast.
    EXPECT_EQ(1u, client->Calls("got", "main-ev").size());
    EXPECT_NE(std::string::npos, engine.Log().find("CefJSBridge::TriggerEvent untrusted frame"));
}
