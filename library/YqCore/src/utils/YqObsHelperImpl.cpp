#include "YqObsHelperImpl.h"

#include "YqLogDef.h"
#include "YqObsHelperShared.h"
#include "YqObsPlatform.h"
#include "YqSceneLock.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <util/bmem.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <strings.h>

namespace {

using yqobshelper::CanvasSize;

constexpr const char *kOpenGLModule = "libobs-opengl.dll";
constexpr const char *kFadeTransitionId = "fade_transition";

// The X display the engine draws through; opened at start-up, closed after
// shut-down, because the engine keeps using it until then.
Display *g_pDisplay = nullptr;

// The engine's lookups hand out new references; these wrap one without
// adding another.
OBSSource AdoptSource(obs_source_t *raw) {
    OBSSource ref(raw);
    obs_source_release(raw);
    return ref;
}

OBSScene AdoptScene(obs_scene_t *raw) {
    OBSScene ref(raw);
    obs_scene_release(raw);
    return ref;
}

// A scene is found as the scene of the source with its name.
OBSScene FindScene(const std::string &sceneName) {
    // Before the engine starts (or after it ends) nothing can be found.
    if (!obs_initialized()) {
        return OBSScene();
    }
    OBSSourceAutoRelease source = obs_get_source_by_name(sceneName.c_str());
    return OBSScene(obs_scene_from_source(source));
}

// The scene's item of the named source with a reference of its own. The
// engine's lookup by name hands out a bare pointer, which a removal on
// another thread (a layout pass on the OBS queue, a camera leaving) could
// free before the caller takes its reference.
OBSSceneItem FindSceneItem(obs_scene_t *scene, const std::string &sourceName) {
    OBSSourceAutoRelease source = obs_get_source_by_name(sourceName.c_str());
    obs_sceneitem_t *raw = source ? obs_scene_sceneitem_from_source(scene, source) : nullptr;
    OBSSceneItem item(raw);
    obs_sceneitem_release(raw);
    return item;
}

std::string ReplaceModuleName(std::string pattern, const std::string &name) {
    const std::string token = "%module%";
    for (size_t pos = pattern.find(token); pos != std::string::npos; pos = pattern.find(token, pos + name.size())) {
        pattern.replace(pos, token.size(), name);
    }
    return pattern;
}

// Opens and initialises one module file unless a module of that name is
// already loaded (a second load would register its types twice).
void LoadModuleFile(const std::filesystem::path &file, const std::string &dataPattern) {
    if (!obs_initialized()) {
        return;
    }
    const std::string name = file.stem().string();
    if (obs_get_module(name.c_str()) != nullptr) {
        return;
    }
    const std::string data = ReplaceModuleName(dataPattern, name);
    obs_module_t *module = nullptr;
    const int code = obs_open_module(&module, file.c_str(), data.c_str());
    if (code != MODULE_SUCCESS) {
        HELPER_LOG_AS(LOG_WARNING, "YqObsHelperImpl::LoadAllPlugins", "Module '%s' not loaded (%d).", file.c_str(),
                      code);
        return;
    }
    if (!obs_init_module(module)) {
        HELPER_LOG_AS(LOG_WARNING, "YqObsHelperImpl::LoadAllPlugins", "Module '%s' failed to initialise.",
                      file.c_str());
    }
}

// Every plug-in file of our folder, in name order so loading is repeatable.
std::vector<std::filesystem::path> PluginFiles(const std::string &folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && YqObsPlatform::IsPluginFileName(it->path().filename().string())) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

IYqObsHelper::~IYqObsHelper() = default;

YqObsHelperImpl::YqObsHelperImpl() = default;

YqObsHelperImpl::~YqObsHelperImpl() = default;

bool YqObsHelperImpl::StartUp(const std::string &locale, const std::string &moduleConfigPath) {
    HELPER_LOG(LOG_INFO, "start...");
    // The engine draws through EGL on the X display; both must be set
    // before it starts.
    if (g_pDisplay == nullptr) {
        g_pDisplay = XOpenDisplay(nullptr);
    }
    if (g_pDisplay == nullptr) {
        HELPER_LOG(LOG_ERROR, "No X display, the engine cannot start.");
        return false;
    }
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(g_pDisplay);
    const bool ok = obs_startup(locale.c_str(), moduleConfigPath.c_str(), nullptr);
    HELPER_LOG(LOG_INFO, "end...");
    return ok;
}

void YqObsHelperImpl::ShutDown() {
    HELPER_LOG(LOG_INFO, "start...");
    if (obs_initialized()) { // libobs 29 crashes shutting down an engine that never started
        obs_shutdown();
    }
    char leaks[255] = {};
    std::snprintf(leaks, sizeof(leaks), "Number of memory leaks: %ld", bnum_allocs());
    HELPER_LOG(LOG_INFO, "%s.", leaks);
    base_set_log_handler(nullptr, nullptr);
    if (g_pDisplay != nullptr) {
        XCloseDisplay(g_pDisplay);
        g_pDisplay = nullptr;
        obs_set_nix_platform_display(nullptr);
    }
    HELPER_LOG(LOG_INFO, "end...");
}

void YqObsHelperImpl::Reserved3() {}

void YqObsHelperImpl::Reserved4() {}

void YqObsHelperImpl::LoadAllPlugins(const std::string &pluginPath, const std::string &pluginDataPath) {
    if (!obs_initialized()) {
        // Without a running engine there is no module list to load into.
        HELPER_LOG(LOG_WARNING, "engine not started, no plug-ins loaded");
        return;
    }
    HELPER_LOG(LOG_INFO, "加载插件路径...");
    obs_add_module_path(pluginPath.c_str(), pluginDataPath.c_str());
    // Not obs_load_all_modules: here it would also load everything in the
    // engine's system folder. Our folder is loaded whole, the engine's own
    // modules only as far as the system needs them, each by path.
    HELPER_LOG(LOG_INFO, "加载所有插件模块...");
    for (const auto &file : PluginFiles(pluginPath)) {
        LoadModuleFile(file, pluginDataPath);
    }
    const std::filesystem::path systemFolder = YqObsPlatform::SystemModuleFolder();
    for (const auto &name : YqObsPlatform::SystemModules()) {
        LoadModuleFile(systemFolder / (name + ".so"), YqObsPlatform::SystemModuleDataPath());
    }
    HELPER_LOG(LOG_INFO, "打印加载日志...");
    obs_log_loaded_modules();
    HELPER_LOG(LOG_INFO, "发送模块加载完毕通知...");
    obs_post_load_modules();
}

bool YqObsHelperImpl::ResetAudio(const obs_audio_info &info) {
    HELPER_LOG(LOG_INFO, "start...");
    const bool ok = obs_reset_audio(&info);
    HELPER_LOG(LOG_INFO, "end...");
    return ok;
}

namespace {

// One engine reset with the record's module translated for this platform;
// the engine's adjustments (aligned output size) go back into the record.
int EngineResetVideo(obs_video_info &info) {
    const std::string module = YqObsPlatform::GraphicsModule(info.graphics_module ? info.graphics_module : "");
    obs_video_info engineInfo = info;
    engineInfo.graphics_module = module.c_str();
    const int code = obs_reset_video(&engineInfo);
    engineInfo.graphics_module = info.graphics_module;
    info = engineInfo;
    return code;
}

} // namespace

int YqObsHelperImpl::ResetVideo(obs_video_info &info) {
    int code = EngineResetVideo(info);
    if (code == OBS_VIDEO_CURRENTLY_ACTIVE) {
        HELPER_LOG(LOG_WARNING, "已激活时尝试重置.");
        return code;
    }
    const char *module = info.graphics_module != nullptr ? info.graphics_module : "";
    if (code != OBS_VIDEO_SUCCESS && strcasecmp(module, kOpenGLModule) != 0) {
        HELPER_LOG(LOG_WARNING, "无法初始化obs视频（%d），graphics_module='%s'，请使用graphics_module='%s'重试.", code,
                   module, kOpenGLModule);
        info.graphics_module = kOpenGLModule;
        code = EngineResetVideo(info);
    }
    if (code == OBS_VIDEO_SUCCESS) {
        HELPER_LOG(LOG_INFO, "视频参数配置成功.");
        return code;
    }
    HELPER_LOG(LOG_WARNING, "视频参数配置失败. code[%d]", code);
    return code;
}

OBSScene YqObsHelperImpl::CreateScene(const std::string &sceneName) {
    HELPER_LOG(LOG_INFO, "start...");
    if (sceneName.empty()) {
        HELPER_LOG(LOG_WARNING, "scene name empty...");
        return OBSScene();
    }
    OBSScene scene = AdoptScene(obs_scene_create(sceneName.c_str()));
    if (!scene) {
        HELPER_LOG(LOG_ERROR, "Create scene '%s' failed.", sceneName.c_str());
        return OBSScene();
    }
    HELPER_LOG(LOG_INFO, "end...");
    return scene;
}

void YqObsHelperImpl::RemoveAllScenes() {
    HELPER_LOG(LOG_INFO, "start...");
    auto removeSource = [](void *, obs_source_t *source) {
        const char *name = obs_source_get_name(source);
        obs_source_remove(source);
        HELPER_LOG_AS(LOG_INFO, "YqObsHelperImpl::RemoveAllScenes", "Remove source: %s.", name ? name : "");
        return true;
    };
    obs_enum_scenes(removeSource, nullptr);
    obs_enum_sources(removeSource, nullptr);
    obs_wait_for_destroy_queue();
    HELPER_LOG(LOG_INFO, "end...");
}

void YqObsHelperImpl::InitTransition() {
    HELPER_LOG(LOG_INFO, "[Begin] Init scene transition.");
    OBSSource fade;
    const char *id = nullptr;
    for (size_t idx = 0; obs_enum_transition_types(idx, &id); ++idx) {
        if (obs_is_source_configurable(id)) {
            continue;
        }
        const char *displayName = obs_source_get_display_name(id);
        OBSSourceAutoRelease transition = obs_source_create_private(id, displayName, nullptr);
        if (std::string(id) == kFadeTransitionId) {
            fade = transition.Get();
        }
    }
    HELPER_LOG(LOG_INFO, " [End] Init scene transition.");
    HELPER_LOG(LOG_INFO, "-----------------------------");
    HELPER_LOG(LOG_INFO, " [Begin] Set scene transition.");
    OBSSourceAutoRelease old = obs_get_output_source(0);
    if (old.Get() != fade.Get()) {
        if (old && fade) {
            obs_transition_swap_begin(fade, old);
            obs_set_output_source(0, fade);
            obs_transition_swap_end(fade, old);
        } else {
            obs_set_output_source(0, fade);
        }
        HELPER_LOG(LOG_INFO, " [End] Set scene transition.");
    } else {
        HELPER_LOG(LOG_INFO, "Transition is not changed.");
    }
}

int YqObsHelperImpl::TransitionToScene(const std::string &sceneName) {
    HELPER_LOG(LOG_INFO, "[Begin] Scene transition.");
    int result = 0;
    OBSScene scene = FindScene(sceneName);
    if (!scene) {
        HELPER_LOG(LOG_WARNING, "Get Scene[%s] Error...", sceneName.c_str());
        result = 4;
    }
    OBSSourceAutoRelease transition = obs_get_output_source(0);
    if (scene && transition) {
        obs_transition_set(transition, obs_scene_get_source(scene));
        HELPER_LOG(LOG_INFO, "Set current scene '%s'.", sceneName.c_str());
    }
    HELPER_LOG(LOG_INFO, "[End] Scene transition.");
    return result;
}

OBSSceneItem YqObsHelperImpl::AddSourceToScene(const std::string &sceneName, const std::string &sourceName) {
    HELPER_LOG(LOG_INFO, "start...");
    // The engine hands the new item out without a reference of ours: a
    // removal before the handle below takes one would free it.
    const YqSceneLock lock(sceneName);
    OBSScene scene = FindScene(sceneName);
    OBSSourceAutoRelease source = scene ? obs_get_source_by_name(sourceName.c_str()) : nullptr;
    if (!scene || !source) {
        HELPER_LOG(LOG_WARNING, "end... scene or source is nullptr");
        return OBSSceneItem();
    }
    OBSSceneItem existing = obs_scene_sceneitem_from_source(scene, source);
    if (existing) {
        // The lookup above added a reference of its own.
        obs_sceneitem_release(existing);
        HELPER_LOG(LOG_INFO, "end... 场景内已经包含该源");
        return existing;
    }
    OBSSceneItem item = obs_scene_add(scene, source);
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Add Source[%s] To Scene[%s] Failed.", sourceName.c_str(), sceneName.c_str());
        return item;
    }
    HELPER_LOG(LOG_INFO, "Add Source[%s] To Scene[%s] Success.", sourceName.c_str(), sceneName.c_str());
    obs_sceneitem_set_visible(item, true);
    obs_transform_info info = {};
    vec2_set(&info.pos, 0.0f, 0.0f);
    info.rot = 0.0f;
    vec2_set(&info.scale, 1.0f, 1.0f);
    info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
    info.bounds_type = OBS_BOUNDS_SCALE_INNER;
    info.bounds_alignment = OBS_ALIGN_CENTER;
    info.bounds = CanvasSize();
    obs_sceneitem_set_info(item, &info);
    return item;
}

void YqObsHelperImpl::RemoveSourceFromScene(const std::string &sceneName, const std::string &sourceName) {
    HELPER_LOG(LOG_INFO, "start...");
    if (sceneName.empty() || sourceName.empty()) {
        HELPER_LOG(LOG_WARNING, "Scenen Or Source Name is Empty, End Remove Source.");
        return;
    }
    // Never inside a layout pass that still places the item.
    const YqSceneLock lock(sceneName);
    OBSScene scene = FindScene(sceneName);
    if (!scene) {
        HELPER_LOG(LOG_WARNING, "Get Scene[%s] Error...", sceneName.c_str());
        return;
    }
    const OBSSceneItem item = FindSceneItem(scene, sourceName);
    if (!item) {
        return;
    }
    obs_sceneitem_remove(item);
    HELPER_LOG(LOG_INFO, "Remove source '%s' from '%s' success.", sourceName.c_str(), sceneName.c_str());
}

OBSSceneItem YqObsHelperImpl::GetSceneItemBySourceName(const std::string &sceneName, const std::string &sourceName) {
    HELPER_LOG(LOG_INFO, "SceneName[%s], SourceName[%s]", sceneName.c_str(), sourceName.c_str());
    if (sceneName.empty() || sourceName.empty()) {
        HELPER_LOG(LOG_WARNING, "Scenen Or Source Name is Empty, Can't Get Sceneitem.");
        return OBSSceneItem();
    }
    OBSScene scene = FindScene(sceneName);
    if (!scene) {
        HELPER_LOG(LOG_WARNING, "Get Scene[%s] Error...", sceneName.c_str());
        return OBSSceneItem();
    }
    return FindSceneItem(scene, sourceName);
}

OBSSource YqObsHelperImpl::CreateSource(const std::string &pluginId, const std::string &sourceName, OBSData settings) {
    HELPER_LOG(LOG_INFO, "PluginID[%s], SourceName[%s]", pluginId.c_str(), sourceName.c_str());
    OBSSource existing = GetSourceByName(sourceName);
    if (existing) {
        return existing;
    }
    // The engine makes a placeholder for an unknown type instead of failing;
    // a caller could not tell it from a working source, so refuse it here.
    const std::string engineId = YqObsPlatform::SourceId(pluginId);
    OBSSource source;
    if (obs_source_get_display_name(engineId.c_str()) != nullptr) {
        source = AdoptSource(obs_source_create(engineId.c_str(), sourceName.c_str(), settings, nullptr));
    }
    if (!source) {
        HELPER_LOG(LOG_WARNING, "Create source '%s' failed.Please check plugin '%s' is loaded.", sourceName.c_str(),
                   pluginId.c_str());
        return OBSSource();
    }
    HELPER_LOG(LOG_INFO, "end...");
    return source;
}

namespace {

struct SettingsUpdate {
    obs_source_t *source;
    obs_data_t *settings;
};

void ApplyUpdate(void *param) {
    const auto *update = static_cast<const SettingsUpdate *>(param);
    obs_source_update(update->source, update->settings);
}

} // namespace

// The engine copies new settings into the source's own on the calling thread
// but reads them on its graphics thread (deferred updates, filters), without
// a lock between the two: the update runs there, and this returns once it
// has. Without a running graphics thread nothing reads them meanwhile.
void YqObsHelperImpl::UpdateSource(OBSSource source, OBSData settings) {
    HELPER_LOG(LOG_INFO, "start...");
    if (!source) {
        HELPER_LOG(LOG_WARNING, "Source Is nullptr, Can't Update.");
        return;
    }
    SettingsUpdate update{source, settings};
    if (obs_initialized() && obs_get_video() != nullptr) {
        obs_queue_task(OBS_TASK_GRAPHICS, &ApplyUpdate, &update, true);
    } else {
        ApplyUpdate(&update);
    }
    HELPER_LOG(LOG_INFO, "end... Source [%s] Is Update.", obs_source_get_name(source));
}

OBSSource YqObsHelperImpl::GetSourceByName(const std::string &sourceName) {
    if (!obs_initialized()) {
        return OBSSource();
    }
    return AdoptSource(obs_get_source_by_name(sourceName.c_str()));
}

std::string YqObsHelperImpl::GetSourceName(OBSSource source) {
    const char *name = source ? obs_source_get_name(source) : nullptr;
    return name != nullptr ? name : "";
}

int YqObsHelperImpl::AddFilterToSource(const std::string &filterId, const std::string &sourceName, OBSData settings) {
    HELPER_LOG(LOG_INFO, "[Begin] Add filter to source.");
    OBSSource source = GetSourceByName(sourceName);
    if (!source) {
        HELPER_LOG(LOG_WARNING, "The source '%s' is not found.", sourceName.c_str());
        return -1;
    }
    const std::string filterName = filterId + "_" + sourceName;
    OBSSourceAutoRelease present = obs_source_get_filter_by_name(source, filterName.c_str());
    if (present) {
        HELPER_LOG(LOG_INFO, "The filter source '%s' add failed.", sourceName.c_str());
        return -1;
    }
    int result = -1;
    OBSSource filter = CreateSource(filterId, filterName, settings);
    // The engine keeps a source whose plug-in refused to create it; such a
    // filter has no data and would draw nothing, so it counts as not made.
    if (filter && obs_obj_get_data(filter) == nullptr) {
        filter = OBSSource();
    }
    if (filter) {
        obs_source_filter_add(source, filter);
        HELPER_LOG(LOG_INFO, "The filter source '%s' add success.", sourceName.c_str());
        result = 0;
    } else {
        HELPER_LOG(LOG_INFO, "The filter source '%s' add failed.", sourceName.c_str());
    }
    HELPER_LOG(LOG_INFO, "[End] Add filter to source.");
    return result;
}

OBSSource YqObsHelperImpl::GetFitlerFromSource(const std::string &filterId, const std::string &sourceName) {
    if (filterId.empty() || sourceName.empty()) {
        HELPER_LOG(LOG_INFO, "Id or Name empty, FilterId = %s, sourceNme = %s ...", filterId.c_str(),
                   sourceName.c_str());
        return OBSSource();
    }
    OBSSource source = GetSourceByName(sourceName);
    if (!source) {
        return OBSSource();
    }
    const std::string filterName = filterId + "_" + sourceName;
    return AdoptSource(obs_source_get_filter_by_name(source, filterName.c_str()));
}
