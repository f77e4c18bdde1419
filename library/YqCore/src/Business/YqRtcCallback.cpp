#include "YqRtcCallback.h"

#include "YqLogDef.h"
#include "YqMetricMgr.h"

YqRtcCallback::YqRtcCallback() {
    YQ_LOG_INFO("start...");
    m_pRtcInstance = GetRtcInstance();
    if (m_pRtcInstance != nullptr) {
        m_pRtcInstance->SetCallback(this);
    }
    YQ_LOG_INFO("end...");
}

YqRtcCallback::~YqRtcCallback() {
    YQ_LOG_INFO("[YqRtcCallback]析构开始...");
    for (const char *name : {"metric_local_video", "metric_local_screen_capture"}) {
        if (YqMetric *metric = YqMetricMgr::getMetric(name)) {
            metric->Reset();
        }
    }
    Unregister();
    YQ_LOG_INFO("[YqRtcCallback]析构结束...");
}

void YqRtcCallback::Unregister() {
    if (m_pRtcInstance != nullptr) {
        m_pRtcInstance->RemoveCallback(this);
    }
}

YqStreamStatistics *YqRtcCallback::StreamWatch(int kind) {
    switch (kind) {
    case 0:
        return &m_audioStatistics;
    case 1:
        return &m_cameraStatistics;
    case 2:
        return &m_screenStatistics;
    default:
        return nullptr;
    }
}

// The event operations. Each one that reaches the core library is handled by
// posting to the business queues; until then an event is ignored.

void YqRtcCallback::CallBackEnterRoom(int) {}

void YqRtcCallback::CallBackExitRoom(int) {}

void YqRtcCallback::CallBackMicVolumeChanged(unsigned, bool) {}

void YqRtcCallback::CallBackSpeakerVolumeChanged(unsigned, bool) {}

void YqRtcCallback::CallBackDeviceChange(const std::string &, int, int) {}

void YqRtcCallback::CallBackUserVoiceVolume(const std::string &, unsigned, int, uint64_t) {}

void YqRtcCallback::CallBackRemoteUserEnterRoom(const std::string &) {}

void YqRtcCallback::CallBackError(int, const char *) {}

void YqRtcCallback::CallBackWarning(int, const std::string &) {}

void YqRtcCallback::CallBackUserVideoAvailable(const char *, bool) {}

void YqRtcCallback::CallBackUserSubStreamAvailable(const char *, bool) {}

void YqRtcCallback::CallBackRemoteUserLeaveRoom(const char *, int) {}

void YqRtcCallback::CallBackUserAudioAvailable(const char *, bool) {}

void YqRtcCallback::CallBackTestMicVolume(unsigned) {}

void YqRtcCallback::CallBackTestSpeakerVolume(unsigned) {}

void YqRtcCallback::CallBackNetworkQuality(int) {}

void YqRtcCallback::CallBackStatistics(unsigned, unsigned, const YqRtcNetworkStatistics *, unsigned, unsigned,
                                       const YqLocalStatistics *, unsigned, const YqRemoteStatistics *) {}

void YqRtcCallback::CallBackSpeedTest(const YqTRTCSpeedTestResult &) {}

void YqRtcCallback::CallBackConnectionRecovery() {}

void YqRtcCallback::CallBackConnectionLost() {}

void YqRtcCallback::CallBackRenderVideoFrame(const std::string &, int, TRTCVideoFrame *) {}

void YqRtcCallback::onFirstVideoFrame(const char *, int, unsigned, unsigned) {}

int YqRtcCallback::CallBackProcessVideoFrame(unsigned, unsigned, const unsigned char *, unsigned char *) {
    return 0;
}

void YqRtcCallback::CallBackScreenCaptureStopped(int) {}

void YqRtcCallback::CallBackScreenCapturePaused(int) {}

void YqRtcCallback::CallBackScreenCaptureResumed(int) {}

void YqRtcCallback::CallBackScreenCaptureStarted() {}
