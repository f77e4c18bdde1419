#pragma once

#include "YqCoreExport.h"
#include "YqMetric.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class QTimer;

// The process-wide owner of the metrics: creates them by name and runs every
// schedule once a second on a Qt timer of the main thread.
class YQCORE_API YqMetricMgr : public QObject {
    Q_OBJECT

public:
    static YqMetricMgr *getInstance();
    // The metric of that name, created on first use; valid until Reset.
    static YqMetric *getMetric(const std::string &name);

    // Starts the one-second timer; call on the main thread, which runs a Qt
    // event loop.
    void Init();
    // Deletes every metric. Call on the thread that ticks.
    void Reset();
    // One pass of the timer: every schedule with copies of its anchors.
    void Tick();
    // The clock of every metric, in whole seconds (default: steady-clock
    // seconds); tests set their own and call Tick instead of waiting.
    static void SetClock(std::function<int64_t()> clock);

    ~YqMetricMgr() override;

private:
    YqMetricMgr();

    YqMetric *get(const std::string &name);
    void process();

    std::unordered_map<std::string, std::unique_ptr<YqMetric>> m_mapMetrics;
    QTimer *m_pTimer = nullptr;

    static std::atomic<YqMetricMgr *> sm_pInstance;
    static std::mutex sm_createMutex;
};
