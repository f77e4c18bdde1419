/*
 * Carries out the room-entry steps on the private engine context. Each Init or Add step builds one
 * part of the room through the engine helper and answers error bits that match
 * YqObsLogic::ObsLogicError, for example 8 for the camera plug-in or 16 for the camera source, and
 * EnterRoom ORs those bits together. Scenes go into m_mapScenes under m_sceneMutex, which also
 * guards the current scene name that other threads read. The board source and the desktop audio
 * channel's source are reused when the engine still holds them. ClearRoom undoes the room in
 * order: output channels first, then the kept references, then the scenes.
 */
#include "YqObsLogicImpl.h"

#include "Cache.h"
#include "IYqScenePreview.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqRtcFrameSizes.h"

#include <cstdlib>

// Lines of the room steps name the class with the step, as callers read them.
#define IMPL_LOG(level, format, ...)                                                                                   \
    blog(level, "[%s:%d][YqObsLogicImpl::%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, __func__, ##__VA_ARGS__)

namespace {

constexpr const char *kCameraSource = "RoomSharedCameraSource";
constexpr const char *kDesktopAudioSource = "RoomDesktopAudioSource";
constexpr const char *kBoardSource = "RoomSharedBoardSource";
constexpr const char *kDesktopAudioId = "wasapi_output_capture";
constexpr const char *kDefaultDevice = "default";
constexpr uint32_t kDesktopAudioChannel = 3;

} // namespace

YqObsLogicImpl::YqObsLogicImpl() : m_pConfig(YqConfig::GetInstance()) {}

YqObsLogicImpl::~YqObsLogicImpl() = default;

// operator[] inserts false for a type that was never recorded, so an unchecked plug-in reads as
// invalid; this is also why the method is not const.
bool YqObsLogicImpl::PluginValid(YqCommonDef::_PLUGINS_TYPE type) {
    return m_mapPluginValid[type];
}

// Answers an empty OBSScene for an unknown name; the lock keeps the lookup from racing the clear
// in DropRoomReferences.
OBSScene YqObsLogicImpl::SceneByName(const std::string &sceneName) {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    const auto it = m_mapScenes.find(sceneName);
    return it != m_mapScenes.end() ? it->second : OBSScene();
}

// The name is copied under the lock because room entry writes it while other threads read it.
std::string YqObsLogicImpl::CurrentSceneName() const {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    return m_strCurrentSceneName;
}

// Always answers 0, so the transition step never adds an error bit, whatever the helper does.
int YqObsLogicImpl::InitTransition() {
    IMPL_LOG(LOG_INFO, "start...");
    m_obsHelper.InitTransition();
    IMPL_LOG(LOG_INFO, "end...");
    return 0;
}

// A scene already in the table stays; the new one is dropped again.
int YqObsLogicImpl::InitAllScenes() {
    // The name is copied out so that the transition runs after the lock is released, which keeps
    // the helper call outside m_sceneMutex.
    std::string current;
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        // One scene per type, in YqCommonDef order; a failed CreateScene only leaves that type out
        // of the table and sets no error bit.
        for (int type = 0; type < YqCommonDef::SCENES_TYPE_COUNT; ++type) {
            const std::string name = YqCommonDef::GetSceneName(YqCommonDef::_SCENES_TYPE(type));
            OBSScene scene = m_obsHelper.CreateScene(name);
            if (scene && m_mapScenes.find(name) == m_mapScenes.end()) {
                m_mapScenes[name] = scene;
            }
        }
        // The shared scene is the starting scene even if its creation failed; the transition's
        // answer becomes the answer of the whole step.
        m_strCurrentSceneName = YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE);
        current = m_strCurrentSceneName;
    }
    return m_obsHelper.TransitionToScene(current);
}

int YqObsLogicImpl::InitCameraSharedSource() {
    // 8 is OBS_ERR_CAMERA_PLUGIN; without the plug-in nothing is created.
    if (!PluginValid(YqCommonDef::PLUGINS_YQRTC_STREAM)) {
        YQ_LOG_ERROR("Camera Plugin Invalid.");
        return 8;
    }
    if (!m_obsHelper.GetSourceByName(kCameraSource)) {
        // A new camera source starts from its default size, whatever the last room's showed.
        YqRtcFrameSizes::Instance().Forget(kCameraSource);
    }
    // CreateSource is called even when a source of this name already exists; a null result answers
    // 16, OBS_ERR_CREATE_CAMERA_SOURCE.
    m_cameraSharedSource = m_obsHelper.CreateSource("yqrtc_stream_source", kCameraSource, OBSData());
    if (!m_cameraSharedSource) {
        YQ_LOG_ERROR("Failed to create camera source.");
        return 16;
    }
    return 0;
}

int YqObsLogicImpl::InitDesktopAudioSource() {
    // 32 and 64 are OBS_ERR_AUDIO_PLUGIN and OBS_ERR_NO_AUDIO_DEVICE.
    if (!PluginValid(YqCommonDef::PLUGINS_AUDIO_OUTPUT)) {
        YQ_LOG_ERROR("Audio Output Plugin Invalid.");
        return 32;
    }
    if (!m_obsHelper.HasAudioDevices(kDesktopAudioId)) {
        YQ_LOG_ERROR("No output audio device.");
        return 64;
    }
    YQ_LOG_INFO("[Begin] Create speaker source");
    // A source already bound to the output channel is reused; the auto-release wrapper drops the
    // reference that obs_get_output_source added when this method returns.
    OBSSourceAutoRelease channel = obs_get_output_source(kDesktopAudioChannel);
    if (channel) {
        m_desktopAudioSource = channel.Get();
        OBSDataAutoRelease settings = obs_source_get_settings(channel);
        // The source is updated only when its device is not already the default, so an unchanged
        // source gets no update.
        if (std::string(obs_data_get_string(settings, "device_id")) != kDefaultDevice) {
            obs_data_set_string(settings, "device_id", kDefaultDevice);
            obs_source_update(channel, settings);
        }
        YQ_LOG_INFO("Change speaker source 'YqDesktopAudioDevice' id '%s' success.", kDefaultDevice);
        YQ_LOG_INFO("[End] Create speaker source");
        YQ_LOG_INFO("end...");
        return 0;
    }
    // With no source on the channel, a new one is created, set to monitor only and bound to the
    // channel; a failed creation still answers 0 and sets no bit.
    m_desktopAudioSource = m_obsHelper.CreateSource(kDesktopAudioId, kDesktopAudioSource, OBSData());
    if (m_desktopAudioSource) {
        obs_source_set_monitoring_type(m_desktopAudioSource, OBS_MONITORING_TYPE_MONITOR_ONLY);
        obs_set_output_source(kDesktopAudioChannel, m_desktopAudioSource);
        YQ_LOG_INFO("Create speaker source %s success.", kDesktopAudioSource);
    }
    YQ_LOG_INFO("[End] Create speaker source");
    YQ_LOG_INFO("-----------------------------");
    return 0;
}

// The overlay is attached after the mirror, so it draws on the mirrored picture.
int YqObsLogicImpl::InitCameraFilters() {
    int bits = 0;
    // 0x4000 is OBS_ERR_ADD_MIRROR_TURN and 0x20000 is OBS_ERR_ADD_TESSEL_OVERLAY; the filters
    // attach in the order of this array.
    const std::pair<const char *, int> filters[] = {{"mirror_turn", 0x4000}, {"tessel_overlay", 0x20000}};
    for (const auto &filter : filters) {
        const int result = m_obsHelper.AddFilterToSource(filter.first, kCameraSource, OBSData());
        YQ_LOG_INFO("Init Filter [%s] To Source [%s].", filter.first, kCameraSource);
        // Only -1 from the helper counts as a failure, and both filters are tried either way; if
        // only the mirror fails, the step answers 0x4000.
        if (result == -1) {
            bits |= filter.second;
        }
    }
    return bits;
}

int YqObsLogicImpl::InitBoardSource() {
    YQ_LOG_INFO("InitInteract Course Board Source Start...");
    if (!PluginValid(YqCommonDef::PLUGINS_BOARD_COURSE)) {
        YQ_LOG_ERROR("OBS CEF插件无效...");
        return 128;
    }
    // An existing board source is kept; a new one starts from empty settings. 128 and 256 are
    // OBS_ERR_BOARD_COURSE_PLUGIN and OBS_ERR_CREATE_CEF_SOURCE.
    m_boardSource = m_obsHelper.GetSourceByName(kBoardSource);
    if (!m_boardSource) {
        OBSDataAutoRelease settings = obs_data_create();
        m_boardSource = m_obsHelper.CreateSource("board_course_source", kBoardSource, settings.Get());
        if (!m_boardSource) {
            YQ_LOG_ERROR("创建OBS CEF浏览器源失败...");
            return 256;
        }
    }
    YQ_LOG_INFO("InitInteract Course Board Source Finish...");
    return 0;
}

// Round table off: every teacher shows the own camera; round table on: only
// the main teacher does.
int YqObsLogicImpl::AddDefaultCameraToScene() {
    Cache *cache = Cache::GetInstance();
    const int roundTable = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn");
    // A round-table value other than 0 or 1 adds no camera; with value 1 and a user who is not the
    // main teacher, the step answers 0 without adding anything.
    const bool add = roundTable == 0 || (roundTable == 1 && cache->GetBool("YqRoomConfigCache.bIsMainTeacher"));
    if (!add) {
        return 0;
    }
    const std::string userId = cache->GetString("YqRoomConfigCache.strUserId");
    // Any nonzero answer from the preview maps to 1024, OBS_ERR_ADD_DEFAULT_CAMERA.
    return IYqScenePreview::Get()->AddCameraSourceToSharedScene(userId, true) != 0 ? 1024 : 0;
}

int YqObsLogicImpl::AddBackgroundSourceToScene() {
    IMPL_LOG(LOG_INFO, "start...");
    YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
    YqCurrentBackground background = roomCache->GetBackgroundInfoCacheConst();
    if (background.strValue.empty() && background.strImage.empty()) {
        // The answer comes later by signal; the room starts with what is known.
        YqNetworkManager::GetInstance()->BackgroundInfo();
    }
    // The cache is read again after the request; if it is still empty, both updates below get
    // empty values.
    background = roomCache->GetBackgroundInfoCacheConst();
    IYqScenePreview *preview = IYqScenePreview::Get();
    // Exactly one of the two calls gets true: nType 1 picks the image, any other type picks the
    // colour. strtoll reads the colour as a decimal, so an empty value gives 0. Only the image
    // result sets 2048, OBS_ERR_ADD_BACKGROUND.
    const int imageResult = preview->UpdateRoomBgImageSource(background.strImage, background.nType == 1);
    preview->UpdateRoomBgColorSource(std::strtoll(background.strValue.c_str(), nullptr, 10), background.nType != 1);
    IMPL_LOG(LOG_INFO, "end...");
    return imageResult != 0 ? 2048 : 0;
}

void YqObsLogicImpl::ClearRoom() {
    // The output channels are emptied before the references are dropped and the scenes removed.
    m_obsHelper.ResetAllOutputChannel();
    DropRoomReferences();
    m_obsHelper.RemoveAllScenes();
}

void YqObsLogicImpl::DropRoomReferences() {
    m_cameraSharedSource = nullptr;
    m_desktopAudioSource = nullptr;
    m_boardSource = nullptr;
    // The lock covers only the table, which SceneByName reads from other threads.
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_mapScenes.clear();
}
