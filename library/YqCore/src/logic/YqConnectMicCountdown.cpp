#include "YqConnectMic.h"

#include "IYqRoom.h"
#include "YqConfig.h"
#include "YqLogDef.h"

#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>

#include <functional>
#include <vector>

namespace {

// One countdown's periodic task; it knows the generation it was started
// for, so that a tick of a replaced or stopped countdown does nothing.
class CountdownTick : public Poco::Util::TimerTask {
public:
    CountdownTick(std::function<void(uint64_t, Poco::Util::TimerTask &)> fn, uint64_t generation)
        : m_fn(std::move(fn)), m_nGeneration(generation) {}
    void run() override { m_fn(m_nGeneration, *this); }

private:
    std::function<void(uint64_t, Poco::Util::TimerTask &)> m_fn;
    uint64_t m_nGeneration;
};

int TickMs() {
    const int ms = YqConfig::GetInstance()->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "ConnectMicTickMs");
    return ms > 0 ? ms : YqConnectMic::kDefaultTickMs;
}

// The thread of the countdown tick running now on this thread, if any: a
// timer is never destroyed from its own thread.
thread_local const Poco::Util::Timer *t_tickingTimer = nullptr;

// Cancels and destroys a countdown timer outside the lock; from its own
// thread (the view or a cancellation called back from a tick) it is kept
// until the process ends.
void Dispose(std::unique_ptr<Poco::Util::Timer> timer) {
    if (!timer) {
        return;
    }
    if (timer.get() == t_tickingTimer) {
        // Destroying it here would join the thread we run on; its ticks are
        // already stale and end their task.
        static std::mutex parkedMutex;
        static std::vector<std::unique_ptr<Poco::Util::Timer>> parked;
        std::lock_guard<std::mutex> lock(parkedMutex);
        parked.push_back(std::move(timer));
        return;
    }
    // Destruction stops the timer after a running tick and joins its
    // thread: no later tick runs. (A waiting cancel first would only add
    // a wait on an event POCO destroys on whichever thread lets go last.)
    timer.reset();
}

} // namespace

void YqConnectMic::StartRequestConnectMicTimer() {
    YQ_LOG_INFO("<<<[ConnectMic] StartRequestConnectMicTimer");
    std::unique_ptr<Poco::Util::Timer> old;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        // A start replaces a running countdown.
        old = std::move(m_pRequestTimer);
        m_pRequestTimer = std::make_unique<Poco::Util::Timer>();
        const uint64_t generation = ++m_nTimerGeneration;
        m_nRequestCount = 0;
        m_bCountdownLive = true;
        const int ms = TickMs();
        Poco::Util::Timer *timer = m_pRequestTimer.get();
        m_pRequestTimer->schedule(new CountdownTick(
                                      [this, timer](uint64_t gen, Poco::Util::TimerTask &task) {
                                          t_tickingTimer = timer;
                                          OnCountdownTick(gen, task);
                                          t_tickingTimer = nullptr;
                                      },
                                      generation),
                                  ms, ms);
    }
    Dispose(std::move(old));
}

void YqConnectMic::StopRequestConnectMicTimer() {
    YQ_LOG_INFO("<<<[ConnectMic] StopRequestConnectMicTimer");
    std::unique_ptr<Poco::Util::Timer> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        timer = std::move(m_pRequestTimer);
        ++m_nTimerGeneration;
        m_bCountdownLive = false;
    }
    Dispose(std::move(timer));
}

bool YqConnectMic::IsRequestCountdownRunning() const {
    std::lock_guard<std::mutex> lock(m_timerMutex);
    return m_pRequestTimer != nullptr && m_bCountdownLive;
}

void YqConnectMic::OnCountdownTick(uint64_t generation, Poco::Util::TimerTask &task) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (generation != m_nTimerGeneration || !m_bCountdownLive) {
            task.cancel();
            return;
        }
        count = ++m_nRequestCount;
        if (count >= kRequestTicks) {
            // Ends here: later ticks of this countdown find it over.
            m_bCountdownLive = false;
        }
    }
    RequestConnectMicTimeOut(task, count);
}

void YqConnectMic::RequestConnectMicTimeOut(Poco::Util::TimerTask &task, int count) {
    if (count >= kRequestTicks) {
        task.cancel();
        // Not destroyed from its own thread: the cancellation leaves the timer alone.
        CancelRequestConnectMic(false);
        return;
    }
    if (IYqRoom *view = m_pRoomView) {
        view->UpdateConnectMicRequestCountdown(kRequestTicks - count, count);
    }
}
