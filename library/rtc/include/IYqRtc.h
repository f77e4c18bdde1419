#pragma once

// The RTC wrapper: one object behind IYqRtc, created by GetRtcInstance and
// destroyed by ReleaseRtcInstance, that runs the RTC engine for the core
// library and reports the engine's events through IYqRtcCallBack.
//
// Both interfaces are called by slot position: operations are only ever
// appended, never moved, and neither has a virtual destructor.

#include <cstdint>
#include <string>
#include <vector>

#include "ITRTCCloud.h"
#include "YqRtcExport.h"

enum tagDeviceType : int {
    DEVICE_TYPE_MIC = 0,
    DEVICE_TYPE_SPEAKER = 1,
    DEVICE_TYPE_CAMERA = 2,
};

// What happened to a device in a device-change event.
enum tagDeviceState : int {
    DEVICE_STATE_ADD = 0,
    DEVICE_STATE_REMOVE = 1,
    DEVICE_STATE_ACTIVE = 2,
};

struct tagMediaDeviceInfo {
    std::string name;
    std::string id;
    std::string properties; // cameras only
    int type = 0;
    int index = 0;
    bool isCurrent = false;
};

struct RtcEnterRoomParam {
    std::string userId;
    std::string sdkAppId; // decimal text
    std::string reserved; // not read
    std::string userSig;
    std::string roomId; // decimal text
    std::string streamId;
    int isAnchor = 0;
};

struct RtcVideoEncoderParam {
    int resolution = 108;   // 108 640x360, 110 960x540, 112 1280x720, 114 1920x1080
    int resolutionMode = 0; // 0 landscape, 1 portrait
    int fps = 15;
    int bitrate = 550;  // kbps
    int minBitrate = 0; // kbps
    bool enableAdjustRes = false;
};

struct RtcSpeedTestParam {
    int sdkAppId = 0;
    std::string userId;
    std::string userSig;
    int expectedUpBandwidth = 0;   // kbps
    int expectedDownBandwidth = 0; // kbps
    int scene = 0;
};

struct RtcRemoteUser {
    std::string userName;
    std::string userId;
    bool flag = false;
};

struct RtcSize {
    int width = 0;
    int height = 0;
};

struct RtcImageBuffer {
    const char *buffer = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A screen or window to share, as the engine's source list describes it.
struct RtcScreenCaptureSourceInfo {
    int type = -1; // -1 unknown, 0 window, 1 screen
    void *sourceId = nullptr;
    const char *sourceName = nullptr;
    RtcImageBuffer thumbBGRA;
    RtcImageBuffer iconBGRA;
    bool isMinimizeWindow = false;
    bool isMainScreen = false;
};

struct RtcRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct RtcScreenCaptureProperty {
    bool enableCaptureMouse = true;
    bool enableHighLight = true;
    bool enableHighPerformance = true;
    int highLightColor = 0;
    int highLightWidth = 0;
    bool enableCaptureChildWindow = false;
};

struct YqRtcNetworkStatistics {
    uint32_t upLoss = 0;        // %
    uint32_t downLoss = 0;      // %
    uint32_t rtt = 0;           // ms
    uint32_t gatewayRtt = 0;    // ms
    uint32_t sentBytes = 0;     // low 32 bits
    uint32_t receivedBytes = 0; // low 32 bits
};

// The engine's per-stream figures, handed on as the engine gives them.
using YqLocalStatistics = TRTCLocalStatistics;
using YqRemoteStatistics = TRTCRemoteStatistics;

struct YqTRTCSpeedTestResult {
    bool success = false;
    std::string errMsg;
    std::string ip;
    int quality = 0;
    float upLostRate = 0.f;
    float downLostRate = 0.f;
    int rtt = 0;                    // ms
    int availableUpBandwidth = 0;   // kbps
    int availableDownBandwidth = 0; // kbps
    int upJitter = 0;               // ms
    int downJitter = 0;             // ms
};

// Events of the RTC room, called on the engine's threads. Pointers and
// references are valid only during the call.
class IYqRtcCallBack {
public:
    virtual void CallBackEnterRoom(int result) = 0;
    virtual void CallBackExitRoom(int reason) = 0;
    virtual void CallBackMicVolumeChanged(unsigned volume, bool muted) = 0;
    virtual void CallBackSpeakerVolumeChanged(unsigned volume, bool muted) = 0;
    virtual void CallBackDeviceChange(const std::string &deviceId, int deviceType, int deviceState) = 0;
    virtual void CallBackUserVoiceVolume(const std::string &userId, unsigned volume, int voiceActivity,
                                         uint64_t extra) = 0;
    virtual void CallBackRemoteUserEnterRoom(const std::string &userId) = 0;
    virtual void CallBackError(int code, const char *text) = 0;
    virtual void CallBackWarning(int code, const std::string &text) = 0;
    virtual void CallBackUserVideoAvailable(const char *userId, bool available) = 0;
    virtual void CallBackUserSubStreamAvailable(const char *userId, bool available) = 0;
    virtual void CallBackRemoteUserLeaveRoom(const char *userId, int reason) = 0;
    virtual void CallBackUserAudioAvailable(const char *userId, bool available) = 0;
    virtual void CallBackTestMicVolume(unsigned volume) = 0;
    virtual void CallBackTestSpeakerVolume(unsigned volume) = 0;
    virtual void CallBackNetworkQuality(int quality) = 0;
    virtual void CallBackStatistics(unsigned appCpu, unsigned systemCpu, const YqRtcNetworkStatistics *network,
                                    unsigned sentBytes, unsigned localCount, const YqLocalStatistics *local,
                                    unsigned remoteCount, const YqRemoteStatistics *remote) = 0;
    virtual void CallBackSpeedTest(const YqTRTCSpeedTestResult &result) = 0;
    virtual void CallBackConnectionRecovery() = 0;
    virtual void CallBackConnectionLost() = 0;
    virtual void CallBackRenderVideoFrame(const std::string &userId, int streamType, TRTCVideoFrame *frame) = 0;
    virtual void onFirstVideoFrame(const char *userId, int streamType, unsigned width, unsigned height) = 0;
    virtual int CallBackProcessVideoFrame(unsigned width, unsigned height, const unsigned char *src,
                                          unsigned char *dst) = 0;
    virtual void CallBackScreenCaptureStopped(int reason) = 0;
    virtual void CallBackScreenCapturePaused(int reason) = 0;
    virtual void CallBackScreenCaptureResumed(int reason) = 0;
    virtual void CallBackScreenCaptureStarted() = 0;

protected:
    ~IYqRtcCallBack() = default;
};

class IYqRtc {
public:
    virtual bool IsInRoom() = 0;
    virtual void SetLogDirPath(const char *folder) = 0;
    virtual void SetCallback(IYqRtcCallBack *callback) = 0;
    virtual void RemoveCallback(IYqRtcCallBack *callback) = 0;
    virtual bool EnterRoom(const RtcEnterRoomParam &param) = 0;
    virtual bool ExitRoom() = 0;
    virtual void StartStreamOutput() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual bool Reserved11() = 0;
    virtual bool Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    virtual void Reserved22() = 0;
    virtual void Reserved23() = 0;
    virtual void Reserved24() = 0;
    virtual void StartCustomSubVideoCapture() = 0;
    virtual void StopCustomSubVideoCapture() = 0;
    virtual bool StartLocalPreview() = 0;
    virtual bool StopLocalPreview() = 0;
    virtual bool IsLocalPreviewStarted() = 0;
    virtual bool StartScreenCapture(void *view) = 0;
    virtual bool StopScreenCapture() = 0;
    virtual bool PauseScreenCapture() = 0;
    virtual bool ResumeScreenCapture() = 0;
    virtual void StartRemoteView(const char *userId, int streamType, void *view) = 0;
    virtual void StopRemoteView(const char *userId, int streamType) = 0;
    virtual int SetRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType) = 0;
    virtual void Reserved37() = 0;
    // The list stays valid until this thread asks again for the same type.
    virtual const std::vector<tagMediaDeviceInfo> *GetDeviceList(tagDeviceType type) = 0;
    virtual int SetCurrentDevice(tagDeviceType type, const char *deviceId) = 0;
    virtual void SetCurrentDeviceByIndex(tagDeviceType type, int index) = 0;
    virtual void SetCurrentDeviceVolume(tagDeviceType type, unsigned volume) = 0;
    virtual unsigned GetCurrentDeviceVolume(tagDeviceType type) = 0;
    virtual std::vector<RtcRemoteUser> GetRemoteUsers() = 0;
    virtual void StartSpeakerTest(const char *audioFilePath) = 0;
    virtual void StopSpeakerTest() = 0;
    virtual void StartMicTest(unsigned intervalMs) = 0;
    virtual void StopMicTest() = 0;
    virtual void StartCameraTest(void *view) = 0;
    virtual void StopCameraTest() = 0;
    virtual bool SetLocalMirror(bool on) = 0;
    virtual bool IsLocalMirror() = 0;
    virtual const char *GetSDKVersion() = 0;
    virtual void SetVideoQuality(int bitrate, int fps, int level) = 0;
    virtual void Reserved54() = 0;
    virtual void Reserved55() = 0;
    virtual void Reserved56() = 0;
    virtual void MuteLocalAudio(bool mute) = 0;
    virtual tagMediaDeviceInfo GetCurrentDevice(tagDeviceType type) = 0;
    virtual bool StartSystemAudioLoopback() = 0;
    virtual bool StopSystemAudioLoopback() = 0;
    virtual void MuteRemoteAudio(const char *userId, bool mute) = 0;
    virtual int EnableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) = 0;
    virtual void StartLocalAudio(bool musicQuality) = 0;
    virtual const char *CallExperimentalAPI(const char *json) = 0;
    virtual ITRTCScreenCaptureSourceList *GetScreenCaptureSources(RtcSize thumbnailSize, RtcSize iconSize) = 0;
    virtual void SetVideoEncoderParam(const RtcVideoEncoderParam &param) = 0;
    virtual void Reserved67() = 0;
    virtual void SelectScreenCaptureTarget(const RtcScreenCaptureSourceInfo &source, const RtcRect &rect,
                                           const RtcScreenCaptureProperty &property) = 0;
    virtual bool EnableLocalVideoProcess(bool enable) = 0;
    virtual void StartSpeedTestLegacy(unsigned sdkAppId, const char *userId, const char *userSig) = 0;
    virtual int StartSpeedTest(const RtcSpeedTestParam &param) = 0;
    virtual void StopSpeedTest() = 0;
    virtual void SetCameraCaptureParam(int mode, int width, int height) = 0;

protected:
    ~IYqRtc() = default;
};

extern "C" {
// The process-wide wrapper, created on the first call; callers asking at once
// get the same one. Null when it cannot be created. Code that may run after
// the release (queued tasks, timers) asks PeekRtcInstance instead, so that it
// never brings up an engine nobody releases.
YQRTC_API IYqRtc *GetRtcInstance();
// Destroys the wrapper; a later GetRtcInstance creates a new one.
YQRTC_API void ReleaseRtcInstance();
// The wrapper when one exists, else null; never creates one. For objects
// that hold the wrapper, and for work that may run after its release.
YQRTC_API IYqRtc *PeekRtcInstance();
}
