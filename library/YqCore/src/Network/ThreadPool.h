#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

// A fixed number of worker threads over one first-in, first-out task queue.
// Destruction stops taking tasks, lets the queued ones run and joins.
class ThreadPool {
public:
    explicit ThreadPool(size_t nThreads);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Queues the callable; its result (or exception) arrives through the future.
    // Throws std::runtime_error "enqueue on stopped ThreadPool" once stopped.
    template <class F> std::future<std::invoke_result_t<F>> enqueue(F &&task);

    size_t size() const { return m_workers.size(); }

private:
    void Work();

    std::vector<std::thread> m_workers;
    std::queue<std::function<void()>> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_bStop = false;
};

template <class F> std::future<std::invoke_result_t<F>> ThreadPool::enqueue(F &&task) {
    using Result = std::invoke_result_t<F>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
    std::future<Result> result = packaged->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStop) {
            throw std::runtime_error("enqueue on stopped ThreadPool");
        }
        m_tasks.emplace([packaged] { (*packaged)(); });
    }
    m_condition.notify_one();
    return result;
}
