// The browser's policies seen from real pages in render children: links,
// scripts, pop-ups and menus; page calls from trusted and untrusted frames;
// pages from local folders and from the loopback HTTPS backend with a cookie.
#include "BackendServer.h"
#include "BrowserTestSupport.h"
#include "YqCef.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;

namespace {

using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

// Receives what would go to the user's browser; no program is started.
class UrlCapture : public QObject {
    Q_OBJECT
public:
    // Registers this object for every scheme in kSchemes. QDesktopServices then calls open for
    // those URLs instead of starting a program. As a fixture member, it lives exactly as long as
    // each test.
    UrlCapture() {
        for (const char *scheme : kSchemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Removes each handler, so later code in the process does not call into a destroyed object.
    ~UrlCapture() override {
        for (const char *scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // The URLs handed out, in order of arrival. The tests compare against it to see which links
    // left the browser.
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened.append(url.toString()); }

private:
    // The list includes schemes that are expected never to be opened. Any such open would then
    // land in opened rather than reach the system.
    static constexpr const char *kSchemes[] = {"http", "https", "file", "javascript", "yq", "mailto"};
};

// Creates the parent folders first. The stream is a temporary, so the file is flushed and closed
// at the end of the statement, before a browser can read it.
void Write(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

yqbackend::BackendResponse Html(const std::string &body) {
    yqbackend::BackendResponse response = yqbackend::BackendResponse::Text(body);
    // Overrides the content type set by Text so the body is served as an HTML page.
    response.strContentType = "text/html";
    return response;
}

std::string Call(const std::string &label) {
    // The label is pasted into a quoted script string. The delegate records the call as
    // "OnInvokeMethod GetSystemInfo <label>", so the label shows which frame made the call. The
    // labels used here contain no quote.
    return "<script>window.RaRuzuDER.invokeMethod('GetSystemInfo', '" + label + "');</script>";
}

// The engine with the render child program, the backend's CA and two
// folders mapped under one prefix (the first written with capitals).
class YqCefPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cef_test::WidgetApp();
        // The folders are mapped once for the whole suite. Site gets order 0 under a prefix
        // written with capitals, and Second gets order 1 under the lower-case prefix. The tests
        // open lower-case URLs and still reach Site, and they rely on order 0 being tried first.
        s_root = new TempDir();
        YqCefManager::GetInstance()->addLocalFolderResource(QString::fromStdString((s_root->path() / "site").string()),
                                                            "https://H5.yq.localhost/App/", 0);
        YqCefManager::GetInstance()->addLocalFolderResource(
            QString::fromStdString((s_root->path() / "second").string()), "https://h5.yq.localhost/app/", 1);
    }
    static void TearDownTestSuite() {
        // The TempDir destructor runs after every test in the suite, so files written under Site
        // and Second stay until then.
        delete s_root;
        s_root = nullptr;
    }

    void SetUp() override {
        // Clears the engine control state, such as the refusal flag and recorded frames, so each
        // test starts fresh.
        BrowserEngineControl::Reset();
        m_config.setBrowserSubProcessPath(QString::fromStdString(yqos::CurrentExecutableDir() + "/YqCefRender"));
        // INFO level ensures the policy lines the tests search for, such as refusals, reach the
        // per-test log file.
        m_config.setLogLevel(YqCefConfig::LOGSEVERITY_INFO);
        m_config.SetCefLogFilePath(QString::fromStdString(LogPath()));
        m_config.setWindowlessRenderingEnabled(true);
        // Hands the backend server's CA file to the engine so that HTTPS requests to the loopback
        // backend verify.
        m_config.addCommandLineSwitchWithValue("yq-ca-bundle", QString::fromStdString(m_server.CaFile()));
        YqCefManager::GetInstance()->SetCefConfig(&m_config);
        // Static storage keeps the program path and the argv array valid for the whole run, not
        // just this call.
        static std::string program = yqos::CurrentExecutablePath();
        static char *argv[] = {program.data(), nullptr};
        ASSERT_TRUE(YqCefManager::GetInstance()->Initialize(1, argv));
    }
    void TearDown() override {
        // Every browser is closed, then the test waits until the engine reports none before the
        // objects are destroyed and the manager is uninitialized. The wait's result is ignored, so
        // a slow close does not fail the teardown itself.
        for (const auto &cef : m_cefs) {
            cef->CloseBrowser();
        }
        SpinUntil([] { return BrowserEngineControl::BrowserIds().empty(); });
        m_cefs.clear();
        YqCefManager::GetInstance()->UnInitialize();
        YqCefManager::GetInstance()->SetCefConfig(nullptr);
        // On failure, prints the engine log and every recorded delegate call to help explain the
        // failure.
        if (HasFailure()) {
            std::cerr << cef_test::ReadFile(LogPath());
            for (const auto &delegate : m_delegates) {
                for (const QString &call : delegate->calls) {
                    std::cerr << "delegate: " << call.toStdString() << "\n";
                }
            }
        }
    }

    std::string LogPath() const { return (m_dir.path() / "engine.log").string(); }
    std::string Log() const { return cef_test::ReadFile(LogPath()); }
    static fs::path Site() { return s_root->path() / "site"; }
    static fs::path Second() { return s_root->path() / "second"; }

    // An off-screen browser with GetSystemInfo registered; its delegate.
    RecordingDelegate &Open(const std::string &url) {
        // Both objects go into fixture vectors so they live until TearDown. The returned reference
        // stays valid when the vectors grow, because unique_ptr keeps each object at one address.
        m_delegates.push_back(std::make_unique<RecordingDelegate>());
        m_cefs.push_back(std::make_unique<YqCef>());
        YqCef &cef = *m_cefs.back();
        cef.Initialize();
        cef.RegisterCppFunc("GetSystemInfo");
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        // These are EXPECT checks, so a failure still returns the delegate and the test carries on
        // to its own checks.
        EXPECT_TRUE(cef.CreateBrowser(&m_host, m_delegates.back().get(), url, std::move(setting)));
        RecordingDelegate &delegate = *m_delegates.back();
        // Waits up to 20 seconds for a browser to be recorded, not for a load to finish.
        EXPECT_TRUE(SpinUntil([&] { return !delegate.browsers.empty(); }, 20000));
        return delegate;
    }
    int IdOf(const RecordingDelegate &delegate) const {
        // Returns -1 when no browser has been recorded yet, which matches no real browser in later
        // lookups.
        return delegate.browsers.empty() ? -1 : delegate.browsers.front()->GetIdentifier();
    }
    std::string MainUrl(const RecordingDelegate &delegate) const {
        // Treats the first frame listed as the main frame. Returns an empty string when the
        // browser has none.
        const auto frames = BrowserEngineControl::Frames(IdOf(delegate));
        return frames.empty() ? std::string() : frames.front().url;
    }
    bool SawLoad(const RecordingDelegate &delegate, int status) const {
        // Matches a line such as "OnLoadEnd 3 200" for browser 3 ending its load with status 200.
        return delegate.Saw(QString("OnLoadEnd %1 %2").arg(IdOf(delegate)).arg(status));
    }

    static TempDir *s_root;
    UrlCapture m_urls;
    TempDir m_dir;
    yqbackend::BackendServer m_server;
    YqCefConfig m_config;
    QWidget m_host;
    std::vector<std::unique_ptr<RecordingDelegate>> m_delegates;
    // Declared last so it is destroyed first, before the delegates, host and config the browsers
    // use.
    std::vector<std::unique_ptr<YqCef>> m_cefs;
};

TempDir *YqCefPages::s_root = nullptr;

} // namespace

TEST_F(YqCefPages, PolicyTable) {
    // One page holding a link for each scheme, two target=_blank links, an iframe, and a
    // window.open that runs at load without a user gesture.
    Write(Site() / "policy.html", "<body bgcolor=\"#204060\">"
                                  "<a id='web' href='http://news.localhost/a?x=1'>web</a>"
                                  "<a id='js' href='javascript:void(0)'>js</a>"
                                  "<a id='file' href='file:///etc/hostname'>file</a>"
                                  "<a id='custom' href='yq://room/1'>custom</a>"
                                  "<a id='blankfile' href='file:///etc/hostname' target='_blank'>bf</a>"
                                  "<a id='blank' href='https://news.localhost/b' target='_blank'>blank</a>"
                                  "<iframe src='frame.html'></iframe>"
                                  "<script>window.open('https://ads.localhost/');</script></body>");
    Write(Site() / "frame.html", "<body bgcolor=\"#102030\"><a id='inner' href='http://news.localhost/f'>f</a></body>");
    Write(Site() / "second.html", "<body></body>");
    const std::string page = "https://h5.yq.localhost/app/policy.html";
    RecordingDelegate &delegate = Open(page);
    const int id = IdOf(delegate);
    // Two OnLoadEnd calls are expected, one for the main frame and one for the iframe. Both are
    // needed before Frames lists two entries.
    ASSERT_TRUE(SpinUntil([&] { return delegate.Count("OnLoadEnd") >= 2; }, 20000));
    const auto frames = BrowserEngineControl::Frames(id);
    ASSERT_EQ(frames.size(), 2u);

    // window.open without a gesture: nothing opened, no second browser.
    ASSERT_TRUE(SpinUntil([&] { return Log().find("pop-up without a user gesture not opened") != std::string::npos; }));

    // javascript:, file: and custom links are not opened; the web link is
    // (clicks are handled in order, so it comes last).
    for (const char *element : {"js", "file", "custom", "blankfile", "web"}) {
        // Clicks are handled in order, and only the web link is expected to be opened. So its
        // arrival at the end means the earlier links were already refused.
        ASSERT_TRUE(BrowserEngineControl::ClickElement(id, element)) << element;
    }
    ASSERT_TRUE(SpinUntil([&] { return !m_urls.opened.isEmpty(); }));
    EXPECT_EQ(m_urls.opened, QStringList{"http://news.localhost/a?x=1"});
    EXPECT_EQ(MainUrl(delegate), page); // the page stays

    // A target=_blank click opens in the user's browser, with no new browser.
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "blank"));
    ASSERT_TRUE(SpinUntil([&] { return m_urls.opened.size() == 2; }));
    EXPECT_EQ(m_urls.opened.back(), "https://news.localhost/b");
    // A link in the iframe leaves too, and the iframe stays.
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "inner", frames[1].id));
    ASSERT_TRUE(SpinUntil([&] { return m_urls.opened.size() == 3; }));
    EXPECT_EQ(m_urls.opened.back(), "http://news.localhost/f");
    // The iframe's URL is unchanged after its link was sent out.
    EXPECT_EQ(BrowserEngineControl::Frames(id)[1].url, frames[1].url);
    EXPECT_EQ(BrowserEngineControl::BrowserIds().size(), 1u);

    // No menu on the page or in the iframe.
    EXPECT_TRUE(BrowserEngineControl::RightClick(id).empty());
    EXPECT_TRUE(BrowserEngineControl::RightClick(id, frames[1].id, 5, 5).empty());

    // A script sets the location: the browser navigates inside.
    ASSERT_TRUE(m_cefs.back()->ExecuteJavascript(frames[0].id, "location.href = 'second.html';", ""));
    ASSERT_TRUE(SpinUntil([&] { return MainUrl(delegate) == "https://h5.yq.localhost/app/second.html"; }));
    EXPECT_EQ(m_urls.opened.size(), 3);
}

TEST_F(YqCefPages, PageCallsFromTrustedFramesOnly) {
    // Two pages on the backend's plain HTTP origin. Each makes one call with its own label, one
    // shown in an iframe and one loaded as the main frame.
    m_server.Route("/evil.html", [](const yqbackend::BackendRequest &) { return Html(Call("evil-frame")); });
    m_server.Route("/evil-main.html", [](const yqbackend::BackendRequest &) { return Html(Call("evil-main")); });
    const std::string evil = "http://" + m_server.HttpHost("evil.localhost");
    // The main page makes calls with no argument, a number, a boolean, an unregistered name, a
    // non-string name, an empty name and no name. The expected list below shows only the three
    // calls to GetSystemInfo arriving, with arguments "", "3" and "true".
    Write(Site() / "calls.html", "<body><iframe src='callframe.html'></iframe><iframe src='" + evil +
                                     "/evil.html'></iframe><script>var R = window.RaRuzuDER;"
                                     "R.invokeMethod('GetSystemInfo'); R.invokeMethod('GetSystemInfo', 3);"
                                     "R.invokeMethod('GetSystemInfo', true); R.invokeMethod('Unregistered', 1);"
                                     "R.invokeMethod(5); R.invokeMethod(''); R.invokeMethod();"
                                     "R.invokeMethod('GetSystemInfo', 'main-done');</script></body>");
    Write(Site() / "callframe.html", Call("trusted-frame"));
    RecordingDelegate &delegate = Open("https://h5.yq.localhost/app/calls.html");
    // The main page's last call, the call from the same-folder iframe and the refusal line for the
    // evil origin must all have happened before the lines are compared.
    ASSERT_TRUE(SpinUntil([&] {
        return delegate.Saw("OnInvokeMethod GetSystemInfo main-done") &&
               delegate.Saw("OnInvokeMethod GetSystemInfo trusted-frame") &&
               Log().find("refused: untrusted origin " + evil) != std::string::npos;
    }));
    QStringList calls = delegate.calls.filter("OnInvokeMethod");
    // Calls from different frames arrive in no fixed order, so the list is sorted before
    // comparing.
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"OnInvokeMethod GetSystemInfo ", "OnInvokeMethod GetSystemInfo 3",
                                  "OnInvokeMethod GetSystemInfo main-done", "OnInvokeMethod GetSystemInfo true",
                                  "OnInvokeMethod GetSystemInfo trusted-frame"}));

    // The main frame itself on an untrusted origin: no call.
    ASSERT_TRUE(
        m_cefs.back()->ExecuteJavascript(BrowserEngineControl::Frames(IdOf(delegate))[0].id,
                                         QString::fromStdString("location.href = '" + evil + "/evil-main.html';"), ""));
    ASSERT_TRUE(SpinUntil([&] {
        // The refusal is searched only after the first "evil-main" in the log, so the earlier
        // refusal of the iframe's call does not count.
        return m_server.CountFor("/evil-main.html") == 1 && SawLoad(delegate, 200) &&
               Log().find("page call GetSystemInfo refused", Log().find("evil-main")) != std::string::npos;
    }));
    EXPECT_FALSE(delegate.Saw("OnInvokeMethod GetSystemInfo evil"));
}

TEST_F(YqCefPages, AFilePageTrustsOnlyFramesFromItsFolderAndBelow) {
    const TempDir root;
    const fs::path scratch = root.path() / "scratch";
    // Each row gives a label, a file path under the root, and the src the main page in scratch/
    // uses for it.
    const struct {
        const char *label;
        const char *file; // under the root
        const char *src;  // in the page in scratch/
    } frames[] = {
        {"same", "scratch/same.html", "same.html"},
        {"sub", "scratch/sub/deep.html", "sub/deep.html"},
        {"linked", "linked/linked.html", "link.html"},
        {"elsewhere", "elsewhere/elsewhere.html", "../elsewhere/elsewhere.html"},
        {"scratchy", "scratchy/scratchy.html", "../scratchy/scratchy.html"},
        {"parent", "parent.html", "../parent.html"},
    };
    std::string iframes;
    for (const auto &frame : frames) {
        Write(root.path() / frame.file, Call(frame.label));
        iframes += std::string("<iframe src='") + frame.src + "'></iframe>";
    }
    // link.html sits inside scratch but resolves to linked/. It is expected among the refusals, so
    // the link's target, not its location, decides.
    fs::create_symlink(root.path() / "linked" / "linked.html", scratch / "link.html");
    Write(scratch / "main.html", "<body>" + iframes + Call("main") + "</body>");
    RecordingDelegate &delegate = Open("file://" + (scratch / "main.html").string());
    // Counts refusal lines for file origins by searching again just past each match.
    const auto refused = [&] {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("refused: untrusted origin file://"); at != std::string::npos;
             at = log.find("refused: untrusted origin file://", at + 1)) {
            ++count;
        }
        return count;
    };
    // Three calls get through, from main, same and sub. Four are refused: linked, elsewhere,
    // scratchy and parent. The wait allows 20 seconds.
    ASSERT_TRUE(SpinUntil([&] { return delegate.Count("OnInvokeMethod") == 3 && refused() == 4; }, 20000)) << refused();
    QStringList calls = delegate.calls.filter("OnInvokeMethod");
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"OnInvokeMethod GetSystemInfo main", "OnInvokeMethod GetSystemInfo same",
                                  "OnInvokeMethod GetSystemInfo sub"}));
}

// Sends an event to every frame whenever a frame starts showing a new
// document, as a program that greets each page would.
class GreetingDelegate : public RecordingDelegate {
public:
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     CefLoadHandler::TransitionType transition) override {
        // Records the call first, then sends the "greeting" event, so each start shows up in calls
        // before any greeting it caused. No event is sent while cef is null.
        RecordingDelegate::OnLoadStart(browser, frame, transition);
        if (cef != nullptr) {
            cef->SendMessageToWeb(0, "hello", "", "greeting", "", -1);
        }
    }
    YqCef *cef = nullptr;
};

TEST_F(YqCefPages, APageBeingReplacedNeitherCallsNorHearsForTheNextOne) {
    // The number of rounds in each phase. One round is a burst page followed by the landing page
    // it leads to.
    constexpr int kRounds = 20;
    const std::string evil = "http://" + m_server.HttpHost("evil.localhost");
    // A foreign page calls in bursts on timers and sets a cookie, would
    // leave for /leaked.html on any event, and soon sets its location to a
    // trusted page of the mapped folder (query "to"), passing its round on.
    m_server.Route("/burst.html", [](const yqbackend::BackendRequest &request) {
        // The burst page's round comes from query n. It makes 20 calls per timer tick, sets the
        // "stale" cookie each tick, and goes to /leaked.html if any WebCallback event reaches it.
        // After 2 ms it moves to the mapped page named by "to", carrying n along.
        const std::string round = request.QueryValue("n");
        return Html("<body><script>var R = window.RaRuzuDER;"
                    "R.addEventListener('WebCallback', function () { location.href = '/leaked.html'; });"
                    "function burst() { for (var i = 0; i < 20; ++i) { R.invokeMethod('GetSystemInfo', 'evil'); }"
                    " document.cookie = 'stale=" +
                    round +
                    "'; setTimeout(burst, 0); }"
                    "burst(); setTimeout(function () { location.href = 'https://h5.yq.localhost/app/" +
                    request.QueryValue("to") + "?n=" + round + "'; }, 2);</script></body>");
    });
    // The trusted page calls once, then sends the frame to the next round.
    const auto landing = [&](const std::string &name, const std::string &label) {
        // The landing page reads n after "n=", calls with "label-n", and while n is below kRounds
        // goes to burst with n + 1. For example, landing.html?n=0 calls "landing-0" and moves to
        // burst n=1. That burst returns to landing n=1, and so on until "landing-20".
        Write(Site() / name, "<script>var n = +String(location).split('n=')[1];"
                             "window.RaRuzuDER.invokeMethod('GetSystemInfo', '" +
                                 label + "-' + n); if (n < " + std::to_string(kRounds) +
                                 ") { setTimeout(function () { location.href = '" + evil + "/burst.html?to=" + name +
                                 "&n=' + (n + 1); }, 0); }</script>");
    };
    landing("landing.html", "landing");
    landing("frame-landing.html", "frame");
    Write(Site() / "frames.html",
          "<body><iframe src='" + evil + "/burst.html?to=frame-landing.html&n=1'></iframe></body>");

    auto delegate = std::make_unique<GreetingDelegate>();
    GreetingDelegate &greeting = *delegate;
    // The fixture takes ownership, so TearDown closes this browser like the others. The reference
    // stays valid for the test.
    m_delegates.push_back(std::move(delegate));
    m_cefs.push_back(std::make_unique<YqCef>());
    YqCef &cef = *m_cefs.back();
    cef.Initialize();
    cef.RegisterCppFunc("GetSystemInfo");
    // Set before CreateBrowser so the first OnLoadStart already sends a greeting.
    greeting.cef = &cef;
    auto setting = std::make_unique<YqCefSetting>();
    setting->SetIfOffScreenRendering(true);
    // As a foreign main frame, then as a foreign iframe inside a trusted page.
    ASSERT_TRUE(
        cef.CreateBrowser(&m_host, &greeting, "https://h5.yq.localhost/app/landing.html?n=0", std::move(setting)));
    const auto finished = [&](const QString &last) {
        // Waits up to 120 seconds for the last label. It stops early once /leaked.html has been
        // requested, so a failure ends the wait without running out the clock.
        return SpinUntil([&] { return greeting.Saw(last) || m_server.CountFor("/leaked.html") != 0; }, 120000);
    };
    ASSERT_TRUE(finished(QString("OnInvokeMethod GetSystemInfo landing-%1").arg(kRounds)));
    // After the main-frame phase, the main frame moves to frames.html, whose iframe runs the same
    // cycle.
    ASSERT_TRUE(cef.ExecuteJavascript(BrowserEngineControl::Frames(IdOf(greeting))[0].id,
                                      "location.href = 'https://h5.yq.localhost/app/frames.html';", ""));
    ASSERT_TRUE(finished(QString("OnInvokeMethod GetSystemInfo frame-%1").arg(kRounds)));

    EXPECT_EQ(greeting.Count("OnInvokeMethod GetSystemInfo evil"), 0);
    EXPECT_EQ(m_server.CountFor("/leaked.html"), 0u) << "a page heard an event sent for the next one";
    // Each round's call is expected exactly once for both phases. A refused or duplicated call
    // would change a count.
    for (int round = 1; round <= kRounds; ++round) {
        for (const char *label : {"landing", "frame"}) {
            EXPECT_EQ(greeting.calls.count(QString("OnInvokeMethod GetSystemInfo %1-%2").arg(label).arg(round)), 1)
                << label << " " << round;
        }
    }
    // A "stale" cookie is acceptable only on the evil domain. The same name on any other domain
    // would mean a burst page's cookie was applied to the document after it.
    for (const cef_cookie_t &cookie : BrowserEngineControl::Cookies()) {
        EXPECT_FALSE(cookie.name.ToString() == "stale" && cookie.domain.ToString().find("evil") == std::string::npos)
            << "the foreign page set a cookie for " << cookie.domain.ToString();
    }
    // The race did happen: calls arrived after the next document had
    // committed (one line for each replaced page that called on).
    const std::string log = Log();
    size_t stale = 0;
    // Counts refusals of calls that came from a document already replaced in its frame. A count of
    // zero would mean the timing never produced the case this test is about.
    for (size_t at = log.find("not from the frame's committed document"); at != std::string::npos;
         at = log.find("not from the frame's committed document", at + 1)) {
        ++stale;
    }
    EXPECT_GT(stale, 0u);
    // Prints the count next to the 2 * kRounds = 40 rounds, as a figure for the test output.
    std::cout << "[ figures  ] " << stale << " replaced pages' calls refused over " << 2 * kRounds << " rounds\n";
}

TEST_F(YqCefPages, FolderProvidersInOrderAndNeverOutside) {
    // A page shows which file it is by where its script sends the browser.
    const auto marking = [](const std::string &name) {
        // Each page sends the browser to a marker URL named after it, so the main URL shows which
        // file was served.
        return "<script>location.href = 'https://h5.yq.localhost/app/" + name + "-marker.html';</script>";
    };
    Write(Site() / "both.html", marking("first"));
    Write(Second() / "both.html", marking("second"));
    Write(Second() / "only.html", marking("only"));
    Write(Site() / "first-marker.html", "<p>first</p>");
    Write(Site() / "only-marker.html", "<p>only</p>");
    // The secret page sits at the root, outside both mapped folders. link.html in Site is a
    // symbolic link to it.
    Write(s_root->path() / "secret.html", marking("secret"));
    fs::create_symlink(s_root->path() / "secret.html", Site() / "link.html");

    RecordingDelegate &both = Open("https://h5.yq.localhost/app/both.html");
    ASSERT_TRUE(SpinUntil([&] { return MainUrl(both).find("-marker.html") != std::string::npos; }));
    // both.html exists in both folders. The one in Site, mapped with order 0, is served.
    EXPECT_EQ(MainUrl(both), "https://h5.yq.localhost/app/first-marker.html"); // the lower order first
    RecordingDelegate &only = Open("https://h5.yq.localhost/app/only.html");
    ASSERT_TRUE(SpinUntil([&] { return MainUrl(only).find("-marker.html") != std::string::npos; }));
    // only.html is missing from Site, so the lookup falls through to Second.
    EXPECT_EQ(MainUrl(only), "https://h5.yq.localhost/app/only-marker.html"); // the next provider has it

    const std::string secret = (s_root->path() / "secret.html").string();
    // Each URL tries to reach the secret page or a missing file. The attempts are dot segments,
    // encoded dots, an encoded slash, the symbolic link, and an encoded absolute path built from
    // secret without its leading slash. Each must end in 404 or a load error, never 200.
    for (const std::string &url : std::vector<std::string>{
             "https://h5.yq.localhost/app/../secret.html", "https://h5.yq.localhost/app/%2e%2e/secret.html",
             "https://h5.yq.localhost/app/..%2fsecret.html", "https://h5.yq.localhost/app/link.html",
             "https://h5.yq.localhost/app/%2F" + secret.substr(1), "https://h5.yq.localhost/app/missing.html"}) {
        RecordingDelegate &refused = Open(url);
        ASSERT_TRUE(SpinUntil([&] { return refused.Saw("OnLoadEnd") || refused.Saw("OnLoadError"); })) << url;
        EXPECT_FALSE(SawLoad(refused, 200)) << url;
        EXPECT_TRUE(SawLoad(refused, 404) || refused.Saw("OnLoadError")) << url;
    }
    // Had the secret page run, its script would have sent the browser to secret-marker.html.
    EXPECT_EQ(Log().find("secret-marker"), std::string::npos) << "the secret page ran";
}

TEST_F(YqCefPages, OtherPagesComeFromTheBackendWithTheCookieOverHttpsOnly) {
    // The same fixed answer serves both requests, so they can be told apart only by bTls.
    m_server.Answer("/page.html", Html("<body bgcolor=\"#445566\"></body>"));
    const std::string https = "https://" + m_server.HttpsHost("web.yq.localhost");
    const std::string http = "http://" + m_server.HttpHost("web.yq.localhost");
    // The cookie is added for web.yq.localhost with an HTTPS URL. It must then go out on the TLS
    // request and be absent from the plain one.
    ASSERT_TRUE(YqCefManager::GetInstance()->AddCookie("sid", "s3cr3t", "web.yq.localhost",
                                                       QString::fromStdString(https + "/")));

    RecordingDelegate &secure = Open(https + "/page.html");
    ASSERT_TRUE(SpinUntil([&] { return SawLoad(secure, 200); }));
    RecordingDelegate &plain = Open(http + "/page.html");
    ASSERT_TRUE(SpinUntil([&] { return SawLoad(plain, 200); }));

    const auto requests = m_server.RequestsFor("/page.html");
    // Exactly two requests are expected, one per browser, so each branch below is checked once.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto &request : requests) {
        if (request.bTls) {
            EXPECT_NE(request.Header("Cookie").find("sid=s3cr3t"), std::string::npos);
        } else {
            EXPECT_EQ(request.Header("Cookie").find("sid="), std::string::npos);
        }
    }
}

#include "YqCefPages_test.moc"
