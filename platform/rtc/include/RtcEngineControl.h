#pragma once

// The test side of our RTC engine: scripts the world outside the engine
// (remote users and their streams, devices, volumes, network quality, room
// entry outcome, speed-test answers), reads the record of every call made on
// the engine and runs raw events on the engine's event thread.
//
// Settings live for the whole process and survive destroyTRTCShareInstance;
// Reset() puts them back to their defaults and empties the call record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ITRTCCloud.h"

struct RtcEngineDevice {
    std::string name;
    std::string id;
    std::string properties;
};

struct RtcEngineSpeedTestScript {
    bool success = true;
    std::string errMsg;
    std::string ip = "127.0.0.1";
    int quality = TRTCQuality_Good;
    float upLostRate = 0.01f;
    float downLostRate = 0.02f;
    int rtt = 35;
    int availableUpBandwidth = 2000;
    int availableDownBandwidth = 5000;
    int upJitter = 3;
    int downJitter = 4;
    // Servers probed; one onSpeedTest per server, then onSpeedTestResult.
    int serverCount = 2;
};

// One stream's figures in a scripted statistics tick (userId: remote only).
struct RtcEngineStreamFigures {
    std::string userId;
    uint32_t streamType = TRTCVideoStreamTypeBig;
    uint32_t videoBitrate = 0;
    uint32_t audioBitrate = 0;
};

class LITEAV_API RtcEngineControl {
public:
    static void Reset();

    // Call record: one line per call, "name(arg, arg)"; records as
    // "name(field=value, ...)"; null texts as "null".
    static std::vector<std::string> Calls();
    static void ClearCalls();
    // Calls whose text starts with prefix, in order.
    static std::vector<std::string> CallsStartingWith(const std::string &prefix);
    static bool WaitForCall(const std::string &prefix, int timeoutMs);

    // Runs fn with every registered event receiver on the engine's event
    // thread; false without an engine.
    static bool PostEvent(std::function<void(ITRTCCloudCallback &)> fn);
    // Waits until every event that is due now has been delivered.
    static bool WaitIdle(int timeoutMs = 5000);

    // Room entry: the result arrives after the delay; a failure code (< 0)
    // replaces the result; a required signature turns any other into
    // ERR_USER_SIG_INVALID.
    static void SetEnterRoomDelay(int ms);
    static void SetEnterRoomFailure(int code);
    static void SetRequiredUserSig(const std::string &sig);
    static bool IsInRoom();

    // Video: frame interval of every video stream (camera, screen, remote),
    // the size of the screen being shared.
    static void SetFrameInterval(int ms);
    static void SetScreenSize(int width, int height);
    // The system ends the screen capture (window closed, screen locked).
    static void EndScreenCapture(int reason);

    // Remote users of the room; events reach the engine while it is in the room
    // and on entry for users already present.
    static void AddRemoteUser(const std::string &userId);
    static void RemoveRemoteUser(const std::string &userId, int reason);
    static void SetRemoteVideo(const std::string &userId, int streamType, bool available, int width = 320,
                               int height = 180);
    static void SetRemoteAudio(const std::string &userId, bool available);

    // Devices per TXMediaDeviceType; currentIndex -1 means no current device.
    static void SetDevices(int type, const std::vector<RtcEngineDevice> &devices, int currentIndex);
    static void AddDevice(int type, const RtcEngineDevice &device);
    static void RemoveDevice(int type, const std::string &id);
    static std::string CurrentDeviceId(int type);

    // Ticks: voice volume per user ("" the local user), the local network
    // quality, the period of quality and statistics reports while in the room.
    static void SetVoiceVolume(const std::string &userId, uint32_t volume);
    static void SetNetworkQuality(int quality);
    static void SetStatisticsInterval(int ms);
    static void SetSpeedTest(const RtcEngineSpeedTestScript &script);

    // The capture volume the engine currently applies to the microphone.
    static int AudioCaptureVolume();

    // Scripted health of the room, consumed one step per quality and
    // statistics tick; after the last step the last one repeats. An empty
    // script gives the engine's own figures again.
    static void SetNetworkQualitySequence(const std::vector<int> &qualities);
    static void SetLocalStatistics(const std::vector<std::vector<RtcEngineStreamFigures>> &ticks);
    static void SetRemoteStatistics(const std::vector<std::vector<RtcEngineStreamFigures>> &ticks);
    static void SetCpu(uint32_t appCpu, uint32_t systemCpu);
    // Runs one quality and statistics tick now, whatever the interval, and
    // waits until it has been delivered; false outside a room.
    static bool TickStatistics(int timeoutMs = 5000);
    // The camera stops (true) or starts again delivering frames while the
    // preview stays on; a frame under way has been delivered on return.
    static void StallLocalVideo(bool stalled);
    // The system pauses or resumes the screen capture with a reason (1-3).
    static void PauseScreenCaptureBySystem(int reason);
    static void ResumeScreenCaptureBySystem(int reason);
    // Frames handed to a render receiver so far for the user ("" local) and
    // stream type; Reset starts again at 0.
    static uint64_t DeliveredFrames(const std::string &userId, int streamType);
};

// The engine's test pattern: frame n of a stream with the given seed, in
// I420, BGRA32 or RGBA32 layout (tightly packed; I420 chroma planes of
// ((w+1)/2)*((h+1)/2) bytes). Returns the number of bytes written, 0 for
// other formats.
LITEAV_API uint32_t RtcEngineFrameSize(TRTCVideoPixelFormat format, int width, int height);
// The seed of the test pattern of a remote user's stream (the local camera
// uses 1, the local screen 2).
LITEAV_API uint32_t RtcEngineStreamSeed(const std::string &userId, int streamType);
LITEAV_API uint32_t RtcEngineFillTestPattern(TRTCVideoPixelFormat format, int width, int height, uint64_t frameIndex,
                                             uint32_t seed, uint8_t *dst);
