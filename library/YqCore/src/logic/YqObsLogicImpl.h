#pragma once

#include "YqCommonDef.h"
#include "YqObsHelperImpl.h"

#include <map>
#include <mutex>
#include <string>

class YqConfig;

// The engine context's private state: the one engine helper, the
// configuration it reads, and what rooms keep in the engine.
class YqObsLogicImpl {
public:
    YqObsLogicImpl();
    ~YqObsLogicImpl();
    YqObsLogicImpl(const YqObsLogicImpl &) = delete;
    YqObsLogicImpl &operator=(const YqObsLogicImpl &) = delete;

    // Steps of room entry; each answers its error bits (0: done).
    int InitTransition();
    int InitAllScenes();
    int InitCameraSharedSource();
    int InitDesktopAudioSource();
    int InitCameraFilters();
    int InitBoardSource();
    int AddDefaultCameraToScene();
    int AddBackgroundSourceToScene();
    // Leaving: the engine back to no scenes and no sources.
    void ClearRoom();
    // Forgets the kept sources and the scene table (the engine keeps the
    // objects until they are removed or it shuts down).
    void DropRoomReferences();

    bool PluginValid(YqCommonDef::_PLUGINS_TYPE type);
    OBSScene SceneByName(const std::string &sceneName);
    std::string CurrentSceneName() const;

    // The helper comes first so that it outlives the engine references below.
    YqObsHelperImpl m_obsHelper;
    YqConfig *m_pConfig = nullptr;

    OBSSource m_cameraSharedSource;
    OBSSource m_desktopAudioSource;
    OBSSource m_boardSource;

    // The scene table and the current name: written by room entry and
    // leaving, read by the preview logic's thread.
    mutable std::mutex m_sceneMutex;
    std::map<std::string, OBSScene> m_mapScenes;
    std::map<YqCommonDef::_PLUGINS_TYPE, bool> m_mapPluginValid;
    std::string m_strCurrentSceneName;
};
