// The engine's audio calls: local capture, volumes, remote muting, volume
// evaluation and the system loopback.
#include "TRTCCloudImpl.h"

#include "TRTCCloudHelpers.h"

namespace {

using rtcstandin::Record;

} // namespace

void TRTCCloudImpl::startLocalAudio(TRTCAudioQuality quality) {
    Record("startLocalAudio", quality);
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Only the change from off to on emits onMicDidReady, so a second start sends nothing; the
        // event is queued after the lock is released.
        started = !m_localAudio;
        m_localAudio = true;
    }
    if (started) {
        Emit([](ITRTCCloudCallback &cb) { cb.onMicDidReady(); });
    }
}

void TRTCCloudImpl::stopLocalAudio() {
    Record("stopLocalAudio");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_localAudio = false;
}

void TRTCCloudImpl::muteLocalAudio(bool mute) {
    Record("muteLocalAudio", mute);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_localMuted = mute;
}

void TRTCCloudImpl::setAudioCaptureVolume(int volume) {
    Record("setAudioCaptureVolume", volume);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Out-of-range values are clamped: 200 becomes 150, and -5 becomes 0.
    m_captureVolume = std::clamp(volume, 0, 150);
}

int TRTCCloudImpl::getAudioCaptureVolume() {
    Record("getAudioCaptureVolume");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_captureVolume;
}

void TRTCCloudImpl::muteRemoteAudio(const char *userId, bool mute) {
    Record("muteRemoteAudio", userId, mute);
    // A null id is still logged but changes nothing.
    if (userId == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (mute) {
        m_mutedRemote.insert(userId);
    } else {
        // Unmuting one user leaves m_muteAllRemote as it was.
        m_mutedRemote.erase(userId);
    }
}

void TRTCCloudImpl::muteAllRemoteAudio(bool mute) {
    Record("muteAllRemoteAudio", mute);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_muteAllRemote = mute;
}

void TRTCCloudImpl::enableAudioVolumeEvaluation(uint32_t interval, bool enableVadDetection) {
    Record("enableAudioVolumeEvaluation", interval, enableVadDetection);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_volumeInterval = interval;
    // Each call first cancels the previous task, so an interval of 0 turns evaluation off. The new
    // interval is kept even when no task starts because the engine is out of a room.
    m_loop->Cancel(m_volumeTask);
    m_volumeTask = 0;
    if (m_inRoom && interval > 0) {
        m_volumeTask = m_loop->PostPeriodic(static_cast<int>(interval), [this] { VolumeTick(); });
    }
}

void TRTCCloudImpl::startSystemAudioLoopback(const char *deviceName) {
    Record("startSystemAudioLoopback", deviceName);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loopback = true;
}

void TRTCCloudImpl::stopSystemAudioLoopback() {
    Record("stopSystemAudioLoopback");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loopback = false;
}
