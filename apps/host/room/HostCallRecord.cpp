/*
 * Keeps the ordered call lines of a recording view under one mutex and lets a caller block until
 * enough lines with a prefix exist. WaitFor counts the lines already present into a Waiter on its
 * stack and registers it. Record increments each matching waiter's count and notifies only when
 * one reaches its need. Clear empties the lines and resets every waiter's count.
 */
#include "HostCallRecord.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

std::vector<std::string> HostCallRecord::Calls() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    // Returns a copy, so callers iterate without holding the lock.
    return m_calls;
}

std::vector<std::string> HostCallRecord::CallsOf(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &call : Calls()) {
        // A starts-with test: an empty prefix matches every line.
        if (call.rfind(prefix, 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

bool HostCallRecord::WaitFor(const std::string &prefix, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_recordMutex);
    // The Waiter refers to the caller's prefix, which outlives it because it is unregistered
    // before WaitFor returns.
    Waiter waiter{prefix, count, 0};
    for (const std::string &call : m_calls) {
        waiter.have += Matches(call, prefix) ? 1 : 0;
    }
    m_waiters.push_back(&waiter);
    // A count of 0, or enough lines already there, returns true at once. The predicate also guards
    // against spurious wake-ups.
    const bool arrived = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [&waiter] { return waiter.have >= waiter.need; });
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &waiter));
    return arrived;
}

void HostCallRecord::Clear() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_calls.clear();
    // A WaitFor still waiting after Clear needs its full count of new lines.
    for (Waiter *waiter : m_waiters) {
        waiter->have = 0;
    }
}

void HostCallRecord::Record(std::string line) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        for (Waiter *waiter : m_waiters) {
            // Comparing with == wakes a waiter once, on the call that completes it. For example,
            // need 3 with 1 line present: the second match gives 2 and no wake-up, the third gives
            // 3 and wakes it.
            if (Matches(line, waiter->prefix) && ++waiter->have == waiter->need) {
                wake = true;
            }
        }
        m_calls.push_back(std::move(line));
    }
    if (wake) {
        m_changed.notify_all();
    }
}

std::string HostCallRecord::Line(const char *name, std::initializer_list<std::string> args) {
    // Sized once: a message text argument runs to hundreds of bytes.
    const size_t nameSize = std::strlen(name);
    // Two bytes for the parentheses and two per argument for ", ", one separator more than is
    // used. For Line("Name", {"a", "b"}), 12 bytes are reserved for the 10 of "Name(a, b)".
    size_t size = nameSize + 2;
    for (const std::string &arg : args) {
        size += arg.size() + 2;
    }
    std::string line;
    line.reserve(size);
    line.append(name, nameSize).append(1, '(');
    bool first = true;
    for (const std::string &arg : args) {
        if (!first) {
            line.append(", ");
        }
        line.append(arg);
        first = false;
    }
    return line.append(1, ')');
}
