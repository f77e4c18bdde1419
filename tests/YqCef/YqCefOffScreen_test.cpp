// The browser object with an off-screen browser on our engine: creation,
// load events, painted bytes, resizing, closing with its log lines, and the
// delegate rules.
#include "BrowserTestSupport.h"
#include "YqCef.h"
#include "YqCefSetting.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

using cef_test::EngineRun;
using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

namespace {

// Builds a new setting with off-screen rendering on and the given windowless frame rate, 30 when
// the caller passes none. The caller owns it until it is moved into CreateBrowser.
std::unique_ptr<YqCefSetting> OffScreen(int frameRate = 30) {
    auto setting = std::make_unique<YqCefSetting>();
    setting->SetIfOffScreenRendering(true);
    setting->setWindowlessFrameRate(frameRate);
    return setting;
}

const char kBluePage[] = "<html><body bgcolor=\"#336699\"><p>page</p></body></html>";
// Alpha 0xff followed by the 0x33, 0x66 and 0x99 channels of the page's body colour. FrameIs
// compares the painted frame against this value.
constexpr uint32_t kBlue = 0xff336699;

class YqCefOffScreenTest : public testing::Test {
protected:
    // Every test here needs a running engine. An ASSERT in SetUp skips the test body when the
    // engine has not started.
    void SetUp() override { ASSERT_TRUE(m_engine.started()); }

    // Creates a browser for url on delegate and waits for its first paint.
    bool Open(YqCef &cef, RecordingDelegate &delegate, const std::string &url) {
        // Waits for both OnLoadEnd and a paint, because a load can end before the first frame
        // arrives. Returns false when creation fails or when the wait runs out.
        return cef.CreateBrowser(&m_host, &delegate, url, OffScreen()) &&
               SpinUntil([&] { return delegate.Saw("OnLoadEnd") && delegate.paints > 0; });
    }

    // Members are destroyed in reverse order, so m_host goes before the engine run ends.
    EngineRun m_engine;
    QWidget m_host;
};

} // namespace

TEST_F(YqCefOffScreenTest, LoadsPaintsResizesAndCloses) {
    YqCef cef;
    RecordingDelegate delegate;
    const std::string url = m_engine.Page("blue.html", kBluePage);
    ASSERT_TRUE(Open(cef, delegate, url));
    ASSERT_EQ(delegate.browsers.size(), 1u);
    // Each recorded call line has the form "Name id". The identifier ties these lines to this
    // browser.
    const int id = delegate.browsers[0]->GetIdentifier();

    EXPECT_TRUE(delegate.Saw(QString("OnLoadStart %1").arg(id)));
    EXPECT_TRUE(delegate.Saw(QString("OnLoadEnd %1").arg(id)));
    EXPECT_TRUE(delegate.Saw(QString("GetViewRect %1").arg(id)));
    // Before the test changes the view size, the first frame is expected at 64 by 48 pixels.
    EXPECT_EQ(delegate.lastWidth, 64);
    EXPECT_EQ(delegate.lastHeight, 48);
    EXPECT_TRUE(delegate.FrameIs(kBlue));

    // The delegate answers GetViewRect with these fields. NotifyBrowserSizeChanged makes the
    // browser ask again and repaint at 100 by 30.
    delegate.viewWidth = 100;
    delegate.viewHeight = 30;
    cef.NotifyBrowserSizeChanged();
    // Repainting happens later, so the test spins until a frame of the new size arrives. The
    // colour check then shows that the resized frame still carries the page background.
    ASSERT_TRUE(SpinUntil([&] { return delegate.lastWidth == 100 && delegate.lastHeight == 30; }));
    EXPECT_TRUE(delegate.FrameIs(kBlue));

    ASSERT_TRUE(cef.CloseBrowser());
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnBeforeClose"); }));
    // DoClose must appear before OnBeforeClose in the call list. indexOf returns -1 for a missing
    // line, so presence is checked before order.
    const int doClose = delegate.calls.indexOf(QString("DoClose %1").arg(id));
    EXPECT_GE(doClose, 0);
    EXPECT_LT(doClose, delegate.calls.indexOf(QString("OnBeforeClose %1").arg(id)));
    // While a close is already under way, a second CloseBrowser returns false.
    EXPECT_FALSE(cef.CloseBrowser()); // closing already
}

TEST_F(YqCefOffScreenTest, BackgroundColourWithoutBodyColour) {
    YqCef cef;
    RecordingDelegate delegate;
    auto setting = OffScreen();
    // The page body sets no colour, so the frame shows the setting's background. QColor(10, 20,
    // 30) becomes the channels 0x0a, 0x14 and 0x1e, and with alpha 0xff that gives 0xff0a141e.
    setting->setBackgroundColor(QColor(10, 20, 30));
    ASSERT_TRUE(cef.CreateBrowser(&m_host, &delegate, m_engine.Page("plain.html", "<html><body>x</body></html>"),
                                  std::move(setting)));
    // Only a paint is awaited here, not OnLoadEnd, because the colour check needs nothing more.
    ASSERT_TRUE(SpinUntil([&] { return delegate.paints > 0; }));
    EXPECT_TRUE(delegate.FrameIs(0xff0a141e));
    ASSERT_TRUE(cef.CloseBrowser());
    // Waiting for OnBeforeClose makes sure the browser is gone before cef and delegate are
    // destroyed at the end of the scope.
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnBeforeClose"); }));
}

// Two YqCef objects each own one browser, and the engine log keeps a running total across both.
TEST_F(YqCefOffScreenTest, LogTotalsFollowTheBrowserCount) {
    YqCef first;
    YqCef second;
    RecordingDelegate one;
    RecordingDelegate two;
    const std::string url = m_engine.Page("blue.html", kBluePage);
    ASSERT_TRUE(Open(first, one, url));
    ASSERT_TRUE(Open(second, two, url));
    ASSERT_TRUE(first.CloseBrowser());
    ASSERT_TRUE(SpinUntil([&] { return one.Saw("OnBeforeClose"); }));

    const std::string log = m_engine.Log();
    // The main frame has no URL yet when the browser is created.
    EXPECT_NE(log.find("[yqcef] succeed to create url= browser, total = 2"), std::string::npos) << log;
    // The do-close line still counts 2 while the first browser is closing. The closed line counts
    // 1 once it is gone.
    EXPECT_NE(log.find("[yqcef] succeed to do close url=" + url + " browser, total = 2"), std::string::npos);
    EXPECT_NE(log.find("[yqcef] succeed to closed url=" + url + " brower, total = 1"), std::string::npos);
    EXPECT_NE(log.find("browser_handler"), std::string::npos);
    // Closing one object's browser must not reach the other object's delegate.
    EXPECT_FALSE(two.Saw("DoClose"));

    ASSERT_TRUE(second.CloseBrowser());
    ASSERT_TRUE(SpinUntil([&] { return two.Saw("OnBeforeClose"); }));
}

TEST_F(YqCefOffScreenTest, NullArgumentsGiveFalse) {
    YqCef cef;
    RecordingDelegate delegate;
    const std::string url = m_engine.Page("blue.html", kBluePage);
    // A null host, a null delegate or a null setting each makes CreateBrowser return false.
    EXPECT_FALSE(cef.CreateBrowser(nullptr, &delegate, url, OffScreen()));
    EXPECT_FALSE(cef.CreateBrowser(&m_host, nullptr, url, OffScreen()));
    EXPECT_FALSE(cef.CreateBrowser(&m_host, &delegate, url, nullptr));
    // With no browser created, both CloseBrowser and ExecuteJavascript return false. No call
    // reaches the delegate.
    EXPECT_FALSE(cef.CloseBrowser());
    EXPECT_FALSE(cef.ExecuteJavascript(0, "1", ""));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(YqCefOffScreenTest, EngineRefusalWarnsAndKeepsThePreviousBrowser) {
    YqCef cef;
    RecordingDelegate first;
    RecordingDelegate refused;
    ASSERT_TRUE(Open(cef, first, m_engine.Page("blue.html", kBluePage)));
    cef_test::WarningCapture warnings;
    // Makes the engine refuse browser creation. It is switched back right after the attempt, so
    // that Close below works on a normal browser.
    BrowserEngineControl::SetRefuseCreateBrowser(true);
    EXPECT_FALSE(cef.CreateBrowser(&m_host, &refused, m_engine.Page("blue.html", kBluePage), OffScreen()));
    BrowserEngineControl::SetRefuseCreateBrowser(false);
    EXPECT_TRUE(warnings.lines().contains("Failed to create cef browser"));

    // The failed creation did not replace the object's browser, so this closes the first one.
    ASSERT_TRUE(cef.CloseBrowser()); // still the first browser
    ASSERT_TRUE(SpinUntil([&] { return first.Saw("OnBeforeClose"); }));
    EXPECT_TRUE(refused.calls.isEmpty());
}

TEST_F(YqCefOffScreenTest, SecondBrowserLeavesTheFirstOnItsDelegate) {
    YqCef cef;
    RecordingDelegate one;
    RecordingDelegate two;
    const std::string url = m_engine.Page("blue.html", kBluePage);
    ASSERT_TRUE(Open(cef, one, url));
    ASSERT_TRUE(Open(cef, two, url));
    const CefRefPtr<CefBrowser> first = one.browsers.at(0);
    // Taken after both browsers have painted, so any later paint on delegate two would show that
    // the resize leaked to it.
    const int paintsBefore = two.paints;

    one.viewWidth = 20;
    // Resizes the first browser through its own host, bypassing the YqCef object. That object now
    // holds the second browser.
    first->GetHost()->WasResized();
    ASSERT_TRUE(SpinUntil([&] { return one.lastWidth == 20; }));
    EXPECT_EQ(two.paints, paintsBefore);

    // A forced close of the first browser must reach only delegate one, since the second browser
    // stays open.
    first->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(SpinUntil([&] { return one.Saw("OnBeforeClose"); }));
    EXPECT_FALSE(two.Saw("DoClose"));
    ASSERT_TRUE(cef.CloseBrowser()); // the object's own browser is the second
    ASSERT_TRUE(SpinUntil([&] { return two.Saw("OnBeforeClose"); }));
}

TEST_F(YqCefOffScreenTest, DestroyedObjectDetachesItsDelegate) {
    RecordingDelegate delegate;
    CefRefPtr<CefBrowser> browser;
    {
        YqCef cef;
        ASSERT_TRUE(Open(cef, delegate, m_engine.Page("blue.html", kBluePage)));
        // Keeps the browser alive after the YqCef object that created it is destroyed at the end
        // of this scope.
        browser = delegate.browsers.at(0);
    }
    const int calls = delegate.calls.size();
    browser->GetHost()->WasResized();
    browser->GetHost()->CloseBrowser(true);
    // The delegate is expected to hear nothing, so the wait watches the engine log for the closed
    // line instead.
    ASSERT_TRUE(SpinUntil([&] { return m_engine.Log().find("succeed to closed") != std::string::npos; }));
    EXPECT_EQ(delegate.calls.size(), calls);
}

TEST_F(YqCefOffScreenTest, SetDelegateReachesTheLiveHandlerAndDetachStopsCalls) {
    YqCef cef;
    RecordingDelegate first;
    RecordingDelegate later;
    ASSERT_TRUE(Open(cef, first, m_engine.Page("blue.html", kBluePage)));
    // Swaps the delegate on the live browser. The repaint forced next proves that calls now go to
    // the later delegate.
    cef.SetYqCefDelegate(&later);
    cef.NotifyBrowserSizeChanged();
    ASSERT_TRUE(SpinUntil([&] { return later.paints > 0; }));

    // After DetachDelegate, neither the close nor any other event adds calls to the later
    // delegate.
    cef.DetachDelegate();
    const int calls = later.calls.size();
    ASSERT_TRUE(cef.CloseBrowser());
    ASSERT_TRUE(SpinUntil([&] { return m_engine.Log().find("succeed to closed") != std::string::npos; }));
    EXPECT_EQ(later.calls.size(), calls);
}

TEST_F(YqCefOffScreenTest, ScriptsAndMessagesNeedABrowserAndTheBridge) {
    YqCef cef;
    RecordingDelegate delegate;
    // SendMessageToWeb and RegisterCppFunc both fail until Initialize has run. After Initialize,
    // SendMessageToWeb still fails until a browser exists.
    EXPECT_FALSE(cef.SendMessageToWeb(0, "m", "s", "e", "{}", 0)); // before Initialize
    EXPECT_FALSE(cef.RegisterCppFunc("f"));
    ASSERT_TRUE(cef.Initialize());
    EXPECT_TRUE(cef.RegisterCppFunc("f"));
    EXPECT_FALSE(cef.SendMessageToWeb(0, "m", "s", "e", "{}", 0)); // before CreateBrowser
    ASSERT_TRUE(Open(cef, delegate, m_engine.Page("blue.html", kBluePage)));
    // An empty script is refused even with a browser present.
    EXPECT_FALSE(cef.ExecuteJavascript(0, "", ""));
    const int64_t mainFrame = delegate.browsers.at(0)->GetMainFrame()->GetIdentifier();
    // ExecuteJavascript needs the identifier of an existing frame. Both the unknown 987654 and 0
    // give false, and only the main frame's real identifier works.
    EXPECT_FALSE(cef.ExecuteJavascript(987654, "1", ""));
    EXPECT_FALSE(cef.ExecuteJavascript(0, "1", "")); // no frame has the identifier 0
    EXPECT_TRUE(cef.ExecuteJavascript(mainFrame, "1", ""));
    // Unlike ExecuteJavascript, SendMessageToWeb accepts frame 0. It also accepts an empty payload
    // with -1 as its last argument.
    EXPECT_TRUE(cef.SendMessageToWeb(0, "m", "s", "e", "{}", 0));
    EXPECT_TRUE(cef.SendMessageToWeb(0, "m", "s", "e", "", -1));
    ASSERT_TRUE(cef.CloseBrowser());
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnBeforeClose"); }));
}

TEST(YqCefEngineDown, CreateBrowserFailsWithTheWarning) {
    // No EngineRun is created, so the engine is not started. WidgetApp only provides the
    // application that QWidget needs.
    cef_test::WidgetApp();
    cef_test::WarningCapture warnings;
    YqCef cef;
    RecordingDelegate delegate;
    QWidget host;
    EXPECT_FALSE(cef.CreateBrowser(&host, &delegate, "file:///nothing.html", OffScreen()));
    EXPECT_TRUE(warnings.lines().contains("Failed to create cef browser"));
    // The failed creation leaves no browser to close.
    EXPECT_FALSE(cef.CloseBrowser());
}
