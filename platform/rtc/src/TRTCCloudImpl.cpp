#include "TRTCCloudImpl.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "CallFormat.h"
#include "EngineWorld.h"
#include "ScreenCaptureSourceListImpl.h"
#include "TRTCCloudHelpers.h"
#include "TestPattern.h"

namespace {

using callformat::Field;
using rtcstandin::OrEmpty;

template <class... Args> void Record(const char *name, const Args &...args) {
    EngineWorld::Get().Record(callformat::Call(name, args...));
}

constexpr int kSpeedTestStepMs = 20;

} // namespace

TRTCCloudImpl::TRTCCloudImpl()
    : m_loop(std::make_shared<EngineEventLoop>()), m_deviceManager(std::make_unique<TXDeviceManagerImpl>(*this)) {}

TRTCCloudImpl::~TRTCCloudImpl() {
    m_deviceManager->StopTests();
    // Events first, so that no late entry result starts new streams.
    m_loop->Stop();
    std::vector<std::unique_ptr<VideoPump>> pumps;
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        pumps = std::move(m_retired);
        pumps.push_back(std::move(m_cameraPump));
        pumps.push_back(std::move(m_screenPump));
        for (auto &entry : m_remotePumps) {
            pumps.push_back(std::move(entry.second));
        }
        m_remotePumps.clear();
    }
    pumps.clear(); // joins every video thread
}

void TRTCCloudImpl::addCallback(ITRTCCloudCallback *callback) {
    Record("addCallback", callback != nullptr);
    if (callback == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_callbackListMutex);
    if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
        m_callbacks.push_back(callback);
    }
}

void TRTCCloudImpl::removeCallback(ITRTCCloudCallback *callback) {
    Record("removeCallback", callback != nullptr);
    // Waits for an event under way on another thread, so that the receiver
    // gets nothing once this returns.
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchMutex);
    std::lock_guard<std::mutex> lock(m_callbackListMutex);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

ITXDeviceManager *TRTCCloudImpl::getDeviceManager() {
    Record("getDeviceManager");
    return m_deviceManager.get();
}

const char *TRTCCloudImpl::getSDKVersion() {
    Record("getSDKVersion");
    return "10.0.0.1";
}

void TRTCCloudImpl::setLogDirPath(const char *path) {
    Record("setLogDirPath", path);
}

const char *TRTCCloudImpl::callExperimentalAPI(const char *jsonStr) {
    Record("callExperimentalAPI", jsonStr);
    if (jsonStr == nullptr || std::strstr(jsonStr, "\"api\"") == nullptr) {
        return R"({"code":-1,"message":"missing api"})";
    }
    return R"({"code":0})";
}

int TRTCCloudImpl::EnterRoomError(const TRTCParams &params) const {
    const auto world =
        EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.enterRoomFailure, s.requiredUserSig); });
    if (world.first < 0) {
        return world.first;
    }
    if (params.sdkAppId == 0) {
        return ERR_SDK_APPID_INVALID;
    }
    if (OrEmpty(params.userId).empty()) {
        return ERR_USER_ID_INVALID;
    }
    if (params.roomId == 0 && OrEmpty(params.strRoomId).empty()) {
        return ERR_ROOM_ID_INVALID;
    }
    const std::string sig = OrEmpty(params.userSig);
    if (sig.empty() || (!world.second.empty() && sig != world.second)) {
        return ERR_USER_SIG_INVALID;
    }
    return 0;
}

void TRTCCloudImpl::enterRoom(const TRTCParams &params, TRTCAppScene scene) {
    Record("enterRoom", Field("sdkAppId", params.sdkAppId), Field("userId", params.userId),
           Field("userSig", params.userSig), Field("roomId", params.roomId), Field("strRoomId", params.strRoomId),
           Field("role", params.role), Field("streamId", params.streamId),
           Field("userDefineRecordId", params.userDefineRecordId), Field("privateMapKey", params.privateMapKey),
           Field("businessInfo", params.businessInfo), Field("scene", scene));
    const int code = EnterRoomError(params);
    const int delay = EngineWorld::Get().With([](WorldState &s) { return s.enterRoomDelayMs; });
    const auto started = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loop->Cancel(m_enterTask);
    m_entering = true;
    m_userId = OrEmpty(params.userId);
    m_role = params.role;
    m_enterTask = m_loop->PostDelayed(delay, [this, code, started] { FinishEnterRoom(code, started); });
}

void TRTCCloudImpl::FinishEnterRoom(int code, std::chrono::steady_clock::time_point started) {
    std::string ownId;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_entering) {
            return;
        }
        m_entering = false;
        m_enterTask = 0;
        m_inRoom = code == 0;
        ownId = m_userId;
    }
    if (code < 0) {
        Dispatch([code](ITRTCCloudCallback &cb) { cb.onError(code, "enter room failed", nullptr); });
        Dispatch([code](ITRTCCloudCallback &cb) { cb.onEnterRoom(code); });
        return;
    }
    using namespace std::chrono;
    const int elapsed =
        std::max(1, static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - started).count()));
    Dispatch([elapsed](ITRTCCloudCallback &cb) { cb.onEnterRoom(elapsed); });
    const auto users = EngineWorld::Get().With([](WorldState &s) { return s.remoteUsers; });
    for (const auto &user : users) {
        if (user.id == ownId) {
            continue;
        }
        Dispatch([&user](ITRTCCloudCallback &cb) {
            cb.onRemoteUserEnterRoom(user.id.c_str());
            if (user.audio) {
                cb.onUserAudioAvailable(user.id.c_str(), true);
            }
            if (user.video[0]) {
                cb.onUserVideoAvailable(user.id.c_str(), true);
            }
            if (user.video[2]) {
                cb.onUserSubStreamAvailable(user.id.c_str(), true);
            }
        });
    }
    StartRoomTicks();
    RefreshRemotePumps();
}

void TRTCCloudImpl::exitRoom() {
    Record("exitRoom");
    bool wasActive = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        wasActive = m_inRoom || m_entering;
        m_loop->Cancel(m_enterTask);
        m_enterTask = 0;
        m_inRoom = false;
        m_entering = false;
        m_userId.clear();
        m_views.clear();
    }
    StopRoomTicks();
    RefreshRemotePumps();
    if (wasActive) {
        Emit([](ITRTCCloudCallback &cb) { cb.onExitRoom(0); });
    }
}

void TRTCCloudImpl::setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) {
    Record("setDefaultStreamRecvMode", autoRecvAudio, autoRecvVideo);
}

void TRTCCloudImpl::startLocalPreview(TXView rendView) {
    Record("startLocalPreview", rendView);
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_cameraPump) {
            return;
        }
        m_cameraPump = std::make_unique<VideoPump>(FrameInterval(), [this](uint64_t n) { CameraFrame(n); });
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onCameraDidReady(); });
}

void TRTCCloudImpl::stopLocalPreview() {
    Record("stopLocalPreview");
    std::lock_guard<std::mutex> lock(m_pumpMutex);
    Retire(std::move(m_cameraPump));
}

void TRTCCloudImpl::setLocalRenderParams(const TRTCRenderParams &params) {
    Record("setLocalRenderParams", Field("rotation", params.rotation), Field("fillMode", params.fillMode),
           Field("mirrorType", params.mirrorType));
}

void TRTCCloudImpl::setVideoEncoderMirror(bool mirror) {
    Record("setVideoEncoderMirror", mirror);
}

void TRTCCloudImpl::setVideoEncoderParam(const TRTCVideoEncParam &params) {
    Record("setVideoEncoderParam", Field("videoResolution", params.videoResolution), Field("resMode", params.resMode),
           Field("videoFps", params.videoFps), Field("videoBitrate", params.videoBitrate),
           Field("minVideoBitrate", params.minVideoBitrate), Field("enableAdjustRes", params.enableAdjustRes));
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_encParam = params;
}

int TRTCCloudImpl::setLocalVideoRenderCallback(TRTCVideoPixelFormat pixelFormat, TRTCVideoBufferType bufferType,
                                               ITRTCVideoRenderCallback *callback) {
    Record("setLocalVideoRenderCallback", pixelFormat, bufferType, callback != nullptr);
    std::lock_guard<std::mutex> lock(m_renderMutex);
    m_localRender = {pixelFormat, bufferType, callback};
    return 0;
}

int TRTCCloudImpl::setRemoteVideoRenderCallback(const char *userId, TRTCVideoPixelFormat pixelFormat,
                                                TRTCVideoBufferType bufferType, ITRTCVideoRenderCallback *callback) {
    Record("setRemoteVideoRenderCallback", userId, pixelFormat, bufferType, callback != nullptr);
    if (userId == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_renderMutex);
    if (callback == nullptr) {
        m_remoteRenders.erase(userId);
    } else {
        m_remoteRenders[userId] = {pixelFormat, bufferType, callback};
    }
    return 0;
}

int TRTCCloudImpl::enableLocalVideoCustomProcess(bool enable, TRTCVideoPixelFormat pixelFormat,
                                                 TRTCVideoBufferType bufferType) {
    Record("enableLocalVideoCustomProcess", enable, pixelFormat, bufferType);
    if (enable && (pixelFormat != TRTCVideoPixelFormat_RGBA32 || bufferType != TRTCVideoBufferType_Buffer)) {
        return -1; // the hook works on RGBA memory buffers only
    }
    std::lock_guard<std::mutex> lock(m_renderMutex);
    m_processHook.enabled = enable;
    m_processHook.format = pixelFormat;
    m_processHook.bufferType = bufferType;
    return 0;
}

void TRTCCloudImpl::setLocalVideoCustomProcessCallback(ITRTCVideoFrameCallback *callback) {
    Record("setLocalVideoCustomProcessCallback", callback != nullptr);
    std::lock_guard<std::mutex> lock(m_renderMutex);
    m_processHook.callback = callback;
}

void TRTCCloudImpl::startRemoteView(const char *userId, TRTCVideoStreamType streamType, TXView rendView) {
    Record("startRemoteView", userId, streamType, rendView);
    if (userId == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_views.insert({userId, streamType});
    }
    RefreshRemotePumps();
}

void TRTCCloudImpl::stopRemoteView(const char *userId, TRTCVideoStreamType streamType) {
    Record("stopRemoteView", userId, streamType);
    if (userId == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_views.erase({userId, streamType});
    }
    RefreshRemotePumps();
}

void TRTCCloudImpl::stopAllRemoteView() {
    Record("stopAllRemoteView");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_views.clear();
    }
    RefreshRemotePumps();
}

void TRTCCloudImpl::startLocalAudio(TRTCAudioQuality quality) {
    Record("startLocalAudio", quality);
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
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
    m_captureVolume = std::clamp(volume, 0, 150);
}

int TRTCCloudImpl::getAudioCaptureVolume() {
    Record("getAudioCaptureVolume");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_captureVolume;
}

void TRTCCloudImpl::muteRemoteAudio(const char *userId, bool mute) {
    Record("muteRemoteAudio", userId, mute);
    if (userId == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (mute) {
        m_mutedRemote.insert(userId);
    } else {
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

ITRTCScreenCaptureSourceList *TRTCCloudImpl::getScreenCaptureSources(const TRTCSize &thumbnailSize,
                                                                     const TRTCSize &iconSize) {
    Record("getScreenCaptureSources",
           Field("thumbnail", std::to_string(thumbnailSize.width) + "x" + std::to_string(thumbnailSize.height)),
           Field("icon", std::to_string(iconSize.width) + "x" + std::to_string(iconSize.height)));
    return new ScreenCaptureSourceListImpl(thumbnailSize, iconSize);
}

void TRTCCloudImpl::selectScreenCaptureTarget(const TRTCScreenCaptureSourceInfo &source, const TRTCRect &captureRect,
                                              const TRTCScreenCaptureProperty &property) {
    Record("selectScreenCaptureTarget", Field("type", source.type), Field("sourceId", source.sourceId),
           Field("sourceName", source.sourceName),
           Field("thumb", std::to_string(source.thumbBGRA.width) + "x" + std::to_string(source.thumbBGRA.height) + "/" +
                              std::to_string(source.thumbBGRA.length)),
           Field("icon", std::to_string(source.iconBGRA.width) + "x" + std::to_string(source.iconBGRA.height) + "/" +
                             std::to_string(source.iconBGRA.length)),
           Field("isMinimizeWindow", source.isMinimizeWindow), Field("isMainScreen", source.isMainScreen),
           Field("rect", std::to_string(captureRect.left) + "," + std::to_string(captureRect.top) + "," +
                             std::to_string(captureRect.right) + "," + std::to_string(captureRect.bottom)),
           Field("captureMouse", property.enableCaptureMouse), Field("highLight", property.enableHighLight),
           Field("highPerformance", property.enableHighPerformance), Field("highLightColor", property.highLightColor),
           Field("highLightWidth", property.highLightWidth),
           Field("captureChildWindow", property.enableCaptureChildWindow));
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_captureRect = captureRect;
}

void TRTCCloudImpl::startScreenCapture(TXView rendView, TRTCVideoStreamType streamType, TRTCVideoEncParam *encParam) {
    Record("startScreenCapture", rendView, streamType, encParam != nullptr);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState != ScreenState::Stopped) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        m_screenPump = std::make_unique<VideoPump>(FrameInterval(),
                                                   [this, streamType](uint64_t n) { ScreenFrame(n, streamType); });
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCaptureStarted(); });
}

void TRTCCloudImpl::stopScreenCapture() {
    Record("stopScreenCapture");
    EndScreenCapture(0);
}

void TRTCCloudImpl::EndScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState == ScreenState::Stopped) {
            return;
        }
        m_screenState = ScreenState::Stopped;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        Retire(std::move(m_screenPump));
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCaptureStopped(reason); });
}

void TRTCCloudImpl::pauseScreenCapture() {
    Record("pauseScreenCapture");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState != ScreenState::Running) {
            return;
        }
        m_screenState = ScreenState::Paused;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(true);
        }
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCapturePaused(0); });
}

void TRTCCloudImpl::resumeScreenCapture() {
    Record("resumeScreenCapture");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState != ScreenState::Paused) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(false);
        }
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCaptureResumed(0); });
}

void TRTCCloudImpl::startSpeedTest(uint32_t sdkAppId, const char *userId, const char *userSig) {
    Record("startSpeedTest", sdkAppId, userId, userSig);
    TRTCSpeedTestParams params;
    params.sdkAppId = static_cast<int>(sdkAppId);
    params.userId = userId;
    params.userSig = userSig;
    RunSpeedTest(params, false);
}

int TRTCCloudImpl::startSpeedTest(const TRTCSpeedTestParams &params) {
    Record("startSpeedTest", Field("sdkAppId", params.sdkAppId), Field("userId", params.userId),
           Field("userSig", params.userSig), Field("expectedUpBandwidth", params.expectedUpBandwidth),
           Field("expectedDownBandwidth", params.expectedDownBandwidth), Field("scene", params.scene));
    if (params.sdkAppId == 0 || OrEmpty(params.userId).empty() || OrEmpty(params.userSig).empty()) {
        return ERR_SPEED_TEST_INVALID;
    }
    RunSpeedTest(params, true);
    return 0;
}

void TRTCCloudImpl::RunSpeedTest(const TRTCSpeedTestParams &params, bool withFinalResult) {
    auto script = EngineWorld::Get().With([](WorldState &s) { return s.speedTest; });
    const std::string required = EngineWorld::Get().With([](WorldState &s) { return s.requiredUserSig; });
    const std::string sig = OrEmpty(params.userSig);
    if (params.sdkAppId == 0 || sig.empty() || (!required.empty() && sig != required)) {
        script.success = false;
        script.errMsg = "invalid user signature";
    }
    auto shared = std::make_shared<RtcEngineSpeedTestScript>(script);
    auto toResult = [shared]() {
        TRTCSpeedTestResult result;
        result.success = shared->success;
        result.errMsg = shared->errMsg.c_str();
        result.ip = shared->ip.c_str();
        result.quality = static_cast<TRTCQuality>(shared->quality);
        result.upLostRate = shared->upLostRate;
        result.downLostRate = shared->downLostRate;
        result.rtt = shared->rtt;
        result.availableUpBandwidth = shared->availableUpBandwidth;
        result.availableDownBandwidth = shared->availableDownBandwidth;
        result.upJitter = shared->upJitter;
        result.downJitter = shared->downJitter;
        return result;
    };
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (uint64_t id : m_speedTestTasks) {
        m_loop->Cancel(id);
    }
    m_speedTestTasks.clear();
    const uint32_t total = static_cast<uint32_t>(std::max(shared->serverCount, 1));
    for (uint32_t i = 1; i <= total; ++i) {
        m_speedTestTasks.push_back(
            m_loop->PostDelayed(static_cast<int>(i) * kSpeedTestStepMs, [this, toResult, i, total] {
                const TRTCSpeedTestResult result = toResult();
                Dispatch([&](ITRTCCloudCallback &cb) { cb.onSpeedTest(result, i, total); });
            }));
    }
    if (withFinalResult) {
        m_speedTestTasks.push_back(m_loop->PostDelayed(static_cast<int>(total) * kSpeedTestStepMs, [this, toResult] {
            const TRTCSpeedTestResult result = toResult();
            Dispatch([&](ITRTCCloudCallback &cb) { cb.onSpeedTestResult(result); });
        }));
    }
}

void TRTCCloudImpl::stopSpeedTest() {
    Record("stopSpeedTest");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (uint64_t id : m_speedTestTasks) {
        m_loop->Cancel(id);
    }
    m_speedTestTasks.clear();
}

void TRTCCloudImpl::Dispatch(const Event &event) {
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchMutex);
    std::vector<ITRTCCloudCallback *> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_callbackListMutex);
        callbacks = m_callbacks;
    }
    for (ITRTCCloudCallback *callback : callbacks) {
        // A receiver removed by an earlier receiver of this event gets nothing.
        {
            std::lock_guard<std::mutex> lock(m_callbackListMutex);
            if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
                continue;
            }
        }
        event(*callback);
    }
}

void TRTCCloudImpl::Emit(Event event, int delayMs) {
    m_loop->PostDelayed(delayMs, [this, event = std::move(event)] { Dispatch(event); });
}

void TRTCCloudImpl::OnRemoteUserEntered(const std::string &userId) {
    if (!IsInRoom()) {
        return;
    }
    Emit([userId](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom(userId.c_str()); });
    RefreshRemotePumps();
}

void TRTCCloudImpl::OnRemoteUserLeft(const std::string &userId, int reason) {
    if (!IsInRoom()) {
        return;
    }
    RefreshRemotePumps();
    Emit([userId, reason](ITRTCCloudCallback &cb) { cb.onRemoteUserLeaveRoom(userId.c_str(), reason); });
}

void TRTCCloudImpl::OnRemoteVideoChanged(const std::string &userId, int streamType, bool available) {
    if (!IsInRoom()) {
        return;
    }
    RefreshRemotePumps();
    Emit([userId, streamType, available](ITRTCCloudCallback &cb) {
        if (streamType == TRTCVideoStreamTypeSub) {
            cb.onUserSubStreamAvailable(userId.c_str(), available);
        } else {
            cb.onUserVideoAvailable(userId.c_str(), available);
        }
    });
}

void TRTCCloudImpl::OnRemoteAudioChanged(const std::string &userId, bool available) {
    if (!IsInRoom()) {
        return;
    }
    Emit([userId, available](ITRTCCloudCallback &cb) { cb.onUserAudioAvailable(userId.c_str(), available); });
}

void TRTCCloudImpl::OnDeviceChanged(const std::string &deviceId, int type, int state) {
    Emit([deviceId, type, state](ITRTCCloudCallback &cb) {
        cb.onDeviceChange(deviceId.c_str(), static_cast<TXMediaDeviceType>(type),
                          static_cast<TXMediaDeviceState>(state));
    });
}

bool TRTCCloudImpl::IsInRoom() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_inRoom;
}

int TRTCCloudImpl::CaptureVolume() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_captureVolume;
}

void TRTCCloudImpl::SystemPauseScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState != ScreenState::Running) {
            return;
        }
        m_screenState = ScreenState::Paused;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(true);
        }
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCapturePaused(reason); });
}

void TRTCCloudImpl::SystemResumeScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_screenState != ScreenState::Paused) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(false);
        }
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCaptureResumed(reason); });
}

uint32_t RtcEngineStreamSeed(const std::string &userId, int streamType) {
    return static_cast<uint32_t>(std::hash<std::string>()(userId)) + static_cast<uint32_t>(streamType) * 7919u;
}
