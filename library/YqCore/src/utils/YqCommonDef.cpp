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
