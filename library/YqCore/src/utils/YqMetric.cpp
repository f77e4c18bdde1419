/*
 * Implements the updates of one metric. Each mutator takes the single static mutex that every
 * metric and the manager share, changes the current anchor and stamps it with the metric clock.
 * Clock and Mutex are function-local statics, so they are created on first use from whichever
 * thread comes first. Reset clears both anchors, drops the schedule and bumps the generation, so
 * that an evaluation already running outside the lock cannot write its result back.
 */
#include "YqMetric.h"

#include "YqLogDef.h"

#include <chrono>

// The name is ignored here; only the manager's map holds it.
YqMetric::YqMetric(const std::string &) {}

YqMetric::~YqMetric() = default;

std::mutex &YqMetric::Mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<int64_t()> &YqMetric::Clock() {
    // Steady seconds: a wall-clock jump would fire or mute the 4 s watchdogs.
    static std::function<int64_t()> clock = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    return clock;
}

int64_t YqMetric::Now() {
    return Clock()();
}

void YqMetric::Inc() {
    std::lock_guard<std::mutex> lock(Mutex());
    ++m_currentAnchor.nValue;
    m_currentAnchor.nTime = Now();
}

void YqMetric::Dec() {
    std::lock_guard<std::mutex> lock(Mutex());
    --m_currentAnchor.nValue;
    m_currentAnchor.nTime = Now();
}

void YqMetric::Set(int n) {
    std::lock_guard<std::mutex> lock(Mutex());
    m_currentAnchor.nValue = n;
    m_currentAnchor.nTime = Now();
}

void YqMetric::SetKey(const std::string &key, const std::string &value) {
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_currentAnchor.nTime = Now();
        // A repeated key overwrites its earlier value, so only the newest value of each key
        // reaches the schedule.
        m_currentAnchor.mapKeys[key] = value;
    }
    // Logging happens after the lock is released, so log output never holds up the shared mutex.
    YQ_LOG_INFO("[YqMetric] 插入%s->%s调度", key.c_str(), value.c_str());
}

void YqMetric::SetSchedule(Schedule schedule) {
    YQ_LOG_INFO("[YqMetric] 启用调度");
    std::lock_guard<std::mutex> lock(Mutex());
    m_schedule = std::move(schedule);
}

void YqMetric::Reset() {
    YQ_LOG_INFO("[YqMetric] 重置调度");
    std::lock_guard<std::mutex> lock(Mutex());
    m_lastAnchor = Anchor();
    m_currentAnchor = Anchor();
    m_schedule = nullptr;
    ++m_nGeneration;
}
