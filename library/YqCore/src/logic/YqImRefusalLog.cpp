#include "YqImRefusalLog.h"

#include "YqLogDef.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kCountEvery(YqImRefusalLog::kCountEveryMs);

} // namespace

void YqImRefusalLog::Refused(const char *command, const std::string &sender, Clock::time_point now) {
    Flush(now);
    const auto followed =
        std::find_if(m_senders.begin(), m_senders.end(), [&sender](const Sender &s) { return s.strId == sender; });
    if (followed != m_senders.end()) {
        ++followed->nPending;
        followed->lastSeen = now;
        Due(followed->lastLine);
        return;
    }
    if (m_senders.size() >= kMaxSenders && !MakeRoom(now)) {
        ++m_nOthers;
        Due(m_othersLine);
        return;
    }
    m_senders.push_back(Sender{sender, 0, now, now});
    YQ_LOG_WARN("[TIM] command %s from sender %s refused", command, sender.c_str());
}

void YqImRefusalLog::Flush(Clock::time_point now, bool force) {
    if (!force && now < m_nextDue) {
        return;
    }
    m_nextDue = Clock::time_point::max();
    for (Sender &sender : m_senders) {
        if (sender.nPending == 0) {
            continue;
        }
        if (force || now - sender.lastLine >= kCountEvery) {
            YQ_LOG_WARN("[TIM] %d more commands from sender %s refused", sender.nPending, sender.strId.c_str());
            sender.nPending = 0;
            sender.lastLine = now;
        } else {
            Due(sender.lastLine);
        }
    }
    if (m_nOthers > 0) {
        if (force || now - m_othersLine >= kCountEvery) {
            YQ_LOG_WARN("[TIM] %d more commands from other senders refused", m_nOthers);
            m_nOthers = 0;
            m_othersLine = now;
        } else {
            Due(m_othersLine);
        }
    }
}

void YqImRefusalLog::Clear() {
    m_senders.clear();
    m_nOthers = 0;
    m_othersLine = Clock::time_point();
    m_nextDue = Clock::time_point::max();
}

// A sender with nothing left to write who has been quiet for a while goes.
bool YqImRefusalLog::MakeRoom(Clock::time_point now) {
    const auto quiet = std::find_if(m_senders.begin(), m_senders.end(), [now](const Sender &s) {
        return s.nPending == 0 && now - s.lastSeen >= std::chrono::milliseconds(kForgetMs);
    });
    if (quiet == m_senders.end()) {
        return false;
    }
    m_senders.erase(quiet);
    return true;
}

void YqImRefusalLog::Due(Clock::time_point lastLine) {
    m_nextDue = std::min(m_nextDue, lastLine + kCountEvery);
}
