// Room entry with a mirror plug-in whose data folder lacks its effect file
// (the program runs from a folder of its own, beside copies of the camera
// and mirror plug-ins): the filter is reported as not added.
#include "Cache.h"
#include "ObsTestSupport.h"
#include "TempDir.h"
#include "YqConfig.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <gtest/gtest.h>

namespace {

ObsLogCapture g_log;
ScopedConfigHome *g_home = nullptr;

YqObsLogic *Logic() {
    return YqObsLogic::GetInstance();
}

class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_log.Install();
        g_home = new ScopedConfigHome();
        YqConfig::GetInstance()->Init();
        Logic()->StartupContext();
        ASSERT_EQ(0, Logic()->InitContext());
    }

    void TearDown() override {
        YqConfig::GetInstance()->Release();
        Logic()->ShutdownContext();
        YqObsLogic::Release();
        delete g_home;
    }
};

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new EngineEnvironment());

} // namespace

TEST(YqRoomMirrorMissing, EnterRoomReportsTheMirrorFilterAsNotAdded) {
    ASSERT_NE(nullptr, obs_get_module("mirror-turn"));
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nAliveMode", 0);
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
    cache->Set("YqRoomConfigCache.bIsMainTeacher", true);
    cache->Set("YqRoomConfigCache.strUserId", std::string("teacher-1"));

    const int result = Logic()->EnterRoom();
    EXPECT_NE(0, result & YqObsLogic::OBS_ERR_ADD_MIRROR_TURN) << result;
    OBSSourceAutoRelease camera = obs_get_source_by_name("RoomSharedCameraSource");
    ASSERT_TRUE(camera) << "the camera source itself is made";
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(camera, "mirror_turn_RoomSharedCameraSource");
    EXPECT_FALSE(filter) << "a filter without data is not attached";
    Logic()->LeaveRoom();
}
