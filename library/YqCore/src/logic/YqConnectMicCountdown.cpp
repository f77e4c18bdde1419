#include "YqConnectMic.h"

#include "IYqRoom.h"
#include "YqConfig.h"
#include "YqLogDef.h"

#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

// Countdown timers made and not yet destroyed.
std::atomic<int> g_nLiveTimers{0};

std::unique_ptr<Poco::Util::Timer> NewTimer() {
    ++g_nLiveTimers;
    return std::make_unique<Poco::Util::Timer>();
}

// Destruction stops the timer after a running tick and joins its thread: no
// later tick runs. (A waiting cancel first would only add a wait on an event
// POCO destroys on whichever thread lets go last.) Never on the timer's own
// thread.
void Destroy(std::unique_ptr<Poco::Util::Timer> timer) {
    timer.reset();
    --g_nLiveTimers;
}

// The countdown tick running now on this thread, if any. A timer stopped or
// replaced from its own tick is handed here and released once the tick has
// returned, from another thread: its own thread cannot join itself.
class TickOnTimer {
public:
    explicit TickOnTimer(const Poco::Util::Timer *timer) : m_pTimer(timer), m_pOuter(t_pTick) { t_pTick = this; }
    ~TickOnTimer() {
        t_pTick = m_pOuter;
        if (m_pStopped) {
            ReleaseElsewhere(std::move(m_pStopped));
        }
    }
    TickOnTimer(const TickOnTimer &) = delete;
    TickOnTimer &operator=(const TickOnTimer &) = delete;

    // True when the timer is the one ticking on this thread; it is then kept
    // until the tick returns.
    static bool Keep(std::unique_ptr<Poco::Util::Timer> &timer) {
        if (t_pTick == nullptr || timer.get() != t_pTick->m_pTimer) {
            return false;
        }
        t_pTick->m_pStopped = std::move(timer);
        return true;
    }

private:
    static void ReleaseElsewhere(std::unique_ptr<Poco::Util::Timer> timer) {
        // The thread's destroy waits for this tick's end before it stops the timer.
        auto owned = std::make_shared<std::unique_ptr<Poco::Util::Timer>>(std::move(timer));
        try {
            std::thread([owned] { Destroy(std::move(*owned)); }).detach();
        } catch (const std::system_error &error) {
            // Without a thread the timer stays (idle) until the process ends.
            YQ_LOG_ERROR("<<<[ConnectMic] countdown timer kept: %s", error.what());
            static std::mutex keptMutex;
            static std::vector<std::shared_ptr<std::unique_ptr<Poco::Util::Timer>>> kept;
            const std::lock_guard<std::mutex> lock(keptMutex);
            kept.push_back(owned);
        }
    }

    static thread_local TickOnTimer *t_pTick;
    const Poco::Util::Timer *m_pTimer;
    TickOnTimer *m_pOuter;
    std::unique_ptr<Poco::Util::Timer> m_pStopped;
};

thread_local TickOnTimer *TickOnTimer::t_pTick = nullptr;

// Cancels and destroys a countdown timer outside the lock; one stopped from
// its own tick goes once that tick has returned.
void Dispose(std::unique_ptr<Poco::Util::Timer> timer) {
    if (!timer || TickOnTimer::Keep(timer)) {
        return;
    }
    Destroy(std::move(timer));
}

} // namespace

void YqConnectMic::StartRequestConnectMicTimer() {
    YQ_LOG_INFO("<<<[ConnectMic] StartRequestConnectMicTimer");
    std::unique_ptr<Poco::Util::Timer> old;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        // A start replaces a running countdown.
        old = std::move(m_pRequestTimer);
        m_pRequestTimer = NewTimer();
        const uint64_t generation = ++m_nTimerGeneration;
        m_nRequestCount = 0;
        m_bCountdownLive = true;
        const int ms = TickMs();
        Poco::Util::Timer *timer = m_pRequestTimer.get();
        m_pRequestTimer->schedule(new CountdownTick(
                                      [this, timer](uint64_t gen, Poco::Util::TimerTask &task) {
                                          const TickOnTimer tick(timer);
                                          OnCountdownTick(gen, task);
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

int YqConnectMic::LiveCountdownTimers() {
    return g_nLiveTimers.load();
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
