/*
 * Starts every worker at construction; each takes tasks from the shared queue under the mutex and
 * runs them outside it. Destruction sets the stop flag, wakes all workers and joins them. A worker
 * leaves only once the queue is empty, so queued tasks still run.
 */
#include "ThreadPool.h"

ThreadPool::ThreadPool(size_t nThreads) {
    m_workers.reserve(nThreads);
    for (size_t i = 0; i < nThreads; ++i) {
        m_workers.emplace_back([this] { Work(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_condition.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
}

void ThreadPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return m_bStop || !m_tasks.empty(); });
            if (m_bStop && m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop();
        }
        task();
    }
}
