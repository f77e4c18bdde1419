#pragma once

#include "YqCoreExport.h"

#include <obs.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Positions, sizes and scales given to the engine, in whole canvas pixels;
// the engine takes them as floats.
struct YqObsIntPair {
    int32_t x = 0;
    int32_t y = 0;
};

// (device name, device id) as an audio source's "device_id" list offers them.
using YqObsDevicePair = std::pair<std::string, std::string>;
using YqObsDeviceList = std::vector<YqObsDevicePair>;

// The core library's one door to the compositing engine. Handles are the
// engine's counted references: one passed by value belongs to the call, which
// drops it before returning; one returned is a new reference for the caller;
// an empty handle means "not found" or "failed". The order of the virtual
// functions is part of the exported interface: append, never reorder.
class YQCORE_API IYqObsHelper {
public:
    virtual ~IYqObsHelper();

    virtual bool StartUp(const std::string &locale, const std::string &moduleConfigPath) = 0;
    virtual void ShutDown() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void LoadAllPlugins(const std::string &pluginPath, const std::string &pluginDataPath) = 0;
    virtual bool ResetAudio(const obs_audio_info &info) = 0;
    virtual int ResetVideo(obs_video_info &info) = 0;
    virtual OBSScene CreateScene(const std::string &sceneName) = 0;
    virtual void RemoveAllScenes() = 0;
    virtual void InitTransition() = 0;
    virtual int TransitionToScene(const std::string &sceneName) = 0;
    virtual OBSSceneItem AddSourceToScene(const std::string &sceneName, const std::string &sourceName) = 0;
    virtual void RemoveSourceFromScene(const std::string &sceneName, const std::string &sourceName) = 0;
    virtual OBSSceneItem GetSceneItemBySourceName(const std::string &sceneName, const std::string &sourceName) = 0;
    virtual OBSSource CreateSource(const std::string &pluginId, const std::string &sourceName, OBSData settings) = 0;
    virtual void UpdateSource(OBSSource source, OBSData settings) = 0;
    virtual OBSSource GetSourceByName(const std::string &sourceName) = 0;
    virtual std::string GetSourceName(OBSSource source) = 0;
    virtual int AddFilterToSource(const std::string &filterId, const std::string &sourceName, OBSData settings) = 0;
    virtual OBSSource GetFitlerFromSource(const std::string &filterId, const std::string &sourceName) = 0;
    virtual std::vector<std::string> GetCameraResolutionList(const OBSSource &source) = 0;
    virtual bool GetSourceVoiceState(OBSSource source) = 0;
    virtual void SetSourceVoiceState(OBSSource source, bool on) = 0;
    virtual void MoveSceneItemLevel(OBSSceneItem item, obs_order_movement movement) = 0;
    virtual void CenterScenenItemToScreen(OBSSceneItem item) = 0;
    virtual void FitScenenItemToScreen(OBSSceneItem item) = 0;
    virtual void SelectOneSceneItem(OBSScene scene, OBSSceneItem item) = 0;
    virtual void SetSceneItemSelected(OBSSceneItem item, bool selected) = 0;
    virtual bool GetSceneItemSelected(OBSSceneItem item) = 0;
    virtual void SetSceneItemLocked(OBSSceneItem item, bool locked) = 0;
    virtual bool GetSceneItemLocked(OBSSceneItem item) = 0;
    virtual void SetSceneItemVisible(OBSSceneItem item, bool visible) = 0;
    virtual bool GetSceneItemVisible(OBSSceneItem item) = 0;
    virtual void SetSceneItemPos(OBSSceneItem item, const YqObsIntPair &pos) = 0;
    virtual vec2 GetSceneItemPos(OBSSceneItem item) = 0;
    virtual void SetSceneItemSize(OBSSceneItem item, const YqObsIntPair &size) = 0;
    virtual vec2 GetSceneItemSize(OBSSceneItem item) = 0;
    virtual void SetSceneItemScale(OBSSceneItem item, const YqObsIntPair &scale) = 0;
    virtual vec2 GetSceneItemScale(OBSSceneItem item) = 0;
    virtual void SetSceneItemCrop(OBSSceneItem item, const obs_sceneitem_crop &crop) = 0;
    virtual void SetSceneItemBoundsType(OBSSceneItem item, obs_bounds_type type) = 0;
    virtual void UpdateSourceFilpState(const std::string &sourceName, bool horizontal, bool on) = 0;
    virtual bool HasAudioDevices(const std::string &sourceTypeId) = 0;
    virtual void EnumAudioDevices(const OBSSource &source, YqObsDeviceList &devices) = 0;
    virtual void ResetAllOutputChannel() = 0;
};
