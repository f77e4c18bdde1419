/*
 * Keeps, under one mutex, the record of every SDK call and a queue of armed failures for each
 * function name. Arm appends one failure per requested time, and Take pops them in the order they
 * were armed, so arming three times fails the next three calls to that function.
 */
#include "ImCallLog.h"

#include <cstdio>
#include <utility>

ImCallLog &ImCallLog::Instance() {
    // Never destroyed: callers' static destructors may still call the SDK.
    static ImCallLog *log = new ImCallLog();
    return *log;
}

void ImCallLog::Record(const std::string &function, std::vector<std::string> args) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(ImSdkControl::Call{function, std::move(args)});
}

std::vector<ImSdkControl::Call> ImCallLog::Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so callers read it without holding the lock.
    return m_calls;
}

void ImCallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void ImCallLog::Arm(const std::string &function, const Failure &failure, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A times of zero or less arms nothing.
    for (int i = 0; i < times; ++i) {
        m_failures[function].push_back(failure);
    }
}

bool ImCallLog::Take(const std::string &function, Failure &failure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_failures.find(function);
    // A queue emptied by earlier takes stays in the map and counts as no failure.
    if (it == m_failures.end() || it->second.empty()) {
        return false;
    }
    failure = it->second.front();
    it->second.pop_front();
    return true;
}

void ImCallLog::Disarm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
}

std::string ImCallLog::Text(const char *text) {
    return text ? std::string(text) : std::string("<null>");
}

std::string ImCallLog::Pointer(const void *pointer) {
    if (!pointer) {
        return "<null>";
    }
    char buffer[32];
    // The buffer is ample for the "%p" text of one address.
    std::snprintf(buffer, sizeof(buffer), "%p", pointer);
    return buffer;
}
