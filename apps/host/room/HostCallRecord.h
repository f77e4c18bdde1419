#pragma once

#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// What a recording view keeps of the calls made on it: one line
// "Name(arg, arg)" a call, in order. The logic layer calls its views from
// the main thread, the OBS queue and the SDK threads, so the record is
// guarded, and a test can wait for a call to arrive.
class HostCallRecord {
public:
    std::vector<std::string> Calls() const;
    // Calls whose line starts with prefix, in order.
    std::vector<std::string> CallsOf(const std::string &prefix) const;
    size_t CountOf(const std::string &prefix) const { return CallsOf(prefix).size(); }
    // Waits until count calls start with prefix; false when the time is up.
    bool WaitFor(const std::string &prefix, size_t count, int timeoutMs) const;
    void Clear();

protected:
    void Record(std::string line);

    // The line of one call and the texts of its arguments.
    static std::string Line(const char *name, std::initializer_list<std::string> args);
    static std::string B(bool value) { return value ? "true" : "false"; }
    static std::string N(long long value) { return std::to_string(value); }

private:
    // One waiting WaitFor: Record counts its calls and wakes it only once it
    // has them all, so that waiting for many calls is no wake-up a call.
    struct Waiter {
        const std::string &prefix;
        size_t need;
        size_t have;
    };

    static bool Matches(const std::string &line, const std::string &prefix) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }

    mutable std::mutex m_recordMutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<Waiter *> m_waiters;
    std::vector<std::string> m_calls;
};
