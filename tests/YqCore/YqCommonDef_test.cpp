/*
 * Checks that GetSceneName maps the four scene values to their names and anything else to an empty
 * string, and that IsReservedSourceName accepts only the exact fixed source and scene names.
 */
#include "YqCommonDef.h"

#include <gtest/gtest.h>

#include <string>

TEST(YqCommonDef, SceneNamesAndOutOfRange) {
    // 4 and -1 lie outside the four named scenes; EXPECT_STREQ against "" fails on a null pointer,
    // so these must return an empty string.
    const std::pair<int, const char *> cases[] = {
        {0, "shared_scene"},
        {1, "custom_scene"},
        {2, "video_main_stream_scene"},
        {3, "video_sub_stream_scene"},
        {4, ""},
        {-1, ""},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(YqCommonDef::GetSceneName(static_cast<YqCommonDef::_SCENES_TYPE>(c.first)), c.second) << c.first;
    }
}

TEST(YqCommonDef, ReservedSourceNamesAreExactFixedNames) {
    // The four scene names count as reserved alongside the room source names.
    for (const char *name :
         {"RoomSharedCameraSource", "RoomDesktopAudioSource", "RoomSharedBoardSource", "RoomSharedImageSource",
          "RoomSharedVideoSource", "RoomSharedAudioSource", "RoomSharedScreenSource", "RoomSharedSubStreamSource",
          "RoomSharedWindowSource", "RoomBackgroudColorSource", "RoomBackgroudImageSource", "shared_scene",
          "custom_scene", "video_main_stream_scene", "video_sub_stream_scene"}) {
        EXPECT_TRUE(YqCommonDef::IsReservedSourceName(name)) << name;
    }
    // Ordinary ids, near misses and case variants stay usable.
    for (const char *name :
         {"", "teacher-2", "roomsharedcamerasource", "RoomSharedCameraSource ", "shared_scene2", "RoomShared"}) {
        // Matching is exact and case-sensitive: lowercase, a trailing space, a suffix, a bare
        // prefix and the empty name are all not reserved.
        EXPECT_FALSE(YqCommonDef::IsReservedSourceName(name)) << name;
    }
}
