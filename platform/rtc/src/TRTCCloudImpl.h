/*
 * Declares the engine behind ITRTCCloud and the hooks the control side uses. Public calls record
 * themselves and change state under m_stateMutex. Results reach receivers as events that Emit
 * queues on the shared EngineEventLoop and Dispatch delivers, and periodic work runs as loop tasks
 * tracked by id. Each active video stream is a VideoPump held under m_pumpMutex, and pumps taken
 * out of service wait in m_retired. Locks are ordered: m_refreshMutex before m_stateMutex and
 * m_pumpMutex, and m_dispatchMutex before m_callbackListMutex.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "EngineEventLoop.h"
#include "ITRTCCloud.h"
#include "TXDeviceManagerImpl.h"
#include "VideoPump.h"

// Our RTC engine. Calls come from any thread and are recorded; events go to
// the registered receivers on the event thread, frames to the render
// receivers on one video thread per stream (local camera, screen, each
// remote stream being viewed).
class TRTCCloudImpl : public ITRTCCloud {
public:
    using Event = std::function<void(ITRTCCloudCallback &)>;

    TRTCCloudImpl();
    ~TRTCCloudImpl() override;

    void addCallback(ITRTCCloudCallback *callback) override;
    void removeCallback(ITRTCCloudCallback *callback) override;
    ITXDeviceManager *getDeviceManager() override;
    const char *getSDKVersion() override;
    void setLogDirPath(const char *path) override;
    const char *callExperimentalAPI(const char *jsonStr) override;

    void enterRoom(const TRTCParams &params, TRTCAppScene scene) override;
    void exitRoom() override;
    void setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) override;

    void startLocalPreview(TXView rendView) override;
    void stopLocalPreview() override;
    void setLocalRenderParams(const TRTCRenderParams &params) override;
    void setVideoEncoderMirror(bool mirror) override;
    void setVideoEncoderParam(const TRTCVideoEncParam &params) override;
    int setLocalVideoRenderCallback(TRTCVideoPixelFormat pixelFormat, TRTCVideoBufferType bufferType,
                                    ITRTCVideoRenderCallback *callback) override;
    int setRemoteVideoRenderCallback(const char *userId, TRTCVideoPixelFormat pixelFormat,
                                     TRTCVideoBufferType bufferType, ITRTCVideoRenderCallback *callback) override;
    int enableLocalVideoCustomProcess(bool enable, TRTCVideoPixelFormat pixelFormat,
                                      TRTCVideoBufferType bufferType) override;
    void setLocalVideoCustomProcessCallback(ITRTCVideoFrameCallback *callback) override;

    void startRemoteView(const char *userId, TRTCVideoStreamType streamType, TXView rendView) override;
    void stopRemoteView(const char *userId, TRTCVideoStreamType streamType) override;
    void stopAllRemoteView() override;

    void startLocalAudio(TRTCAudioQuality quality) override;
    void stopLocalAudio() override;
    void muteLocalAudio(bool mute) override;
    void setAudioCaptureVolume(int volume) override;
    int getAudioCaptureVolume() override;
    void muteRemoteAudio(const char *userId, bool mute) override;
    void muteAllRemoteAudio(bool mute) override;
    void enableAudioVolumeEvaluation(uint32_t interval, bool enableVadDetection) override;
    void startSystemAudioLoopback(const char *deviceName) override;
    void stopSystemAudioLoopback() override;

    ITRTCScreenCaptureSourceList *getScreenCaptureSources(const TRTCSize &thumbnailSize,
                                                          const TRTCSize &iconSize) override;
    void selectScreenCaptureTarget(const TRTCScreenCaptureSourceInfo &source, const TRTCRect &captureRect,
                                   const TRTCScreenCaptureProperty &property) override;
    void startScreenCapture(TXView rendView, TRTCVideoStreamType streamType, TRTCVideoEncParam *encParam) override;
    void stopScreenCapture() override;
    void pauseScreenCapture() override;
    void resumeScreenCapture() override;

    void startSpeedTest(uint32_t sdkAppId, const char *userId, const char *userSig) override;
    int startSpeedTest(const TRTCSpeedTestParams &params) override;
    void stopSpeedTest() override;

    // Event delivery: Dispatch runs on the event thread, Emit queues it there.
    void Dispatch(const Event &event);
    void Emit(Event event, int delayMs = 0);
    // Returns the id that CancelTask takes; the task runs on the event loop.
    uint64_t PostPeriodic(int intervalMs, std::function<void()> task) {
        return m_loop->PostPeriodic(intervalMs, std::move(task));
    }
    void CancelTask(uint64_t id) { m_loop->Cancel(id); }
    // Shared so a caller can keep the loop and wait on it without holding the engine.
    std::shared_ptr<EngineEventLoop> Loop() const { return m_loop; }

    // Changes of the scripted world.
    void OnRemoteUserEntered(const std::string &userId);
    void OnRemoteUserLeft(const std::string &userId, int reason);
    void OnRemoteVideoChanged(const std::string &userId, int streamType, bool available);
    void OnRemoteAudioChanged(const std::string &userId, bool available);
    void OnDeviceChanged(const std::string &deviceId, int type, int state);
    void EndScreenCapture(int reason);
    // Both read their field under m_stateMutex.
    bool IsInRoom();
    int CaptureVolume();
    // Test side: one statistics tick now; a system pause or resume of the
    // screen capture.
    bool TickStatisticsNow();
    void SystemPauseScreenCapture(int reason);
    void SystemResumeScreenCapture(int reason);

private:
    // Where one stream's frames go, in which pixel format and buffer type; a null callback means
    // no receiver.
    struct RenderTarget {
        TRTCVideoPixelFormat format = TRTCVideoPixelFormat_Unknown;
        TRTCVideoBufferType bufferType = TRTCVideoBufferType_Unknown;
        ITRTCVideoRenderCallback *callback = nullptr;
    };
    // Local frame processing, off until enabled.
    struct ProcessHook {
        bool enabled = false;
        TRTCVideoPixelFormat format = TRTCVideoPixelFormat_Unknown;
        TRTCVideoBufferType bufferType = TRTCVideoBufferType_Unknown;
        ITRTCVideoFrameCallback *callback = nullptr;
    };
    enum class ScreenState { Stopped, Running, Paused };
    using StreamKey = std::pair<std::string, int>;

    void FinishEnterRoom(int code, std::chrono::steady_clock::time_point started);
    void StartRoomTicks();
    void StopRoomTicks();
    void StatisticsTick();
    void VolumeTick();
    void RunSpeedTest(const TRTCSpeedTestParams &params, bool withFinalResult);
    int EnterRoomError(const TRTCParams &params) const;

    void CameraFrame(uint64_t frameIndex);
    void ScreenFrame(uint64_t frameIndex, TRTCVideoStreamType streamType);
    void RemoteFrame(const StreamKey &key, uint64_t frameIndex);
    void Deliver(const RenderTarget &target, const char *userId, TRTCVideoStreamType streamType, const uint8_t *rgba,
                 int width, int height);
    std::pair<int, int> CameraSize();
    std::pair<int, int> ScreenSize();
    int FrameInterval() const;

    void RefreshRemotePumps();
    void Retire(std::unique_ptr<VideoPump> pump);
    void ReapRetired();

    std::shared_ptr<EngineEventLoop> m_loop;
    // Built with a reference to this engine; the destructor stops its tests before the loop stops.
    std::unique_ptr<TXDeviceManagerImpl> m_deviceManager;

    // Held for each whole Dispatch and by removeCallback; recursive so a receiver on the event
    // thread can call removeCallback.
    std::recursive_mutex m_dispatchMutex;
    // Guards only m_callbacks, is held briefly and is never held while a receiver runs.
    std::mutex m_callbackListMutex;
    // Unique, non-null pointers in registration order; nothing here deletes them.
    std::vector<ITRTCCloudCallback *> m_callbacks;

    // Taken around the reads and writes of the room, audio and screen fields below.
    std::mutex m_stateMutex;
    bool m_inRoom = false;
    bool m_entering = false;
    // Loop task ids, where 0 stands for no task, as enableAudioVolumeEvaluation resets
    // m_volumeTask to 0 after cancelling.
    uint64_t m_enterTask = 0;
    std::string m_userId;
    TRTCRoleType m_role = TRTCRoleAnchor;
    uint64_t m_statisticsTask = 0;
    uint64_t m_volumeTask = 0;
    // The last interval asked for, kept even outside a room where no task runs.
    uint32_t m_volumeInterval = 0;
    uint64_t m_sentBytes = 0;
    uint64_t m_receivedBytes = 0;
    std::vector<uint64_t> m_speedTestTasks;
    TRTCVideoEncParam m_encParam;
    TRTCRect m_captureRect;
    ScreenState m_screenState = ScreenState::Stopped;
    // Remote streams being viewed, by user id and stream type.
    std::set<StreamKey> m_views;
    // Users muted one by one, kept apart from m_muteAllRemote, so muting or unmuting all leaves
    // these entries.
    std::set<std::string> m_mutedRemote;
    bool m_muteAllRemote = false;
    bool m_localAudio = false;
    bool m_localMuted = false;
    bool m_loopback = false;
    // Starts at 100 and is clamped to 0–150 by setAudioCaptureVolume.
    int m_captureVolume = 100;

    std::mutex m_renderMutex;
    RenderTarget m_localRender;
    std::map<std::string, RenderTarget> m_remoteRenders;
    ProcessHook m_processHook;

    std::mutex m_refreshMutex; // taken before m_stateMutex and m_pumpMutex
    std::mutex m_pumpMutex;
    std::unique_ptr<VideoPump> m_cameraPump;
    std::unique_ptr<VideoPump> m_screenPump;
    // One pump per remote stream, keyed by the same user id and stream type pairs as m_views.
    std::map<StreamKey, std::unique_ptr<VideoPump>> m_remotePumps;
    // Pumps taken out of service; the destructor joins them along with the live ones.
    std::vector<std::unique_ptr<VideoPump>> m_retired;
};
