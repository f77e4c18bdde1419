// The host's log watch: it finds the self-check's code in lines logged on
// any thread, hands every line on to the handler that was there before, and
// gives the log back when it ends while other threads go on logging.
#include "HostLogWatch.h"

#include <gtest/gtest.h>
#include <util/base.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <thread>
#include <vector>

namespace {

// The handler in place before a watch: counts what it is handed.
struct Before {
    static void Handler(int, const char *, va_list, void *param) { ++static_cast<Before *>(param)->lines; }
    std::atomic<int> lines{0};
};

class LogWatch : public testing::Test {
protected:
    void SetUp() override {
        base_get_log_handler(&m_original, &m_originalParam);
        base_set_log_handler(&Before::Handler, &m_before);
    }
    void TearDown() override { base_set_log_handler(m_original, m_originalParam); }

    static void LogCheck(int code) { blog(LOG_INFO, "[EnterRoom] 进房状态自检 code = %d", code); }

    // The handler and its parameter now in place.
    static std::pair<log_handler_t, void *> Current() {
        std::pair<log_handler_t, void *> current;
        base_get_log_handler(&current.first, &current.second);
        return current;
    }

    Before m_before;
    log_handler_t m_original = nullptr;
    void *m_originalParam = nullptr;
};

TEST_F(LogWatch, KeepsTheCheckCodeOfAnyThreadAndPassesEveryLineOn) {
    {
        HostLogWatch watch;
        EXPECT_EQ(-1, watch.CheckCode());
        std::thread([] { LogCheck(7); }).join();
        EXPECT_EQ(7, watch.CheckCode());
        EXPECT_EQ(1, watch.CheckCount());
        // Other lines, also one naming the self-check without its code.
        blog(LOG_INFO, "[EnterRoom] 进房状态自检 starts");
        blog(LOG_WARNING, "something else %d", 1);
        EXPECT_EQ(1, watch.CheckCount());
        LogCheck(0);
        EXPECT_EQ(0, watch.CheckCode());
        EXPECT_EQ(2, watch.CheckCount());
        watch.Reset();
        EXPECT_EQ(-1, watch.CheckCode());
        EXPECT_EQ(0, watch.CheckCount());
        EXPECT_EQ(4, m_before.lines.load());
    }
    // The log is handed back as it was.
    EXPECT_EQ(Current(), std::make_pair(&Before::Handler, static_cast<void *>(&m_before)));
    HostLogWatch later;
    EXPECT_EQ(-1, later.CheckCode()) << "a new watch starts empty";
}

// Watches start and end, each in its own scope, while other threads log: a
// line on its way through the handler as a watch ends must not reach into
// that watch, nor into the next one before it is set up.
TEST_F(LogWatch, WatchesComeAndGoWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 3; ++i) {
        loggers.emplace_back([&stop] {
            while (!stop.load()) {
                blog(LOG_DEBUG, "a line of a busy thread");
                LogCheck(99);
            }
        });
    }
    // The rounds start once the busy threads are logging (the last check
    // counts their lines beside the rounds' own).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_before.lines.load() == 0 && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 300; ++round) {
        HostLogWatch watch;
        watch.Reset();
        LogCheck(round);
        // The busy threads' checks may come after this one, never before the reset.
        const int code = watch.CheckCode();
        EXPECT_TRUE(code == round || code == 99) << round << ": " << code;
    }
    stop = true;
    for (std::thread &logger : loggers) {
        logger.join();
    }
    EXPECT_EQ(Current(), std::make_pair(&Before::Handler, static_cast<void *>(&m_before)));
    EXPECT_GT(m_before.lines.load(), 300);
}

} // namespace
