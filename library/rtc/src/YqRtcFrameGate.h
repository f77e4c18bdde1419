#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

class IYqRtcCallBack;

// Lets the engine's frame threads call the registered callback side by side,
// each stream on its own thread, while a change of callback still waits for
// the frame calls already made into the old one. A thread that changes the
// callback from inside one of its own frame calls is not waited for.
class YqRtcFrameGate {
public:
    // A frame call under way: holds the callback it was let through to.
    class Pass {
    public:
        explicit Pass(YqRtcFrameGate &gate);
        ~Pass();
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

        IYqRtcCallBack *Callback() const { return m_callback; }

    private:
        YqRtcFrameGate &m_gate;
        IYqRtcCallBack *m_callback;
    };

    // Marks the calling thread's own frame calls, if any, as not to be
    // waited for while it changes the callback.
    class Changing {
    public:
        explicit Changing(YqRtcFrameGate &gate);
        ~Changing();
        Changing(const Changing &) = delete;
        Changing &operator=(const Changing &) = delete;

    private:
        YqRtcFrameGate &m_gate;
    };

    // New frame calls go to callback (null: to none).
    void SetCallback(IYqRtcCallBack *callback);
    // Returns once no frame call into callback is under way, apart from
    // those of threads that are changing the callback themselves.
    void WaitFor(IYqRtcCallBack *callback);

private:
    struct Calls {
        IYqRtcCallBack *callback = nullptr;
        int running = 0;
        int changing = 0; // of running, those whose thread is changing the callback
    };

    IYqRtcCallBack *Enter();
    void Leave(IYqRtcCallBack *callback);
    // Adds delta to the changing count of each call this thread has under way.
    void MarkChanging(int delta);
    Calls *Find(IYqRtcCallBack *callback);

    std::mutex m_mutex;
    std::condition_variable m_left;
    IYqRtcCallBack *m_callback = nullptr;
    std::vector<Calls> m_calls; // one entry a callback with calls under way
    int m_waiters = 0;
};
