/*
 * Decides, for a sender that the cached stage list does not name, whether the cached list answers,
 * a fetch runs now, or the caller waits for a fetch that is near. FetchStarted and Missed record
 * the state that Next only reads.
 */
#include "YqImListLookup.h"

#include <algorithm>

void YqImListLookup::SetIntervalMs(int ms) {
    m_interval = std::chrono::milliseconds(ms > 0 ? ms : kDefaultIntervalMs);
}

YqImListLookup::Step YqImListLookup::Next(const std::string &sender, Clock::time_point received, Clock::time_point now,
                                          Clock::time_point &waitUntil) const {
    if (m_bFetched && m_lastFetch > received) {
        return Step::Answered;
    }
    const bool missedLately =
        std::any_of(m_missed.begin(), m_missed.end(), [&](const std::pair<std::string, Clock::time_point> &entry) {
            // A miss counts only within one interval: with a 1000 ms interval, a miss 400 ms ago
            // answers, but one 1000 ms ago does not.
            return entry.first == sender && now - entry.second < m_interval;
        });
    if (missedLately) {
        return Step::Answered;
    }
    if (!m_bFetched || now - m_lastFetch >= m_interval) {
        return Step::Fetch;
    }
    waitUntil = m_lastFetch + m_interval;
    // For example, with a 3000 ms interval and the last fetch 500 ms ago, waitUntil is 2500 ms
    // ahead, which is more than kMaxHoldMs, so the result is Answered; with the defaults the hold
    // never exceeds 1000 ms, so the result is Wait.
    return waitUntil - now > std::chrono::milliseconds(kMaxHoldMs) ? Step::Answered : Step::Wait;
}

void YqImListLookup::FetchStarted(Clock::time_point at) {
    m_bFetched = true;
    m_lastFetch = at;
}

void YqImListLookup::Missed(const std::string &sender, Clock::time_point at) {
    // Entries older than one interval are dropped from the front, and so is the oldest while 64
    // are held, so the deque never grows past kMaxMissed.
    while (!m_missed.empty() && (at - m_missed.front().second >= m_interval || m_missed.size() >= kMaxMissed)) {
        m_missed.pop_front();
    }
    m_missed.emplace_back(sender, at);
}

void YqImListLookup::Clear() {
    m_bFetched = false;
    m_lastFetch = Clock::time_point();
    m_missed.clear();
}
