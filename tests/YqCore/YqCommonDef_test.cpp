#include "YqCommonDef.h"

#include <gtest/gtest.h>

#include <string>

TEST(YqCommonDef, SceneNamesAndOutOfRange) {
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
