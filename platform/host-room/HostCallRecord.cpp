#include "HostCallRecord.h"

#include <chrono>

std::vector<std::string> HostCallRecord::Calls() const {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_calls;
}

std::vector<std::string> HostCallRecord::CallsOf(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &call : Calls()) {
        if (call.rfind(prefix, 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

bool HostCallRecord::WaitFor(const std::string &prefix, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_recordMutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const std::string &call : m_calls) {
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n >= count;
    });
}

void HostCallRecord::Clear() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_calls.clear();
}

void HostCallRecord::Record(const std::string &line) {
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_calls.push_back(line);
    }
    m_changed.notify_all();
}

std::string HostCallRecord::Line(const char *name, std::initializer_list<std::string> args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (const std::string &arg : args) {
        line += (first ? "" : ", ") + arg;
        first = false;
    }
    return line + ")";
}
