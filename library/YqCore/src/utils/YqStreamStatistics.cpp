#include "YqStreamStatistics.h"

#include <Poco/Clock.h>

#include <algorithm>

namespace {
std::atomic<long long> g_graceDelayMs{YqStreamStatistics::kDefaultGraceDelay.count()};
}

// One grace period: when it runs (on the timer's thread) it ends every other
// pending rest of its watcher and turns the watch back on.
class YqStreamStatistics::GraceTask : public Poco::Util::TimerTask {
public:
    explicit GraceTask(YqStreamStatistics *owner) : m_pOwner(owner) {}
    void run() override { m_pOwner->OnGraceElapsed(this); }

private:
    YqStreamStatistics *m_pOwner;
};

YqStreamStatistics::YqStreamStatistics() = default;

YqStreamStatistics::~YqStreamStatistics() {
    // The timer's destructor cancels pending tasks and joins its thread.
    m_pTimer.reset();
}

void YqStreamStatistics::Update(uint32_t bitrate, int mode, uint32_t threshold) {
    bool bad = false;
    if (mode == kAudioMode) {
        bad = (bitrate <= kAudioLowBitrate && threshold == 0) || (bitrate != 0 && bitrate <= threshold);
    } else {
        bad = (bitrate == 0 && threshold == 0) || (bitrate != 0 && bitrate <= threshold);
    }
    m_nBadCount = bad ? m_nBadCount + 1 : 0;
}

bool YqStreamStatistics::IsAbnormal() const {
    return m_nBadCount >= kAbnormalCount;
}

bool YqStreamStatistics::IsLowBitrate(uint32_t bitrate, uint32_t threshold) {
    return (bitrate == 0 && threshold == 0) || (bitrate != 0 && bitrate <= threshold);
}

bool YqStreamStatistics::CanCheck() const {
    return m_bCheckEnabled && !m_bMuted;
}

bool YqStreamStatistics::IsAlarmed() const {
    return m_bAlarmed;
}

void YqStreamStatistics::SetAlarmed(bool alarmed) {
    m_bAlarmed = alarmed;
}

void YqStreamStatistics::ResetCount() {
    m_nBadCount = 0;
}

bool YqStreamStatistics::SetCheckEnabled(bool enabled) {
    m_bCheckEnabled = enabled;
    return true;
}

void YqStreamStatistics::SetMuted(bool muted) {
    m_bMuted = muted;
    if (muted) {
        return;
    }
    // Rest first, then schedule: a short grace task must not run before the
    // watch has been turned off, or the watch would stay off for good.
    m_bCheckEnabled = false;
    Poco::Util::TimerTask::Ptr task(new GraceTask(this));
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (!m_pTimer) {
            m_pTimer = std::make_unique<Poco::Util::Timer>();
        }
        m_vecPending.push_back(task);
        // A one-shot schedule at a point in time: the (delay, interval) form
        // with interval 0 would repeat without pause.
        Poco::Clock due;
        due += static_cast<Poco::Clock::ClockDiff>(g_graceDelayMs.load()) * 1000;
        m_pTimer->schedule(task, due);
    }
}

void YqStreamStatistics::OnGraceElapsed(const GraceTask *finished) {
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        // Cancelling the tasks themselves, on this timer thread, instead of
        // the timer's queue-wide cancel: that one can swallow a task scheduled
        // right after it.
        for (auto &task : m_vecPending) {
            if (task.get() != finished) {
                task->cancel();
            }
        }
        m_vecPending.clear();
    }
    m_bCheckEnabled = true;
}

void YqStreamStatistics::SetGraceDelay(std::chrono::milliseconds delay) {
    g_graceDelayMs = std::max<long long>(0, delay.count());
}

std::chrono::milliseconds YqStreamStatistics::GraceDelay() {
    return std::chrono::milliseconds(g_graceDelayMs.load());
}
