// Renderers that stop reading their channel or send more than the UI thread
// takes, with the render program and the page bridge: the program's sends to
// a page that runs for ever return at once and the renderer is ended and
// reported once; large page calls are decoded off the UI thread; calls that
// pile up for a busy UI thread end their renderer. Foreign frames come from
// the loopback backend.
#include "BackendServer.h"
#include "BrowserTestSupport.h"
#include "Deadline.h"
#include "PeakRss.h"
#include "SanitizerSlowdown.h"
#include "YqCef.h"
#include "YqCefSetting.h"
#include "cef_app.h"
#include "cef_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

using cef_test::EngineRun;
using cef_test::RecordingDelegate;

// Page calls with long texts are kept by their length only.
class SizingDelegate : public RecordingDelegate {
public:
    void OnInvokeMethod(const QString &method, const QString &argument) override {
        if (argument.size() > 1024) {
            calls.append(QString("OnInvokeMethod %1 <%2 units>").arg(method).arg(argument.size()));
        } else {
            RecordingDelegate::OnInvokeMethod(method, argument);
        }
    }
};

// The program's UI loop: Qt events, which work the engine through its pump,
// between short waits; or, busy, as while the engine keeps asking for work:
// Qt events between runs of engine work back to back, so that the pump reads
// the renderers' channels itself.
class UiLoop {
public:
    explicit UiLoop(bool busy = false) : m_busy(busy) {}
    void Pass() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (m_busy) {
            for (int i = 0; i < 100; ++i) {
                cef_do_message_loop_work();
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Until(const std::function<bool()> &cond, int limitMs) {
        QElapsedTimer timer;
        timer.start();
        while (!cond()) {
            if (timer.elapsed() > limitMs) {
                return false;
            }
            Pass();
        }
        return true;
    }

private:
    const bool m_busy;
};

size_t Count(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class YqCefRendererBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cef_test::WidgetApp();
        s_root = new TempDir();
        YqCefManager::GetInstance()->addLocalFolderResource(QString::fromStdString((s_root->path() / "site").string()),
                                                            "https://bounds.yq.localhost/", 0);
    }
    static void TearDownTestSuite() {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(m_engine.started()); }
    void TearDown() override {
        for (const auto &cef : m_cefs) {
            cef->CloseBrowser();
        }
        cef_test::SpinUntil([] { return BrowserEngineControl::BrowserIds().empty(); });
        if (HasFailure()) {
            std::cerr << m_engine.Log();
            for (const auto &delegate : m_delegates) {
                for (const QString &call : delegate->calls) {
                    std::cerr << "delegate: " << call.toStdString() << "\n";
                }
            }
        }
    }

    static void Write(const std::string &name, const std::string &html) {
        fs::create_directories(s_root->path() / "site");
        std::ofstream(s_root->path() / "site" / name) << html;
    }
    // An off-screen browser of the site's page with GetSystemInfo registered.
    YqCef &Open(const std::string &name) {
        m_delegates.push_back(std::make_unique<SizingDelegate>());
        m_cefs.push_back(std::make_unique<YqCef>());
        YqCef &cef = *m_cefs.back();
        cef.Initialize();
        cef.RegisterCppFunc("GetSystemInfo");
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        EXPECT_TRUE(cef.CreateBrowser(&m_host, m_delegates.back().get(), "https://bounds.yq.localhost/" + name,
                                      std::move(setting)));
        return cef;
    }
    SizingDelegate &Delegate() { return *m_delegates.back(); }
    pid_t Renderer() {
        const auto &browsers = Delegate().browsers;
        return browsers.empty() ? 0 : BrowserEngineControl::RendererPid(browsers.front()->GetIdentifier());
    }
    bool HasCookie(const std::string &name) const {
        const auto cookies = BrowserEngineControl::Cookies();
        return std::any_of(cookies.begin(), cookies.end(),
                           [&](const cef_cookie_t &cookie) { return cookie.name.ToString() == name; });
    }
    size_t Terminations() const { return Count(m_engine.Log(), "OnRenderProcessTerminated Status:"); }

    static TempDir *s_root;
    EngineRun m_engine{true};
    yqbackend::BackendServer m_server;
    QWidget m_host;
    std::vector<std::unique_ptr<SizingDelegate>> m_delegates;
    std::vector<std::unique_ptr<YqCef>> m_cefs;
};

TempDir *YqCefRendererBounds::s_root = nullptr;

const char *const kReady = "<script>window.RaRuzuDER.invokeMethod('GetSystemInfo', 'ready');</script>";

// Script that says it loops (with a cookie) after 300 ms and then runs for ever.
std::string LoopLater(const std::string &cookie) {
    return "<script>setTimeout(function () { document.cookie = '" + cookie +
           "=1; path=/'; while (true) {} }, 300);</script>";
}

// A page that, on the program's "go" event, makes the given number of page
// calls, each carrying a string of the given size.
std::string CallsOnGo(int calls, int mib) {
    const std::string size = std::to_string(mib) + " * 1024 * 1024";
    const std::string count = std::to_string(calls);
    return std::string(kReady) +
           "<script>var R = window.RaRuzuDER; R.addEventListener('WebCallback', function () {"
           "var s = 'x'.repeat(" +
           size + "); for (var i = 0; i < " + count + "; i++) { R.invokeMethod('GetSystemInfo', s); } });</script>";
}

} // namespace

// A trusted page, or a foreign frame in it, runs for ever, so its renderer
// reads its channel no more; the program goes on sending WebCallback events
// of 200 KiB.
TEST_F(YqCefRendererBounds, SendsToAPageThatRunsForEverReturnAtOnce) {
    m_server.Route("/loop.html", [](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Text(LoopLater("frame-loops"));
        response.strContentType = "text/html";
        return response;
    });
    const std::string foreign = "http://" + m_server.HttpHost("foreign.localhost") + "/loop.html";
    const struct {
        const char *name;
        std::string page;
        const char *cookie;
    } cases[] = {
        {"the trusted page", kReady + LoopLater("page-loops"), "page-loops"},
        {"a foreign frame", "<iframe src='" + foreign + "'></iframe>" + kReady, "frame-loops"},
    };
    BrowserEngineControl::SetChannelStallLimit(yqtest::ScaledMs(1000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.cookie) + ".html";
        Write(name, c.page);
        YqCef &cef = Open(name);
        ASSERT_TRUE(cef_test::SpinUntil(
            [&] { return Delegate().Saw("OnInvokeMethod GetSystemInfo ready") && HasCookie(c.cookie); }, 20000));
        const size_t terminationsBefore = Terminations();
        const pid_t renderer = Renderer();
        const int pidfd = int(syscall(SYS_pidfd_open, renderer, 0));
        ASSERT_GE(pidfd, 0);
        const QString text(200 * 1024, QChar('m'));
        UiLoop ui;
        std::atomic<bool> killed{false};
        {
            // A send, or a pass of the UI loop, that waits for the page would
            // never come back: the renderer is killed after the limit, so the
            // test fails instead.
            const yqtest::Deadline watchdog(std::chrono::milliseconds(yqtest::ScaledMs(20000)), [pidfd, &killed] {
                killed = true;
                syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            });
            for (int i = 0; i < 40; ++i) {
                cef.SendMessageToWeb(0, text, "sdk", "evt", "", 0);
                ui.Pass();
            }
            EXPECT_TRUE(ui.Until([&] { return Terminations() > terminationsBefore; }, yqtest::ScaledMs(20000)));
        }
        close(pidfd);
        EXPECT_FALSE(killed) << "the UI thread waited for the renderer";
        const std::string log = m_engine.Log();
        EXPECT_NE(std::string::npos,
                  log.find("Closed the channel of child " + std::to_string(renderer) + " as unresponsive ("));
        EXPECT_NE(0, kill(renderer, 0)) << "still there";
        // Once everything under way has run, it is still the one report.
        ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
        bool drained = false;
        CefPostTask(TID_UI, [&] { drained = true; });
        ASSERT_TRUE(ui.Until([&] { return drained; }, yqtest::ScaledMs(10000)));
        EXPECT_EQ(terminationsBefore + 1, Terminations()) << "reported more than once";
    }
}

// Five page calls of 30 MiB each while the UI loop is busy with the engine:
// its pump reads the channel, but the calls are decoded off the UI thread,
// which decodes only frames of up to 256 KiB itself and is left the
// conversion for the program; each arrives, or the renderer is ended once
// too much waits for the UI thread (two always fit).
TEST_F(YqCefRendererBounds, LargePageCallsAreDecodedOffTheUiThread) {
    Write("large.html", CallsOnGo(5, 30));
    YqCef &cef = Open("large.html");
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Delegate().Saw("OnInvokeMethod GetSystemInfo ready"); }, 20000));
    UiLoop ui(true);
    ASSERT_TRUE(yqtest::ResetPeakRss());
    const long rssBefore = yqtest::RssKb();
    ASSERT_TRUE(cef.SendMessageToWeb(0, "go", "", "go", "", 0));
    const QString large = QString("OnInvokeMethod GetSystemInfo <%1 units>").arg(30 * 1024 * 1024);
    EXPECT_TRUE(ui.Until([&] { return Delegate().Count(large) == 5 || Terminations() > 0; }, yqtest::ScaledMs(60000)));
    const long peakMiB = (yqtest::PeakRssKb() - rssBefore) / 1024;
    const size_t decodedOnUi = BrowserEngineControl::LargestMessageDecodedOnUiThread();
    std::cout << "[ measure  ] five calls of 30 MiB: " << Delegate().Count(large)
              << " arrived, largest message decoded on the UI thread " << decodedOnUi << " bytes, peak RSS +" << peakMiB
              << " MiB\n";
    EXPECT_GE(Delegate().Count(large), 2);
    EXPECT_LE(decodedOnUi, size_t(256 * 1024));
    if (Delegate().Count(large) < 5) {
        EXPECT_NE(std::string::npos, m_engine.Log().find("wait to be taken")) << "ended for another reason";
    }
}

// Twenty page calls of 60 MiB while the UI thread does not come back to its
// loop: the renderer is ended once what waits passes the bound, and what it
// sent beyond is never read.
TEST_F(YqCefRendererBounds, CallsPilingUpForABusyUiThreadEndTheirRenderer) {
    Write("flood.html", CallsOnGo(20, 60));
    YqCef &cef = Open("flood.html");
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Delegate().Saw("OnInvokeMethod GetSystemInfo ready"); }, 20000));
    const pid_t renderer = Renderer();
    const int pidfd = int(syscall(SYS_pidfd_open, renderer, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_TRUE(yqtest::ResetPeakRss());
    const long rssBefore = yqtest::RssKb();
    ASSERT_TRUE(cef.SendMessageToWeb(0, "go", "", "go", "", 0));
    // Busy: no event is processed until the renderer has gone.
    pollfd gone{pidfd, POLLIN, 0};
    const int ready = poll(&gone, 1, yqtest::ScaledMs(60000));
    const long busyPeakMiB = (yqtest::PeakRssKb() - rssBefore) / 1024;
    close(pidfd);
    ASSERT_EQ(1, ready) << "the renderer is still there";
    UiLoop ui;
    ASSERT_TRUE(ui.Until([&] { return Terminations() == 1; }, yqtest::ScaledMs(20000)));
    const long peakMiB = (yqtest::PeakRssKb() - rssBefore) / 1024;
    const int arrived = Delegate().Count("OnInvokeMethod GetSystemInfo <");
    std::cout << "[ measure  ] twenty calls of 60 MiB to a busy UI thread: " << arrived << " arrived, peak RSS +"
              << busyPeakMiB << " MiB while busy, +" << peakMiB << " MiB in all\n";
    EXPECT_LE(arrived, 1) << "more waited for the UI thread than the bound";
    EXPECT_NE(std::string::npos, m_engine.Log().find("wait to be taken"));
}
