// The engine may drop its last reference to a browser handler on any of its
// threads (a resource job ending, a posted task run): by then nothing of the
// main thread's event delivery may reach the handler. Under ThreadSanitizer
// a handler still filtering the main thread's events shows as the main
// thread's read racing with the engine thread's free.
#include "BrowserHandler.h"
#include "BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

TEST(BrowserHandlerLifetime, TheEngineDropsTheLastReferenceWhileTheMainThreadDeliversEvents) {
    ASSERT_NE(cef_test::WidgetApp(), nullptr);
    CefRefPtr<BrowserHandler> handler(new BrowserHandler());
    handler->SetOffScreen(true);
    // Relaxed on purpose: like the engine's own threads, the dropping thread
    // is not ordered after what the main thread does meanwhile.
    std::atomic<bool> delivered{false};
    std::thread engine([held = handler, &delivered]() mutable {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!delivered.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        held = nullptr;
    });
    handler = nullptr;

    QObject receiver;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    delivered.store(true, std::memory_order_relaxed);
    engine.join();
    EXPECT_TRUE(delivered.load());
}
