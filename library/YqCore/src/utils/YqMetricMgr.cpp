#include "YqMetricMgr.h"

#include <QCoreApplication>
#include <QTimer>

std::atomic<YqMetricMgr *> YqMetricMgr::sm_pInstance{nullptr};
std::mutex YqMetricMgr::sm_createMutex;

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
    connect(m_pTimer, &QTimer::timeout, this, &YqMetricMgr::process, Qt::UniqueConnection);
    m_pTimer->start();
}

void YqMetricMgr::Reset() {
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    m_mapMetrics.clear();
}

YqMetric *YqMetricMgr::get(const std::string &name) {
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    std::unique_ptr<YqMetric> &metric = m_mapMetrics[name];
    if (!metric) {
        metric = std::make_unique<YqMetric>(name);
    }
    return metric.get();
}

void YqMetricMgr::process() {
    // Held for the whole pass: the schedules in use only read their anchors
    // and send a report, and never call back into a metric or the manager.
    std::lock_guard<std::mutex> lock(YqMetric::Mutex());
    for (auto &entry : m_mapMetrics) {
        entry.second->Evaluate();
    }
}
