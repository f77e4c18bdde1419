// The room logic's side of the RTC room: entry with the camera and encoder
// settings, leaving, and the thin operations on remote users and capture.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqConfig.h"
#include "YqDecimal.h"
#include "YqLiveRtc.h"
#include "YqLogDef.h"
#include "YqUtils.h"

#include <json11.hpp>

namespace {

// Reads an integer setting from section 0 of the config. Any negative value, -1 for example, gives
// the fallback, while 0 is kept as a real value.
int SettingOr(const char *section, const char *key, int fallback) {
    const int value = YqConfig::GetInstance()->GetIntValue(0, section, key);
    return value < 0 ? fallback : value;
}

// The room data's decimal texts go to the engine only when they are numbers.
std::string CheckedDecimal(const char *cacheKey) {
    // When ToUInt32 fails, value stays 0 and the engine gets "0" after an error log. A parsed
    // "1400" goes on as "1400".
    const std::string text = Cache::GetInstance()->GetString(cacheKey);
    uint32_t value = 0;
    if (!YqDecimal::ToUInt32(text, value)) {
        YQ_LOG_ERROR("[EnterRoom] [TRTC] %s is not a decimal number, using 0", cacheKey);
    }
    return std::to_string(value);
}

} // namespace

// Stores the engine pointer in m_pRtcInstance before the null check, so an unavailable engine
// leaves the member null and the later operations below find no instance. Nothing is configured or
// entered in that case.
void YqRoomLogic::RtcEnterRoom() {
    IYqRtc *rtc = GetRtcInstance();
    m_pRtcInstance = rtc;
    if (rtc == nullptr) {
        return;
    }
    YQ_LOG_INFO("[EnterRoom] [TRTC] SDK version = %s.", rtc->GetSDKVersion());
    YqConfig *config = YqConfig::GetInstance();
    const std::string cameraId = config->GetStringValue(0, "Audio", "CameraID");
    // The camera device is chosen only when a CameraID is configured; otherwise the engine keeps
    // its own choice.
    if (!cameraId.empty()) {
        rtc->SetCurrentDevice(DEVICE_TYPE_CAMERA, cameraId.c_str());
    }
    const bool customResolution = config->GetBoolValue(0, "Video", "OpenCustomResolution");
    if (customResolution) {
        rtc->SetCameraCaptureParam(3, 1280, 720);
        YQ_LOG_INFO("[EnterRoom] [TRTC] Use setCameraCapturerParam(3, 1280, 720)");
    }
    YqUtils::ALiveLinkReport("alive:common", "open_custom_resolution",
                             {{"report_content", customResolution ? "true" : "false"}}, "");

    // nAliveMode 1 counts as portrait. It sets the encoder's resolutionMode to 1 here and the
    // capture size after entry below.
    const bool portrait = Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1;
    RtcVideoEncoderParam encoder;
    encoder.resolution = SettingOr("Video", "VideoResolution", 112);
    encoder.fps = SettingOr("Video", "VideoFps", 15);
    encoder.bitrate = SettingOr("Video", "VideoBitrate", 1500);
    encoder.resolutionMode = portrait ? 1 : 0;
    encoder.minBitrate = 50;
    encoder.enableAdjustRes = false;
    {
        // m_encParam is replaced as a whole under m_encoderMutex, so code that takes the same lock
        // reads either the old or the new parameters, never a mix.
        std::lock_guard<std::mutex> lock(m_encoderMutex);
        m_encParam = encoder;
    }
    rtc->SetVideoEncoderParam(encoder);
    const json11::Json cameraInfo =
        json11::Json::object{{"cameraInfo", json11::Json::object{{"deviceId", cameraId},
                                                                 {"videoResolution", encoder.resolution},
                                                                 {"videoFps", encoder.fps},
                                                                 {"videoBitrate", encoder.bitrate}}}};
    // The report carries the configured camera id and the encoder values chosen above, fallbacks
    // included.
    YqUtils::ALiveLinkReport("alive:common", "set_camera_init_params", {}, cameraInfo.dump());

    RtcEnterRoomParam param;
    Cache *cache = Cache::GetInstance();
    param.userId = cache->GetString("YqRoomConfigCache.strUserId");
    // The app id and room id go through CheckedDecimal, so non-numeric cache text becomes "0". The
    // user id and signature are passed as stored.
    param.sdkAppId = CheckedDecimal("YqRoomConfigCache.strTrtcPcSdkAppId");
    param.userSig = cache->GetString("YqRoomConfigCache.strTrtcPcSign");
    param.roomId = CheckedDecimal("YqRoomConfigCache.strRoomId");
    // Every entry made here is as anchor.
    param.isAnchor = 1;
    rtc->EnterRoom(param);
    // Runs after EnterRoom. In portrait it replaces any 1280x720 capture set above with 1080x1920.
    if (portrait) {
        rtc->SetCameraCaptureParam(3, 1080, 1920);
    }
}

void YqRoomLogic::RtcLeaveRoom() {
    // With no instance the INIT_ROOM_RTC flag is left as it is; only a real exit clears it.
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        return;
    }
    YQ_LOG_INFO("[LeaveRoom] [TRTC] RtcLeaveRoom");
    rtc->ExitRoom();
    SetInitFlag(INIT_ROOM_RTC, false);
}

// Returns -1 when there is no engine, otherwise the engine's own result unchanged.
int YqRoomLogic::SetRemoteVideoRenderCallback(const std::string &userId, int pixelFormat, int bufferType) {
    YQ_LOG_INFO("<<< [TRTC] [Remote] [Video] SetRemoteVideoRenderCallback user_id = %s, format = %d, buffer = %d",
                userId.c_str(), pixelFormat, bufferType);
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        YQ_LOG_INFO("获取RTC实例为空...");
        return -1;
    }
    const int ret = rtc->SetRemoteVideoRenderCallback(userId.c_str(), pixelFormat, bufferType);
    YQ_LOG_INFO("<<< [TRTC] [Remote] [Video] SetRemoteVideoRenderCallback ret = %d", ret);
    return ret;
}

// The stream type reaches the engine as its integer value. Without an engine the call is logged
// and dropped.
void YqRoomLogic::StartRemoteView(const std::string &userId, YqVideoStreamType type, void *view) {
    YQ_LOG_INFO("<<< [TRTC] [Remote] StartRemoteView user_id = %s, stream_type = %d", userId.c_str(),
                static_cast<int>(type));
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        YQ_LOG_WARN("[TRTC] [Remote] m_pRtcInstance is null...");
        return;
    }
    rtc->StartRemoteView(userId.c_str(), static_cast<int>(type), view);
}

void YqRoomLogic::StopRemoteView(const std::string &userId, YqVideoStreamType type) {
    YQ_LOG_INFO("<<< [TRTC] [Remote] [Video] StopRemoteView user_id = %s, stream_type = %d", userId.c_str(),
                static_cast<int>(type));
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        YQ_LOG_WARN("[TRTC] [Remote] m_pRtcInstance is null...");
        return;
    }
    rtc->StopRemoteView(userId.c_str(), static_cast<int>(type));
}

void YqRoomLogic::StopScreenCapture() {
    YQ_LOG_INFO("[TRTC] [ScreenCapture] stopScreenCapture");
    if (IYqRtc *rtc = YqLiveRtc(m_pRtcInstance)) {
        rtc->StopScreenCapture();
    }
}
