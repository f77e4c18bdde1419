#pragma once

// Which refused page calls reach the log: a page that calls in a loop would
// otherwise write a line for each call. The first refusal of each document
// for each reason (a page that is replaced and calls on is refused first
// for its origin, then for being replaced) is logged in full; later ones are
// counted, and a document's count is logged at most once a period.

#include "YqCefExport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class YQCEF_EXPORT PageCallRefusals {
public:
    using Clock = std::chrono::steady_clock;

    // Refusals of one document not logged yet.
    struct Count {
        int64_t document = 0;
        uint64_t refused = 0;
    };

    // At most maxDocuments are remembered; the one used least recently makes
    // room for a new one (its count, if any, falls due at once).
    explicit PageCallRefusals(size_t maxDocuments = 64, Clock::duration period = std::chrono::seconds(1));

    // One more refusal of document for reason (0 to 31) at now: true when
    // it is the document's first for that reason, to be logged in full.
    // Counts that fall due now are added to due.
    bool Refused(int64_t document, unsigned reason, Clock::time_point now, std::vector<Count> &due);

    // The counts whose period has passed by now, taken out.
    std::vector<Count> TakeDue(Clock::time_point now);

    // When the next count falls due; none while no count waits.
    std::optional<Clock::time_point> NextDue() const;

    // Every waiting count, whatever the time (the handler is going).
    std::vector<Count> TakeAll();

    size_t DocumentCount() const { return m_documents.size(); }

private:
    struct Entry {
        Clock::time_point lastLine; // of the document's last line
        Clock::time_point lastUse;
        uint64_t pending = 0;
        uint32_t reasons = 0; // logged in full
    };

    void MakeRoom(std::vector<Count> &due);
    static void TakeCount(int64_t document, Entry &entry, Clock::time_point now, std::vector<Count> &due);

    size_t m_maxDocuments;
    Clock::duration m_period;
    std::unordered_map<int64_t, Entry> m_documents;
};
