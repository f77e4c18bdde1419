#pragma once

#include "YqCoreExport.h"

#include <chrono>
#include <deque>
#include <string>
#include <utility>

// When the room's stage list is fetched again for a sender the cached list
// does not name (a teacher who just came in). Strangers cost at most one
// fetch an interval and never shut out a teacher who comes later: a fetch
// that started after a message arrived answers it, a sender a fetch missed
// within the interval is answered by that fetch again, and any other message
// waits for the next fetch when that is near. Used on one thread.
class YQCORE_API YqImListLookup {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kDefaultIntervalMs = 1000;
    // Longest a message is held for the next fetch; a fetch further off is
    // not waited for and the cached list answers.
    static constexpr int kMaxHoldMs = 1000;
    // Senders remembered as missed by a fetch of the last interval.
    static constexpr size_t kMaxMissed = 64;

    enum class Step {
        Answered, // the cached list answers
        Fetch,    // fetch the list now, then it answers
        Wait      // wait until the given time, then ask again
    };

    // Milliseconds between two fetches; 0 or less: the default.
    void SetIntervalMs(int ms);
    // What to do for a sender the cached list does not name, whose message
    // arrived at received.
    Step Next(const std::string &sender, Clock::time_point received, Clock::time_point now,
              Clock::time_point &waitUntil) const;
    // Every fetch of the list, whoever asked for it.
    void FetchStarted(Clock::time_point at);
    // The fetch that started at the given time did not name the sender.
    void Missed(const std::string &sender, Clock::time_point at);
    void Clear();

private:
    Clock::duration m_interval = std::chrono::milliseconds(kDefaultIntervalMs);
    bool m_bFetched = false;
    Clock::time_point m_lastFetch;
    std::deque<std::pair<std::string, Clock::time_point>> m_missed; // oldest first
};
