/*
 * Plain records, enumerations and one list interface shared by the engine's API and its test
 * control. Records carry default member initializers, so a default-constructed record is already a
 * valid "empty" value. Pointers inside records borrow caller memory; array fields pair a pointer
 * with an element count.
 */
#pragma once

// Records and codes of our RTC engine: the room, video, audio, screen-capture,
// quality, statistics and speed-test records that the engine's interfaces take
// and hand out. Texts are NUL-terminated UTF-8 owned by whoever passes them.

#include <cstdint>

// A native window handle; the engine never draws into it here.
typedef void *TXView;

enum TRTCAppScene {
    TRTCAppSceneVideoCall = 0,
    TRTCAppSceneLIVE = 1,
    TRTCAppSceneAudioCall = 2,
    TRTCAppSceneVoiceChatRoom = 3,
};

// The values start at 20, so a zeroed role is not a valid role; TRTCParams sets Anchor explicitly.
enum TRTCRoleType {
    TRTCRoleAnchor = 20,
    TRTCRoleAudience = 21,
};

enum TRTCVideoStreamType {
    TRTCVideoStreamTypeBig = 0,
    TRTCVideoStreamTypeSmall = 1,
    TRTCVideoStreamTypeSub = 2,
};

// The values skip 4. The test pattern fills only I420, BGRA32 and RGBA32; Texture_2D and Unknown
// give 0 bytes.
enum TRTCVideoPixelFormat {
    TRTCVideoPixelFormat_Unknown = 0,
    TRTCVideoPixelFormat_I420 = 1,
    TRTCVideoPixelFormat_Texture_2D = 2,
    TRTCVideoPixelFormat_BGRA32 = 3,
    TRTCVideoPixelFormat_RGBA32 = 5,
};

enum TRTCVideoBufferType {
    TRTCVideoBufferType_Unknown = 0,
    TRTCVideoBufferType_Buffer = 1,
    TRTCVideoBufferType_Texture = 3,
};

// The codes are spaced by 2 and are not pixel counts; the name carries the size, e.g. 110 is
// 960×540.
enum TRTCVideoResolution {
    TRTCVideoResolution_640_360 = 108,
    TRTCVideoResolution_960_540 = 110,
    TRTCVideoResolution_1280_720 = 112,
    TRTCVideoResolution_1920_1080 = 114,
};

enum TRTCVideoResolutionMode {
    TRTCVideoResolutionModeLandscape = 0,
    TRTCVideoResolutionModePortrait = 1,
};

enum TRTCVideoFillMode {
    TRTCVideoFillMode_Fill = 0,
    TRTCVideoFillMode_Fit = 1,
};

enum TRTCVideoMirrorType {
    TRTCVideoMirrorType_Auto = 0,
    TRTCVideoMirrorType_Enable = 1,
    TRTCVideoMirrorType_Disable = 2,
};

enum TRTCAudioQuality {
    TRTCAudioQualitySpeech = 1,
    TRTCAudioQualityDefault = 2,
    TRTCAudioQualityMusic = 3,
};

// Ordered from best to worst: Excellent (1) to Down (6); 0 means no rating yet.
enum TRTCQuality {
    TRTCQuality_Unknown = 0,
    TRTCQuality_Excellent = 1,
    TRTCQuality_Good = 2,
    TRTCQuality_Poor = 3,
    TRTCQuality_Bad = 4,
    TRTCQuality_Vbad = 5,
    TRTCQuality_Down = 6,
};

enum TRTCScreenCaptureSourceType {
    TRTCScreenCaptureSourceTypeUnknown = -1,
    TRTCScreenCaptureSourceTypeWindow = 0,
    TRTCScreenCaptureSourceTypeScreen = 1,
    TRTCScreenCaptureSourceTypeCustom = 2,
};

// Error codes the engine reports through onError and negative enter-room results.
enum TRTCErrorCode {
    ERR_NULL = 0,
    ERR_ROOM_ENTER_FAIL = -3301,
    ERR_ENTER_ROOM_PARAM_NULL = -3316,
    ERR_SDK_APPID_INVALID = -3317,
    ERR_ROOM_ID_INVALID = -3318,
    ERR_USER_ID_INVALID = -3319,
    ERR_USER_SIG_INVALID = -3320,
    ERR_SPEED_TEST_INVALID = -1,
};

// Room entry. Null texts mean "none".
struct TRTCParams {
    uint32_t sdkAppId = 0;
    const char *userId = nullptr;
    const char *userSig = nullptr;
    uint32_t roomId = 0;
    const char *strRoomId = nullptr;
    TRTCRoleType role = TRTCRoleAnchor;
    const char *streamId = nullptr;
    const char *userDefineRecordId = nullptr;
    const char *privateMapKey = nullptr;
    const char *businessInfo = nullptr;
};

// Defaults: 640×360 landscape at 15 fps and bitrate 550, with no minimum and no resolution
// adjustment.
struct TRTCVideoEncParam {
    TRTCVideoResolution videoResolution = TRTCVideoResolution_640_360;
    TRTCVideoResolutionMode resMode = TRTCVideoResolutionModeLandscape;
    uint32_t videoFps = 15;
    uint32_t videoBitrate = 550;
    uint32_t minVideoBitrate = 0;
    bool enableAdjustRes = false;
};

struct TRTCRenderParams {
    int rotation = 0;
    TRTCVideoFillMode fillMode = TRTCVideoFillMode_Fit;
    TRTCVideoMirrorType mirrorType = TRTCVideoMirrorType_Auto;
};

// One video frame. data points at length bytes that are valid during the call
// that hands the frame out.
struct TRTCVideoFrame {
    TRTCVideoPixelFormat videoFormat = TRTCVideoPixelFormat_Unknown;
    TRTCVideoBufferType bufferType = TRTCVideoBufferType_Unknown;
    void *texture = nullptr;
    char *data = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t timestamp = 0;
    int rotation = 0;
};

struct TRTCQualityInfo {
    const char *userId = nullptr;
    TRTCQuality quality = TRTCQuality_Unknown;
};

// One entry of a voice-volume report; an empty user id is the local user.
struct TRTCVolumeInfo {
    const char *userId = nullptr;
    uint32_t volume = 0;
    uint32_t vad = 0;
    uint64_t spectrumReserved = 0;
};

// One local stream's figures: eight 32-bit values.
struct TRTCLocalStatistics {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    uint32_t videoBitrate = 0;
    uint32_t audioSampleRate = 0;
    uint32_t audioBitrate = 0;
    uint32_t streamType = 0;
    uint32_t audioCaptureState = 0;
};

struct TRTCRemoteStatistics {
    const char *userId = nullptr;
    uint32_t finalLoss = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    uint32_t videoBitrate = 0;
    uint32_t audioSampleRate = 0;
    uint32_t audioBitrate = 0;
    uint32_t jitterBufferDelay = 0;
    uint32_t streamType = 0;
};

// Each array pointer travels with its element count; by default both are empty (null, 0). Loss,
// CPU and round-trip figures are plain counters with no unit enforced here.
struct TRTCStatistics {
    uint32_t upLoss = 0;
    uint32_t downLoss = 0;
    uint32_t appCpu = 0;
    uint32_t systemCpu = 0;
    uint32_t rtt = 0;
    uint32_t gatewayRtt = 0;
    uint64_t receivedBytes = 0;
    uint64_t sentBytes = 0;
    TRTCLocalStatistics *localStatisticsArray = nullptr;
    uint32_t localStatisticsArraySize = 0;
    TRTCRemoteStatistics *remoteStatisticsArray = nullptr;
    uint32_t remoteStatisticsArraySize = 0;
};

// sdkAppId is a signed int here but uint32_t in TRTCParams.
struct TRTCSpeedTestParams {
    int sdkAppId = 0;
    const char *userId = nullptr;
    const char *userSig = nullptr;
    int expectedUpBandwidth = 0;
    int expectedDownBandwidth = 0;
    int scene = 0;
};

// The fields match RtcEngineSpeedTestScript one for one, which supplies them in tests; the script
// keeps quality as an int.
struct TRTCSpeedTestResult {
    bool success = false;
    const char *errMsg = nullptr;
    const char *ip = nullptr;
    TRTCQuality quality = TRTCQuality_Unknown;
    float upLostRate = 0.f;
    float downLostRate = 0.f;
    int rtt = 0;
    int availableUpBandwidth = 0;
    int availableDownBandwidth = 0;
    int upJitter = 0;
    int downJitter = 0;
};

struct TRTCSize {
    int width = 0;
    int height = 0;
};

struct TRTCImageBuffer {
    const char *buffer = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TRTCScreenCaptureSourceInfo {
    TRTCScreenCaptureSourceType type = TRTCScreenCaptureSourceTypeUnknown;
    TXView sourceId = nullptr;
    const char *sourceName = nullptr;
    TRTCImageBuffer thumbBGRA;
    TRTCImageBuffer iconBGRA;
    bool isMinimizeWindow = false;
    bool isMainScreen = false;
};

// Width and height follow as right-left and bottom-top; {0, 0, 640, 360} is 640×360.
struct TRTCRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct TRTCScreenCaptureProperty {
    bool enableCaptureMouse = true;
    bool enableHighLight = true;
    bool enableHighPerformance = true;
    int highLightColor = 0;
    int highLightWidth = 0;
    bool enableCaptureChildWindow = false;
};

// The list of capturable screens and windows; the receiver calls release().
class ITRTCScreenCaptureSourceList {
public:
    virtual uint32_t getCount() = 0;
    virtual TRTCScreenCaptureSourceInfo getSourceInfo(uint32_t index) = 0;
    virtual void release() = 0;

protected:
    virtual ~ITRTCScreenCaptureSourceList() = default;
};
