// The engine's own right-click menu and pop-ups, with a client that lets
// both through: the menu's type flags and items, what shows, pop-ups from
// window.open and target=_blank with their gesture flag, and the host
// calls of a browser kept apart from another's.
#include "BrowserEngineControl.h"
#include "EngineWork.h"
#include "TempDir.h"
#include "YqOsProcess.h"
#include "cef_app.h"
#include "cef_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tests the engine's own right-click menu and its pop-ups through OpenClient, a client that
// records every menu and pop-up request into public vectors and can change or cancel them through
// its two flags. Each test drives the engine with BrowserEngineControl, then reads what OpenClient
// recorded. The fixture starts the engine with an external message pump, so nothing happens until
// WorkUntil pumps work. TearDown has to close every recorded browser and wait for the engine's
// browser list to empty before cef_shutdown runs. Open returns the id of the first browser
// created, so it suits one opener per test.
struct Popup {
    std::string url;
    std::string target;
    bool gesture;
};

// One object serves as client and as all three handlers, so every callback writes to the same
// fields, whichever browser it comes from.
class OpenClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefContextMenuHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }

    // Pop-ups that are let through are appended here as well, so browsers[0] is the opener and
    // later entries are pop-ups; the pop-up test reads browsers[1].
    void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browsers.push_back(created); }
    // Counts the load ends of every frame of every browser; a page with one iframe gives two,
    // which is why Open takes a count.
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++loadEnds; }
    // Returning true cancels the pop-up; returning false lets the engine create it as a new
    // browser.
    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString &url, const CefString &target,
                       WindowOpenDisposition, bool gesture, const CefPopupFeatures &, CefWindowInfo &,
                       CefRefPtr<CefClient> &, CefBrowserSettings &, CefRefPtr<CefDictionaryValue> &, bool *) override {
        // The pop-up is recorded before the answer is given, so cancelled pop-ups are listed too.
        popups.push_back({url.ToString(), target.ToString(), gesture});
        return cancelPopups;
    }
    void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override {
        // Adds one entry to each of the three vectors per menu shown, in order, so index i in each
        // vector describes the same menu.
        menuFlags.push_back(params->GetTypeFlags());
        menuFrameUrls.push_back(params->GetFrameUrl().ToString());
        menuMainFrame.push_back(frame->IsMain());
        if (dropReload) {
            // Removes the third item; with the default Back, Forward, Reload this drops Reload, as
            // the first test expects.
            model->RemoveAt(2);
        }
    }

    std::vector<CefRefPtr<CefBrowser>> browsers;
    std::vector<Popup> popups;
    std::vector<int> menuFlags;
    std::vector<std::string> menuFrameUrls;
    std::vector<bool> menuMainFrame;
    // Both flags are read at each callback, so a test can flip them between steps.
    bool cancelPopups = false;
    bool dropReload = false;
    int loadEnds = 0;
};

class BrowserMenuPopup : public testing::Test {
protected:
    void SetUp() override {
        // Clears control state left by an earlier test before the engine starts again.
        BrowserEngineControl::Reset();
        // With the external pump the engine only works when its loop work is called, which
        // WorkUntil does.
        m_settings.external_message_pump = 1;
        m_settings.browser_subprocess_path = CefString(yqos::CurrentExecutableDir() + "/BrowserTestChild");
        m_settings.log_file = CefString((m_dir.path() / "engine.log").string());
        m_settings.log_severity = LOGSEVERITY_INFO;
        // Static so that argv points at storage that outlives SetUp.
        static char program[] = "browser-menu-popup-test";
        static char *argv[] = {program, nullptr};
        ASSERT_TRUE(cef_initialize(CefMainArgs(1, argv), m_settings, nullptr, nullptr));
    }
    void TearDown() override {
        // Closes every recorded browser, pop-ups included, and waits until the engine lists none,
        // so that cef_shutdown runs only after the closes have been worked.
        for (const CefRefPtr<CefBrowser> &browser : m_client->browsers) {
            browser->GetHost()->CloseBrowser(true);
        }
        WorkUntil([] { return BrowserEngineControl::BrowserIds().empty(); });
        m_client = nullptr;
        cef_shutdown();
        BrowserEngineControl::Reset();
    }

    std::string Page(const std::string &name, const std::string &html) {
        std::ofstream(m_dir.path() / name) << html;
        return "file://" + (m_dir.path() / name).string();
    }

    // A windowless browser at url, once its documents (loads of them) are in.
    int Open(const std::string &url, int loads) {
        CefWindowInfo info;
        info.SetAsWindowless(0);
        // Returns -1 if creation is refused or the loads never arrive; the tests assert an id
        // greater than 0.
        if (!CefBrowserHost::CreateBrowser(info, m_client.get(), url, CefBrowserSettings(), nullptr, nullptr)) {
            return -1;
        }
        if (!WorkUntil([&] { return m_client->loadEnds >= loads; })) {
            return -1;
        }
        // The opener is the first browser recorded, since pop-ups are only appended later.
        return m_client->browsers.front()->GetIdentifier();
    }

    TempDir m_dir;
    cef_settings_t m_settings;
    CefRefPtr<OpenClient> m_client = new OpenClient();
};

} // namespace

TEST_F(BrowserMenuPopup, RightClickShowsWhatTheClientLeaves) {
    const std::string inner = Page("inner.html", "<p>inner</p>");
    const std::string page = Page("page.html", "<p>main</p><iframe src='inner.html'></iframe>");
    // Two loads: the main document and its iframe.
    const int id = Open(page, 2);
    ASSERT_GT(id, 0);
    const auto frames = BrowserEngineControl::Frames(id);
    ASSERT_EQ(frames.size(), 2u);

    // With no frame given the menu is for the main frame, and the client leaves all three default
    // items.
    EXPECT_EQ(BrowserEngineControl::RightClick(id), (std::vector<std::string>{"Back", "Forward", "Reload"}));
    m_client->dropReload = true;
    // frames[1] is the iframe; the client now drops Reload, so only two items remain.
    EXPECT_EQ(BrowserEngineControl::RightClick(id, frames[1].id, 4, 5), (std::vector<std::string>{"Back", "Forward"}));
    // The main frame gives a page menu and the iframe a frame menu.
    EXPECT_EQ(m_client->menuFlags, (std::vector<int>{CM_TYPEFLAG_PAGE, CM_TYPEFLAG_FRAME}));
    EXPECT_EQ(m_client->menuFrameUrls, (std::vector<std::string>{page, inner}));
    EXPECT_EQ(m_client->menuMainFrame, (std::vector<bool>{true, false}));

    // Unknown browser or frame: no menu, the client is not asked.
    EXPECT_TRUE(BrowserEngineControl::RightClick(id + 100).empty());
    EXPECT_TRUE(BrowserEngineControl::RightClick(id, 987654).empty());
    // Still two entries, so the two failed right-clicks never reached the client.
    EXPECT_EQ(m_client->menuFlags.size(), 2u);
}

TEST_F(BrowserMenuPopup, PopupsCarryTheirGestureAndOpenUnlessCancelled) {
    Page("next.html", "<p>next</p>");
    const std::string page = Page("open.html", "<a id='blank' href='next.html' target='_blank'>n</a>"
                                               "<script>window.open('next.html', 'side');</script>");
    // Both first pop-ups are cancelled, so no second browser is created yet.
    m_client->cancelPopups = true;
    const int id = Open(page, 1);
    ASSERT_GT(id, 0);
    // The window.open in the page script runs during load, with no click.
    ASSERT_TRUE(WorkUntil([&] { return m_client->popups.size() == 1; }));
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "blank"));
    ASSERT_TRUE(WorkUntil([&] { return m_client->popups.size() == 2; }));
    const std::string next = "file://" + (m_dir.path() / "next.html").string();
    EXPECT_EQ(m_client->popups[0].url, next);
    EXPECT_EQ(m_client->popups[0].target, "side");
    EXPECT_FALSE(m_client->popups[0].gesture); // a script on its own
    EXPECT_EQ(m_client->popups[1].target, "_blank");
    EXPECT_TRUE(m_client->popups[1].gesture); // the user's click
    // Both pop-ups were cancelled, so only the opener exists.
    EXPECT_EQ(BrowserEngineControl::BrowserIds().size(), 1u);

    // Let through, a pop-up is a browser of its own, loading the target.
    m_client->cancelPopups = false;
    ASSERT_TRUE(BrowserEngineControl::ClickElement(id, "blank"));
    // The opener's load gave one load end; the pop-up's document adds the second.
    ASSERT_TRUE(WorkUntil([&] { return m_client->browsers.size() == 2 && m_client->loadEnds >= 2; }));
    const CefRefPtr<CefBrowser> popup = m_client->browsers[1];
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_TRUE(popup->GetHost()->IsWindowRenderingDisabled()); // as its opener
    EXPECT_EQ(popup->GetMainFrame()->GetURL().ToString(), next);
}

// Checks that the host calls are logged in order, with the flag of the last one, and that an
// unknown browser id has an empty log.
TEST_F(BrowserMenuPopup, HostCallsAreRecordedPerBrowser) {
    const int id = Open(Page("a.html", "<p>a</p>"), 1);
    ASSERT_GT(id, 0);
    CefRefPtr<CefBrowserHost> host = m_client->browsers.front()->GetHost();
    // Clears what creation and loading logged, so only the three calls below are counted.
    BrowserEngineControl::ClearInputRecord(id);
    host->SetZoomLevel(2.0);
    host->SendCaptureLostEvent();
    host->ImeFinishComposingText(true);
    // Three entries are expected below, so reading the zoom level adds none.
    EXPECT_DOUBLE_EQ(host->GetZoomLevel(), 2.0);
    const auto calls = BrowserEngineControl::InputRecord(id);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "SetZoomLevel");
    EXPECT_EQ(calls[1].call, "SendCaptureLostEvent");
    EXPECT_EQ(calls[2].call, "ImeFinishComposingText");
    EXPECT_TRUE(calls[2].flag);
    EXPECT_TRUE(BrowserEngineControl::InputRecord(id + 100).empty());
}
