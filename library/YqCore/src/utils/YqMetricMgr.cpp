/*
 * Owns the metrics by name in a lazily created, process-wide singleton and evaluates them on a
 * one-second Qt timer. get creates metrics under YqMetric's shared mutex. process stamps every
 * current anchor, copies each scheduled metric with its anchors and generation, and runs the
 * schedules without the lock. It then relocks only to promote a reporting current anchor to last,
 * and only if no reset came in between. Tick runs the same pass by hand.
 */
#include "YqMetricMgr.h"

#include <QCoreApplication>
#include <QTimer>

#include <vector>

std::atomic<YqMetricMgr *> YqMetricMgr::sm_pInstance{nullptr};
std::mutex YqMetricMgr::sm_createMutex;

// Double-checked creation: the acquire load on the fast path pairs with the release store, so a
// thread that sees the pointer also sees a fully built manager. The relaxed reload is enough
// because the mutex orders it.
YqMetricMgr *YqMetricMgr::getInstance() {
    YqMetricMgr *instance = sm_pInstance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    std::lock_guard<std::mutex> lock(sm_createMutex);
    instance = sm_pInstance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new YqMetricMgr(); // lives until the process ends
        sm_pInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

YqMetric *YqMetricMgr::getMetric(const std::string &name) {
    return getInstance()->get(name);
}

YqMetricMgr::YqMetricMgr() : QObject(nullptr), m_pTimer(new QTimer(this)) {
    // The first user may be an SDK thread; the timer belongs to the main thread.
    if (QCoreApplication::instance() != nullptr) {
        moveToThread(QCoreApplication::instance()->thread());
    }
}

YqMetricMgr::~YqMetricMgr() {
    Reset();
}

void YqMetricMgr::Init() {
    m_pTimer->setInterval(1000);
    // UniqueConnection makes a second Init harmless; a duplicate connection would run every
    // schedule twice per tick.
    connect(m_pTimer, &QTimer::timeout, this, &YqMetricMgr::process, Qt::UniqueConnection);
    m_pTimer->start();
}

void YqMetricMgr::Reset() {
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    m_mapMetrics.clear();
}

YqMetric *YqMetricMgr::get(const std::string &name) {
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    // operator[] inserts an empty pointer for a new name, which is filled next. Metrics live on
    // the heap, so returned pointers survive rehashing of the map until Reset clears it.
    std::unique_ptr<YqMetric> &metric = m_mapMetrics[name];
    if (!metric) {
        metric = std::make_unique<YqMetric>(name);
    }
    return metric.get();
}

void YqMetricMgr::SetClock(std::function<int64_t()> clock) {
    // An empty function is ignored, so Now never calls an empty std::function, which would throw
    // bad_function_call.
    if (!clock) {
        return;
    }
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    YqMetric::Clock() = std::move(clock);
}

void YqMetricMgr::Tick() {
    process();
}

void YqMetricMgr::process() {
    // Schedules run on copies, outside the lock: a watchdog looks up engine
    // sources and sends reports, while frame threads keep counting.
    struct Pending {
        YqMetric *metric;
        YqMetric::Schedule schedule;
        YqMetric::Anchor last;
        YqMetric::Anchor current;
        uint64_t generation;
    };
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(YqMetric::Mutex());
        const int64_t now = YqMetric::Now();
        for (auto &entry : m_mapMetrics) {
            YqMetric &metric = *entry.second;
            // The time is refreshed even without a change. For example, with last.nTime 100 and a
            // tick at 104, the schedule sees 4 s elapsed.
            metric.m_currentAnchor.nTime = now;
            if (metric.m_schedule) {
                pending.push_back(
                    {&metric, metric.m_schedule, metric.m_lastAnchor, metric.m_currentAnchor, metric.m_nGeneration});
            }
        }
    }
    for (Pending &item : pending) {
        if (!item.schedule(item.last, item.current)) {
            continue;
        }
        std::lock_guard<std::mutex> lock(YqMetric::Mutex());
        // A reset meanwhile wins; keys are replaced, not merged.
        if (item.metric->m_nGeneration == item.generation) {
            item.metric->m_lastAnchor = item.current;
        }
    }
}
