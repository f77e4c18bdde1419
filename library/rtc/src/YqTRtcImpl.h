/*
 * Implements IYqRtc over the engine's shared instance: the constructor fetches that instance and
 * registers this object as its event callback, and the destructor releases it. Engine events come
 * in through the ITRTC overrides and reach the registered IYqRtcCallBack through Forward, which
 * holds the recursive callback mutex for the whole call. Frames pass through m_frameGate instead,
 * so several streams can be delivered side by side. SetCallback and RemoveCallback take both event
 * mutexes and wait on the gate, so once they return the old callback is no longer being called,
 * apart from calls the changing thread itself is inside. Simple state flags are atomics read
 * without a lock.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "IYqRtc.h"
#include "YqRtcFrameGate.h"

// The one IYqRtc: runs the engine's shared instance and forwards its events,
// frames included, to the registered IYqRtcCallBack.
class YqTRtcImpl : public IYqRtc,
                   public ITRTCCloudCallback,
                   public ITRTCLogCallback,
                   public ITRTCAudioFrameCallback,
                   public ITRTCVideoRenderCallback,
                   public ITRTCVideoFrameCallback {
public:
    YqTRtcImpl();
    // Runs StopAll before unregistering from the engine and destroying the shared instance; any
    // other instance still alive at that point would be left driving a destroyed engine.
    ~YqTRtcImpl() override;
    // Not copyable: the engine holds this object's address, and each destructor would release the
    // one shared instance.
    YqTRtcImpl(const YqTRtcImpl &) = delete;
    YqTRtcImpl &operator=(const YqTRtcImpl &) = delete;

    // IYqRtc, in slot order.
    bool IsInRoom() override { return m_inRoom.load(); }
    void SetLogDirPath(const char *folder) override;
    // A null callback is ignored, so RemoveCallback is the only way to clear one. Blocks until
    // event calls and frame calls into the previous callback have finished, apart from those of
    // the calling thread, which is how a callback can replace itself from inside an event without
    // deadlock.
    void SetCallback(IYqRtcCallBack *callback) override;
    // Clears the registration only if callback is the one registered, but waits for frame calls
    // into it either way; a null callback has no gate entry, so that wait ends at once.
    void RemoveCallback(IYqRtcCallBack *callback) override;
    bool EnterRoom(const RtcEnterRoomParam &param) override;
    bool ExitRoom() override;
    void StartStreamOutput() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    // Sets the flag and returns its previous value; Reserved12 clears it the same way, so each
    // reports whether the flag was set before the call.
    bool Reserved11() override { return m_reservedFlag.exchange(true); }
    bool Reserved12() override { return m_reservedFlag.exchange(false); }
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    void Reserved16() override {}
    void Reserved17() override {}
    void Reserved18() override {}
    void Reserved19() override {}
    void Reserved20() override {}
    void Reserved21() override {}
    void Reserved22() override {}
    void Reserved23() override {}
    void Reserved24() override {}
    void StartCustomSubVideoCapture() override {}
    void StopCustomSubVideoCapture() override {}
    bool StartLocalPreview() override;
    bool StopLocalPreview() override;
    bool IsLocalPreviewStarted() override { return m_previewStarted.load(); }
    bool StartScreenCapture(void *view) override;
    bool StopScreenCapture() override;
    bool PauseScreenCapture() override;
    bool ResumeScreenCapture() override;
    void StartRemoteView(const char *userId, int streamType, void *view) override;
    void StopRemoteView(const char *userId, int streamType) override;
    int SetRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType) override;
    void Reserved37() override {}
    const std::vector<tagMediaDeviceInfo> *GetDeviceList(tagDeviceType type) override;
    int SetCurrentDevice(tagDeviceType type, const char *deviceId) override;
    void SetCurrentDeviceByIndex(tagDeviceType type, int index) override;
    void SetCurrentDeviceVolume(tagDeviceType type, unsigned volume) override;
    unsigned GetCurrentDeviceVolume(tagDeviceType type) override;
    std::vector<RtcRemoteUser> GetRemoteUsers() override;
    void StartSpeakerTest(const char *audioFilePath) override;
    void StopSpeakerTest() override;
    void StartMicTest(unsigned intervalMs) override;
    void StopMicTest() override;
    void StartCameraTest(void *view) override;
    void StopCameraTest() override;
    bool SetLocalMirror(bool on) override;
    bool IsLocalMirror() override { return m_mirror.load(); }
    const char *GetSDKVersion() override;
    void SetVideoQuality(int bitrate, int fps, int level) override;
    void Reserved54() override {}
    void Reserved55() override {}
    void Reserved56() override {}
    void MuteLocalAudio(bool mute) override;
    tagMediaDeviceInfo GetCurrentDevice(tagDeviceType type) override;
    bool StartSystemAudioLoopback() override;
    bool StopSystemAudioLoopback() override;
    void MuteRemoteAudio(const char *userId, bool mute) override;
    int EnableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) override;
    void StartLocalAudio(bool musicQuality) override;
    const char *CallExperimentalAPI(const char *json) override;
    ITRTCScreenCaptureSourceList *GetScreenCaptureSources(RtcSize thumbnailSize, RtcSize iconSize) override;
    void SetVideoEncoderParam(const RtcVideoEncoderParam &param) override;
    void Reserved67() override {}
    void SelectScreenCaptureTarget(const RtcScreenCaptureSourceInfo &source, const RtcRect &rect,
                                   const RtcScreenCaptureProperty &property) override;
    bool EnableLocalVideoProcess(bool enable) override;
    void StartSpeedTestLegacy(unsigned sdkAppId, const char *userId, const char *userSig) override;
    int StartSpeedTest(const RtcSpeedTestParam &param) override;
    void StopSpeedTest() override;
    void SetCameraCaptureParam(int mode, int width, int height) override;

    // ITRTCCloudCallback: the events forwarded to IYqRtcCallBack.
    void onError(int errCode, const char *errMsg, void *extraInfo) override;
    void onWarning(int warningCode, const char *warningMsg, void *extraInfo) override;
    void onEnterRoom(int result) override;
    void onExitRoom(int reason) override;
    void onRemoteUserEnterRoom(const char *userId) override;
    void onRemoteUserLeaveRoom(const char *userId, int reason) override;
    void onUserVideoAvailable(const char *userId, bool available) override;
    void onUserSubStreamAvailable(const char *userId, bool available) override;
    void onUserAudioAvailable(const char *userId, bool available) override;
    void onFirstVideoFrame(const char *userId, TRTCVideoStreamType streamType, int width, int height) override;
    void onNetworkQuality(TRTCQualityInfo localQuality, TRTCQualityInfo *remoteQuality,
                          uint32_t remoteQualityCount) override;
    void onStatistics(const TRTCStatistics &statistics) override;
    void onSpeedTest(const TRTCSpeedTestResult &currentResult, uint32_t finishedCount, uint32_t totalCount) override;
    void onSpeedTestResult(const TRTCSpeedTestResult &result) override;
    void onConnectionLost() override;
    void onConnectionRecovery() override;
    void onUserVoiceVolume(TRTCVolumeInfo *userVolumes, uint32_t userVolumesCount, uint32_t totalVolume) override;
    void onDeviceChange(const char *deviceId, TXMediaDeviceType type, TXMediaDeviceState state) override;
    void onAudioDeviceCaptureVolumeChanged(uint32_t volume, bool muted) override;
    void onAudioDevicePlayoutVolumeChanged(uint32_t volume, bool muted) override;
    void onTestMicVolume(uint32_t volume) override;
    void onTestSpeakerVolume(uint32_t volume) override;
    void onScreenCaptureStarted() override;
    void onScreenCapturePaused(int reason) override;
    void onScreenCaptureResumed(int reason) override;
    void onScreenCaptureStopped(int reason) override;
    // Engine events the core library does not need.
    void onSwitchRole(int, const char *) override {}
    void onFirstAudioFrame(const char *) override {}
    void onSendFirstLocalVideoFrame(TRTCVideoStreamType) override {}
    void onSendFirstLocalAudioFrame() override {}
    void onTryToReconnect() override {}
    void onCameraDidReady() override {}
    void onMicDidReady() override {}

    // ITRTCLogCallback and ITRTCAudioFrameCallback: never registered.
    void onLog(const char *, int, const char *) override {}
    void onCapturedRawAudioFrame(const int16_t *, uint32_t, uint32_t, uint32_t) override {}
    void onPlayAudioFrame(const char *, const int16_t *, uint32_t, uint32_t, uint32_t) override {}

    // ITRTCVideoRenderCallback and ITRTCVideoFrameCallback: frames.
    void onRenderVideoFrame(const char *userId, TRTCVideoStreamType streamType, TRTCVideoFrame *frame) override;
    int onProcessVideoFrame(TRTCVideoFrame *srcFrame, TRTCVideoFrame *dstFrame) override;

private:
    // Calls fn with the registered callback, if any, under the callback
    // mutex. Frames go through m_frameGate instead.
    template <class Fn> void Forward(Fn &&fn);
    // Called first by the destructor, while this object is still registered with the engine.
    void StopAll();
    std::vector<tagMediaDeviceInfo> &CachedList(int type);
    void RefreshDeviceList(tagDeviceType type, std::vector<tagMediaDeviceInfo> &list);
    static YqTRTCSpeedTestResult ToSpeedTestResult(const TRTCSpeedTestResult &result);

    std::atomic<int> m_role{TRTCRoleAnchor};
    std::atomic<bool> m_inRoom{false};
    std::atomic<bool> m_loopbackStarted{false};
    std::atomic<bool> m_previewStarted{false};
    std::atomic<bool> m_mirror{false};
    std::atomic<bool> m_screenCaptureStarted{false};
    std::atomic<bool> m_reservedFlag{false};
    std::string m_ownUserId;
    std::vector<tagMediaDeviceInfo> m_speakers;
    std::vector<tagMediaDeviceInfo> m_microphones;
    std::vector<tagMediaDeviceInfo> m_cameras;
    std::mutex m_remoteUserMutex;
    // Recursive so that a callback may set or remove itself from inside an event.
    std::recursive_mutex m_callbackMutex;
    // SetCallback and RemoveCallback lock it together with m_callbackMutex through
    // std::scoped_lock, so they wait for whichever event path holds it; it is recursive for the
    // same reason as the callback mutex.
    std::recursive_mutex m_volumeMutex;
    std::mutex m_deviceListMutex;
    std::vector<RtcRemoteUser> m_remoteUsers;
    // Set once by the constructor from the shared instance and dereferenced afterwards without a
    // null check.
    ITRTCCloud *m_cloud = nullptr;
    // Fetched from m_cloud in the constructor.
    ITXDeviceManager *m_deviceManager = nullptr;
    // SetCallback and RemoveCallback write it under both event mutexes; Forward reads it under
    // m_callbackMutex, so an event call sees either the old or the new callback for its whole
    // length.
    std::atomic<IYqRtcCallBack *> m_callback{nullptr};
    // The frame threads' view of m_callback, changed along with it.
    YqRtcFrameGate m_frameGate;
};

template <class Fn> void YqTRtcImpl::Forward(Fn &&fn) {
    // Holding the lock across fn keeps SetCallback from replacing the callback mid-call; because
    // it is recursive, fn can still call SetCallback or RemoveCallback on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    if (IYqRtcCallBack *callback = m_callback.load()) {
        // fn is given a reference, so it never sees a null callback.
        fn(*callback);
    }
}
