#pragma once

#include "YqCommonDef.h"
#include "YqObsHelperImpl.h"

#include <map>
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

    // The helper comes first so that it outlives the engine references below.
    YqObsHelperImpl m_obsHelper;
    YqConfig *m_pConfig = nullptr;

    OBSSource m_cameraSharedSource;
    OBSSource m_desktopAudioSource;
    OBSSource m_boardSource;

    std::map<std::string, OBSScene> m_mapScenes;
    std::map<YqCommonDef::_PLUGINS_TYPE, bool> m_mapPluginValid;
    std::string m_strCurrentSceneName;
};
