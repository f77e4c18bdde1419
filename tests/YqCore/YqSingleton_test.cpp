/*
 * Checks that the YqSingleton base builds its derived class only once when sixteen threads call
 * GetInstance at the same time. Each thread writes the pointer it got into its own slot. After the
 * joins, every slot, the constructor counter and the value set in the constructor are compared
 * with one later GetInstance result.
 */
#include "YqSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructed{0};

class Counted : public YqSingleton<Counted> {
    // The friend declaration lets the base template reach the protected constructor and
    // destructor, so other code cannot build a Counted directly.
    friend class YqSingleton<Counted>;

public:
    int value = 0;

protected:
    Counted() {
        ++g_constructed;
        value = 42;
    }
    ~Counted() override = default;
};

} // namespace

TEST(YqSingleton, OneInstanceConstructedOnceAcrossThreads) {
    std::vector<Counted *> seen(16, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of seen, so the vector needs no lock.
        threads.emplace_back([&seen, i] { seen[i] = Counted::GetInstance(); });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (Counted *p : seen) {
        EXPECT_EQ(p, Counted::GetInstance());
    }
    EXPECT_EQ(g_constructed.load(), 1);
    EXPECT_EQ(Counted::GetInstance()->value, 42);
}
