/*
 * Declares the concrete helper behind IYqObsHelper, which overrides each of its operations with
 * engine calls. The scene-item operations take OBSSceneItem handles. Most of them log and return
 * early on a null handle, and the getters then give false or a zero vector. Position, size and
 * scale are set from integer pairs but read back as float vectors, so a value read back may carry
 * fractions that no setter call can reproduce.
 */
#pragma once

#include "IYqObsHelper.h"

// The engine helper: every operation is a logged translation into engine
// calls; all state lives in the engine. Original source ids and graphics
// module names are translated for this platform at the call (YqObsPlatform).
class YQCORE_API YqObsHelperImpl : public IYqObsHelper {
public:
    YqObsHelperImpl();
    ~YqObsHelperImpl() override;

    bool StartUp(const std::string &locale, const std::string &moduleConfigPath) override;
    void ShutDown() override;
    void Reserved3() override;
    void Reserved4() override;
    void LoadAllPlugins(const std::string &pluginPath, const std::string &pluginDataPath) override;
    bool ResetAudio(const obs_audio_info &info) override;
    int ResetVideo(obs_video_info &info) override;
    OBSScene CreateScene(const std::string &sceneName) override;
    void RemoveAllScenes() override;
    void InitTransition() override;
    int TransitionToScene(const std::string &sceneName) override;
    OBSSceneItem AddSourceToScene(const std::string &sceneName, const std::string &sourceName) override;
    void RemoveSourceFromScene(const std::string &sceneName, const std::string &sourceName) override;
    OBSSceneItem GetSceneItemBySourceName(const std::string &sceneName, const std::string &sourceName) override;
    OBSSource CreateSource(const std::string &pluginId, const std::string &sourceName, OBSData settings) override;
    void UpdateSource(OBSSource source, OBSData settings) override;
    OBSSource GetSourceByName(const std::string &sourceName) override;
    std::string GetSourceName(OBSSource source) override;
    int AddFilterToSource(const std::string &filterId, const std::string &sourceName, OBSData settings) override;
    OBSSource GetFitlerFromSource(const std::string &filterId, const std::string &sourceName) override;
    std::vector<std::string> GetCameraResolutionList(const OBSSource &source) override;
    bool GetSourceVoiceState(OBSSource source) override;
    void SetSourceVoiceState(OBSSource source, bool on) override;
    void MoveSceneItemLevel(OBSSceneItem item, obs_order_movement movement) override;
    // Moves only the position, so that the item's rotated and scaled box is centred on the canvas.
    // A locked item is left alone.
    void CenterScenenItemToScreen(OBSSceneItem item) override;
    // Replaces the whole transform so that the source fits the canvas, keeping its aspect ratio
    // and any flip. A locked item is left alone.
    void FitScenenItemToScreen(OBSSceneItem item) override;
    // Selects item and deselects every other item of scene. A null item deselects them all.
    void SelectOneSceneItem(OBSScene scene, OBSSceneItem item) override;
    void SetSceneItemSelected(OBSSceneItem item, bool selected) override;
    bool GetSceneItemSelected(OBSSceneItem item) override;
    void SetSceneItemLocked(OBSSceneItem item, bool locked) override;
    bool GetSceneItemLocked(OBSSceneItem item) override;
    void SetSceneItemVisible(OBSSceneItem item, bool visible) override;
    bool GetSceneItemVisible(OBSSceneItem item) override;
    void SetSceneItemPos(OBSSceneItem item, const YqObsIntPair &pos) override;
    vec2 GetSceneItemPos(OBSSceneItem item) override;
    // Writes the item's bounds, not its scale, and GetSceneItemSize reads the same bounds back.
    // The engine applies them only when the bounds type set through SetSceneItemBoundsType is not
    // OBS_BOUNDS_NONE.
    void SetSceneItemSize(OBSSceneItem item, const YqObsIntPair &size) override;
    vec2 GetSceneItemSize(OBSSceneItem item) override;
    // Takes whole numbers only: (2, 2) doubles the item and (-1, 1) mirrors it.
    void SetSceneItemScale(OBSSceneItem item, const YqObsIntPair &scale) override;
    vec2 GetSceneItemScale(OBSSceneItem item) override;
    void SetSceneItemCrop(OBSSceneItem item, const obs_sceneitem_crop &crop) override;
    void SetSceneItemBoundsType(OBSSceneItem item, obs_bounds_type type) override;
    void UpdateSourceFilpState(const std::string &sourceName, bool horizontal, bool on) override;
    bool HasAudioDevices(const std::string &sourceTypeId) override;
    void EnumAudioDevices(const OBSSource &source, YqObsDeviceList &devices) override;
    void ResetAllOutputChannel() override;
};
