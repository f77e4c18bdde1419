// The message pump under a real Qt loop: requested delays, the periodic
// timer, requests from other threads, and its end.
#include "BrowserEngineControl.h"
#include "CefTestSupport.h"
#include "ClientApp.h"
#include "MessageLoopPumpObject.h"
#include "cef_task.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

int Work() {
    return BrowserEngineControl::WorkCount();
}

class YqCefPumpTest : public testing::Test {
protected:
    void SetUp() override {
        cef_test::QtApp();
        BrowserEngineControl::Reset();
    }
    void TearDown() override {
        cef_shutdown();
        BrowserEngineControl::Reset();
    }
    // Starts the engine on this thread with app, as the manager does.
    static bool StartEngine(const CefRefPtr<ClientApp> &app) {
        cef_settings_t settings{};
        settings.external_message_pump = 1;
        settings.browser_subprocess_path = CefString(cef_test::TestChildPath());
        return cef_initialize(CefMainArgs(), settings, app.get(), nullptr);
    }
};

} // namespace

TEST_F(YqCefPumpTest, RequestedDelaysAddOneRunEach) {
    MessageLoopPumpObject pump; // timer not started: only requests run the loop
    const int start = Work();
    emit pump.sigProcess(0);
    EXPECT_EQ(start, Work()) << "queued until the loop takes it";
    QCoreApplication::processEvents();
    EXPECT_EQ(start + 1, Work());
    emit pump.sigProcess(-5);
    QCoreApplication::processEvents();
    EXPECT_EQ(start + 2, Work());

    QElapsedTimer timer;
    timer.start();
    emit pump.sigProcess(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(start + 2, Work()) << "not before its delay";
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Work() == start + 3; }));
    EXPECT_GE(timer.elapsed(), 49);
    // Two requests are two runs; nothing is merged.
    emit pump.sigProcess(1);
    emit pump.sigProcess(1);
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Work() == start + 5; }));
}

TEST_F(YqCefPumpTest, PeriodicRunsWithoutRequestsUntilStopped) {
    MessageLoopPumpObject pump;
    pump.Start();
    EXPECT_TRUE(pump.IsActive());
    const int start = Work();
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Work() >= start + 3; }));
    pump.Stop();
    EXPECT_FALSE(pump.IsActive());
    const int stopped = Work();
    emit pump.sigProcess(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped, Work()) << "requests after the end do nothing";
}

TEST_F(YqCefPumpTest, PumpMadeOffTheMainThreadLivesOnIt) {
    CefRefPtr<ClientApp> app = new ClientApp("", nullptr);
    EXPECT_EQ(nullptr, app->Pump());
    std::thread requester([&] { app->OnScheduleMessagePumpWork(0); });
    requester.join();
    MessageLoopPumpObject *pump = app->Pump();
    ASSERT_NE(nullptr, pump);
    EXPECT_EQ(QCoreApplication::instance()->thread(), pump->thread());
    // Its timer starts once the main loop runs, and it keeps working.
    ASSERT_TRUE(cef_test::SpinUntil([&] { return pump->IsActive(); }));
    const int start = Work();
    ASSERT_TRUE(cef_test::SpinUntil([&] { return Work() >= start + 2; }));
    // Later requests use the same object.
    app->OnScheduleMessagePumpWork(0);
    EXPECT_EQ(pump, app->Pump());
    app->StopPump();
    EXPECT_FALSE(pump->IsActive());
}

TEST_F(YqCefPumpTest, ConcurrentPumpRequests) {
    CefRefPtr<ClientApp> app = new ClientApp("", nullptr);
    ASSERT_TRUE(StartEngine(app));
    constexpr int kThreads = 8;
    constexpr int kPosts = 100;
    std::atomic<int> ranOnMain{0};
    std::atomic<int> ranElsewhere{0};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                // Each post asks for pump work from this thread; so does the IO thread's.
                CefPostTask(TID_UI, [&] { (std::this_thread::get_id() == mainThread ? ranOnMain : ranElsewhere)++; });
                CefPostTask(TID_IO, [&] {
                    CefPostTask(TID_UI,
                                [&] { (std::this_thread::get_id() == mainThread ? ranOnMain : ranElsewhere)++; });
                });
                app->OnScheduleMessagePumpWork(i % 3 == 0 ? 1 : 0);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(cef_test::SpinUntil([&] { return ranOnMain.load() == 2 * kThreads * kPosts; }));
    EXPECT_EQ(0, ranElsewhere.load());
    EXPECT_EQ(0, BrowserEngineControl::WorkOffUiThreadCount());
    EXPECT_EQ(QCoreApplication::instance()->thread(), app->Pump()->thread());
    app->StopPump();
}

TEST_F(YqCefPumpTest, TheApplicationObjectReleasesItsPump) {
    // The last reference dropped on the pump's thread deletes it at once.
    CefRefPtr<ClientApp> app = new ClientApp("", nullptr);
    app->OnScheduleMessagePumpWork(0);
    QPointer<MessageLoopPumpObject> pump = app->Pump();
    ASSERT_FALSE(pump.isNull());
    app = nullptr;
    EXPECT_TRUE(pump.isNull()) << "released with the application object";

    // Dropped on another thread (an engine thread may hold the last
    // reference), it is deleted by the pump's own loop.
    app = new ClientApp("", nullptr);
    app->OnScheduleMessagePumpWork(0);
    pump = app->Pump();
    ASSERT_FALSE(pump.isNull());
    std::thread dropper([moved = std::move(app)]() mutable { moved = nullptr; });
    dropper.join();
    EXPECT_FALSE(pump.isNull()) << "not deleted off its thread";
    ASSERT_TRUE(cef_test::SpinUntil([&] {
        // Outside a running loop, deferred deletions wait for an explicit turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pump.isNull();
    }));
}
