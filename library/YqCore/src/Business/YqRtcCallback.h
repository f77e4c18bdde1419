#pragma once

#include "IYqRtc.h"
#include "YqMetric.h"
#include "YqStreamStatistics.h"

#include <QVector>

#include <atomic>
#include <deque>

// The core library's sink for the RTC wrapper's events. Registered with the
// wrapper from construction until Unregister or destruction; the wrapper
// calls its events on its engine threads one at a time under its sink lock,
// so every event operation stays short. Frames are not under that lock: each
// stream's frames come on their own thread, side by side with the others.
class YqRtcCallback : public IYqRtcCallBack {
public:
    YqRtcCallback();
    virtual ~YqRtcCallback();
    YqRtcCallback(const YqRtcCallback &) = delete;
    YqRtcCallback &operator=(const YqRtcCallback &) = delete;

    // Leaves the wrapper; returns when no event is in flight any more.
    void Unregister();

    // The push-stream health watch of a stream kind (0 audio, 1 camera,
    // 2 screen); null for any other kind. Touched only by RTC queue tasks.
    YqStreamStatistics *StreamWatch(int kind);

    void CallBackEnterRoom(int result) override;
    void CallBackExitRoom(int reason) override;
    void CallBackMicVolumeChanged(unsigned volume, bool muted) override;
    void CallBackSpeakerVolumeChanged(unsigned volume, bool muted) override;
    void CallBackDeviceChange(const std::string &deviceId, int deviceType, int deviceState) override;
    void CallBackUserVoiceVolume(const std::string &userId, unsigned volume, int voiceActivity,
                                 uint64_t extra) override;
    void CallBackRemoteUserEnterRoom(const std::string &userId) override;
    void CallBackError(int code, const char *text) override;
    void CallBackWarning(int code, const std::string &text) override;
    void CallBackUserVideoAvailable(const char *userId, bool available) override;
    void CallBackUserSubStreamAvailable(const char *userId, bool available) override;
    void CallBackRemoteUserLeaveRoom(const char *userId, int reason) override;
    void CallBackUserAudioAvailable(const char *userId, bool available) override;
    void CallBackTestMicVolume(unsigned volume) override;
    void CallBackTestSpeakerVolume(unsigned volume) override;
    void CallBackNetworkQuality(int quality) override;
    void CallBackStatistics(unsigned appCpu, unsigned systemCpu, const YqRtcNetworkStatistics *network,
                            unsigned sentBytes, unsigned localCount, const YqLocalStatistics *local,
                            unsigned remoteCount, const YqRemoteStatistics *remote) override;
    void CallBackSpeedTest(const YqTRTCSpeedTestResult &result) override;
    void CallBackConnectionRecovery() override;
    void CallBackConnectionLost() override;
    void CallBackRenderVideoFrame(const std::string &userId, int streamType, TRTCVideoFrame *frame) override;
    void onFirstVideoFrame(const char *userId, int streamType, unsigned width, unsigned height) override;
    int CallBackProcessVideoFrame(unsigned width, unsigned height, const unsigned char *src,
                                  unsigned char *dst) override;
    void CallBackScreenCaptureStopped(int reason) override;
    void CallBackScreenCapturePaused(int reason) override;
    void CallBackScreenCaptureResumed(int reason) override;
    void CallBackScreenCaptureStarted() override;

    // Capture watchdogs, run by the metric manager's tick on (last, current).
    static bool LocalVideoSchedule(const YqMetric::Anchor &last, const YqMetric::Anchor &current);
    static bool LocalScreenCaptureSchedule(const YqMetric::Anchor &last, const YqMetric::Anchor &current);

    // One statistics report as the RTC queue's task gets it: copies only.
    struct StatisticsReport {
        unsigned appCpu = 0;
        unsigned systemCpu = 0;
        YqRtcNetworkStatistics network;
        QVector<YqLocalStatistics> local;
        QVector<YqRemoteStatistics> remote;
    };

private:
    // The enter-room result on the RTC queue: stream output, reports, signal.
    void EnterRoomResult(int result);

    // Frames, quality and health (RTC queue tasks and their helpers).
    void NetworkQualityTask(int quality);
    void StatisticsTask(const StatisticsReport &report);
    void CheckAudioWatch(const StatisticsReport &report);
    void CheckVideoWatch(const StatisticsReport &report, int kind);
    bool NetworkFlaggedWeak() const { return m_bLongWeak || m_bShortWeak; }
    // Arms the camera watchdog at the first local camera frame after an
    // enter-room event.
    void ArmCameraWatchdogOnce();

    IYqRtc *m_pRtcInstance = nullptr; // the wrapper, not owned
    std::deque<int> m_qualityWindow;
    YqStreamStatistics m_audioStatistics;
    YqStreamStatistics m_cameraStatistics;
    YqStreamStatistics m_screenStatistics;
    int m_nWeakScore = 0;
    int m_nWindowCount = 0;
    bool m_bLongWeak = false;
    bool m_bShortWeak = false;
    std::atomic<bool> m_bCameraArmPending{false};
};
