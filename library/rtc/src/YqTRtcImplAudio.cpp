// Local and remote audio, and the system audio loopback.
#include "YqTRtcImpl.h"

namespace {

constexpr int kCaptureVolumeOn = 100;

} // namespace

void YqTRtcImpl::MuteLocalAudio(bool mute) {
    m_cloud->setAudioCaptureVolume(mute ? 0 : kCaptureVolumeOn);
}

// Returns true when loopback was already running, with no engine call, and false when this call
// started it; the atomic exchange lets only one of two overlapping starts reach the engine.
bool YqTRtcImpl::StartSystemAudioLoopback() {
    if (m_loopbackStarted.exchange(true)) {
        return true;
    }
    m_cloud->startSystemAudioLoopback(nullptr);
    return false;
}

// Returns true only when this call stopped a running loopback; the engine is not called if the
// flag was already clear.
bool YqTRtcImpl::StopSystemAudioLoopback() {
    if (!m_loopbackStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopSystemAudioLoopback();
    return true;
}

void YqTRtcImpl::MuteRemoteAudio(const char *userId, bool mute) {
    if (userId != nullptr) {
        m_cloud->muteRemoteAudio(userId, mute);
    }
}

// Changes only the quality used for local audio capture; mute state and capture volume are left as
// they are.
void YqTRtcImpl::StartLocalAudio(bool musicQuality) {
    m_cloud->startLocalAudio(musicQuality ? TRTCAudioQualityMusic : TRTCAudioQualityDefault);
}
