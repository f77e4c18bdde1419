// A quit asked for from another thread while the renderer's loop ends must
// never write into a descriptor the loop has closed: the number is reused at
// once by whatever the process opens next.
#include "RenderProcess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Runs one renderer loop on a copy of the channel; the quit asked for before
// it started ends it at once. Then a pipe takes the two lowest free numbers:
// the channel copy's and the loop's own wake-up descriptor's. Returns the
// bytes a late quit wrote into that pipe.
ssize_t StrayBytesAfterOneLoop(int channel) {
    const int copy = dup(channel);
    EXPECT_GE(copy, 0);
    {
        browser_engine::RenderProcess renderer(copy, nullptr);
        EXPECT_EQ(0, renderer.Run());
    }
    int ends[2] = {-1, -1};
    EXPECT_EQ(0, pipe2(ends, O_CLOEXEC | O_NONBLOCK));
    // A quit still in flight gets a moment to land.
    std::this_thread::yield();
    char buffer[64];
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    close(ends[0]);
    close(ends[1]);
    return n > 0 ? n : 0;
}

TEST(RenderProcessQuit, QuitsFromAnotherThreadNeverReachADescriptorOpenedAfterTheLoop) {
    int argc = 1;
    char name[] = "renderer";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    int channel[2] = {-1, -1};
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel));
    std::atomic<bool> stop{false};
    std::thread quitter([&stop] {
        while (!stop.load()) {
            CefQuitMessageLoop();
        }
    });
    ssize_t stray = 0;
    for (int i = 0; i < 3000 && stray == 0; ++i) {
        stray += StrayBytesAfterOneLoop(channel[0]);
    }
    stop = true;
    quitter.join();
    close(channel[0]);
    close(channel[1]);
    EXPECT_EQ(0, stray);
}

} // namespace
