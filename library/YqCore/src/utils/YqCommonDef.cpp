/*
 * Maps the room's scene types to engine scene names, shared-material kinds to the mix-stream item
 * class and the scene value, and tells whether a name clashes with a fixed source or scene name.
 * The helpers are pure lookups with no state, and every out-of-range input gets a fallback value.
 */
#include "YqCommonDef.h"

const char *const YqCommonDef::kScenesNameList[SCENES_TYPE_COUNT] = {
    "shared_scene",
    "custom_scene",
    "video_main_stream_scene",
    "video_sub_stream_scene",
};

// The enum is cast to int so that a value outside the table, such as -1 or 4, returns "" instead
// of reading past the array.
const char *YqCommonDef::GetSceneName(_SCENES_TYPE type) {
    const int index = static_cast<int>(type);
    if (index < 0 || index >= SCENES_TYPE_COUNT) {
        return "";
    }
    return kScenesNameList[index];
}

// Audio (6), none (15) and any unlisted number fall to the default and give 3.
int YqCommonDef::GetMixStreamItemType(int materialType) {
    switch (materialType) {
    case MATERIAL_UNKNOWN:
        return 0;
    case MATERIAL_COURSEWARE:
    case MATERIAL_BOARD:
        return 1;
    case MATERIAL_VIDEO:
    case MATERIAL_IMAGE:
    case MATERIAL_CAPTURE:
        return 2;
    default:
        return 3;
    }
}

// Capture gives 0, while unknown, audio and none fall to the default and give 9.
int YqCommonDef::GetMixStreamSceneValue(int materialType) {
    switch (materialType) {
    case MATERIAL_COURSEWARE:
        return 2;
    case MATERIAL_BOARD:
        return 1;
    case MATERIAL_VIDEO:
        return 7;
    case MATERIAL_IMAGE:
        return 8;
    case MATERIAL_CAPTURE:
        return 0;
    default:
        return 9;
    }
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
    // Scene names count as reserved too, so a user id such as "custom_scene" is refused.
    for (const char *scene : kScenesNameList) {
        if (name == scene) {
            return true;
        }
    }
    return false;
}
