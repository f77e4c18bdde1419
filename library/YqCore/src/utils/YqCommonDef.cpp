#include "YqCommonDef.h"

const char *const YqCommonDef::kScenesNameList[SCENES_TYPE_COUNT] = {
    "shared_scene",
    "custom_scene",
    "video_main_stream_scene",
    "video_sub_stream_scene",
};

const char *YqCommonDef::GetSceneName(_SCENES_TYPE type) {
    const int index = static_cast<int>(type);
    if (index < 0 || index >= SCENES_TYPE_COUNT) {
        return "";
    }
    return kScenesNameList[index];
}

bool YqCommonDef::IsReservedSourceName(const std::string &name) {
    // Every source the core finds by a fixed name, plus the window capture the
    // view creates; scene names share the engine's one name space.
    static const char *const kFixedNames[] = {
        "RoomSharedCameraSource", "RoomDesktopAudioSource",   "RoomSharedBoardSource",    "RoomSharedImageSource",
        "RoomSharedVideoSource",  "RoomSharedAudioSource",    "RoomSharedScreenSource",   "RoomSharedSubStreamSource",
        "RoomSharedWindowSource", "RoomBackgroudColorSource", "RoomBackgroudImageSource",
    };
    for (const char *fixed : kFixedNames) {
        if (name == fixed) {
            return true;
        }
    }
    for (const char *scene : kScenesNameList) {
        if (name == scene) {
            return true;
        }
    }
    return false;
}
