// The engine's events, forwarded to the registered callback.
#include "YqTRtcImpl.h"
#include "YqTRtcText.h"

#include <algorithm>

using yqrtc::Text;

namespace {

// Interval of the voice-volume events an anchor receives, in ms.
constexpr uint32_t kVolumeEvaluationMs = 200;

// "message" or "message, [EXTRA]: extra".
std::string ErrorText(const char *message, void *extra) {
    std::string text = Text(message);
    if (extra != nullptr) {
        text += ", [EXTRA]: ";
        // A non-null extraInfo is read as a NUL-terminated char string; for example message "busy"
        // with extra "retry" gives "busy, [EXTRA]: retry".
        text += static_cast<const char *>(extra);
    }
    return text;
}

} // namespace

void YqTRtcImpl::onError(int errCode, const char *errMsg, void *extraInfo) {
    const std::string text = ErrorText(errMsg, extraInfo);
    // The text is built before Forward and captured by reference; the error callback receives a C
    // string, while the warning callback below receives the std::string.
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackError(errCode, text.c_str()); });
}

void YqTRtcImpl::onWarning(int warningCode, const char *warningMsg, void *extraInfo) {
    const std::string text = ErrorText(warningMsg, extraInfo);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackWarning(warningCode, text); });
}

// Removes the local user from the remote list, in case a remote-enter event arrived under the ID
// that EnterRoom stored, then clears that ID whatever the result.
void YqTRtcImpl::onEnterRoom(int result) {
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        const auto own = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(),
                                      [this](const RtcRemoteUser &user) { return user.userId == m_ownUserId; });
        if (own != m_remoteUsers.end()) {
            m_remoteUsers.erase(own);
        }
        m_ownUserId.clear();
    }
    // Unlike the other events, this one calls the callback directly under m_callbackMutex and
    // keeps holding it through the anchor setup below; being recursive, the mutex can be locked
    // again by the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    if (IYqRtcCallBack *callback = m_callback.load()) {
        callback->CallBackEnterRoom(result);
    }
    // The callback sees every result, failures included, but only a positive result counts as
    // entering the room.
    if (result > 0) {
        if (m_role.load() == TRTCRoleAnchor) {
            // Anchors get voice-volume events every 200 ms and stop following the system's default
            // mic and speaker.
            m_cloud->enableAudioVolumeEvaluation(kVolumeEvaluationMs, true);
            EnableFollowingDefaultAudioDevice(DEVICE_TYPE_SPEAKER, false);
            EnableFollowingDefaultAudioDevice(DEVICE_TYPE_MIC, false);
        }
        // Set only after the callback has run; while it is true, EnterRoom returns at once and
        // ExitRoom performs a real exit.
        m_inRoom = true;
    }
}

void YqTRtcImpl::onExitRoom(int reason) {
    // Cleared before forwarding, whatever the reason, so the callback already sees the room as
    // left.
    m_inRoom = false;
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackExitRoom(reason); });
}

void YqTRtcImpl::onRemoteUserEnterRoom(const char *userId) {
    const std::string id = Text(userId);
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        RtcRemoteUser user;
        user.userId = id;
        // There is no duplicate check: a repeated enter adds a second entry, and a leave removes
        // only the first match.
        m_remoteUsers.push_back(user);
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRemoteUserEnterRoom(id); });
}

void YqTRtcImpl::onRemoteUserLeaveRoom(const char *userId, int reason) {
    const std::string id = Text(userId);
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        const auto it = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(),
                                     [&](const RtcRemoteUser &user) { return user.userId == id; });
        if (it != m_remoteUsers.end()) {
            m_remoteUsers.erase(it);
        }
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRemoteUserLeaveRoom(id.c_str(), reason); });
}

void YqTRtcImpl::onUserVideoAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserVideoAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onUserSubStreamAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserSubStreamAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onUserAudioAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserAudioAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onFirstVideoFrame(const char *userId, TRTCVideoStreamType streamType, int width, int height) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) {
        cb.onFirstVideoFrame(id.c_str(), streamType, static_cast<unsigned>(width), static_cast<unsigned>(height));
    });
}

void YqTRtcImpl::onNetworkQuality(TRTCQualityInfo localQuality, TRTCQualityInfo * /*remoteQuality*/,
                                  uint32_t /*remoteQualityCount*/) {
    // Only the local entry is forwarded, which is recognised by a null or empty userId; remote
    // qualities are never forwarded.
    if (localQuality.userId != nullptr && *localQuality.userId != '\0') {
        return;
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackNetworkQuality(localQuality.quality); });
}

void YqTRtcImpl::onStatistics(const TRTCStatistics &statistics) {
    YqRtcNetworkStatistics network;
    network.upLoss = statistics.upLoss;
    network.downLoss = statistics.downLoss;
    network.rtt = statistics.rtt;
    network.gatewayRtt = statistics.gatewayRtt;
    // The byte counts are cast to 32 bits, so totals past 4294967295 wrap; for example 4294967301
    // becomes 5.
    network.sentBytes = static_cast<uint32_t>(statistics.sentBytes);
    network.receivedBytes = static_cast<uint32_t>(statistics.receivedBytes);
    Forward([&](IYqRtcCallBack &cb) {
        // sentBytes goes out twice: once inside network and once as a separate unsigned argument.
        cb.CallBackStatistics(statistics.appCpu, statistics.systemCpu, &network,
                              static_cast<unsigned>(statistics.sentBytes), statistics.localStatisticsArraySize,
                              statistics.localStatisticsArray, statistics.remoteStatisticsArraySize,
                              statistics.remoteStatisticsArray);
    });
}

// The engine's C strings go through Text, and all other fields are copied one to one.
YqTRTCSpeedTestResult YqTRtcImpl::ToSpeedTestResult(const TRTCSpeedTestResult &result) {
    YqTRTCSpeedTestResult record;
    record.success = result.success;
    record.errMsg = Text(result.errMsg);
    record.ip = Text(result.ip);
    record.quality = result.quality;
    record.upLostRate = result.upLostRate;
    record.downLostRate = result.downLostRate;
    record.rtt = result.rtt;
    record.availableUpBandwidth = result.availableUpBandwidth;
    record.availableDownBandwidth = result.availableDownBandwidth;
    record.upJitter = result.upJitter;
    record.downJitter = result.downJitter;
    return record;
}

// Progress results and the final result below both reach CallBackSpeedTest as the same record
// type, and the progress counts are dropped.
void YqTRtcImpl::onSpeedTest(const TRTCSpeedTestResult &currentResult, uint32_t /*finishedCount*/,
                             uint32_t /*totalCount*/) {
    const YqTRTCSpeedTestResult record = ToSpeedTestResult(currentResult);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeedTest(record); });
}

void YqTRtcImpl::onSpeedTestResult(const TRTCSpeedTestResult &result) {
    const YqTRTCSpeedTestResult record = ToSpeedTestResult(result);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeedTest(record); });
}

void YqTRtcImpl::onConnectionLost() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackConnectionLost(); });
}

void YqTRtcImpl::onConnectionRecovery() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackConnectionRecovery(); });
}

void YqTRtcImpl::onUserVoiceVolume(TRTCVolumeInfo *userVolumes, uint32_t userVolumesCount, uint32_t /*totalVolume*/) {
    if (userVolumes == nullptr) {
        return;
    }
    // Not under the callback mutex: volumes may overlap any other event.
    std::lock_guard<std::recursive_mutex> lock(m_volumeMutex);
    // A null array or a missing callback drops the whole batch; otherwise each user's entry is
    // delivered as a separate call.
    IYqRtcCallBack *callback = m_callback.load();
    if (callback == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < userVolumesCount; ++i) {
        const TRTCVolumeInfo &entry = userVolumes[i];
        // vad is widened to int, and the userId goes through Text.
        callback->CallBackUserVoiceVolume(Text(entry.userId), entry.volume, static_cast<int>(entry.vad),
                                          entry.spectrumReserved);
    }
}

void YqTRtcImpl::onDeviceChange(const char *deviceId, TXMediaDeviceType type, TXMediaDeviceState state) {
    const std::string id = Text(deviceId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackDeviceChange(id, type, state); });
}

void YqTRtcImpl::onAudioDeviceCaptureVolumeChanged(uint32_t volume, bool muted) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackMicVolumeChanged(volume, muted); });
}

// The playout volume event is delivered as the speaker volume callback, and the capture volume
// event above as the mic volume callback.
void YqTRtcImpl::onAudioDevicePlayoutVolumeChanged(uint32_t volume, bool muted) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeakerVolumeChanged(volume, muted); });
}

void YqTRtcImpl::onTestMicVolume(uint32_t volume) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackTestMicVolume(volume); });
}

void YqTRtcImpl::onTestSpeakerVolume(uint32_t volume) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackTestSpeakerVolume(volume); });
}

void YqTRtcImpl::onScreenCaptureStarted() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureStarted(); });
}

void YqTRtcImpl::onScreenCapturePaused(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCapturePaused(reason); });
}

void YqTRtcImpl::onScreenCaptureResumed(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureResumed(reason); });
}

void YqTRtcImpl::onScreenCaptureStopped(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureStopped(reason); });
}
