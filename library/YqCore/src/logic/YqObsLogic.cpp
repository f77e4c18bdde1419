#include "YqObsLogic.h"

#include "Cache.h"
#include "YqConfig.h"
#include "YqLogDef.h"
#include "YqObsLogicImpl.h"
#include "YqObsPlatform.h"
#include "YqUtils.h"

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>

namespace {

// Each plug-in type, the (original) source type id that makes it valid and
// the text reported when it is missing (nullptr: recorded, not reported).
struct PluginEntry {
    YqCommonDef::_PLUGINS_TYPE type;
    const char *sourceId;
    const char *reportText;
};

const PluginEntry kPlugins[] = {
    {YqCommonDef::PLUGINS_CAMERA, nullptr, "plugin camera"},
    {YqCommonDef::PLUGINS_IMAGE, "image_source", "plugin image"},
    {YqCommonDef::PLUGINS_MEDIA, "ffmpeg_source", "plugin media"},
    {YqCommonDef::PLUGINS_SCREEN_CAPTURE, "monitor_capture", "plugin screen capture"},
    {YqCommonDef::PLUGINS_WINDOW_CAPTURE, "window_capture", "plugin window capture"},
    {YqCommonDef::PLUGINS_TEXT, "text_ft2_source", nullptr},
    {YqCommonDef::PLUGINS_AUDIO_INPUT, "wasapi_input_capture", nullptr},
    {YqCommonDef::PLUGINS_AUDIO_OUTPUT, "wasapi_output_capture", nullptr},
    {YqCommonDef::PLUGINS_BOARD_COURSE, "board_course_source", "plugin border course"},
    {YqCommonDef::PLUGINS_YQPEN, "yqpen_source", "plugin yqpen"},
    {YqCommonDef::PLUGINS_YQRTC_STREAM, "yqrtc_stream_source", "plugin yqrtc stream"},
    {YqCommonDef::PLUGINS_TESSEL, "tessel_overlay", "plugin tessel"},
};

// Error bits and their texts, in message order.
const std::pair<int, const char *> kErrorTexts[] = {
    {YqObsLogic::OBS_ERR_AUDIO_CONFIG, "audio config error"},
    {YqObsLogic::OBS_ERR_VIDEO_RESET, "video reset error"},
    {YqObsLogic::OBS_ERR_GET_SCREEN, "get screen error"},
    {YqObsLogic::OBS_ERR_CAMERA_PLUGIN, "get camera plugin error"},
    {YqObsLogic::OBS_ERR_CREATE_CAMERA_SOURCE, "create camera source error"},
    {YqObsLogic::OBS_ERR_AUDIO_PLUGIN, "get audio plugin error"},
    {YqObsLogic::OBS_ERR_NO_AUDIO_DEVICE, "no audio device"},
    {YqObsLogic::OBS_ERR_BOARD_COURSE_PLUGIN, "get board course plugin error"},
    {YqObsLogic::OBS_ERR_CREATE_CEF_SOURCE, "create cef source error"},
    {YqObsLogic::OBS_ERR_BOARD_SOURCE_SIGNAL, "get board source signal error"},
    {YqObsLogic::OBS_ERR_ADD_DEFAULT_CAMERA, "add default camera source to scene error"},
    {YqObsLogic::OBS_ERR_ADD_BACKGROUND, "add background source to scene error"},
    {YqObsLogic::OBS_ERR_ADD_COLOR_FILTER, "add color filter error"},
    {YqObsLogic::OBS_ERR_ADD_BEAUTY_FILTER, "add beauty filter error"},
    {YqObsLogic::OBS_ERR_ADD_MIRROR_TURN, "add mirror turn error"},
    {YqObsLogic::OBS_ERR_ADD_STREAM_FILTER, "add stream filter error"},
    {YqObsLogic::OBS_ERR_ADD_SUBSTREAM_FILTER, "add substream filter error"},
    {YqObsLogic::OBS_ERR_ADD_TESSEL_OVERLAY, "add tessel overlay error"},
};

constexpr const char *kReportTopic = "init:obs";
constexpr const char *kD3D11Module = "libobs-d3d11.dll";
constexpr const char *kOpenGLModule = "libobs-opengl.dll";
constexpr int kAppConfig = YqConfig::YqCONFIG_APP;

std::mutex g_creationMutex;
std::atomic<YqObsLogic *> g_pCreated{nullptr};

bool HasEncoder(const std::vector<std::string> &encoders, const char *id) {
    for (const auto &encoder : encoders) {
        if (encoder == id) {
            return true;
        }
    }
    return false;
}

} // namespace

std::atomic<YqObsLogic *> YqObsLogic::sm_pInstance{nullptr};

YqObsLogic *YqObsLogic::GetInstance() {
    if (g_pCreated == nullptr) {
        std::lock_guard<std::mutex> lock(g_creationMutex);
        if (g_pCreated == nullptr) {
            g_pCreated = new YqObsLogic();
        }
    }
    YqObsLogic *instance = g_pCreated;
    sm_pInstance = instance;
    return instance;
}

void YqObsLogic::Release() {
    std::lock_guard<std::mutex> lock(g_creationMutex);
    delete sm_pInstance.load();
    sm_pInstance = nullptr;
    g_pCreated = nullptr;
}

YqObsLogic::YqObsLogic() : m_videoInfo{} {
    YQ_LOG_INFO("start...");
    m_pImpl = std::make_shared<YqObsLogicImpl>();
    YQ_LOG_INFO("end...");
}

YqObsLogic::~YqObsLogic() {
    YQ_LOG_INFO("start...");
    sm_pInstance = nullptr;
    // Deleted by its owner (the business manager) rather than by Release: a
    // later GetInstance must make a new object, not hand out this one.
    YqObsLogic *self = this;
    g_pCreated.compare_exchange_strong(self, nullptr);
    YQ_LOG_INFO("end...");
}

void YqObsLogic::StartupContext() {
    YQ_LOG_INFO("start...");
    if (!m_pImpl || m_pImpl->m_pConfig == nullptr) {
        YQ_LOG_INFO("obs Impl空指针");
        return;
    }
    const std::string dataPath = YqObsPlatform::ProgramDataFolder();
    std::string locale = m_pImpl->m_pConfig->GetStringValue(kAppConfig, "Basic", "Language");
    if (locale.empty()) {
        locale = "zh-CN";
    }
    const bool ok = m_pImpl->m_obsHelper.StartUp(locale, dataPath);
    YQ_LOG_INFO("obs startup：%d.", ok ? 1 : 0);
    if (!ok) {
        YqUtils::ALiveLinkReport(kReportTopic, "obs_init_failure", {}, "");
    }
}

int YqObsLogic::InitContext() {
    YQ_LOG_INFO("start...");
    if (!m_pImpl || m_pImpl->m_pConfig == nullptr) {
        YQ_LOG_INFO("obs Impl空指针");
        return OBS_ERR_IMPL_NULL;
    }
    YqConfig *config = m_pImpl->m_pConfig;
    int errors = 0;

    obs_audio_info audio = {};
    audio.samples_per_sec = uint32_t(config->GetIntValue(kAppConfig, "Audio", "Samples"));
    audio.speakers = speaker_layout(config->GetIntValue(kAppConfig, "Audio", "Speakers"));
    if (!m_pImpl->m_obsHelper.ResetAudio(audio)) {
        YQ_LOG_INFO("Audio configuration error.");
        errors |= OBS_ERR_AUDIO_CONFIG;
    }

    const int videoCode = InitVideoInfo();
    config->SetInt(kAppConfig, "Video", "ResetVideoErrorCode", videoCode);
    if (videoCode != 0) {
        errors |= OBS_ERR_VIDEO_RESET;
    }

    const std::string pluginFolder = YqObsPlatform::ProgramPluginFolder();
    const std::string pluginData = YqObsPlatform::ProgramDataFolder() + "/obs-plugins/%module%";
    m_pImpl->m_obsHelper.LoadAllPlugins(pluginFolder, pluginData);

    CheckPlugins();
    ReportMissingPlugins();
    FallBackEncoder();

    YQ_LOG_INFO("end...");
    return errors;
}

void YqObsLogic::CheckPlugins() {
    auto &valid = m_pImpl->m_mapPluginValid;
    for (const auto &entry : kPlugins) {
        if (entry.sourceId != nullptr) {
            valid[entry.type] = false;
        }
    }
    // Without a running engine (start-up refused) nothing is loaded.
    const char *listed = nullptr;
    for (size_t idx = 0; obs_initialized() && obs_enum_source_types(idx, &listed); ++idx) {
        for (const auto &entry : kPlugins) {
            if (entry.sourceId != nullptr && YqObsPlatform::SourceId(entry.sourceId) == listed) {
                valid[entry.type] = true;
            }
        }
    }
}

// The camera (type 0) has no source type of its own to check (the camera
// share source depends on the stream source, type 10), so it is never
// reported; text, audio input and output are recorded but not reported.
void YqObsLogic::ReportMissingPlugins() {
    for (const auto &entry : kPlugins) {
        if (entry.reportText == nullptr || entry.sourceId == nullptr) {
            continue;
        }
        const auto it = m_pImpl->m_mapPluginValid.find(entry.type);
        if (it == m_pImpl->m_mapPluginValid.end() || it->second) {
            continue;
        }
        const std::string text = std::string(entry.reportText) + " loaded failed";
        YqUtils::ALiveLinkReport(kReportTopic, "plugin_load_failure", {{"report_content", text}}, "");
        YQ_LOG_WARN("%s", text.c_str());
    }
}

void YqObsLogic::FallBackEncoder() {
    YqConfig *config = m_pImpl->m_pConfig;
    std::string output = config->GetStringValue(kAppConfig, "Basic", "SimleOutput");
    if (output.empty()) {
        output = "x264";
    }
    std::vector<std::string> encoders;
    const char *id = nullptr;
    for (size_t idx = 0; obs_initialized() && obs_enum_encoder_types(idx, &id); ++idx) {
        encoders.emplace_back(id);
    }
    const bool missing = (output == "qsv" && !HasEncoder(encoders, "obs_qsv11")) ||
                         (output == "nvenc" && !HasEncoder(encoders, "ffmpeg_nvenc")) ||
                         (output == "amd" && !HasEncoder(encoders, "amd_amf_h264"));
    if (missing) {
        config->SetString(kAppConfig, "Basic", "SimleOutput", "x264");
    }
}

int YqObsLogic::InitVideoInfo() {
    if (!m_pImpl || m_pImpl->m_pConfig == nullptr) {
        return OBS_ERR_IMPL_NULL;
    }
    YqConfig *config = m_pImpl->m_pConfig;
    auto video = [config](const char *key) { return config->GetIntValue(kAppConfig, "Video", key); };
    m_videoInfo.graphics_module =
        config->GetBoolValue(kAppConfig, "Video", "VideoUseOpenGL") ? kOpenGLModule : kD3D11Module;
    m_videoInfo.fps_num = uint32_t(video("FpsNum"));
    m_videoInfo.fps_den = uint32_t(video("FpsDen"));
    m_videoInfo.base_width = uint32_t(video("BaseWidth"));
    m_videoInfo.base_height = uint32_t(video("BaseHeight"));
    m_videoInfo.output_width = uint32_t(video("OutputWidth"));
    m_videoInfo.output_height = uint32_t(video("OutputHeight"));
    m_videoInfo.output_format = video_format(video("OutputFormat"));
    m_videoInfo.adapter = 0;
    m_videoInfo.gpu_conversion = true;
    m_videoInfo.colorspace = video_colorspace(video("ColorSpace"));
    m_videoInfo.range = video_range_type(video("Range"));
    m_videoInfo.scale_type = OBS_SCALE_BICUBIC;
    return m_pImpl->m_obsHelper.ResetVideo(m_videoInfo);
}

int YqObsLogic::ResetVideoInfo() {
    if (!m_pImpl) {
        return OBS_ERR_IMPL_NULL;
    }
    return m_pImpl->m_obsHelper.ResetVideo(m_videoInfo);
}

void YqObsLogic::ShutdownContext() {
    if (!m_pImpl) {
        YQ_LOG_INFO("obs Impl空指针");
        return;
    }
    YQ_LOG_INFO("start");
    // A room still entered holds engine references; they must go before the
    // engine does, or releasing them later touches a freed engine. With a
    // running engine the room is left as a whole, so nothing stays behind.
    if (obs_initialized()) {
        m_pImpl->ClearRoom();
    }
    m_pImpl->DropRoomReferences();
    m_pImpl->m_obsHelper.ShutDown();
    YQ_LOG_INFO("end");
}

namespace {

constexpr const char *kEnterRoomTag = "<<< [直播间主线程初始化] ";
constexpr uint32_t kPortraitWidth = 608;
constexpr uint32_t kLandscapeWidth = 1920;

// One announced step of room entry; answers the step's error bits.
int RoomStep(const char *name, const std::function<int()> &step) {
    YQ_LOG_INFO("%s%s开始", kEnterRoomTag, name);
    const int bits = step();
    YQ_LOG_INFO("%s%s结束", kEnterRoomTag, name);
    return bits;
}

} // namespace

int YqObsLogic::EnterRoom() {
    YQ_LOG_INFO("%s进入直播间构建场景数据开始", kEnterRoomTag);
    if (!m_pImpl) {
        YQ_LOG_INFO("obs Impl空指针");
        return OBS_ERR_IMPL_NULL;
    }
    YqObsLogicImpl *impl = m_pImpl.get();
    int errors = 0;
    // No step stops the ones after it: the room gets what could be built.
    RoomStep("是否更改直播模式", [this] {
        ChangeLiveMode();
        return 0;
    });
    RoomStep("初始化转场", [impl] { return impl->InitTransition(); });
    errors |= RoomStep("初始化所有场景", [impl] { return impl->InitAllScenes(); });
    errors |= RoomStep("初始化本地摄像头", [impl] { return impl->InitCameraSharedSource(); });
    errors |= RoomStep("初始化本地桌面音频", [impl] { return impl->InitDesktopAudioSource(); });
    errors |= RoomStep("初始化滤镜源", [impl] { return impl->InitCameraFilters(); });
    errors |= RoomStep("初始化互动课件白板源", [impl] { return impl->InitBoardSource(); });
    errors |= RoomStep("添加默认摄像头源到场景", [impl] { return impl->AddDefaultCameraToScene(); });
    errors |= RoomStep("添加背景源到场景", [impl] { return impl->AddBackgroundSourceToScene(); });
    YQ_LOG_INFO("%s进入直播间构建场景数据结束", kEnterRoomTag);
    return errors;
}

// Portrait rooms have a 608 pixel wide canvas; video is reset only when the
// width changes.
void YqObsLogic::ChangeLiveMode() {
    const bool portrait = Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1;
    const uint32_t width = portrait ? kPortraitWidth : kLandscapeWidth;
    if (m_videoInfo.base_width != width) {
        m_videoInfo.base_width = width;
        m_pImpl->m_obsHelper.ResetVideo(m_videoInfo);
    }
}

void YqObsLogic::LeaveRoom() {
    YQ_LOG_INFO("start");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return;
    }
    m_pImpl->ClearRoom();
    YQ_LOG_INFO("end");
}

OBSScene YqObsLogic::GetCurrentScene() {
    if (!m_pImpl) {
        return OBSScene();
    }
    const std::string name = m_pImpl->CurrentSceneName();
    return name.empty() ? OBSScene() : m_pImpl->SceneByName(name);
}

std::string YqObsLogic::GetCurrentSceneName() const {
    return m_pImpl ? m_pImpl->CurrentSceneName() : std::string();
}

OBSScene YqObsLogic::GetSceneByName(const std::string &sceneName) {
    if (!m_pImpl || sceneName.empty()) {
        return OBSScene();
    }
    return m_pImpl->SceneByName(sceneName);
}

YqObsHelperImpl *YqObsLogic::GetObsHelper() {
    return m_pImpl ? &m_pImpl->m_obsHelper : nullptr;
}

bool YqObsLogic::GetPulginValid(YqCommonDef::_PLUGINS_TYPE type) {
    if (!m_pImpl) {
        return false;
    }
    // A type without entry gets one (false), as the map's reader expects.
    return m_pImpl->m_mapPluginValid[type];
}

std::vector<std::string> YqObsLogic::GetObsDeviceResolutionList(const OBSSource &source) const {
    if (!m_pImpl) {
        return {};
    }
    return m_pImpl->m_obsHelper.GetCameraResolutionList(source);
}

std::string YqObsLogic::OBSLogicErrorCodeToMessage(int code) const {
    std::string message;
    if (code == OBS_ERR_IMPL_NULL) {
        message = "obs Impl null";
    } else {
        for (const auto &bit : kErrorTexts) {
            if ((code & bit.first) != 0) {
                message += message.empty() ? "" : " and ";
                message += bit.second;
            }
        }
    }
    message += ".";
    message[0] = char(std::toupper(static_cast<unsigned char>(message[0])));
    return message;
}

void YqObsLogic::SwitchVideoStreamPush(bool, bool) {}
