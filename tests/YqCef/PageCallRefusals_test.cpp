// Which refused page calls reach the log, on a clock the test moves: the
// first of a document in full, then counts at most once a second, nothing
// lost, and a bounded memory of documents.
#include "PageCallRefusals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PageCallRefusals::Clock;

constexpr unsigned kUntrusted = 3;
constexpr unsigned kReplaced = 2;

uint64_t Sum(const std::vector<PageCallRefusals::Count> &counts, int64_t document) {
    uint64_t sum = 0;
    for (const PageCallRefusals::Count &count : counts) {
        sum += count.document == document ? count.refused : 0;
    }
    return sum;
}

// What a run of refusals wrote: full lines, and count lines with their times.
struct Written {
    int full = 0;
    std::vector<std::pair<Clock::time_point, PageCallRefusals::Count>> counts;

    void Add(Clock::time_point at, const std::vector<PageCallRefusals::Count> &due) {
        for (const PageCallRefusals::Count &count : due) {
            counts.emplace_back(at, count);
        }
    }
    uint64_t Counted(int64_t document) const {
        uint64_t sum = 0;
        for (const auto &[at, count] : counts) {
            sum += count.document == document ? count.refused : 0;
        }
        return sum;
    }
};

} // namespace

TEST(PageCallRefusals, ADocumentCallingInALoopGetsOneLineAndACountASecond) {
    PageCallRefusals refusals;
    const Clock::time_point start = Clock::now();
    Written written;
    uint64_t calls = 0;
    // 35,000 refusals over 3.5 s, a second document calling once at 1.5 s;
    // the task that logs waiting counts runs when they fall due.
    for (Clock::time_point now = start; now < start + 3500ms; now += 100us) {
        std::vector<PageCallRefusals::Count> due;
        written.full += refusals.Refused(7, kUntrusted, now, due) ? 1 : 0;
        ++calls;
        if (now == start + 1500ms) {
            written.full += refusals.Refused(8, kUntrusted, now, due) ? 1 : 0;
        }
        written.Add(now, due);
        if (refusals.NextDue() && *refusals.NextDue() <= now) {
            written.Add(now, refusals.TakeDue(now));
        }
    }
    EXPECT_EQ(written.full, 2); // one for each document
    ASSERT_EQ(written.counts.size(), 3u);
    for (size_t i = 0; i < written.counts.size(); ++i) {
        EXPECT_EQ(written.counts[i].second.document, 7);
        const Clock::time_point previous = i == 0 ? start : written.counts[i - 1].first;
        EXPECT_GE(written.counts[i].first - previous, 1s) << i;
    }
    // The rest falls due a second after the last count, and none is lost.
    const std::optional<Clock::time_point> next = refusals.NextDue();
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, written.counts.back().first + 1s);
    EXPECT_TRUE(refusals.TakeDue(*next - 1ms).empty());
    written.Add(*next, refusals.TakeDue(*next));
    EXPECT_EQ(written.Counted(7), calls - 1);
    EXPECT_EQ(written.Counted(8), 0u);
    EXPECT_FALSE(refusals.NextDue());
}

TEST(PageCallRefusals, EachReasonOfADocumentIsWrittenOnceInFull) {
    PageCallRefusals refusals;
    const Clock::time_point now = Clock::now();
    std::vector<PageCallRefusals::Count> due;
    // A foreign page refused for its origin, then replaced and calling on.
    const struct {
        int64_t document;
        unsigned reason;
        bool full;
    } cases[] = {
        {7, kUntrusted, true}, {7, kUntrusted, false}, {7, kReplaced, true},
        {7, kReplaced, false}, {9, kReplaced, true},   {7, kUntrusted, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refusals.Refused(c.document, c.reason, now, due), c.full) << c.document << " " << c.reason;
    }
    EXPECT_TRUE(due.empty());
    const std::vector<PageCallRefusals::Count> all = refusals.TakeAll();
    EXPECT_EQ(Sum(all, 7), 3u);
    EXPECT_EQ(Sum(all, 9), 0u);
}

TEST(PageCallRefusals, EndlessNewDocumentsKeepTheMemoryBoundAndLoseNoCount) {
    constexpr size_t kMax = 64;
    PageCallRefusals refusals(kMax);
    Clock::time_point now = Clock::now();
    std::vector<PageCallRefusals::Count> due;
    constexpr int64_t kDocuments = 10000;
    int full = 0;
    for (int64_t document = 1; document <= kDocuments; ++document) {
        for (int call = 0; call < 3; ++call) {
            full += refusals.Refused(document, kUntrusted, now, due) ? 1 : 0;
            now += 1us;
        }
        EXPECT_LE(refusals.DocumentCount(), kMax);
    }
    EXPECT_EQ(full, kDocuments);
    const std::vector<PageCallRefusals::Count> rest = refusals.TakeAll();
    due.insert(due.end(), rest.begin(), rest.end());
    EXPECT_EQ(due.size(), size_t(kDocuments));
    uint64_t total = 0;
    for (const PageCallRefusals::Count &count : due) {
        EXPECT_EQ(count.refused, 2u) << count.document;
        total += count.refused;
    }
    EXPECT_EQ(total, uint64_t(2 * kDocuments));

    // The one called on stays remembered while others come and go.
    PageCallRefusals busy(kMax);
    EXPECT_TRUE(busy.Refused(1, kUntrusted, now, due));
    for (int64_t document = 2; document < 1000; ++document) {
        busy.Refused(document, kUntrusted, now += 1us, due);
        EXPECT_FALSE(busy.Refused(1, kUntrusted, now += 1us, due)) << document;
    }
}
