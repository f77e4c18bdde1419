// The shared scene changed from the caller's thread while the OBS queue lays
// it out, as in a room: connect-mic cameras come and go, material is shared
// and cleared and the own camera is hidden, while every first or changed
// remote frame posts a layout pass; items are taken out through the engine
// helper while the queue works on them. Many rounds in the real engine; for
// the thread sanitizer too (the name holds "Concurrent").
#include "SceneTestSupport.h"

#include "YqBusinessManager.h"
#include "YqRoomLogic.h"
#include "YqSceneLock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr const char *kCamera = "RoomSharedCameraSource";
constexpr const char *kMaterial = "RoomSharedImageSource";
constexpr const char *kBackground = "RoomBackgroudColorSource";

// The scene engine and the business queues (the OBS queue runs the passes).
class QueueEngine : public scenetest::SceneEngine {
public:
    void SetUp() override {
        // The engine's item calls wait for the graphics thread's drawing,
        // which Mesa's software renderer hands to rasterizer threads of its
        // own and waits for: on a loaded machine each handoff costs a
        // scheduler slice, and a layout pass spent a hundred times its run
        // time waiting. Rasterizing on the graphics thread itself (set
        // before the engine loads the renderer) ran ten times the rounds.
        setenv("LP_NUM_THREADS", "0", 0);
        SceneEngine::SetUp();
        YqBusinessManager::GetInstance()->Init();
    }
    void TearDown() override {
        YqBusinessManager::ReleaseInstance();
        SceneEngine::TearDown();
    }
};

// How long the stress loops may run (the removal loop per case; longer in a
// sanitizer build): a loaded machine runs fewer rounds, not longer, and still
// enough of them to crash on an item that another thread frees.
constexpr std::chrono::milliseconds kChangesBudget{yqtest::ScaledMs(30000)};
constexpr std::chrono::milliseconds kRemovalBudget{yqtest::ScaledMs(25000)};

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new QueueEngine());

void LayOut() {
    YqPreviewLogic::GetInstance()->UpdateScenesLayout();
}

// Posts layout passes (or other scene work) to the OBS queue from a thread of
// its own, as the RTC router does for frames, keeping one queued at all times
// (more would keep the queue's thread in the scene's lock from one pass to
// the next).
class LayoutPoster {
public:
    explicit LayoutPoster(std::function<void()> work = LayOut) : m_work(std::move(work)), m_thread([this] { Run(); }) {}
    ~LayoutPoster() { Stop(); }
    LayoutPoster(const LayoutPoster &) = delete;
    LayoutPoster &operator=(const LayoutPoster &) = delete;

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int Passes() const { return m_state->passes.load(); }

private:
    static constexpr int kQueued = 1;
    struct State {
        std::mutex mutex;
        std::condition_variable ran;
        int queued = 0;
        std::atomic<int> passes{0};
    };

    void Run() {
        while (!m_stop.load()) {
            {
                // Sleeps while a pass is queued: a spinning poster would take
                // a core from the passes and the caller on a loaded machine.
                std::unique_lock<std::mutex> lock(m_state->mutex);
                if (!m_state->ran.wait_for(lock, 10ms, [this] { return m_state->queued < kQueued; })) {
                    continue;
                }
                ++m_state->queued;
            }
            // The task holds the counters, not this object: it may run after the test.
            YqBusinessManager::GetInstance()->AddOBSExecuteTask(
                [state = m_state, work = m_work] {
                    work();
                    ++state->passes;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        --state->queued;
                    }
                    state->ran.notify_one();
                },
                "UpdateScenesLayout", YqCommonDef::TASK_EXEC_ALWAYS);
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::atomic<bool> m_stop{false};
    const std::function<void()> m_work;
    std::thread m_thread;
};

// A stress loop's rounds: up to a count, and for no longer than a time
// budget. Every round waits on handoffs between the test's thread, the poster
// and the OBS queue, each of which costs a scheduler slice on a loaded
// machine: there the budget ends the loop. Tells how many rounds ran.
class Rounds {
public:
    Rounds(std::string what, int most, std::chrono::milliseconds budget)
        : m_what(std::move(what)), m_most(most), m_end(m_start + budget) {}
    ~Rounds() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_last - m_start).count();
        std::cout << "[ figures  ] " << m_what << ": " << m_ran << " of " << m_most << " rounds in " << ms << " ms\n";
    }
    Rounds(const Rounds &) = delete;
    Rounds &operator=(const Rounds &) = delete;

    // Whether another round runs (counted as run).
    bool Next() {
        m_last = std::chrono::steady_clock::now();
        if (m_ran == m_most || m_last >= m_end) {
            return false;
        }
        ++m_ran;
        return true;
    }
    int Ran() const { return m_ran; }

private:
    const std::string m_what;
    const int m_most;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point m_end;
    std::chrono::steady_clock::time_point m_last = m_start;
    int m_ran = 0;
};

// Waits until every task queued so far on the OBS queue has run.
bool DrainObs() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    YqBusinessManager::GetInstance()->AddOBSExecuteTask([done] { *done = true; }, "drain",
                                                        YqCommonDef::TASK_EXEC_ALWAYS);
    return scenetest::CanvasReader::WaitFor([done] { return done->load(); }, 60000);
}

// Puts the material into the shared scene through the engine helper, as a
// share does on the OBS queue. The helper's handle goes under the scene's
// lock: a removal on the test's thread may have taken the scene's reference
// since the helper let go of the lock, and the engine orders the two drops
// with its own atomic count, which the thread sanitizer cannot see.
void AddMaterialThroughHelper() {
    OBSSceneItem item = scenetest::Helper()->AddSourceToScene("shared_scene", kMaterial);
    const YqSceneLock lock("shared_scene");
    item = nullptr;
}

bool InScene(const std::string &name) {
    return obs_scene_find_source(scenetest::SharedScene(), name.c_str()) != nullptr;
}

// Waits for an item without sleeping, so that what follows lands while the
// pass that added the item is still at work on it.
bool SpinUntilInScene(const std::string &name) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(yqtest::ScaledMs(20000));
    while (!InScene(name)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class SceneConcurrent : public testing::Test {
protected:
    void SetUp() override {
        scenetest::SetRoom(0, 1, true);
        YqObsLogic::GetInstance()->EnterRoom();
        YqPreviewLogic::GetInstance()->InitLogic();
        manager = YqPreviewLogic::GetInstance()->GetSceneManager();
        ASSERT_TRUE(manager);
        scenetest::MakeCameraSource(kCamera, 1280, 720);
        for (const std::string &user : kUsers) {
            scenetest::MakeCameraSource(user, 640, 360);
        }
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "width", 1920);
        obs_data_set_int(settings, "height", 1080);
        OBSSourceAutoRelease material = obs_source_create("color_source", kMaterial, settings, nullptr);
        ASSERT_TRUE(material);
        scenetest::HeldSources().push_back(OBSSource(material.Get()));
    }

    void TearDown() override {
        EXPECT_TRUE(DrainObs());
        manager.reset();
        scenetest::HeldSources().clear();
        YqObsLogic::GetInstance()->LeaveRoom();
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
    }

    static YqPreviewLogic *Preview() { return YqPreviewLogic::GetInstance(); }

    bool Listed(const std::string &user) const {
        const YqConnectingMicUserList cameras = manager->GetCamerasList();
        return std::any_of(cameras.begin(), cameras.end(), [&](const auto &entry) { return entry.first == user; });
    }

    const std::vector<std::string> kUsers = {"u-a", "u-b", "u-c", "u-d"};
    std::shared_ptr<YqSceneManager> manager;
};

TEST_F(SceneConcurrent, ItemChangesWhileTheQueueLaysOut) {
    ASSERT_EQ(0, Preview()->AddCameraSourceToSharedScene("teacher-1", true));
    manager->AddBackgroundSourceToScene(kBackground, true);
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer reports the first overlap; a crash needs many rounds.
    constexpr int kRounds = 10;
#else
    constexpr int kRounds = 100;
#endif
    LayoutPoster poster;
    Rounds rounds("item changes", kRounds, kChangesBudget);
    for (int round = 0; rounds.Next(); ++round) {
        const std::string &in = kUsers[round % kUsers.size()];
        const std::string &out = kUsers[(round + 2) % kUsers.size()];
        Preview()->AddCameraSourceToSharedScene(in, false);
        if (round % 3 == 0) {
            ASSERT_TRUE(scenetest::Helper()->AddSourceToScene("shared_scene", kMaterial));
            manager->AddSharedSourceToScene(kMaterial);
        } else if (round % 3 == 1) {
            manager->ClearSceneSharedSource(false);
        }
        manager->SetLocalCameraVisible(round % 2 == 0);
        manager->SwapLinkMicItemOrder(in, "teacher-1");
        Preview()->RemoveCameraSourceFromSharedScene(out, false);
    }
    poster.Stop();
    ASSERT_TRUE(DrainObs());
    EXPECT_GT(poster.Passes(), 0);

    // Settled: the items are the listed cameras, and the lists hold no twins.
    const YqConnectingMicUserList cameras = manager->GetCamerasList();
    for (const std::string &user : kUsers) {
        EXPECT_EQ(Listed(user), InScene(user)) << user;
        EXPECT_LE(std::count_if(cameras.begin(), cameras.end(), [&](const auto &entry) { return entry.first == user; }),
                  1)
            << user;
    }
    EXPECT_TRUE(Listed("teacher-1"));
    EXPECT_TRUE(InScene(kCamera));
    EXPECT_TRUE(InScene(kBackground));
    // The last shared change of the rounds: a round 3n added the material, the
    // next one cleared it.
    const bool shared = rounds.Ran() % 3 == 1;
    EXPECT_EQ(shared ? std::list<std::string>{kMaterial} : std::list<std::string>{}, manager->GetSharedList());
    EXPECT_EQ(shared, InScene(kMaterial));
}

// The user-interface program reaches the engine helper on its own thread and
// may take any item out of the shared scene while the OBS queue works on that
// item: a layout pass finds, places and crops a listed camera's item (and
// puts back the own camera's, removed here), and shared material goes into
// the scene through the helper. A removal that lands inside that work
// unlinks or frees the item under it.
TEST_F(SceneConcurrent, HelperRemovalWhileTheQueueWorksOnTheItem) {
    struct Case {
        const char *what;
        const char *item;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"layout pass", kCamera, LayOut},
        {"material added through the helper", kMaterial, AddMaterialThroughHelper},
    };
    // The thread sanitizer reports any removal inside the work; a crash needs
    // one inside a single engine call, which a few hundred rounds missed.
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 50;
#else
    constexpr int kRounds = 3000;
#endif
    ASSERT_EQ(0, Preview()->AddCameraSourceToSharedScene("teacher-1", true));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayoutPoster poster(c.work);
        Rounds rounds(c.what, kRounds, kRemovalBudget);
        for (int round = 0; rounds.Next(); ++round) {
            ASSERT_TRUE(SpinUntilInScene(c.item)) << round;
            scenetest::Helper()->RemoveSourceFromScene("shared_scene", c.item);
        }
        poster.Stop();
        ASSERT_TRUE(DrainObs());
        EXPECT_GT(poster.Passes(), 0);
    }
    // The camera is still listed, so the next pass puts its item back.
    LayOut();
    EXPECT_TRUE(Listed("teacher-1"));
    EXPECT_TRUE(InScene(kCamera));
}

} // namespace
