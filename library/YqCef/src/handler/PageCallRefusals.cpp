/*
 * Tracks refused page calls per document id. For each document it keeps which reasons were already
 * logged in full, how many later refusals still wait for a count line, and when its last line and
 * last use were. Refused records one refusal and may take a count out at once. TakeDue and NextDue
 * serve a timer for documents that stopped calling, and TakeAll flushes everything. Every count
 * leaves through TakeCount, which resets it and restarts the document's period.
 */
#include "PageCallRefusals.h"

#include <algorithm>

// A limit of 0 becomes 1, so MakeRoom always has room for the new document.
PageCallRefusals::PageCallRefusals(size_t maxDocuments, Clock::duration period)
    : m_maxDocuments(std::max<size_t>(maxDocuments, 1)), m_period(period) {}

bool PageCallRefusals::Refused(int64_t document, unsigned reason, Clock::time_point now, std::vector<Count> &due) {
    // Reasons above 31 wrap around, so reason 33 shares a bit with reason 1.
    const uint32_t bit = uint32_t(1) << (reason % 32);
    auto found = m_documents.find(document);
    if (found == m_documents.end()) {
        MakeRoom(due);
        // A new entry starts its period now, so its first count line can come at the earliest one
        // period after its first refusal.
        found = m_documents.emplace(document, Entry{now, now, 0, 0}).first;
    }
    Entry &entry = found->second;
    entry.lastUse = now;
    if ((entry.reasons & bit) == 0) {
        entry.reasons |= bit;
        return true;
    }
    ++entry.pending;
    // Example with a 1 s period: a full line at 0 s, then refusals at 0.2 s and 0.5 s leave
    // pending at 2. A refusal at 1.1 s raises pending to 3, takes the count out and sets lastLine
    // to 1.1 s.
    if (now - entry.lastLine >= m_period) {
        TakeCount(document, entry, now, due);
    }
    return false;
}

std::vector<PageCallRefusals::Count> PageCallRefusals::TakeDue(Clock::time_point now) {
    std::vector<Count> due;
    for (auto &[document, entry] : m_documents) {
        if (entry.pending != 0 && now - entry.lastLine >= m_period) {
            TakeCount(document, entry, now, due);
        }
    }
    return due;
}

std::optional<PageCallRefusals::Clock::time_point> PageCallRefusals::NextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto &[document, entry] : m_documents) {
        if (entry.pending != 0 && (!next || entry.lastLine + m_period < *next)) {
            next = entry.lastLine + m_period;
        }
    }
    return next;
}

std::vector<PageCallRefusals::Count> PageCallRefusals::TakeAll() {
    std::vector<Count> due;
    for (auto &[document, entry] : m_documents) {
        if (entry.pending != 0) {
            // lastLine serves as the time here, so flushing needs no clock and leaves every period
            // where it was.
            TakeCount(document, entry, entry.lastLine, due);
        }
    }
    return due;
}

void PageCallRefusals::MakeRoom(std::vector<Count> &due) {
    if (m_documents.size() < m_maxDocuments) {
        return;
    }
    // The least recently used document is evicted, found by a linear scan.
    const auto oldest = std::min_element(m_documents.begin(), m_documents.end(), [](const auto &a, const auto &b) {
        return a.second.lastUse < b.second.lastUse;
    });
    if (oldest->second.pending != 0) {
        due.push_back({oldest->first, oldest->second.pending});
    }
    m_documents.erase(oldest);
}

void PageCallRefusals::TakeCount(int64_t document, Entry &entry, Clock::time_point now, std::vector<Count> &due) {
    due.push_back({document, entry.pending});
    entry.pending = 0;
    entry.lastLine = now;
}
