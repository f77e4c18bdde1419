#include "TRTCCloudImpl.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "CallFormat.h"
#include "EngineWorld.h"
#include "ScreenCaptureSourceListImpl.h"
#include "TestPattern.h"

namespace {

using callformat::Field;

template <class... Args> void Record(const char *name, const Args &...args) {
    EngineWorld::Get().Record(callformat::Call(name, args...));
}

constexpr uint32_t kCameraSeed = 1;
constexpr uint32_t kScreenSeed = 2;
constexpr int kSpeedTestStepMs = 20;
constexpr uint32_t kAudioBitrate = 48;

std::string OrEmpty(const char *text) {
    return text ? std::string(text) : std::string();
}

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::pair<int, int> ResolutionSize(const TRTCVideoEncParam &param) {
    std::pair<int, int> size{640, 360};
    switch (param.videoResolution) {
    case TRTCVideoResolution_960_540:
        size = {960, 540};
        break;
    case TRTCVideoResolution_1280_720:
        size = {1280, 720};
        break;
    case TRTCVideoResolution_1920_1080:
        size = {1920, 1080};
        break;
    default:
        break;
    }
    if (param.resMode == TRTCVideoResolutionModePortrait) {
        std::swap(size.first, size.second);
    }
    return size;
}

uint32_t StreamSeed(const std::string &userId, int streamType) {
    return RtcEngineStreamSeed(userId, streamType);
}

// The step of a scripted sequence for this tick; the last step repeats.
template <class T> const T *ScriptStep(const std::vector<T> &steps, size_t &position) {
    if (steps.empty()) {
        return nullptr;
    }
    const T *step = &steps[std::min(position, steps.size() - 1)];
    ++position;
    return step;
}

// What the test script says for one statistics tick.
struct ScriptedTick {
    bool hasQuality = false;
    int quality = 0;
    bool hasLocal = false;
    std::vector<RtcEngineStreamFigures> local;
    bool hasRemote = false;
    std::vector<RtcEngineStreamFigures> remote;
    uint32_t appCpu = 0;
    uint32_t systemCpu = 0;
};

ScriptedTick TakeScriptedTick() {
    return EngineWorld::Get().With([](WorldState &s) {
        ScriptedTick tick;
        if (const int *quality = ScriptStep(s.qualitySequence, s.qualityStep)) {
            tick.hasQuality = true;
            tick.quality = *quality;
        }
        if (const auto *local = ScriptStep(s.localFigures, s.localStep)) {
            tick.hasLocal = true;
            tick.local = *local;
        }
        if (const auto *remote = ScriptStep(s.remoteFigures, s.remoteStep)) {
            tick.hasRemote = true;
            tick.remote = *remote;
        }
        tick.appCpu = s.appCpu;
        tick.systemCpu = s.systemCpu;
        return tick;
    });
}

// Small and sub streams are both fed from what the user publishes.
int PublishedStream(int streamType) {
    return streamType == TRTCVideoStreamTypeSub ? 2 : 0;
}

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

void TRTCCloudImpl::StartRoomTicks() {
    const int interval = EngineWorld::Get().With([](WorldState &s) { return s.statisticsIntervalMs; });
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loop->Cancel(m_statisticsTask);
    m_statisticsTask = m_loop->PostPeriodic(interval, [this] { StatisticsTick(); });
    m_loop->Cancel(m_volumeTask);
    m_volumeTask =
        m_volumeInterval > 0 ? m_loop->PostPeriodic(static_cast<int>(m_volumeInterval), [this] { VolumeTick(); }) : 0;
}

void TRTCCloudImpl::StopRoomTicks() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loop->Cancel(m_statisticsTask);
    m_loop->Cancel(m_volumeTask);
    m_statisticsTask = m_volumeTask = 0;
}

void TRTCCloudImpl::StatisticsTick() {
    const auto world = EngineWorld::Get().With(
        [](WorldState &s) { return std::make_tuple(s.networkQuality, s.remoteUsers, s.statisticsIntervalMs); });
    const auto &users = std::get<1>(world);
    std::vector<TRTCQualityInfo> remoteQuality;
    std::vector<TRTCRemoteStatistics> remoteStats;
    for (const auto &user : users) {
        remoteQuality.push_back({user.id.c_str(), TRTCQuality_Good});
        TRTCRemoteStatistics stats;
        stats.userId = user.id.c_str();
        stats.width = user.video[0] ? static_cast<uint32_t>(user.width[0]) : 0;
        stats.height = user.video[0] ? static_cast<uint32_t>(user.height[0]) : 0;
        stats.frameRate = user.video[0] ? 1000u / static_cast<uint32_t>(std::max(FrameInterval(), 1)) : 0;
        stats.videoBitrate = user.video[0] ? 500 : 0;
        stats.audioSampleRate = user.audio ? 48000 : 0;
        stats.audioBitrate = user.audio ? kAudioBitrate : 0;
        remoteStats.push_back(stats);
    }
    std::vector<TRTCLocalStatistics> localStats(1);
    TRTCStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const bool audio = m_localAudio && !m_localMuted && m_captureVolume > 0;
        localStats[0].audioSampleRate = m_localAudio ? 48000 : 0;
        localStats[0].audioBitrate = audio ? kAudioBitrate : 0;
        localStats[0].audioCaptureState = audio ? 0 : 1;
        localStats[0].streamType = TRTCVideoStreamTypeBig;
        uint32_t sentKbps = localStats[0].audioBitrate;
        {
            std::lock_guard<std::mutex> pumps(m_pumpMutex);
            if (m_cameraPump) {
                const auto size = ResolutionSize(m_encParam);
                localStats[0].width = static_cast<uint32_t>(size.first);
                localStats[0].height = static_cast<uint32_t>(size.second);
                localStats[0].frameRate = m_encParam.videoFps;
                localStats[0].videoBitrate = m_encParam.videoBitrate;
            }
            if (m_screenPump && m_screenState == ScreenState::Running) {
                TRTCLocalStatistics screen;
                screen.streamType = TRTCVideoStreamTypeSub;
                screen.videoBitrate = 800;
                screen.frameRate = 10;
                localStats.push_back(screen);
            }
        }
        for (const auto &local : localStats) {
            sentKbps += local.videoBitrate;
        }
        const uint64_t intervalMs = static_cast<uint64_t>(std::get<2>(world));
        m_sentBytes += sentKbps * 1000 / 8 * intervalMs / 1000;
        m_receivedBytes += remoteStats.size() * 548 * 1000 / 8 * intervalMs / 1000;
        statistics.sentBytes = m_sentBytes;
        statistics.receivedBytes = m_receivedBytes;
    }
    const ScriptedTick script = TakeScriptedTick();
    if (script.hasLocal) {
        localStats.clear();
        for (const auto &figures : script.local) {
            TRTCLocalStatistics entry;
            entry.streamType = figures.streamType;
            entry.videoBitrate = figures.videoBitrate;
            entry.audioBitrate = figures.audioBitrate;
            localStats.push_back(entry);
        }
    }
    if (script.hasRemote) {
        remoteStats.clear();
        for (const auto &figures : script.remote) {
            TRTCRemoteStatistics entry;
            entry.userId = figures.userId.c_str(); // lives in script until the dispatch below ends
            entry.streamType = figures.streamType;
            entry.videoBitrate = figures.videoBitrate;
            entry.audioBitrate = figures.audioBitrate;
            remoteStats.push_back(entry);
        }
    }
    statistics.upLoss = 0;
    statistics.downLoss = 1;
    statistics.appCpu = script.appCpu;
    statistics.systemCpu = script.systemCpu;
    statistics.rtt = 40;
    statistics.gatewayRtt = 8;
    statistics.localStatisticsArray = localStats.empty() ? nullptr : localStats.data();
    statistics.localStatisticsArraySize = static_cast<uint32_t>(localStats.size());
    statistics.remoteStatisticsArray = remoteStats.empty() ? nullptr : remoteStats.data();
    statistics.remoteStatisticsArraySize = static_cast<uint32_t>(remoteStats.size());

    const int quality = script.hasQuality ? script.quality : std::get<0>(world);
    TRTCQualityInfo local{nullptr, static_cast<TRTCQuality>(quality)};
    Dispatch([&](ITRTCCloudCallback &cb) {
        cb.onNetworkQuality(local, remoteQuality.empty() ? nullptr : remoteQuality.data(),
                            static_cast<uint32_t>(remoteQuality.size()));
    });
    Dispatch([&](ITRTCCloudCallback &cb) { cb.onStatistics(statistics); });
}

void TRTCCloudImpl::VolumeTick() {
    const auto world =
        EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.voiceVolumes, s.remoteUsers); });
    uint32_t localVolume = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_localAudio && !m_localMuted) {
            const auto it = world.first.find("");
            const uint32_t base = it == world.first.end() ? 0 : it->second;
            localVolume = std::min<uint32_t>(100, base * static_cast<uint32_t>(m_captureVolume) / 100);
        }
    }
    std::vector<TRTCVolumeInfo> entries;
    entries.push_back({"", localVolume, localVolume > 10 ? 1u : 0u, 0});
    for (const auto &user : world.second) {
        if (!user.audio) {
            continue;
        }
        const auto it = world.first.find(user.id);
        const uint32_t volume = it == world.first.end() ? 0 : std::min<uint32_t>(it->second, 100);
        entries.push_back({user.id.c_str(), volume, volume > 10 ? 1u : 0u, 0});
    }
    uint32_t total = 0;
    for (const auto &entry : entries) {
        total = std::max(total, entry.volume);
    }
    Dispatch([&](ITRTCCloudCallback &cb) {
        cb.onUserVoiceVolume(entries.data(), static_cast<uint32_t>(entries.size()), total);
    });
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

int TRTCCloudImpl::FrameInterval() const {
    return EngineWorld::Get().With([](WorldState &s) { return s.frameIntervalMs; });
}

std::pair<int, int> TRTCCloudImpl::CameraSize() {
    const TXCameraCaptureParam param = m_deviceManager->CameraParam();
    if (param.mode == TXCameraCaptureManual && param.width > 0 && param.height > 0) {
        return {param.width, param.height};
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return ResolutionSize(m_encParam);
}

std::pair<int, int> TRTCCloudImpl::ScreenSize() {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const int width = m_captureRect.right - m_captureRect.left;
        const int height = m_captureRect.bottom - m_captureRect.top;
        if (width > 0 && height > 0) {
            return {width, height};
        }
    }
    return EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.screenWidth, s.screenHeight); });
}

void TRTCCloudImpl::CameraFrame(uint64_t frameIndex) {
    std::lock_guard<std::mutex> frameLock(EngineWorld::Get().CameraFrameMutex());
    if (EngineWorld::Get().With([](WorldState &s) { return s.localVideoStalled; })) {
        return; // a stalled camera: the preview is on, no frame comes
    }
    const auto size = CameraSize();
    RenderTarget target;
    ProcessHook hook;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        target = m_localRender;
        hook = m_processHook;
    }
    if (frameIndex == 0) {
        Emit([size](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame("", TRTCVideoStreamTypeBig, size.first, size.second);
        });
    }
    thread_local std::vector<uint8_t> captured;
    thread_local std::vector<uint8_t> processed;
    captured.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex, kCameraSeed, captured.data());
    const uint8_t *picture = captured.data();
    if (hook.enabled && hook.callback != nullptr) {
        processed.assign(captured.size(), 0);
        TRTCVideoFrame src;
        src.videoFormat = TRTCVideoPixelFormat_RGBA32;
        src.bufferType = TRTCVideoBufferType_Buffer;
        src.data = reinterpret_cast<char *>(captured.data());
        src.length = static_cast<uint32_t>(captured.size());
        src.width = static_cast<uint32_t>(size.first);
        src.height = static_cast<uint32_t>(size.second);
        src.timestamp = NowMs();
        TRTCVideoFrame dst = src;
        dst.data = reinterpret_cast<char *>(processed.data());
        hook.callback->onProcessVideoFrame(&src, &dst);
        picture = processed.data();
    }
    Deliver(target, "", TRTCVideoStreamTypeBig, picture, size.first, size.second);
}

void TRTCCloudImpl::ScreenFrame(uint64_t frameIndex, TRTCVideoStreamType streamType) {
    const auto size = ScreenSize();
    RenderTarget target;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        target = m_localRender;
    }
    if (frameIndex == 0) {
        Emit([size, streamType](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame("", streamType, size.first, size.second);
        });
    }
    thread_local std::vector<uint8_t> captured;
    captured.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex, kScreenSeed, captured.data());
    Deliver(target, "", streamType, captured.data(), size.first, size.second);
}

void TRTCCloudImpl::RemoteFrame(const StreamKey &key, uint64_t frameIndex) {
    const auto size = EngineWorld::Get().With([&](WorldState &s) {
        RemoteUserScript *user = s.FindUser(key.first);
        const int stream = PublishedStream(key.second);
        return user ? std::make_pair(user->width[stream], user->height[stream]) : std::make_pair(0, 0);
    });
    if (size.first <= 0 || size.second <= 0) {
        return;
    }
    RenderTarget target;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        const auto it = m_remoteRenders.find(key.first);
        if (it != m_remoteRenders.end()) {
            target = it->second;
        }
    }
    const auto streamType = static_cast<TRTCVideoStreamType>(key.second);
    if (frameIndex == 0) {
        const std::string userId = key.first;
        Emit([userId, streamType, size](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame(userId.c_str(), streamType, size.first, size.second);
        });
    }
    thread_local std::vector<uint8_t> decoded;
    decoded.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex,
                      StreamSeed(key.first, key.second), decoded.data());
    Deliver(target, key.first.c_str(), streamType, decoded.data(), size.first, size.second);
}

void TRTCCloudImpl::Deliver(const RenderTarget &target, const char *userId, TRTCVideoStreamType streamType,
                            const uint8_t *rgba, int width, int height) {
    if (target.callback == nullptr || target.bufferType != TRTCVideoBufferType_Buffer) {
        return;
    }
    thread_local std::vector<uint8_t> out;
    const uint32_t size = TestPattern::FrameSize(target.format, width, height);
    if (size == 0) {
        return; // a format the engine cannot hand out in memory
    }
    out.resize(size);
    TestPattern::FromRgba(rgba, width, height, target.format, out.data());
    TRTCVideoFrame frame;
    frame.videoFormat = target.format;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(out.data());
    frame.length = size;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.timestamp = NowMs();
    target.callback->onRenderVideoFrame(userId, streamType, &frame);
    const std::string id = OrEmpty(userId);
    EngineWorld::Get().With([&](WorldState &s) { ++s.deliveredFrames[{id, static_cast<int>(streamType)}]; });
}

void TRTCCloudImpl::RefreshRemotePumps() {
    std::set<StreamKey> wanted;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_inRoom) {
            EngineWorld::Get().With([&](WorldState &s) {
                for (const auto &view : m_views) {
                    const RemoteUserScript *user = s.FindUser(view.first);
                    if (user != nullptr && user->id != m_userId && user->video[PublishedStream(view.second)]) {
                        wanted.insert(view);
                    }
                }
            });
        }
    }
    const int interval = FrameInterval();
    std::lock_guard<std::mutex> lock(m_pumpMutex);
    for (auto it = m_remotePumps.begin(); it != m_remotePumps.end();) {
        if (wanted.count(it->first) == 0) {
            Retire(std::move(it->second));
            it = m_remotePumps.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &key : wanted) {
        if (m_remotePumps.count(key) == 0) {
            m_remotePumps[key] =
                std::make_unique<VideoPump>(interval, [this, key](uint64_t n) { RemoteFrame(key, n); });
        }
    }
    ReapRetired();
}

void TRTCCloudImpl::Retire(std::unique_ptr<VideoPump> pump) {
    if (pump) {
        pump->RequestStop();
        m_retired.push_back(std::move(pump));
    }
    ReapRetired();
}

void TRTCCloudImpl::ReapRetired() {
    // Only threads that have already ended are joined here; the rest wait for
    // a later call or the engine's end.
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<VideoPump> &pump) { return pump->IsFinished(); }),
                    m_retired.end());
}

bool TRTCCloudImpl::TickStatisticsNow() {
    if (!IsInRoom()) {
        return false;
    }
    m_loop->Post([this] { StatisticsTick(); });
    return true;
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
