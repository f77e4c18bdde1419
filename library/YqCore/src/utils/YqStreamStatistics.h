#pragma once

#include "YqCoreExport.h"

#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Watches the bitrate of one outgoing stream: five bad samples in a row make
// it abnormal. After an unmute the watch rests for a grace period so that a
// stream that is still coming back is not reported.
class YQCORE_API YqStreamStatistics {
public:
    YqStreamStatistics();
    virtual ~YqStreamStatistics();
    YqStreamStatistics(const YqStreamStatistics &) = delete;
    YqStreamStatistics &operator=(const YqStreamStatistics &) = delete;

    // One sample. Mode 2 is the audio watcher; any other mode is video.
    void Update(uint32_t bitrate, int mode, uint32_t threshold);
    bool IsAbnormal() const;
    static bool IsLowBitrate(uint32_t bitrate, uint32_t threshold);
    bool CanCheck() const;
    bool IsAlarmed() const;
    void SetAlarmed(bool alarmed);
    void ResetCount();
    bool SetCheckEnabled(bool enabled);
    void SetMuted(bool muted);

    uint32_t BadCount() const { return m_nBadCount; }

    // Length of the rest after an unmute; tests shorten it.
    static void SetGraceDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds GraceDelay();

    static constexpr uint32_t kAbnormalCount = 5;
    static constexpr int kAudioMode = 2;
    static constexpr uint32_t kAudioLowBitrate = 20;
    static constexpr std::chrono::milliseconds kDefaultGraceDelay{300000};

private:
    class GraceTask;
    void OnGraceElapsed(const GraceTask *finished);

    std::atomic<bool> m_bCheckEnabled{true};
    std::atomic<bool> m_bMuted{false};
    std::atomic<bool> m_bAlarmed{false};
    uint32_t m_nBadCount = 0;

    std::mutex m_timerMutex; // guards the timer's creation and the pending list
    std::vector<Poco::Util::TimerTask::Ptr> m_vecPending;
    // Declared last so that it goes first: its thread is joined before the
    // members that a running grace task touches are destroyed.
    std::unique_ptr<Poco::Util::Timer> m_pTimer;
};
