/*
 * Tasks posted from any thread are stamped under the mutex with a due time and a rising sequence
 * number. RunDue moves the due ones out under the lock and runs them after releasing it, so a
 * running task may post again. m_size is rewritten after each change, which lets RunDue return
 * without locking when it reads zero.
 */
#include "UiTaskQueue.h"

#include <algorithm>

namespace browser_engine {

void UiTaskQueue::Post(std::function<void()> task, int64_t delayMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry entry;
    // A negative delay counts as 0, so the task is due at once.
    entry.due = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, delayMs));
    entry.seq = m_nextSeq++;
    entry.task = std::move(task);
    m_entries.push_back(std::move(entry));
    m_size.store(m_entries.size());
}

size_t UiTaskQueue::RunDue() {
    if (m_size.load() == 0) {
        return 0;
    }
    std::vector<Entry> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Clock::time_point now = Clock::now();
        // Entries not yet due stay in front in their order; the tail from split onward is what
        // runs now.
        auto split = std::stable_partition(m_entries.begin(), m_entries.end(),
                                           [&](const Entry &entry) { return entry.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(m_entries.end()));
        m_entries.erase(split, m_entries.end());
        m_size.store(m_entries.size());
    }
    std::sort(due.begin(), due.end(),
              [](const Entry &a, const Entry &b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (Entry &entry : due) {
        entry.task();
    }
    return due.size();
}

void UiTaskQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_size.store(0);
}

size_t UiTaskQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

} // namespace browser_engine
