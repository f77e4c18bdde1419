#pragma once

#include "YqCoreExport.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The calls into views of the user-interface program that are running now.
// A logic keeps its view list under Lock() and calls a view outside it, so a
// view may reach the logic, another view or another thread from inside its
// call; removing a view then waits (WaitForCalls) until the calls of that
// view running on other threads ended, so that the view is never called
// after its removal returned. A call that removes its own view does not
// wait for itself. A view must not block on the thread that removes it.
class YQCORE_API YqViewCalls {
public:
    // Marks one call as running until it goes out of scope.
    class YQCORE_API Call {
    public:
        Call(Call &&other) noexcept;
        Call &operator=(Call &&) = delete;
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;
        ~Call();

    private:
        friend class YqViewCalls;
        Call(YqViewCalls *owner, const void *view) : m_pOwner(owner), m_pView(view) {}
        YqViewCalls *m_pOwner;
        const void *m_pView;
    };

    YqViewCalls() = default;
    YqViewCalls(const YqViewCalls &) = delete;
    YqViewCalls &operator=(const YqViewCalls &) = delete;

    // The lock that guards the owner's view list as well.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_mutex); }

    // With the lock held: a call of the view starts on this thread. Let the
    // lock go before calling the view.
    Call Begin(const std::unique_lock<std::mutex> &held, const void *view);
    // With the lock held (it is let go while waiting): returns once no call
    // of the view runs on another thread.
    void WaitForCalls(std::unique_lock<std::mutex> &held, const void *view);
    // The same for the calls of every view.
    void WaitForAllCalls(std::unique_lock<std::mutex> &held);

private:
    void End(const void *view);
    bool RunsElsewhere(const void *view) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<std::pair<const void *, std::thread::id>> m_running; // one entry per call
};
