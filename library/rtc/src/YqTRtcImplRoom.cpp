// Entering and leaving the room, the remote user list and the speed tests.
#include "YqTRtcImpl.h"

#include <cctype>
#include <limits>

namespace {

// Engine experimental-API commands sent on every EnterRoom, in this order: ANS on, AGC off, AEC
// on.
const char *const kEnableAns = "{\"api\":\"enableAudioANS\", \"params\" : {\"enable\": 1}}";
const char *const kDisableAgc = "{\"api\":\"enableAudioAGC\", \"params\" : {\"enable\": 0}}";
const char *const kEnableAec = "{\"api\":\"enableAudioAEC\", \"params\" : {\"enable\": 1}}";

// The number formed by the text's leading digits (0 without any), saturated
// at the largest 32-bit value.
uint32_t LeadingDecimal(const std::string &text) {
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // The limit is checked after every digit, so the 64-bit value never overflows; for example
        // "5000000000" gives 4294967295, "1400abc" gives 1400 and "abc" gives 0.
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::numeric_limits<uint32_t>::max();
        }
    }
    return static_cast<uint32_t>(value);
}

} // namespace

// Returns true only when already in the room; otherwise it starts an entry and returns false, and
// the outcome arrives later in onEnterRoom, which sets m_inRoom.
bool YqTRtcImpl::EnterRoom(const RtcEnterRoomParam &param) {
    if (m_inRoom.load()) {
        return true;
    }
    {
        // The entry result reads it on an engine thread.
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        // onEnterRoom later uses this ID to drop the local user from the remote list, then clears
        // it.
        m_ownUserId = param.userId;
    }
    m_mirror = false;
    StartLocalPreview();
    EnableLocalVideoProcess(true);
    m_cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, this);
    m_cloud->setDefaultStreamRecvMode(true, true);
    m_cloud->startLocalAudio(TRTCAudioQualityDefault);
    m_cloud->callExperimentalAPI(kEnableAns);
    m_cloud->callExperimentalAPI(kDisableAgc);
    m_cloud->callExperimentalAPI(kEnableAec);
    // The room is entered with all remote audio muted and capture volume at 0;
    // MuteLocalAudio(false) later raises capture to 100.
    m_cloud->muteAllRemoteAudio(true);
    m_cloud->muteLocalAudio(false);
    m_cloud->setAudioCaptureVolume(0);
    m_role = param.isAnchor != 0 ? TRTCRoleAnchor : TRTCRoleAudience;

    TRTCParams params;
    // The app ID and room ID are parsed from their leading digits; for example "1234" gives 1234,
    // and text with no leading digit gives 0.
    params.sdkAppId = LeadingDecimal(param.sdkAppId);
    params.userId = param.userId.c_str();
    params.userSig = param.userSig.c_str();
    params.roomId = LeadingDecimal(param.roomId);
    params.role = static_cast<TRTCRoleType>(m_role.load());
    params.streamId = param.streamId.c_str();
    m_cloud->enterRoom(params, TRTCAppSceneLIVE);
    return false;
}

bool YqTRtcImpl::ExitRoom() {
    // StopAll runs even when not in the room, so captures and the loopback are stopped either way;
    // the method returns true only when an engine exit was issued.
    StopAll();
    if (!m_inRoom.load()) {
        return false;
    }
    m_cloud->muteAllRemoteAudio(true);
    m_cloud->exitRoom();
    m_inRoom = false;
    return true;
}

void YqTRtcImpl::StopAll() {
    // Calls the engine stop directly rather than StopSystemAudioLoopback, so the stop is sent even
    // when the flag was already false.
    m_cloud->stopSystemAudioLoopback();
    m_loopbackStarted = false;
    Reserved12();
    Reserved16();
    Reserved20();
    Reserved22();
    StopCustomSubVideoCapture();
    Reserved24();
    m_cloud->stopAllRemoteView();
    StopLocalPreview();
    StopScreenCapture();
}

std::vector<RtcRemoteUser> YqTRtcImpl::GetRemoteUsers() {
    std::lock_guard<std::mutex> lock(m_remoteUserMutex);
    // Returns a copy, so callers can read the list without holding m_remoteUserMutex.
    return m_remoteUsers;
}

void YqTRtcImpl::StartSpeedTestLegacy(unsigned sdkAppId, const char *userId, const char *userSig) {
    if (userId != nullptr && userSig != nullptr) {
        m_cloud->startSpeedTest(sdkAppId, userId, userSig);
    }
}

// The strings are passed as c_str pointers into param, and the engine's own result is returned.
int YqTRtcImpl::StartSpeedTest(const RtcSpeedTestParam &param) {
    TRTCSpeedTestParams params;
    params.sdkAppId = param.sdkAppId;
    params.userId = param.userId.c_str();
    params.userSig = param.userSig.c_str();
    params.expectedUpBandwidth = param.expectedUpBandwidth;
    params.expectedDownBandwidth = param.expectedDownBandwidth;
    params.scene = param.scene;
    return m_cloud->startSpeedTest(params);
}

void YqTRtcImpl::StopSpeedTest() {
    m_cloud->stopSpeedTest();
}
