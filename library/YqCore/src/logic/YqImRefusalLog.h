#pragma once

#include "YqCoreExport.h"

#include <chrono>
#include <string>
#include <vector>

// The warnings of refused IM commands: a sender's first refusal in full,
// then how many more at most once a second. Only so many senders are
// followed one by one; refusals of the others are counted together, so that
// endless forged senders neither grow this state nor flood the log. Used on
// one thread.
class YQCORE_API YqImRefusalLog {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kMaxSenders = 64;
    static constexpr int kCountEveryMs = 1000;
    // A followed sender quiet this long makes room for another one.
    static constexpr int kForgetMs = 60000;

    void Refused(const char *command, const std::string &sender, Clock::time_point now);
    // Writes the counts that are due; with force every count, as when the session ends.
    void Flush(Clock::time_point now, bool force = false);
    // When the next count is due; the clock's maximum when none waits.
    Clock::time_point NextDue() const { return m_nextDue; }
    size_t FollowedSenders() const { return m_senders.size(); }
    void Clear();

private:
    struct Sender {
        std::string strId;
        int nPending = 0;
        Clock::time_point lastLine; // the last line about this sender
        Clock::time_point lastSeen;
    };
    bool MakeRoom(Clock::time_point now);
    void Due(Clock::time_point lastLine);

    std::vector<Sender> m_senders;
    int m_nOthers = 0; // refusals of senders not followed, not yet written
    Clock::time_point m_othersLine;
    Clock::time_point m_nextDue = Clock::time_point::max();
};
