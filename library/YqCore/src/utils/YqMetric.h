#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// One named metric: a counter or value and a few text keys that change
// often, with the snapshot at the last report (last anchor) beside the one
// that the owner updates (current anchor). Once a second the metric manager
// hands both to the metric's schedule, which decides whether the change is
// worth a report; when it reports (returns true) the current anchor becomes
// the last one.
class YQCORE_API YqMetric {
public:
    struct Anchor {
        int64_t nTime = 0; // whole seconds of the metric clock at the last change or evaluation
        std::map<std::string, std::string> mapKeys;
        int32_t nValue = 0;
    };
    using Schedule = std::function<bool(const Anchor &last, const Anchor &current)>;

    // The name is the manager's key for the metric; the metric does not keep it.
    explicit YqMetric(const std::string &name);
    virtual ~YqMetric();
    YqMetric(const YqMetric &) = delete;
    YqMetric &operator=(const YqMetric &) = delete;

    void Inc();
    void Dec();
    void Set(int n);
    void SetKey(const std::string &key, const std::string &value);
    void SetSchedule(Schedule schedule);
    // Both anchors back to zero and no keys; the schedule is dropped.
    void Reset();

private:
    friend class YqMetricMgr;

    // Seconds of the metric clock; the caller holds Mutex().
    static int64_t Now();
    // The clock that Now reads; guarded by Mutex().
    static std::function<int64_t()> &Clock();
    // Serialises every metric's anchors and schedule with the manager's map:
    // owners change metrics on SDK and worker threads while the manager's
    // timer evaluates them on the main thread.
    static std::mutex &Mutex();

    Anchor m_lastAnchor;
    Anchor m_currentAnchor;
    Schedule m_schedule;
    // Counts resets, so that an evaluation that ran outside the lock does
    // not write its result into anchors cleared meanwhile.
    uint64_t m_nGeneration = 0;
};
