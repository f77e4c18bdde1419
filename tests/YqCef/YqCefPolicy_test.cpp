// The browser handler's policies, asked the way the engine asks them, on a
// live browser: page calls and their trust, navigation and pop-ups (opened
// URLs captured with setUrlHandler), context menus, local folders, and the
// renderer's end.
#include "BrowserHandler.h"
#include "BrowserTestSupport.h"
#include "YqCef.h"
#include "cef_request.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using cef_test::EngineRun;
using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

// Receives what would go to the user's browser; no program is started.
class UrlCapture : public QObject {
    Q_OBJECT
public:
    // Registers this object as the Qt handler for each listed scheme, so a URL of any of them
    // passed to QDesktopServices::openUrl arrives at the slot named "open" instead of starting a
    // program; the name must match the slot declared below, which needs Q_OBJECT and the moc file
    // included at the end.
    UrlCapture() {
        for (const char *scheme : {"http", "https", "file", "javascript", "yq", "ftp", "mailto", "data"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Unsets every scheme registered above, so no handler is left pointing at a destroyed object
    // once the fixture goes.
    ~UrlCapture() override {
        for (const char *scheme : {"http", "https", "file", "javascript", "yq", "ftp", "mailto", "data"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QStringList opened;

public slots:
    // Only records the URL; nothing is opened.
    void open(const QUrl &url) { opened.append(url.toString()); }
};

// The document committed in every test frame, unless a test says otherwise;
// page calls made below carry it.
constexpr int64_t kDocument = 7;

// A frame of the browser at a URL of the test's choosing.
class TestFrame : public CefFrame {
public:
    // The document defaults to kDocument, so page calls stamped with the default pass the document
    // check unless a test picks other values.
    TestFrame(CefRefPtr<CefBrowser> browser, const std::string &url, bool main, int64_t document = kDocument)
        : m_browser(browser), m_url(url), m_main(main), m_document(document) {}
    bool IsValid() override { return true; }
    bool IsMain() override { return m_main; }
    bool IsFocused() override { return false; }
    CefString GetName() override { return CefString(); }
    // Fixed identifiers: 1 for a main frame, 2 for a sub-frame.
    int64_t GetIdentifier() override { return m_main ? 1 : 2; }
    // No parent is reported, even for a frame built as a sub-frame; only IsMain tells them apart.
    CefRefPtr<CefFrame> GetParent() override { return nullptr; }
    CefString GetURL() override { return CefString(m_url); }
    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }
    // Compared by the handler with the document carried by a page call; the document test varies
    // the two independently.
    int64_t GetDocumentId() override { return m_document; }
    // The frame never loads, runs script or sends anything; the policies under test only read its
    // URL, kind, browser and document.
    void LoadURL(const CefString &) override {}
    void ExecuteJavaScript(const CefString &, const CefString &, int) override {}
    CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
    void SendProcessMessage(cef_process_id_t, CefRefPtr<CefProcessMessage>) override {}

private:
    CefRefPtr<CefBrowser> m_browser;
    std::string m_url;
    bool m_main;
    int64_t m_document;
};

// A page call as the render program sends it, stamped with its document.
CefRefPtr<CefProcessMessage> InvokeMethod(const std::vector<CefRefPtr<CefValue>> &items, int64_t document = kDocument) {
    // The handler acts only on this message name; other names get false back, as the renderer test
    // checks.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("CefViewClientRender.InvokeMethod");
    // Items go in at their own index: 0 holds the method name and 1 its argument, and the table
    // test shows that items beyond index 1 are ignored.
    for (size_t i = 0; i < items.size(); ++i) {
        message->GetArgumentList()->SetValue(i, items[i]);
    }
    // Stamped with kDocument unless told otherwise, matching TestFrame's default committed
    // document.
    message->SetDocumentId(document);
    return message;
}

// Wraps text as a string CefValue for a page-call item.
CefRefPtr<CefValue> String(const std::string &text) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(CefString(text));
    return value;
}

// Wraps a number as an int CefValue; the delegate sees it as text, for example 3 as "3".
CefRefPtr<CefValue> Int(int number) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(number);
    return value;
}

// Wraps a flag as a bool CefValue, which reaches the delegate as "true" or "false".
CefRefPtr<CefValue> Bool(bool flag) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBool(flag);
    return value;
}

// Each test gets a live off-screen browser at the trusted room URL, with GetSystemInfo registered,
// and calls the BrowserHandler's callbacks on it directly.
class YqCefPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.started());
        // The site folder sits in this run's engine directory and holds a page for the
        // folder-mapping test.
        const auto site = m_engine.dir().path() / "site";
        std::filesystem::create_directories(site);
        std::ofstream(site / "index.html") << "<body bgcolor=\"#102030\"></body>";
        // The manager's lists live for the program: the mapping points at
        // this test's folder through a link that each test re-points.
        static const std::string link =
            (std::filesystem::temp_directory_path() / ("yqcef-policy-" + std::to_string(getpid()))).string();
        // create_directory_symlink throws if the link already exists, so any link left by an
        // earlier test of this process is removed first.
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(site, link);
        m_link = link;
        // The manager's folder mapping and trusted origin are added once per process, because its
        // lists are never emptied; the mapping is registered with mixed-case "H5" and "App" so the
        // tests can show that they match in lower case.
        static const bool once = [] {
            YqCefManager::GetInstance()->addLocalFolderResource(QString::fromStdString(link),
                                                                "https://H5.yq.localhost/App/", 0);
            YqCefManager::GetInstance()->addTrustedOrigin("https://pay.yq.localhost");
            return true;
        }();
        (void)once;
        // RegisterCppFunc comes before CreateBrowser, so GetSystemInfo is callable from the first
        // page call.
        m_cef.Initialize();
        m_cef.RegisterCppFunc("GetSystemInfo");
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        ASSERT_TRUE(
            m_cef.CreateBrowser(&m_host, &m_delegate, "https://live.yq.localhost:8443/room", std::move(setting)));
        // The browser is created asynchronously; the test waits for the delegate to receive it
        // before using it.
        ASSERT_TRUE(SpinUntil([&] { return !m_delegate.browsers.empty(); }));
        m_browser = m_delegate.browsers.front();
        // The browser's client must be the BrowserHandler itself, or the tests could not call its
        // policy callbacks; the fixture stops if it is not.
        m_handler = dynamic_cast<BrowserHandler *>(m_browser->GetHost()->GetClient().get());
        ASSERT_NE(m_handler, nullptr);
    }
    // Waits for every browser to be gone before the next test creates its own; the wait's result
    // is not checked.
    void TearDown() override {
        m_cef.CloseBrowser();
        SpinUntil([] { return BrowserEngineControl::BrowserIds().empty(); });
        std::filesystem::remove(m_link);
    }

    // A frame of this test's browser, main by default and committed at kDocument.
    CefRefPtr<CefFrame> Frame(const std::string &url, bool main = true) { return new TestFrame(m_browser, url, main); }

    // Asks the navigation policy as the engine would, from the room's main frame, as a
    // non-redirect; true means the navigation is cancelled.
    bool Browse(const std::string &url, bool gesture) {
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(CefString(url));
        return m_handler->OnBeforeBrowse(m_browser, Frame("https://live.yq.localhost:8443/room"), request, gesture,
                                         false);
    }

    // Asks the pop-up policy for a new foreground tab with default features; true means no pop-up
    // browser is made.
    bool Popup(const std::string &url, bool gesture) {
        CefWindowInfo windowInfo;
        CefRefPtr<CefClient> client = m_handler;
        CefBrowserSettings settings;
        CefRefPtr<CefDictionaryValue> extra;
        bool noJavascriptAccess = false;
        return m_handler->OnBeforePopup(m_browser, Frame("https://live.yq.localhost:8443/room"), CefString(url),
                                        CefString("_blank"), WOD_NEW_FOREGROUND_TAB, gesture, CefPopupFeatures(),
                                        windowInfo, client, settings, extra, &noJavascriptAccess);
    }

    // Declared first, so the URL capture is constructed before the engine and browser and
    // destroyed after them, and no URL opened during teardown reaches a real program.
    UrlCapture m_urls;
    EngineRun m_engine;
    QWidget m_host;
    RecordingDelegate m_delegate;
    YqCef m_cef;
    CefRefPtr<CefBrowser> m_browser;
    BrowserHandler *m_handler = nullptr;
    std::string m_link;
};

} // namespace

// Shows how the handler reads a page call: the result is false only when the name is missing, not
// a string or empty. Unregistered names and untrusted frames are still handled, with no delegate
// call. Trust goes by scheme, host and port: "http" instead of "https", or a missing ":8443", is
// refused. A mapped folder's origin and an added trusted origin are both accepted.
TEST_F(YqCefPolicy, PageCallTable) {
    const std::string trusted = "https://live.yq.localhost:8443/room?x=1";
    const struct {
        const char *what;
        std::vector<CefRefPtr<CefValue>> items;
        std::string frameUrl;
        bool mainFrame;
        bool handled;
        // Delegate calls read "OnInvokeMethod <method> <argument>", so a call without an argument
        // ends in a space.
        QString call; // empty: no delegate call
    } cases[] = {
        {"method only", {String("GetSystemInfo")}, trusted, true, true, "OnInvokeMethod GetSystemInfo "},
        {"int 3", {String("GetSystemInfo"), Int(3)}, trusted, true, true, "OnInvokeMethod GetSystemInfo 3"},
        {"true", {String("GetSystemInfo"), Bool(true)}, trusted, true, true, "OnInvokeMethod GetSystemInfo true"},
        {"first argument only",
         {String("GetSystemInfo"), String("a"), String("b")},
         trusted,
         true,
         true,
         "OnInvokeMethod GetSystemInfo a"},
        {"unregistered", {String("Nope"), Int(1)}, trusted, true, true, ""},
        {"non-string name", {Int(3)}, trusted, true, false, ""},
        {"empty name", {String("")}, trusted, true, false, ""},
        {"no items", {}, trusted, true, false, ""},
        {"untrusted main frame", {String("GetSystemInfo")}, "https://evil.localhost/", true, true, ""},
        {"other port", {String("GetSystemInfo")}, "https://live.yq.localhost/room", true, true, ""},
        {"other scheme", {String("GetSystemInfo")}, "http://live.yq.localhost:8443/room", true, true, ""},
        {"untrusted sub-frame", {String("GetSystemInfo")}, "https://ads.localhost/frame", false, true, ""},
        {"file frame", {String("GetSystemInfo")}, "file:///tmp/x.html", false, true, ""},
        {"about:blank frame", {String("GetSystemInfo")}, "about:blank", false, true, ""},
        {"trusted sub-frame",
         {String("GetSystemInfo"), Int(3)},
         trusted,
         false,
         true,
         "OnInvokeMethod GetSystemInfo 3"},
        {"mapped folder origin",
         {String("GetSystemInfo")},
         "https://h5.yq.localhost/app/index.html",
         false,
         true,
         "OnInvokeMethod GetSystemInfo "},
        {"added page host",
         {String("GetSystemInfo")},
         "https://pay.yq.localhost/checkout",
         true,
         true,
         "OnInvokeMethod GetSystemInfo "},
    };
    // Calls are cleared for each case so it sees only its own; the filter leaves out the
    // delegate's other events.
    for (const auto &c : cases) {
        m_delegate.calls.clear();
        const bool handled = m_handler->OnProcessMessageReceived(m_browser, Frame(c.frameUrl, c.mainFrame),
                                                                 PID_RENDERER, InvokeMethod(c.items));
        EXPECT_EQ(handled, c.handled) << c.what;
        const QStringList want = c.call.isEmpty() ? QStringList() : QStringList{c.call};
        EXPECT_EQ(m_delegate.calls.filter("OnInvokeMethod"), want) << c.what;
    }
    EXPECT_NE(m_engine.Log().find("[yqcef] page call GetSystemInfo refused: untrusted origin https://evil.localhost"),
              std::string::npos);
}

// A call reaches the delegate only when its stamp equals the frame's committed document. A zero
// stamp is refused even when the frame reports zero too. Every case is still handled, so true
// comes back each time.
TEST_F(YqCefPolicy, PageCallsOnlyFromTheCommittedDocument) {
    const std::string trusted = "https://live.yq.localhost:8443/room";
    const struct {
        const char *what;
        int64_t frameDocument; // committed in the frame
        int64_t stamp;         // carried by the call
        bool called;
    } cases[] = {
        {"the committed document", kDocument, kDocument, true},
        {"the document before it", kDocument + 1, kDocument, false},
        {"a later one", kDocument, kDocument + 1, false},
        {"no stamp", kDocument, 0, false},
        {"nothing committed", 0, 0, false},
    };
    for (const auto &c : cases) {
        m_delegate.calls.clear();
        const CefRefPtr<CefFrame> frame = new TestFrame(m_browser, trusted, true, c.frameDocument);
        EXPECT_TRUE(m_handler->OnProcessMessageReceived(m_browser, frame, PID_RENDERER,
                                                        InvokeMethod({String("GetSystemInfo")}, c.stamp)))
            << c.what;
        EXPECT_EQ(m_delegate.Count("OnInvokeMethod"), c.called ? 1 : 0) << c.what;
    }
    EXPECT_NE(m_engine.Log().find("[yqcef] page call GetSystemInfo refused: not from the frame's committed document"),
              std::string::npos);
}

// Lines of the log that contain text.
std::vector<std::string> LinesWith(const std::string &log, const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Shows that a document's refused calls log the first refusal in full and then only counts, at
// about one counted line a second. Another document's refusal is again logged in full and is never
// folded into the first document's count.
TEST_F(YqCefPolicy, RefusedCallsOfADocumentLogTheFirstThenACountASecond) {
    const CefRefPtr<CefFrame> foreign = Frame("https://evil.localhost/");
    const std::string first = "[yqcef] page call GetSystemInfo refused: untrusted origin https://evil.localhost";
    const std::string counted = "[yqcef] further page calls of document " + std::to_string(kDocument) + " refused: ";
    // A page calling in a loop for 1.5 s, with a second document calling
    // once along the way; the UI loop runs between the calls.
    QElapsedTimer timer;
    timer.start();
    uint64_t calls = 0;
    while (timer.elapsed() < 1500) {
        // Runs 100 calls per pass, so calls steps by hundreds and equals 1000 exactly once, after
        // the tenth pass.
        for (int i = 0; i < 100; ++i, ++calls) {
            m_handler->OnProcessMessageReceived(m_browser, foreign, PID_RENDERER,
                                                InvokeMethod({String("GetSystemInfo")}));
        }
        // This second document's single call is not added to calls, so only the loop's calls take
        // part in the count below.
        if (calls == 1000) {
            const CefRefPtr<CefFrame> next = new TestFrame(m_browser, "https://evil.localhost/", true, kDocument + 1);
            m_handler->OnProcessMessageReceived(m_browser, next, PID_RENDERER,
                                                InvokeMethod({String("GetSystemInfo")}, kDocument + 1));
        }
        // Lets the UI loop run between passes, as it would between a real renderer's messages, so
        // the handler's delayed count lines can be written.
        QCoreApplication::processEvents();
    }
    const qint64 elapsedMs = timer.elapsed();
    // The rest of the count follows within a second of the last line.
    const auto countedSoFar = [&] {
        uint64_t sum = 0;
        for (const std::string &line : LinesWith(m_engine.Log(), counted)) {
            // The number follows the counted prefix; stoull reads only its leading digits.
            sum += std::stoull(line.substr(line.find(counted) + counted.size()));
        }
        return sum;
    };
    // Every loop call except the first, which was logged in full, must end up in some count line;
    // for example 3000 calls give a total of 2999.
    ASSERT_TRUE(SpinUntil([&] { return countedSoFar() == calls - 1; }, 5000)) << countedSoFar() << " of " << calls;
    const std::string log = m_engine.Log();
    EXPECT_EQ(LinesWith(log, first).size(), 2u); // one for each document
    // One count line a second at most, plus two for the start and the final flush; after 1.5 s
    // that is at most 3 lines.
    EXPECT_LE(LinesWith(log, counted).size(), size_t(elapsedMs / 1000 + 2));
    EXPECT_TRUE(LinesWith(log, "further page calls of document " + std::to_string(kDocument + 1)).empty());
    EXPECT_EQ(m_delegate.Count("OnInvokeMethod"), 0);
    std::cout << "[ figures  ] " << calls << " refused calls in " << elapsedMs << " ms wrote "
              << LinesWith(log, " refused").size() << " lines\n";
}

// Shows that a page call is acted on only when it comes from this browser's renderer, for this
// browser and a real frame. A call from the browser process, another browser, a null browser or a
// null frame is handled, so true comes back, but never reaches the delegate.
TEST_F(YqCefPolicy, PageCallsOnlyFromThisBrowsersRenderer) {
    const auto message = InvokeMethod({String("GetSystemInfo")});
    const CefRefPtr<CefFrame> frame = Frame("https://live.yq.localhost:8443/room");
    m_delegate.calls.clear();
    EXPECT_TRUE(m_handler->OnProcessMessageReceived(m_browser, frame, PID_BROWSER, message));
    // Another browser (say, a pop-up sharing the client) is not this one.
    QWidget otherHost;
    RecordingDelegate otherDelegate;
    YqCef other;
    auto setting = std::make_unique<YqCefSetting>();
    setting->SetIfOffScreenRendering(true);
    ASSERT_TRUE(
        other.CreateBrowser(&otherHost, &otherDelegate, "https://live.yq.localhost:8443/room", std::move(setting)));
    ASSERT_TRUE(SpinUntil([&] { return !otherDelegate.browsers.empty(); }));
    EXPECT_TRUE(m_handler->OnProcessMessageReceived(otherDelegate.browsers.front(), frame, PID_RENDERER, message));
    EXPECT_TRUE(m_handler->OnProcessMessageReceived(nullptr, frame, PID_RENDERER, message));
    EXPECT_TRUE(m_handler->OnProcessMessageReceived(m_browser, nullptr, PID_RENDERER, message));
    EXPECT_EQ(m_delegate.Count("OnInvokeMethod"), 0);
    other.CloseBrowser();
    // The other browser must be fully closed before its host, delegate and YqCef leave scope at
    // the end of the test.
    ASSERT_TRUE(SpinUntil([&] { return otherDelegate.Saw("OnBeforeClose"); }));

    // The other messages of the page bridge are not handled here.
    for (const char *name : {"CefViewClientRender.ReportJSResult", "CefViewClientRender.FocusedNodeChanged", "x"}) {
        CefRefPtr<CefProcessMessage> unhandled = CefProcessMessage::Create(name);
        unhandled->GetArgumentList()->SetBool(0, true);
        EXPECT_FALSE(m_handler->OnProcessMessageReceived(m_browser, frame, PID_RENDERER, unhandled)) << name;
    }

    // Unregistered, then detached.
    m_cef.UnRegisterCppFunc("GetSystemInfo");
    // An unregistered method is still handled and swallowed.
    EXPECT_TRUE(m_handler->OnProcessMessageReceived(m_browser, frame, PID_RENDERER, message));
    m_cef.RegisterCppFunc("GetSystemInfo");
    m_cef.DetachDelegate();
    // With the delegate detached, the handler no longer takes the page call and returns false.
    EXPECT_FALSE(m_handler->OnProcessMessageReceived(m_browser, frame, PID_RENDERER, message));
    EXPECT_EQ(m_delegate.Count("OnInvokeMethod"), 0);
}

// Navigations without a user gesture go ahead in the browser, even to file URLs. With a gesture
// they are always cancelled, and only http and https URLs are passed to the desktop opener;
// javascript, file, yq and mailto are dropped.
TEST_F(YqCefPolicy, GestureNavigationsLeaveOnlyForTheWeb) {
    const struct {
        const char *url;
        bool gesture;
        bool cancelled;
        const char *opened; // nullptr: nothing opened
    } cases[] = {
        {"https://live.yq.localhost/next", false, false, nullptr},
        {"file:///etc/passwd", false, false, nullptr},
        {"http://news.localhost/a?b=1", true, true, "http://news.localhost/a?b=1"},
        {"HTTPS://news.localhost/a", true, true, "https://news.localhost/a"},
        {"javascript:alert(1)", true, true, nullptr},
        {"file:///etc/passwd", true, true, nullptr},
        {"yq://open/room", true, true, nullptr},
        {"mailto:a@b.localhost", true, true, nullptr},
    };
    for (const auto &c : cases) {
        m_urls.opened.clear();
        EXPECT_EQ(Browse(c.url, c.gesture), c.cancelled) << c.url;
        EXPECT_EQ(m_urls.opened, c.opened ? QStringList{c.opened} : QStringList()) << c.url;
    }
    EXPECT_NE(m_engine.Log().find("[yqcef] link with scheme \"javascript\" not opened"), std::string::npos);
}

// The callback returns true in every case, so no pop-up browser is ever made. A pop-up is handed
// to the desktop opener only with a gesture and an http or https URL.
TEST_F(YqCefPolicy, PopupsNeedAGestureAndAWebUrlAndNeverMakeABrowser) {
    const struct {
        const char *url;
        bool gesture;
        const char *opened;
    } cases[] = {
        {"https://ads.localhost/", false, nullptr},
        {"https://news.localhost/story", true, "https://news.localhost/story"},
        {"http://news.localhost/", true, "http://news.localhost/"},
        {"file:///etc/passwd", true, nullptr},
        {"javascript:alert(1)", true, nullptr},
        {"yq://x", true, nullptr},
    };
    for (const auto &c : cases) {
        m_urls.opened.clear();
        EXPECT_TRUE(Popup(c.url, c.gesture)) << c.url;
        EXPECT_EQ(m_urls.opened, c.opened ? QStringList{c.opened} : QStringList()) << c.url;
    }
    const std::string log = m_engine.Log();
    EXPECT_NE(log.find("[yqcef] pop-up without a user gesture not opened"), std::string::npos);
    EXPECT_NE(log.find("[yqcef] pop-up with scheme \"file\" not opened"), std::string::npos);
}

// Page and frame menus are emptied, even when editable is also set. Menus for links, editable
// selections or no type keep their three items.
TEST_F(YqCefPolicy, ContextMenusOfPagesAndFramesAreEmptied) {
    const struct {
        int flags;
        size_t left;
    } cases[] = {{CM_TYPEFLAG_PAGE, 0},
                 {CM_TYPEFLAG_FRAME, 0},
                 {CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE, 0},
                 {CM_TYPEFLAG_LINK, 3},
                 {CM_TYPEFLAG_EDITABLE | CM_TYPEFLAG_SELECTION, 3},
                 {CM_TYPEFLAG_NONE, 3}};
    for (const auto &c : cases) {
        CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
        model->AddItem(MENU_ID_BACK, "Back");
        model->AddItem(MENU_ID_FORWARD, "Forward");
        model->AddItem(MENU_ID_RELOAD, "Reload");
        CefRefPtr<CefContextMenuParams> params =
            new CefContextMenuParams(1, 2, c.flags, CefString(), CefString(), CefString(), false);
        m_handler->OnBeforeContextMenu(m_browser, Frame("https://live.yq.localhost:8443/room"), params, model);
        EXPECT_EQ(model->GetCount(), c.left) << c.flags;
    }
    // The engine's own right click on the live page: no menu shows.
    EXPECT_TRUE(BrowserEngineControl::RightClick(m_browser->GetIdentifier()).empty());
}

TEST_F(YqCefPolicy, FolderMappingsServeUnderTheLowerCasedPrefix) {
    // Waits for the engine's IO work to settle before asking for resources.
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
    // Returns the mapped response's status, or -1 when the mapping gives no resource handler for
    // the URL.
    const auto ask = [&](const std::string &url) {
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(CefString(url));
        bool disable = false;
        const CefRefPtr<CefResourceRequestHandler> requests =
            m_handler->GetResourceRequestHandler(m_browser, nullptr, request, true, false, CefString(), disable);
        // The handler serves as its own resource request handler, and every request continues past
        // OnBeforeResourceLoad.
        EXPECT_EQ(requests.get(), static_cast<CefResourceRequestHandler *>(m_handler));
        EXPECT_EQ(RV_CONTINUE, requests->OnBeforeResourceLoad(m_browser, nullptr, request, nullptr));
        const CefRefPtr<CefResourceHandler> resource = requests->GetResourceHandler(m_browser, nullptr, request);
        if (!resource) {
            return -1;
        }
        bool now = false;
        resource->Open(request, now, nullptr);
        CefRefPtr<CefResponse> response = CefResponse::Create();
        int64_t length = 0;
        CefString redirect;
        resource->GetResponseHeaders(response, length, redirect);
        return response->GetStatus();
    };
    EXPECT_EQ(200, ask("https://h5.yq.localhost/app/index.html"));
    EXPECT_EQ(404, ask("https://h5.yq.localhost/app/missing.html"));
    // A percent-encoded ".." segment does not escape the folder; it gets 404 rather than the
    // engine log beside the site.
    EXPECT_EQ(404, ask("https://h5.yq.localhost/app/%2e%2e/engine.log"));
    // Only the registered prefix is lowered; a request path keeps its case, so "/App/" no longer
    // matches.
    EXPECT_EQ(-1, ask("https://h5.yq.localhost/App/index.html")); // the path keeps its case
    EXPECT_EQ(-1, ask("https://live.yq.localhost:8443/room"));
    // Empty path or URL: no provider.
    m_handler->AddLocalFolderMapping("", "https://empty.localhost/", 0);
    m_handler->AddLocalFolderMapping(m_link, "", 0);
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
    EXPECT_EQ(-1, ask("https://empty.localhost/index.html"));
}

// Shows that a renderer killed with SIGKILL is reported once in the log as status 1 and is not
// restarted: no renderer process, no extra child and no new load start follow.
TEST_F(YqCefPolicy, KilledRendererIsLoggedAndNotReloaded) {
    const int id = m_browser->GetIdentifier();
    const size_t childrenBefore = BrowserEngineControl::Children().size();
    const int loadsBefore = m_delegate.Count("OnLoadStart");
    ASSERT_TRUE(BrowserEngineControl::KillRenderer(id, SIGKILL));
    ASSERT_TRUE(SpinUntil(
        [&] { return m_engine.Log().find("OnRenderProcessTerminated Status:1") != std::string::npos; }, 20000));
    EXPECT_EQ(BrowserEngineControl::RendererPid(id), 0);
    EXPECT_EQ(BrowserEngineControl::Children().size(), childrenBefore); // no new renderer
    EXPECT_EQ(m_delegate.Count("OnLoadStart"), loadsBefore);
    const std::string log = m_engine.Log();
    const size_t line = log.find("OnRenderProcessTerminated Status:1");
    // rfind from the report's position looks for "browser_handler" at or before it, since the
    // report is expected to come through the browser handler.
    EXPECT_NE(log.rfind("browser_handler", line), std::string::npos);
}

#include "YqCefPolicy_test.moc"
