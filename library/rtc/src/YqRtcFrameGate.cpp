/*
 * Counts, per callback, the frame calls under way so that a change of callback can wait for them.
 * A Pass takes the current callback under the mutex, raises that callback's running count and
 * records itself on a thread-local stack; its destructor pops the record and leaves, waking any
 * waiters. Changing raises the changing count of the calling thread's own calls, and WaitFor
 * returns once running equals changing, so a thread changing the callback from inside a frame call
 * never waits for itself.
 */
#include "YqRtcFrameGate.h"

#include <algorithm>
#include <utility>

namespace {

// The frame calls the current thread has under way, innermost last.
thread_local std::vector<std::pair<const YqRtcFrameGate *, IYqRtcCallBack *>> t_ownCalls;

} // namespace

YqRtcFrameGate::Pass::Pass(YqRtcFrameGate &gate) : m_gate(gate), m_callback(gate.Enter()) {
    if (m_callback != nullptr) {
        t_ownCalls.emplace_back(&m_gate, m_callback);
    }
}

YqRtcFrameGate::Pass::~Pass() {
    if (m_callback != nullptr) {
        // Pops the innermost record, so a thread's Passes must end in the reverse order of their
        // creation, as scoped objects do.
        t_ownCalls.pop_back();
        m_gate.Leave(m_callback);
    }
}

YqRtcFrameGate::Changing::Changing(YqRtcFrameGate &gate) : m_gate(gate) {
    m_gate.MarkChanging(1);
}

YqRtcFrameGate::Changing::~Changing() {
    m_gate.MarkChanging(-1);
}

void YqRtcFrameGate::SetCallback(IYqRtcCallBack *callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = callback;
}

void YqRtcFrameGate::WaitFor(IYqRtcCallBack *callback) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiters;
    // Example: thread A, inside a call into X, sets a new callback, so X has running 1 and
    // changing 1 and A returns at once; if thread B is also inside a call into X, running is 2 and
    // A waits until B's Pass ends.
    m_left.wait(lock, [&] {
        const Calls *calls = Find(callback);
        return calls == nullptr || calls->running == calls->changing;
    });
    --m_waiters;
}

IYqRtcCallBack *YqRtcFrameGate::Enter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_callback == nullptr) {
        return nullptr;
    }
    // Enter never adds an entry for a null callback, so Find(nullptr) never matches and
    // WaitFor(nullptr) returns at once.
    Calls *calls = Find(m_callback);
    if (calls == nullptr) {
        m_calls.push_back(Calls{m_callback, 0, 0});
        calls = &m_calls.back();
    }
    ++calls->running;
    return m_callback;
}

void YqRtcFrameGate::Leave(IYqRtcCallBack *callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Calls *calls = Find(callback);
    if (calls == nullptr) {
        return;
    }
    if (--calls->running == 0 && calls->changing == 0) {
        m_calls.erase(m_calls.begin() + (calls - m_calls.data()));
    }
    if (m_waiters > 0) {
        m_left.notify_all();
    }
}

void YqRtcFrameGate::MarkChanging(int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool marked = false;
    // A callback this thread entered twice is marked twice, which matches its two running calls.
    for (const auto &[gate, callback] : t_ownCalls) {
        if (gate != this) {
            continue;
        }
        if (Calls *calls = Find(callback)) {
            calls->changing += delta;
            marked = true;
        }
    }
    if (marked && m_waiters > 0) {
        m_left.notify_all();
    }
}

YqRtcFrameGate::Calls *YqRtcFrameGate::Find(IYqRtcCallBack *callback) {
    const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                 [callback](const Calls &calls) { return calls.callback == callback; });
    return it != m_calls.end() ? &*it : nullptr;
}
