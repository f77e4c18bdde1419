// Copying shared material into the shared scene is deferred to the OBS
// queue: what is posted, what the task does, and that a task whose manager
// was replaced meanwhile touches nothing.
#include "SceneTestSupport.h"

#include "YqBusinessManager.h"
#include "YqRoomLogic.h"

#include <algorithm>
#include <condition_variable>

namespace {

constexpr const char *kMaterial = "RoomSharedImageSource";

// The scene engine and the business queues. The queues take over the engine
// context and end it when released, so they live as long as the engine: a
// test that released them would leave the next test (or the next pass of the
// program) neither queues nor the context the engine was started with.
class QueueEngine : public scenetest::SceneEngine {
public:
    void SetUp() override {
        SceneEngine::SetUp();
        YqBusinessManager::GetInstance()->Init();
    }
    // The queues stop and join before the engine goes.
    void TearDown() override {
        YqBusinessManager::ReleaseInstance();
        SceneEngine::TearDown();
    }
};

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new QueueEngine());

struct Posted {
    std::function<void()> task;
    std::string name;
    int type = -1;
};

class SceneCopyTask : public testing::Test {
protected:
    void SetUp() override {
        scenetest::SetRoom(0, 1, true);
        YqObsLogic::GetInstance()->EnterRoom();
        YqPreviewLogic::GetInstance()->InitLogic();
        YqSceneManager::SetTaskPoster(
            [this](std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
                posted.push_back(Posted{std::move(task), name, int(type)});
            });
        // The material lives in another scene until it is copied.
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "color", 0xFFFF0000);
        OBSSourceAutoRelease source = obs_source_create("color_source", kMaterial, settings, nullptr);
        ASSERT_TRUE(source);
        ASSERT_TRUE(scenetest::Helper()->AddSourceToScene("custom_scene", kMaterial));
    }

    void TearDown() override {
        YqSceneManager::SetTaskPoster(nullptr);
        posted.clear();
        YqObsLogic::GetInstance()->LeaveRoom();
    }

    std::vector<Posted> posted;
};

TEST_F(SceneCopyTask, PostsOnlyForAnotherNamedSceneAndANonEmptyList) {
    const std::shared_ptr<YqSceneManager> manager = YqPreviewLogic::GetInstance()->GetSceneManager();
    manager->CopySharedSourceToScene({}, "custom_scene");
    manager->CopySharedSourceToScene({kMaterial}, "");
    manager->CopySharedSourceToScene({kMaterial}, "shared_scene");
    EXPECT_TRUE(posted.empty());

    // A manager nobody shares could not be kept alive for the task: refused.
    YqSceneManager unshared(YqCommonDef::SHARED_SCENE, false);
    unshared.CopySharedSourceToScene({kMaterial}, "custom_scene");
    EXPECT_TRUE(posted.empty());

    manager->CopySharedSourceToScene({kMaterial, "missing"}, "custom_scene");
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("CopySharedSourceToScene", posted[0].name);
    EXPECT_EQ(YqCommonDef::TASK_EXEC_ROOM_ENTERED, posted[0].type);
}

TEST_F(SceneCopyTask, TaskReplacesTheSharedItemsWithFullCanvasCopies) {
    const std::shared_ptr<YqSceneManager> manager = YqPreviewLogic::GetInstance()->GetSceneManager();
    OBSSourceAutoRelease old = obs_source_create("color_source", "OldMaterial", nullptr, nullptr);
    ASSERT_TRUE(scenetest::Helper()->AddSourceToScene("shared_scene", "OldMaterial"));
    manager->AddSharedSourceToScene("OldMaterial");

    manager->CopySharedSourceToScene({kMaterial, "missing"}, "custom_scene");
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(nullptr, obs_scene_find_source(scenetest::SharedScene(), kMaterial)); // not before it runs
    posted[0].task();

    EXPECT_EQ(nullptr, obs_scene_find_source(scenetest::SharedScene(), "OldMaterial"));
    EXPECT_EQ((scenetest::ItemGeometry{0, 0, 1920, 1080}), scenetest::ReadItem(kMaterial));
    // The list takes every name, also the one without an item; no pass follows.
    EXPECT_EQ((std::list<std::string>{kMaterial, "missing"}), manager->GetSharedList());
    EXPECT_TRUE(
        scenetest::Log().Contains(LOG_INFO, "添加[RoomSharedImageSource]到场景[shared_scene]，并默认铺满全屏..."));
}

TEST_F(SceneCopyTask, TaskOfAReplacedManagerDoesNothing) {
    YqPreviewLogic::GetInstance()->GetSceneManager()->CopySharedSourceToScene({kMaterial}, "custom_scene");
    ASSERT_EQ(1u, posted.size());
    // The next room's initialisation replaces the manager before the task runs.
    YqPreviewLogic::GetInstance()->InitLogic();
    const std::shared_ptr<YqSceneManager> next = YqPreviewLogic::GetInstance()->GetSceneManager();
    next->AddSharedSourceToScene("NextMaterial");
    posted[0].task();
    EXPECT_TRUE(scenetest::Log().Contains(LOG_WARNING, "scene manager released, copy from [custom_scene] dropped..."));
    EXPECT_EQ(nullptr, obs_scene_find_source(scenetest::SharedScene(), kMaterial));
    EXPECT_EQ((std::list<std::string>{"NextMaterial"}), next->GetSharedList());
}

// Opens once; waits are bounded so that a fault fails the test, not the run.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// The real OBS queue: its worker is held while the task is queued and the
// manager replaced; once released, the task finds no manager and leaves the
// new room's scene alone.
TEST_F(SceneCopyTask, ConcurrentCopyTaskAfterManagerReplaced) {
    YqSceneManager::SetTaskPoster(nullptr);
    YqBusinessManager *business = YqBusinessManager::GetInstance();
    ASSERT_NE(nullptr, business);
    YqRoomLogic::GetInstance()->SetRoomState(ENTER_STATE_ENTERED);

    Gate running, release, done;
    business->AddOBSExecuteTask(
        [&] {
            running.Open();
            release.Wait();
        },
        "hold", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(running.Wait());
    YqPreviewLogic::GetInstance()->GetSceneManager()->CopySharedSourceToScene({kMaterial}, "custom_scene");
    YqPreviewLogic::GetInstance()->InitLogic();
    const std::shared_ptr<YqSceneManager> next = YqPreviewLogic::GetInstance()->GetSceneManager();
    release.Open();
    business->AddOBSExecuteTask([&] { done.Open(); }, "after", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(done.Wait());

    EXPECT_TRUE(scenetest::Log().Contains(LOG_WARNING, "scene manager released, copy from [custom_scene] dropped..."));
    EXPECT_EQ(nullptr, obs_scene_find_source(scenetest::SharedScene(), kMaterial));
    EXPECT_TRUE(next->GetSharedList().empty());
    YqRoomLogic::GetInstance()->SetRoomState(ENTER_STATE_NOT_ENTERED);
}

} // namespace
