/*
 * Keeps a thread-safe list of call lines. Record appends under m_recordMutex and wakes m_changed.
 * Calls copies the list, and CallsOf filters that copy. WaitFor blocks until enough lines with a
 * prefix exist. Clear empties the list and bumps m_clears so that waiters start counting again.
 */
#include "HostCallRecord.h"

#include <chrono>

std::vector<std::string> HostCallRecord::Calls() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_calls;
}

std::vector<std::string> HostCallRecord::CallsOf(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &call : Calls()) {
        // An rfind anchored at position 0 is true only when the call starts with prefix.
        if (call.rfind(prefix, 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

bool HostCallRecord::WaitFor(const std::string &prefix, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_recordMutex);
    // Each wake-up looks only at the calls recorded since the last one, so
    // that waiting for many calls costs one pass, not one pass per call.
    size_t seen = 0;
    size_t n = 0;
    // The clear count at entry; a change tells the predicate that earlier counts no longer hold.
    uint64_t clears = m_clears;
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (clears != m_clears) {
            clears = m_clears; // cleared meanwhile: count again
            seen = 0;
            n = 0;
        }
        for (; seen < m_calls.size(); ++seen) {
            n += m_calls[seen].compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        // A count of 0 is met at once, before any wait.
        return n >= count;
    });
}

void HostCallRecord::Clear() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_calls.clear();
    ++m_clears;
}

void HostCallRecord::Record(const std::string &line) {
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_calls.push_back(line);
    }
    // Notifies after the lock is released, so woken waiters do not block straight away on the
    // mutex.
    m_changed.notify_all();
}

// For example, name "open" with args {"a", "b"} gives "open(a, b)", and no args gives "open()".
std::string HostCallRecord::Line(const char *name, std::initializer_list<std::string> args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (const std::string &arg : args) {
        line += (first ? "" : ", ") + arg;
        first = false;
    }
    return line + ")";
}
