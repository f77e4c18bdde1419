#include "YqTRtcImpl.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// Interval of the voice-volume events an anchor receives, in ms.
constexpr uint32_t kVolumeEvaluationMs = 200;
constexpr int kCaptureVolumeOn = 100;

const char *const kEnableAns = "{\"api\":\"enableAudioANS\", \"params\" : {\"enable\": 1}}";
const char *const kDisableAgc = "{\"api\":\"enableAudioAGC\", \"params\" : {\"enable\": 0}}";
const char *const kEnableAec = "{\"api\":\"enableAudioAEC\", \"params\" : {\"enable\": 1}}";

TXMediaDeviceType DeviceKind(int type) {
    switch (type) {
    case DEVICE_TYPE_MIC:
        return TXMediaDeviceTypeMic;
    case DEVICE_TYPE_SPEAKER:
        return TXMediaDeviceTypeSpeaker;
    case DEVICE_TYPE_CAMERA:
        return TXMediaDeviceTypeCamera;
    default:
        return TXMediaDeviceTypeUnknown;
    }
}

bool IsAudioType(int type) {
    return type == DEVICE_TYPE_MIC || type == DEVICE_TYPE_SPEAKER;
}

// The number formed by the text's leading digits (0 without any), saturated
// at the largest 32-bit value.
uint32_t LeadingDecimal(const std::string &text) {
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            return std::numeric_limits<uint32_t>::max();
        }
    }
    return static_cast<uint32_t>(value);
}

std::string Text(const char *text) {
    return text ? std::string(text) : std::string();
}

// "message" or "message, [EXTRA]: extra".
std::string ErrorText(const char *message, void *extra) {
    std::string text = Text(message);
    if (extra != nullptr) {
        text += ", [EXTRA]: ";
        text += static_cast<const char *>(extra);
    }
    return text;
}

TRTCVideoResolution ResolutionForLevel(int level) {
    switch (level) {
    case 0:
        return TRTCVideoResolution_640_360;
    case 1:
        return TRTCVideoResolution_960_540;
    case 3:
        return TRTCVideoResolution_1920_1080;
    default:
        return TRTCVideoResolution_1280_720;
    }
}

TRTCImageBuffer ToEngine(const RtcImageBuffer &image) {
    TRTCImageBuffer buffer;
    buffer.buffer = image.buffer;
    buffer.length = image.length;
    buffer.width = image.width;
    buffer.height = image.height;
    return buffer;
}

} // namespace

YqTRtcImpl::YqTRtcImpl() {
    m_cloud = getTRTCShareInstance();
    m_cloud->addCallback(this);
    m_deviceManager = m_cloud->getDeviceManager();
}

YqTRtcImpl::~YqTRtcImpl() {
    StopAll();
    m_cloud->removeCallback(this);
    destroyTRTCShareInstance();
}

template <class Fn> void YqTRtcImpl::Forward(Fn &&fn) {
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    if (IYqRtcCallBack *callback = m_callback.load()) {
        fn(*callback);
    }
}

void YqTRtcImpl::SetLogDirPath(const char *folder) {
    if (folder != nullptr) {
        m_cloud->setLogDirPath(folder);
    }
}

void YqTRtcImpl::SetCallback(IYqRtcCallBack *callback) {
    if (callback == nullptr) {
        return;
    }
    // Both event paths hold one of these while they call out, so a change
    // waits for a call under way.
    std::scoped_lock lock(m_callbackMutex, m_volumeMutex);
    m_callback = callback;
}

void YqTRtcImpl::RemoveCallback(IYqRtcCallBack *callback) {
    std::scoped_lock lock(m_callbackMutex, m_volumeMutex);
    if (callback != nullptr && m_callback.load() == callback) {
        m_callback = nullptr;
    }
}

bool YqTRtcImpl::EnterRoom(const RtcEnterRoomParam &param) {
    if (m_inRoom.load()) {
        return true;
    }
    {
        // The entry result reads it on an engine thread.
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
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
    m_cloud->muteAllRemoteAudio(true);
    m_cloud->muteLocalAudio(false);
    m_cloud->setAudioCaptureVolume(0);
    m_role = param.isAnchor != 0 ? TRTCRoleAnchor : TRTCRoleAudience;

    TRTCParams params;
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

// The start and stop operations claim their flag before the engine call, so
// that two overlapping starts reach the engine once.
bool YqTRtcImpl::StartLocalPreview() {
    if (m_previewStarted.exchange(true)) {
        return true;
    }
    m_cloud->startLocalPreview(nullptr);
    return false;
}

bool YqTRtcImpl::StopLocalPreview() {
    if (!m_previewStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopLocalPreview();
    return true;
}

bool YqTRtcImpl::StartScreenCapture(void *view) {
    if (m_screenCaptureStarted.exchange(true)) {
        return true;
    }
    m_cloud->startScreenCapture(view, TRTCVideoStreamTypeSub, nullptr);
    return false;
}

bool YqTRtcImpl::StopScreenCapture() {
    if (!m_screenCaptureStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopScreenCapture();
    return true;
}

bool YqTRtcImpl::PauseScreenCapture() {
    if (!m_screenCaptureStarted.load()) {
        return false;
    }
    m_cloud->pauseScreenCapture();
    return true;
}

bool YqTRtcImpl::ResumeScreenCapture() {
    if (!m_screenCaptureStarted.load()) {
        return false;
    }
    m_cloud->resumeScreenCapture();
    return true;
}

void YqTRtcImpl::StartRemoteView(const char *userId, int streamType, void *view) {
    if (userId != nullptr) {
        m_cloud->startRemoteView(userId, static_cast<TRTCVideoStreamType>(streamType), view);
    }
}

void YqTRtcImpl::StopRemoteView(const char *userId, int streamType) {
    if (userId != nullptr) {
        m_cloud->stopRemoteView(userId, static_cast<TRTCVideoStreamType>(streamType));
    }
}

int YqTRtcImpl::SetRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType) {
    if (m_callback.load() == nullptr || userId == nullptr) {
        return -1;
    }
    return m_cloud->setRemoteVideoRenderCallback(userId, static_cast<TRTCVideoPixelFormat>(pixelFormat),
                                                 static_cast<TRTCVideoBufferType>(bufferType), this);
}

std::vector<tagMediaDeviceInfo> &YqTRtcImpl::CachedList(int type) {
    switch (type) {
    case DEVICE_TYPE_MIC:
        return m_microphones;
    case DEVICE_TYPE_SPEAKER:
        return m_speakers;
    default:
        return m_cameras;
    }
}

const std::vector<tagMediaDeviceInfo> *YqTRtcImpl::GetDeviceList(tagDeviceType type) {
    // Each thread reads its own copy: another thread's refresh never changes a
    // list a caller is reading.
    thread_local std::vector<tagMediaDeviceInfo> snapshots[3];
    const int slot = IsAudioType(type) ? static_cast<int>(type) : DEVICE_TYPE_CAMERA;
    std::lock_guard<std::mutex> lock(m_deviceListMutex);
    std::vector<tagMediaDeviceInfo> &list = CachedList(type);
    RefreshDeviceList(type, list);
    snapshots[slot] = list;
    return &snapshots[slot];
}

void YqTRtcImpl::RefreshDeviceList(tagDeviceType type, std::vector<tagMediaDeviceInfo> &list) {
    list.clear();
    if (m_deviceManager == nullptr) {
        return;
    }
    const TXMediaDeviceType kind = DeviceKind(type);
    ITXDeviceInfo *current = m_deviceManager->getCurrentDevice(kind);
    if (current == nullptr) {
        return;
    }
    const std::string currentName = Text(current->getDeviceName());
    current->release();
    ITXDeviceCollection *devices = m_deviceManager->getDevicesList(kind);
    if (devices == nullptr) {
        return;
    }
    const uint32_t count = devices->getCount();
    for (uint32_t i = 0; i < count; ++i) {
        tagMediaDeviceInfo info;
        info.name = Text(devices->getDeviceName(i));
        info.id = Text(devices->getDevicePID(i));
        if (kind == TXMediaDeviceTypeCamera) {
            info.properties = Text(devices->getDeviceProperties(i));
        }
        info.type = type;
        info.index = static_cast<int>(i);
        info.isCurrent = info.name == currentName;
        list.push_back(std::move(info));
    }
    devices->release();
}

int YqTRtcImpl::SetCurrentDevice(tagDeviceType type, const char *deviceId) {
    if (m_deviceManager == nullptr || deviceId == nullptr) {
        return -1;
    }
    return m_deviceManager->setCurrentDevice(DeviceKind(type), deviceId);
}

void YqTRtcImpl::SetCurrentDeviceByIndex(tagDeviceType type, int index) {
    if (m_deviceManager == nullptr || DeviceKind(type) == TXMediaDeviceTypeUnknown) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_deviceListMutex);
    const std::vector<tagMediaDeviceInfo> &list = CachedList(type);
    if (index >= 0 && index < static_cast<int>(list.size())) {
        m_deviceManager->setCurrentDevice(DeviceKind(type), list[static_cast<size_t>(index)].id.c_str());
    }
}

void YqTRtcImpl::SetCurrentDeviceVolume(tagDeviceType type, unsigned volume) {
    if (m_deviceManager != nullptr && IsAudioType(type)) {
        m_deviceManager->setCurrentDeviceVolume(DeviceKind(type), volume);
    }
}

unsigned YqTRtcImpl::GetCurrentDeviceVolume(tagDeviceType type) {
    if (m_deviceManager == nullptr || !IsAudioType(type)) {
        return 0;
    }
    return m_deviceManager->getCurrentDeviceVolume(DeviceKind(type));
}

std::vector<RtcRemoteUser> YqTRtcImpl::GetRemoteUsers() {
    std::lock_guard<std::mutex> lock(m_remoteUserMutex);
    return m_remoteUsers;
}

void YqTRtcImpl::StartSpeakerTest(const char *audioFilePath) {
    if (m_deviceManager != nullptr && audioFilePath != nullptr && *audioFilePath != '\0') {
        m_deviceManager->startSpeakerDeviceTest(audioFilePath);
    }
}

void YqTRtcImpl::StopSpeakerTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopSpeakerDeviceTest();
    }
}

void YqTRtcImpl::StartMicTest(unsigned intervalMs) {
    if (m_deviceManager != nullptr) {
        m_deviceManager->startMicDeviceTest(intervalMs);
    }
}

void YqTRtcImpl::StopMicTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopMicDeviceTest();
    }
}

void YqTRtcImpl::StartCameraTest(void *view) {
    if (m_deviceManager != nullptr && view != nullptr) {
        m_deviceManager->startCameraDeviceTest(view);
    }
}

void YqTRtcImpl::StopCameraTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopCameraDeviceTest();
    }
}

bool YqTRtcImpl::SetLocalMirror(bool on) {
    TRTCRenderParams params;
    params.rotation = 0;
    params.fillMode = TRTCVideoFillMode_Fit;
    params.mirrorType = on ? TRTCVideoMirrorType_Enable : TRTCVideoMirrorType_Disable;
    m_cloud->setLocalRenderParams(params);
    m_cloud->setVideoEncoderMirror(on);
    return m_mirror.exchange(on);
}

const char *YqTRtcImpl::GetSDKVersion() {
    return m_cloud->getSDKVersion();
}

void YqTRtcImpl::SetVideoQuality(int bitrate, int fps, int level) {
    TRTCVideoEncParam params;
    params.videoResolution = ResolutionForLevel(level);
    params.resMode = TRTCVideoResolutionModeLandscape;
    params.videoFps = static_cast<uint32_t>(fps);
    params.videoBitrate = static_cast<uint32_t>(bitrate);
    params.minVideoBitrate = 0;
    params.enableAdjustRes = false;
    m_cloud->setVideoEncoderParam(params);
}

void YqTRtcImpl::MuteLocalAudio(bool mute) {
    m_cloud->setAudioCaptureVolume(mute ? 0 : kCaptureVolumeOn);
}

tagMediaDeviceInfo YqTRtcImpl::GetCurrentDevice(tagDeviceType type) {
    tagMediaDeviceInfo info;
    info.type = type;
    if (m_deviceManager == nullptr) {
        return info;
    }
    if (ITXDeviceInfo *current = m_deviceManager->getCurrentDevice(DeviceKind(type))) {
        info.name = Text(current->getDeviceName());
        info.id = Text(current->getDevicePID());
        current->release();
    }
    return info;
}

bool YqTRtcImpl::StartSystemAudioLoopback() {
    if (m_loopbackStarted.exchange(true)) {
        return true;
    }
    m_cloud->startSystemAudioLoopback(nullptr);
    return false;
}

bool YqTRtcImpl::StopSystemAudioLoopback() {
    if (!m_loopbackStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopSystemAudioLoopback();
    return true;
}

void YqTRtcImpl::MuteRemoteAudio(const char *userId, bool mute) {
    if (userId != nullptr) {
        m_cloud->muteRemoteAudio(userId, mute);
    }
}

int YqTRtcImpl::EnableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) {
    if (m_deviceManager == nullptr || !IsAudioType(type)) {
        return 0;
    }
    return m_deviceManager->enableFollowingDefaultAudioDevice(DeviceKind(type), enable);
}

void YqTRtcImpl::StartLocalAudio(bool musicQuality) {
    m_cloud->startLocalAudio(musicQuality ? TRTCAudioQualityMusic : TRTCAudioQualityDefault);
}

const char *YqTRtcImpl::CallExperimentalAPI(const char *json) {
    if (json == nullptr) {
        return "";
    }
    return m_cloud->callExperimentalAPI(json);
}

ITRTCScreenCaptureSourceList *YqTRtcImpl::GetScreenCaptureSources(RtcSize thumbnailSize, RtcSize iconSize) {
    TRTCSize thumb;
    thumb.width = thumbnailSize.width;
    thumb.height = thumbnailSize.height;
    TRTCSize icon;
    icon.width = iconSize.width;
    icon.height = iconSize.height;
    return m_cloud->getScreenCaptureSources(thumb, icon);
}

void YqTRtcImpl::SetVideoEncoderParam(const RtcVideoEncoderParam &param) {
    TRTCVideoEncParam params;
    params.videoResolution = static_cast<TRTCVideoResolution>(param.resolution);
    params.resMode = static_cast<TRTCVideoResolutionMode>(param.resolutionMode);
    params.videoFps = static_cast<uint32_t>(param.fps);
    params.videoBitrate = static_cast<uint32_t>(param.bitrate);
    params.minVideoBitrate = static_cast<uint32_t>(param.minBitrate);
    params.enableAdjustRes = param.enableAdjustRes;
    m_cloud->setVideoEncoderParam(params);
}

void YqTRtcImpl::SelectScreenCaptureTarget(const RtcScreenCaptureSourceInfo &source, const RtcRect &rect,
                                           const RtcScreenCaptureProperty &property) {
    TRTCScreenCaptureSourceInfo info;
    info.type = static_cast<TRTCScreenCaptureSourceType>(source.type);
    info.sourceId = source.sourceId;
    info.sourceName = source.sourceName != nullptr ? source.sourceName : "";
    info.thumbBGRA = ToEngine(source.thumbBGRA);
    info.iconBGRA = ToEngine(source.iconBGRA);
    info.isMinimizeWindow = source.isMinimizeWindow;
    info.isMainScreen = source.isMainScreen;
    TRTCRect captureRect;
    captureRect.left = rect.left;
    captureRect.top = rect.top;
    captureRect.right = rect.right;
    captureRect.bottom = rect.bottom;
    TRTCScreenCaptureProperty captureProperty;
    captureProperty.enableCaptureMouse = property.enableCaptureMouse;
    captureProperty.enableHighLight = property.enableHighLight;
    captureProperty.enableHighPerformance = property.enableHighPerformance;
    captureProperty.highLightColor = property.highLightColor;
    captureProperty.highLightWidth = property.highLightWidth;
    captureProperty.enableCaptureChildWindow = property.enableCaptureChildWindow;
    m_cloud->selectScreenCaptureTarget(info, captureRect, captureProperty);
}

bool YqTRtcImpl::EnableLocalVideoProcess(bool /*enable*/) {
    m_cloud->enableLocalVideoCustomProcess(true, TRTCVideoPixelFormat_RGBA32, TRTCVideoBufferType_Buffer);
    m_cloud->setLocalVideoCustomProcessCallback(this);
    return true;
}

void YqTRtcImpl::StartSpeedTestLegacy(unsigned sdkAppId, const char *userId, const char *userSig) {
    if (userId != nullptr && userSig != nullptr) {
        m_cloud->startSpeedTest(sdkAppId, userId, userSig);
    }
}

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

void YqTRtcImpl::SetCameraCaptureParam(int mode, int width, int height) {
    if (m_deviceManager == nullptr) {
        return;
    }
    TXCameraCaptureParam params;
    params.mode = static_cast<TXCameraCaptureMode>(mode);
    params.width = width;
    params.height = height;
    m_deviceManager->setCameraCapturerParam(params);
}

// ---- events ----

void YqTRtcImpl::onError(int errCode, const char *errMsg, void *extraInfo) {
    const std::string text = ErrorText(errMsg, extraInfo);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackError(errCode, text.c_str()); });
}

void YqTRtcImpl::onWarning(int warningCode, const char *warningMsg, void *extraInfo) {
    const std::string text = ErrorText(warningMsg, extraInfo);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackWarning(warningCode, text); });
}

void YqTRtcImpl::onEnterRoom(int result) {
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        const auto own = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(),
                                      [this](const RtcRemoteUser &user) { return user.userId == m_ownUserId; });
        if (own != m_remoteUsers.end()) {
            m_remoteUsers.erase(own);
        }
        m_ownUserId.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    if (IYqRtcCallBack *callback = m_callback.load()) {
        callback->CallBackEnterRoom(result);
    }
    if (result > 0) {
        if (m_role.load() == TRTCRoleAnchor) {
            m_cloud->enableAudioVolumeEvaluation(kVolumeEvaluationMs, true);
            EnableFollowingDefaultAudioDevice(DEVICE_TYPE_SPEAKER, false);
            EnableFollowingDefaultAudioDevice(DEVICE_TYPE_MIC, false);
        }
        m_inRoom = true;
    }
}

void YqTRtcImpl::onExitRoom(int reason) {
    m_inRoom = false;
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackExitRoom(reason); });
}

void YqTRtcImpl::onRemoteUserEnterRoom(const char *userId) {
    const std::string id = Text(userId);
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        RtcRemoteUser user;
        user.userId = id;
        m_remoteUsers.push_back(user);
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRemoteUserEnterRoom(id); });
}

void YqTRtcImpl::onRemoteUserLeaveRoom(const char *userId, int reason) {
    const std::string id = Text(userId);
    {
        std::lock_guard<std::mutex> lock(m_remoteUserMutex);
        const auto it = std::find_if(m_remoteUsers.begin(), m_remoteUsers.end(),
                                     [&](const RtcRemoteUser &user) { return user.userId == id; });
        if (it != m_remoteUsers.end()) {
            m_remoteUsers.erase(it);
        }
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRemoteUserLeaveRoom(id.c_str(), reason); });
}

void YqTRtcImpl::onUserVideoAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserVideoAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onUserSubStreamAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserSubStreamAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onUserAudioAvailable(const char *userId, bool available) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackUserAudioAvailable(id.c_str(), available); });
}

void YqTRtcImpl::onFirstVideoFrame(const char *userId, TRTCVideoStreamType streamType, int width, int height) {
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) {
        cb.onFirstVideoFrame(id.c_str(), streamType, static_cast<unsigned>(width), static_cast<unsigned>(height));
    });
}

void YqTRtcImpl::onNetworkQuality(TRTCQualityInfo localQuality, TRTCQualityInfo * /*remoteQuality*/,
                                  uint32_t /*remoteQualityCount*/) {
    if (localQuality.userId != nullptr && *localQuality.userId != '\0') {
        return;
    }
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackNetworkQuality(localQuality.quality); });
}

void YqTRtcImpl::onStatistics(const TRTCStatistics &statistics) {
    YqRtcNetworkStatistics network;
    network.upLoss = statistics.upLoss;
    network.downLoss = statistics.downLoss;
    network.rtt = statistics.rtt;
    network.gatewayRtt = statistics.gatewayRtt;
    network.sentBytes = static_cast<uint32_t>(statistics.sentBytes);
    network.receivedBytes = static_cast<uint32_t>(statistics.receivedBytes);
    Forward([&](IYqRtcCallBack &cb) {
        cb.CallBackStatistics(statistics.appCpu, statistics.systemCpu, &network,
                              static_cast<unsigned>(statistics.sentBytes), statistics.localStatisticsArraySize,
                              statistics.localStatisticsArray, statistics.remoteStatisticsArraySize,
                              statistics.remoteStatisticsArray);
    });
}

YqTRTCSpeedTestResult YqTRtcImpl::ToSpeedTestResult(const TRTCSpeedTestResult &result) {
    YqTRTCSpeedTestResult record;
    record.success = result.success;
    record.errMsg = Text(result.errMsg);
    record.ip = Text(result.ip);
    record.quality = result.quality;
    record.upLostRate = result.upLostRate;
    record.downLostRate = result.downLostRate;
    record.rtt = result.rtt;
    record.availableUpBandwidth = result.availableUpBandwidth;
    record.availableDownBandwidth = result.availableDownBandwidth;
    record.upJitter = result.upJitter;
    record.downJitter = result.downJitter;
    return record;
}

void YqTRtcImpl::onSpeedTest(const TRTCSpeedTestResult &currentResult, uint32_t /*finishedCount*/,
                             uint32_t /*totalCount*/) {
    const YqTRTCSpeedTestResult record = ToSpeedTestResult(currentResult);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeedTest(record); });
}

void YqTRtcImpl::onSpeedTestResult(const TRTCSpeedTestResult &result) {
    const YqTRTCSpeedTestResult record = ToSpeedTestResult(result);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeedTest(record); });
}

void YqTRtcImpl::onConnectionLost() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackConnectionLost(); });
}

void YqTRtcImpl::onConnectionRecovery() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackConnectionRecovery(); });
}

void YqTRtcImpl::onUserVoiceVolume(TRTCVolumeInfo *userVolumes, uint32_t userVolumesCount, uint32_t /*totalVolume*/) {
    if (userVolumes == nullptr) {
        return;
    }
    // Not under the callback mutex: volumes may overlap any other event.
    std::lock_guard<std::recursive_mutex> lock(m_volumeMutex);
    IYqRtcCallBack *callback = m_callback.load();
    if (callback == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < userVolumesCount; ++i) {
        const TRTCVolumeInfo &entry = userVolumes[i];
        callback->CallBackUserVoiceVolume(Text(entry.userId), entry.volume, static_cast<int>(entry.vad),
                                          entry.spectrumReserved);
    }
}

void YqTRtcImpl::onDeviceChange(const char *deviceId, TXMediaDeviceType type, TXMediaDeviceState state) {
    const std::string id = Text(deviceId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackDeviceChange(id, type, state); });
}

void YqTRtcImpl::onAudioDeviceCaptureVolumeChanged(uint32_t volume, bool muted) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackMicVolumeChanged(volume, muted); });
}

void YqTRtcImpl::onAudioDevicePlayoutVolumeChanged(uint32_t volume, bool muted) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackSpeakerVolumeChanged(volume, muted); });
}

void YqTRtcImpl::onTestMicVolume(uint32_t volume) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackTestMicVolume(volume); });
}

void YqTRtcImpl::onTestSpeakerVolume(uint32_t volume) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackTestSpeakerVolume(volume); });
}

void YqTRtcImpl::onScreenCaptureStarted() {
    Forward([](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureStarted(); });
}

void YqTRtcImpl::onScreenCapturePaused(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCapturePaused(reason); });
}

void YqTRtcImpl::onScreenCaptureResumed(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureResumed(reason); });
}

void YqTRtcImpl::onScreenCaptureStopped(int reason) {
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackScreenCaptureStopped(reason); });
}

void YqTRtcImpl::onRenderVideoFrame(const char *userId, TRTCVideoStreamType streamType, TRTCVideoFrame *frame) {
    if (frame == nullptr) {
        return;
    }
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRenderVideoFrame(id, streamType, frame); });
}

int YqTRtcImpl::onProcessVideoFrame(TRTCVideoFrame *srcFrame, TRTCVideoFrame *dstFrame) {
    if (srcFrame == nullptr || dstFrame == nullptr || srcFrame->data == nullptr || dstFrame->data == nullptr) {
        return 0;
    }
    Forward([&](IYqRtcCallBack &cb) {
        cb.CallBackProcessVideoFrame(srcFrame->width, srcFrame->height,
                                     reinterpret_cast<const unsigned char *>(srcFrame->data),
                                     reinterpret_cast<unsigned char *>(dstFrame->data));
    });
    return 0;
}
