/*
 * Declares the abstract interface of the RTC engine and the callback interfaces through which it
 * reports events, logs, audio samples and video frames. Callers get the engine from
 * getTRTCShareInstance and register receivers with addCallback or the set...Callback methods.
 * Because the destructor is protected, they give the engine up through destroyTRTCShareInstance
 * rather than delete. Every method is pure virtual, so this header holds no behaviour, and the two
 * C entry points have unmangled names.
 */
#pragma once

// Our RTC engine: one shared instance per process (getTRTCShareInstance /
// destroyTRTCShareInstance), events to the receivers registered with
// addCallback on the engine's event thread, video frames to render receivers
// on the engine's video threads.

#include <cstdint>

#include "ITXDeviceManager.h"
#include "TRTCTypeDef.h"

#if defined(LITEAV_LIBRARY)
// Marks the entry points as exported in the library's own build; everywhere else the macro expands
// to nothing.
#define LITEAV_API __attribute__((visibility("default")))
#else
#define LITEAV_API
#endif

// Every event is pure virtual, so a receiver has to override all of them even when it needs only a
// few.
class ITRTCCloudCallback {
public:
    virtual ~ITRTCCloudCallback() = default;

    // extraInfo is an untyped pointer whose contents this interface does not define.
    virtual void onError(int errCode, const char *errMsg, void *extraInfo) = 0;
    virtual void onWarning(int warningCode, const char *warningMsg, void *extraInfo) = 0;
    virtual void onEnterRoom(int result) = 0;
    virtual void onExitRoom(int reason) = 0;
    virtual void onSwitchRole(int errCode, const char *errMsg) = 0;
    virtual void onRemoteUserEnterRoom(const char *userId) = 0;
    virtual void onRemoteUserLeaveRoom(const char *userId, int reason) = 0;
    virtual void onUserVideoAvailable(const char *userId, bool available) = 0;
    virtual void onUserSubStreamAvailable(const char *userId, bool available) = 0;
    virtual void onUserAudioAvailable(const char *userId, bool available) = 0;
    virtual void onFirstVideoFrame(const char *userId, TRTCVideoStreamType streamType, int width, int height) = 0;
    virtual void onFirstAudioFrame(const char *userId) = 0;
    virtual void onSendFirstLocalVideoFrame(TRTCVideoStreamType streamType) = 0;
    virtual void onSendFirstLocalAudioFrame() = 0;
    // localQuality is passed by value. Remote qualities come as a pointer with remoteQualityCount
    // entries, and a count of 0 leaves nothing to read through it.
    virtual void onNetworkQuality(TRTCQualityInfo localQuality, TRTCQualityInfo *remoteQuality,
                                  uint32_t remoteQualityCount) = 0;
    virtual void onStatistics(const TRTCStatistics &statistics) = 0;
    // Progress arrives as finishedCount out of totalCount, each with its own result;
    // onSpeedTestResult carries a single result.
    virtual void onSpeedTest(const TRTCSpeedTestResult &currentResult, uint32_t finishedCount, uint32_t totalCount) = 0;
    virtual void onSpeedTestResult(const TRTCSpeedTestResult &result) = 0;
    virtual void onConnectionLost() = 0;
    virtual void onTryToReconnect() = 0;
    virtual void onConnectionRecovery() = 0;
    virtual void onCameraDidReady() = 0;
    virtual void onMicDidReady() = 0;
    // userVolumes points to userVolumesCount entries, and totalVolume is passed next to them as
    // one separate value.
    virtual void onUserVoiceVolume(TRTCVolumeInfo *userVolumes, uint32_t userVolumesCount, uint32_t totalVolume) = 0;
    virtual void onDeviceChange(const char *deviceId, TXMediaDeviceType type, TXMediaDeviceState state) = 0;
    virtual void onAudioDeviceCaptureVolumeChanged(uint32_t volume, bool muted) = 0;
    virtual void onAudioDevicePlayoutVolumeChanged(uint32_t volume, bool muted) = 0;
    virtual void onTestMicVolume(uint32_t volume) = 0;
    virtual void onTestSpeakerVolume(uint32_t volume) = 0;
    virtual void onScreenCaptureStarted() = 0;
    virtual void onScreenCapturePaused(int reason) = 0;
    virtual void onScreenCaptureResumed(int reason) = 0;
    virtual void onScreenCaptureStopped(int reason) = 0;
};

// Receives each engine log line together with a numeric level and a module name.
class ITRTCLogCallback {
public:
    virtual ~ITRTCLogCallback() = default;
    virtual void onLog(const char *log, int level, const char *module) = 0;
};

class ITRTCAudioFrameCallback {
public:
    virtual ~ITRTCAudioFrameCallback() = default;
    // Audio arrives as 16-bit signed samples, with sampleCount, sampleRate and channels describing
    // the block; onPlayAudioFrame also names the user whose audio is played.
    virtual void onCapturedRawAudioFrame(const int16_t *samples, uint32_t sampleCount, uint32_t sampleRate,
                                         uint32_t channels) = 0;
    virtual void onPlayAudioFrame(const char *userId, const int16_t *samples, uint32_t sampleCount, uint32_t sampleRate,
                                  uint32_t channels) = 0;
};

class ITRTCVideoRenderCallback {
public:
    virtual ~ITRTCVideoRenderCallback() = default;
    // The frame is passed as a non-const pointer, and streamType tells which of the user's streams
    // it belongs to.
    virtual void onRenderVideoFrame(const char *userId, TRTCVideoStreamType streamType, TRTCVideoFrame *frame) = 0;
};

class ITRTCVideoFrameCallback {
public:
    virtual ~ITRTCVideoFrameCallback() = default;
    // Writes the processed picture (same size and format) into dstFrame.
    virtual int onProcessVideoFrame(TRTCVideoFrame *srcFrame, TRTCVideoFrame *dstFrame) = 0;
};

// This class has no public destructor; see the protected one at its end.
class ITRTCCloud {
public:
    // Receivers are passed as raw pointers and are removed by passing the same pointer.
    virtual void addCallback(ITRTCCloudCallback *callback) = 0;
    virtual void removeCallback(ITRTCCloudCallback *callback) = 0;
    // Returns the device manager interface declared in ITXDeviceManager.h.
    virtual ITXDeviceManager *getDeviceManager() = 0;
    virtual const char *getSDKVersion() = 0;
    virtual void setLogDirPath(const char *path) = 0;
    // Takes a JSON text as a C string and returns a C string.
    virtual const char *callExperimentalAPI(const char *jsonStr) = 0;

    // The room parameters are passed by const reference, together with the scene.
    virtual void enterRoom(const TRTCParams &params, TRTCAppScene scene) = 0;
    virtual void exitRoom() = 0;
    virtual void setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) = 0;

    virtual void startLocalPreview(TXView rendView) = 0;
    virtual void stopLocalPreview() = 0;
    virtual void setLocalRenderParams(const TRTCRenderParams &params) = 0;
    virtual void setVideoEncoderMirror(bool mirror) = 0;
    virtual void setVideoEncoderParam(const TRTCVideoEncParam &params) = 0;
    // Local and remote render receivers are registered with a pixel format and a buffer type, and
    // these calls return an int status; the remote one is set per user id.
    virtual int setLocalVideoRenderCallback(TRTCVideoPixelFormat pixelFormat, TRTCVideoBufferType bufferType,
                                            ITRTCVideoRenderCallback *callback) = 0;
    virtual int setRemoteVideoRenderCallback(const char *userId, TRTCVideoPixelFormat pixelFormat,
                                             TRTCVideoBufferType bufferType, ITRTCVideoRenderCallback *callback) = 0;
    // Takes the same format and buffer type pair; the receiver is set separately with
    // setLocalVideoCustomProcessCallback.
    virtual int enableLocalVideoCustomProcess(bool enable, TRTCVideoPixelFormat pixelFormat,
                                              TRTCVideoBufferType bufferType) = 0;
    virtual void setLocalVideoCustomProcessCallback(ITRTCVideoFrameCallback *callback) = 0;

    virtual void startRemoteView(const char *userId, TRTCVideoStreamType streamType, TXView rendView) = 0;
    virtual void stopRemoteView(const char *userId, TRTCVideoStreamType streamType) = 0;
    virtual void stopAllRemoteView() = 0;

    virtual void startLocalAudio(TRTCAudioQuality quality) = 0;
    virtual void stopLocalAudio() = 0;
    virtual void muteLocalAudio(bool mute) = 0;
    virtual void setAudioCaptureVolume(int volume) = 0;
    virtual int getAudioCaptureVolume() = 0;
    virtual void muteRemoteAudio(const char *userId, bool mute) = 0;
    virtual void muteAllRemoteAudio(bool mute) = 0;
    virtual void enableAudioVolumeEvaluation(uint32_t interval, bool enableVadDetection) = 0;
    virtual void startSystemAudioLoopback(const char *deviceName) = 0;
    virtual void stopSystemAudioLoopback() = 0;

    // The thumbnail and icon sizes are given separately, and the result is a pointer to a source
    // list.
    virtual ITRTCScreenCaptureSourceList *getScreenCaptureSources(const TRTCSize &thumbnailSize,
                                                                  const TRTCSize &iconSize) = 0;
    virtual void selectScreenCaptureTarget(const TRTCScreenCaptureSourceInfo &source, const TRTCRect &captureRect,
                                           const TRTCScreenCaptureProperty &property) = 0;
    // encParam is a pointer rather than a reference, so nullptr can be passed.
    virtual void startScreenCapture(TXView rendView, TRTCVideoStreamType streamType, TRTCVideoEncParam *encParam) = 0;
    virtual void stopScreenCapture() = 0;
    virtual void pauseScreenCapture() = 0;
    virtual void resumeScreenCapture() = 0;

    // startSpeedTest has two overloads: one with app id, user id and signature that returns
    // nothing, and one with a parameter struct that returns an int.
    virtual void startSpeedTest(uint32_t sdkAppId, const char *userId, const char *userSig) = 0;
    virtual int startSpeedTest(const TRTCSpeedTestParams &params) = 0;
    virtual void stopSpeedTest() = 0;

protected:
    // Because the destructor is protected, code outside the class hierarchy cannot delete the
    // engine through this pointer; destroyTRTCShareInstance is the way to end it.
    virtual ~ITRTCCloud() = default;
};

extern "C" {
// The process-wide engine, created on first use.
LITEAV_API ITRTCCloud *getTRTCShareInstance();
// Stops every engine thread and destroys the shared instance.
LITEAV_API void destroyTRTCShareInstance();
}
