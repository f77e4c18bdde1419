/*
 * Records each running view call as a (view, thread) entry guarded by the owner's mutex, and lets
 * removers sleep on a condition variable until no entry for a view remains on another thread.
 * Begin adds an entry while the caller holds the lock. The returned Call's destructor re-locks,
 * erases one matching entry and wakes waiters, so a Call must be destroyed only after that lock is
 * released.
 */
#include "YqViewCalls.h"

#include <algorithm>

YqViewCalls::Call::Call(Call &&other) noexcept : m_pOwner(other.m_pOwner), m_pView(other.m_pView) {
    // Clearing the moved-from owner stops its destructor from ending the same call a second time.
    other.m_pOwner = nullptr;
}

YqViewCalls::Call::~Call() {
    if (m_pOwner != nullptr) {
        m_pOwner->End(m_pView);
    }
}

YqViewCalls::Call YqViewCalls::Begin(const std::unique_lock<std::mutex> &held, const void *view) {
    (void)held; // the caller proves it holds the lock
    m_running.emplace_back(view, std::this_thread::get_id());
    return Call(this, view);
}

void YqViewCalls::End(const void *view) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_running.begin(), m_running.end(), std::make_pair(view, std::this_thread::get_id()));
        if (it != m_running.end()) {
            m_running.erase(it);
        }
    }
    m_ended.notify_all();
}

bool YqViewCalls::RunsElsewhere(const void *view) const {
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(m_running.begin(), m_running.end(), [view, self](const auto &call) {
        // A null view matches every entry, which is how WaitForAllCalls covers all views.
        return (view == nullptr || call.first == view) && call.second != self;
    });
}

void YqViewCalls::WaitForCalls(std::unique_lock<std::mutex> &held, const void *view) {
    if (view != nullptr) {
        m_ended.wait(held, [this, view] { return !RunsElsewhere(view); });
    }
}

void YqViewCalls::WaitForAllCalls(std::unique_lock<std::mutex> &held) {
    m_ended.wait(held, [this] { return !RunsElsewhere(nullptr); });
}
