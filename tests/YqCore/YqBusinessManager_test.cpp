/*
 * Tests for the business manager singleton, which owns the room logic, an RTC callback router and
 * four task queues named Logic, OBS, RTC and IM. ManagerFixture creates the manager and room logic
 * only when they are missing. TearDown releases the manager, the compositing logic and the RTC
 * engine, so every test starts from the same objects. The tests post through member-function
 * pointers taken from kQueues, wait on promises that the tasks fulfil, and compare the lines
 * captured by LogCapture. The covered behaviour is posting before and after Init, the stream-check
 * switches run on the RTC queue, the Qt signal table and its meta types, queued delivery across
 * threads, and the teardown order of ReleaseInstance.
 */
#include "YqBusinessManager.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqRtcCallback.h"

#include "LogCapture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMetaType>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Upper limit for every wait in this file, so a stuck queue fails an assertion instead of hanging
// the run.
constexpr auto kBound = 20s;

using PostFn = void (YqBusinessManager::*)(std::function<void()>, const char *, YqCommonDef::TaskExecType);

// Ties each posting method of the manager to the queue name used in its log lines and to the id
// its first named task receives; the tests below index the queues in this order.
struct QueueCase {
    PostFn post;
    const char *name;
    int firstId;
};

// Order is Logic, OBS, RTC, IM, the same order Init creates the queues in, as the Init test
// checks.
const QueueCase kQueues[] = {{&YqBusinessManager::AddRoomExecuteTask, "Logic", 10001},
                             {&YqBusinessManager::AddOBSExecuteTask, "OBS", 20001},
                             {&YqBusinessManager::AddRtcExecuteTask, "RTC", 30001},
                             {&YqBusinessManager::AddImExecuteTask, "IM", 40001}};

// Waits until a task posted now has run; false when the queue dropped it.
bool Drain(PostFn post) {
    // The promise is held through a shared_ptr because std::promise is move-only and a
    // std::function target must be copyable.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    (YqBusinessManager::GetInstance()->*post)([done] { done->set_value(); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    // Because queues run tasks in order, readiness here also means every task posted earlier on
    // that queue has been handled; a queue that was never started never fulfils the promise, so
    // the result is false after kBound.
    return future.wait_for(kBound) == std::future_status::ready;
}

// Every test starts with the objects the library makes at load, as if
// freshly loaded, and releases what it made.
class ManagerFixture : public testing::Test {
protected:
    // Each singleton is checked on its own, since a release without Init removes the manager but
    // leaves the room logic in place, as ReleaseWithoutInitKeepsTheRoomLogic shows.
    void SetUp() override {
        if (YqBusinessManager::GetInstance() == nullptr) {
            YqBusinessManager::sm_pInstance = new YqBusinessManager(nullptr);
        }
        if (YqRoomLogic::GetInstance() == nullptr) {
            YqRoomLogic::sm_pInstance = new YqRoomLogic();
        }
    }
    // Runs even when a test already released the manager; a second ReleaseInstance only logs its
    // start and end lines, as the release test checks.
    void TearDown() override {
        YqBusinessManager::ReleaseInstance();
        YqObsLogic::Release();
        ReleaseRtcInstance();
    }
    static YqBusinessManager *Manager() { return YqBusinessManager::GetInstance(); }

    // Captures the lines logged during one test; the tests query it through Contains, Count and
    // Lines.
    LogCapture log;
};

} // namespace

// Before Init no queue exists, so each post must free its callable without running it: once the
// local sentinel is reset, the weak_ptr expires only if the manager kept no copy.
TEST_F(ManagerFixture, PostingBeforeInitRunsNothingAndFreesTheCallable) {
    for (const auto &queue : kQueues) {
        SCOPED_TRACE(queue.name);
        auto sentinel = std::make_shared<int>(0);
        std::weak_ptr<int> watch = sentinel;
        (Manager()->*queue.post)([sentinel] { ++*sentinel; }, "early", YqCommonDef::TASK_EXEC_ALWAYS);
        sentinel.reset();
        EXPECT_TRUE(watch.expired());
    }
    // The statistics switch also goes through a queue, so before Init it must leave no Business
    // Task line, and the router is still null.
    Manager()->UpdateStreamStatisticsState(PUSH_STREAM_ERROR_CAMERA, 2, false);
    EXPECT_FALSE(log.Contains("Business Task"));
    EXPECT_EQ(Manager()->GetRtcCallback(), nullptr);
}

// Each queue must run its task on a thread of its own, distinct from the test thread and from the
// other three queues, and must number its first named task from that queue's base id.
TEST_F(ManagerFixture, InitStartsTheFourQueuesInOrderAndEachPostGoesToItsOwn) {
    Manager()->Init(0);
    ASSERT_NE(Manager()->GetRtcCallback(), nullptr);
    std::vector<std::thread::id> threads;
    for (const auto &queue : kQueues) {
        SCOPED_TRACE(queue.name);
        auto ran = std::make_shared<std::promise<std::thread::id>>();
        auto future = ran->get_future();
        (Manager()->*queue.post)([ran] { ran->set_value(std::this_thread::get_id()); }, "posted",
                                 YqCommonDef::TASK_EXEC_ALWAYS);
        // ASSERT stops the test on a timeout, since future.get below would otherwise block
        // forever.
        ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
        threads.push_back(future.get());
        // The expected line uses a full-width colon after Task, exactly as the queue logs it; an
        // ASCII colon would not match.
        EXPECT_TRUE(log.Contains(std::string("Add ") + queue.name + " Business Task：[" +
                                 std::to_string(queue.firstId) + "]->[posted]"));
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        EXPECT_NE(threads[i], std::this_thread::get_id());
        for (size_t j = i + 1; j < threads.size(); ++j) {
            EXPECT_NE(threads[i], threads[j]);
        }
    }
    // Queues are created Logic, OBS, RTC, IM, after the router.
    std::vector<std::string> order;
    for (const auto &line : log.Lines()) {
        // Only the queue-creation lines are kept, cut from the marker onward so that any prefix
        // the logger adds does not affect the comparison.
        if (line.find("初始化 ") != std::string::npos && line.find(" 任务队列...") != std::string::npos) {
            order.push_back(line.substr(line.find("初始化 ")));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"初始化 Logic 任务队列...", "初始化 OBS 任务队列...",
                                               "初始化 RTC 任务队列...", "初始化 IM 任务队列..."}));
    // After Init the room logic reports not entered, so room-bound tasks posted right after Init
    // would be refused.
    EXPECT_EQ(YqRoomLogic::GetInstance()->GetRoomState(), ENTER_STATE_NOT_ENTERED);

    // A second Init would take over the same objects again.
    Manager()->Init(0);
    EXPECT_TRUE(log.Contains("already initialised"));
    // A count of one shows that the repeated Init created no second Logic queue.
    EXPECT_EQ(log.Count("初始化 Logic 任务队列..."), 1u);
}

// UpdateStreamStatisticsState does its switching on the RTC queue, so the effect on the router's
// stream watches becomes visible only after that queue has drained.
TEST_F(ManagerFixture, StreamStatisticsStateIsSwitchedOnTheRtcQueue) {
    Manager()->Init(0);
    YqRtcCallback *router = Manager()->GetRtcCallback();
    ASSERT_NE(router, nullptr);
    struct Case {
        int type;
        int state;
        bool flag;
        bool audio, camera, screen; // CanCheck afterwards
    };
    // Rows are cumulative, each expecting the watches left by the rows before it: camera goes off
    // and back on with the flag, state 1 on audio turns audio off, state 3 and stream 5 change
    // nothing, and the last row turns screen off.
    const Case cases[] = {
        {1, 2, false, true, false, true}, // camera check off
        {1, 2, true, true, true, true},   // and on again
        {0, 1, true, false, true, true},  // audio muted
        {2, 3, true, false, true, true},  // unknown state: nothing
        {5, 2, false, false, true, true}, // unknown stream: nothing
        {2, 2, false, false, true, false} // screen check off
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.state << "," << c.flag);
        Manager()->UpdateStreamStatisticsState(static_cast<_PUSH_STREAM_ERROR_TYPE>(c.type), c.state, c.flag);
        // A marker posted after the switch runs only after it, because the RTC queue is first in,
        // first out.
        ASSERT_TRUE(Drain(&YqBusinessManager::AddRtcExecuteTask));
        EXPECT_EQ(router->StreamWatch(0)->CanCheck(), c.audio);
        EXPECT_EQ(router->StreamWatch(1)->CanCheck(), c.camera);
        EXPECT_EQ(router->StreamWatch(2)->CanCheck(), c.screen);
    }
    // Only indices 0 to 2 have a watch; index 3 yields null.
    EXPECT_EQ(router->StreamWatch(3), nullptr);
}

// The expected signatures fix the exact order of the manager's own meta-methods; adding a slot or
// invokable method, or reordering the signals, fails this test.
TEST_F(ManagerFixture, ThirtySignalsKeepTheirOrderAndTypes) {
    const char *const signatures[] = {
        "sigTestResult()",
        "sigRoomUpdateInteractiveTool()",
        "sigRtcUpdateMicVolume(uint)",
        "sigRtcUpdateConnectionRecovery()",
        "sigRtcUpdateConnectionLost()",
        "sigRtcUpdateNetworkQuality(int)",
        "sigRtcNetworkQualityNotGood(int)",
        "sigShowMacDesktopAudioErrorView(int)",
        "sigUpdateStatistics(uint,uint,YqRtcNetworkStatistics)",
        "sigUpdateMediaStatistics(QVector<YqLocalStatistics>,QVector<YqRemoteStatistics>)",
        "sigSpeedTest(YqTRTCSpeedTestResult)",
        "sigLocalMicVolumeChanged(uint32_t,bool)",
        "sigLocaSpeakerVolumeChanged(uint32_t,bool)",
        "sigDeviceChange(std::string,YqDeviceType,YqDeviceState)",
        "sigTestMicVolume(uint)",
        "sigTestSpeakerVolume(uint)",
        "sigBringWindowToFront()",
        "sigToastStrongMsg(YqToastLevel,std::string,bool,int)",
        "sigInitRtcAndImState(YqInitRoomType,bool)",
        "sigShowPushStreamErrorView(PUSH_STREAM_ERROR_TYPE)",
        "sigPushStreamRecovery(PUSH_STREAM_TYPE)",
        "sigShowRoomMessageTipLine(std::string,int,bool)",
        "sigUpdateAppQss()",
        "sigTickedByTeacher()",
        "sigScreenCapturePaused(int)",
        "sigScreenCaptureResumed(int)",
        "sigScreenCaptureStopped(int)",
        "sigMicInitedVolume(int,bool)",
        "sigMicMuted(bool)",
        "sigUserVolume(int)",
    };
    const QMetaObject &meta = YqBusinessManager::staticMetaObject;
    const int offset = meta.methodOffset();
    // methodOffset skips the methods inherited from QObject, so the difference counts only the
    // manager's own methods.
    ASSERT_EQ(meta.methodCount() - offset, 30) << "thirty signals and nothing else";
    for (int i = 0; i < 30; ++i) {
        const QMetaMethod method = meta.method(offset + i);
        EXPECT_EQ(method.methodType(), QMetaMethod::Signal) << i;
        EXPECT_EQ(method.methodSignature().toStdString(), signatures[i]) << i;
        // Lookup through the normalised signature must land on the same index, which is what
        // string-based connections rely on.
        EXPECT_EQ(meta.indexOfSignal(QMetaObject::normalizedSignature(signatures[i])), offset + i) << i;
    }
    // Index 8 is sigUpdateStatistics and index 13 is sigDeviceChange, matching their positions in
    // the signatures array.
    const QMetaMethod statistics = meta.method(offset + 8);
    EXPECT_EQ(statistics.parameterNames(), (QList<QByteArray>{"nAppCpu", "nCpu", "stNetwork"}));
    const QMetaMethod device = meta.method(offset + 13);
    EXPECT_EQ(device.parameterNames(), (QList<QByteArray>{"strDeviceId", "type", "state"}));
}

// Queued connections can copy an argument only when its type is registered, so every custom type
// used by the signals must resolve by name.
TEST_F(ManagerFixture, MetaTypesResolveByName) {
    for (const char *name :
         {"YqInitRoomType", "PUSH_STREAM_ERROR_TYPE", "PUSH_STREAM_TYPE", "YqDeviceType", "YqDeviceState",
          "YqRtcNetworkStatistics", "YqTRTCSpeedTestResult", "YqCommonDef::SharedFileInfo", "YqLocalStatistics",
          "QVector<YqLocalStatistics>", "YqRemoteStatistics", "QVector<YqRemoteStatistics>", "std::string"}) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
    // The name lookup and the template lookup must agree on the id, or a queued
    // sigUpdateMediaStatistics would fail to copy its arguments.
    EXPECT_EQ(QMetaType::type("QVector<YqLocalStatistics>"), qMetaTypeId<QVector<YqLocalStatistics>>());
    EXPECT_EQ(QMetaType::type("YqToastLevel"), QMetaType::UnknownType) << "left to the user-interface program";
}

// The user-interface program receives the signals queued on its own thread.
TEST_F(ManagerFixture, SignalsQueueAcrossThreads) {
    // QCoreApplication keeps references to argc and argv, so both must outlive app; they are
    // locals of this test for that reason.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject receiver;
    std::vector<std::string> got;
    // Queued connections copy the arguments and run each lambda on the receiver's thread, which is
    // the test thread, only once its event loop runs.
    QObject::connect(
        Manager(), &YqBusinessManager::sigDeviceChange, &receiver,
        [&](const std::string &id, YqDeviceType type, YqDeviceState state) {
            got.push_back("device " + id + " " + std::to_string(type) + " " + std::to_string(state));
        },
        Qt::QueuedConnection);
    QObject::connect(
        Manager(), &YqBusinessManager::sigLocalMicVolumeChanged, &receiver,
        [&](uint32_t volume, bool muted) {
            got.push_back("mic " + std::to_string(volume) + " " + (muted ? "1" : "0"));
        },
        Qt::QueuedConnection);
    QObject::connect(
        Manager(), &YqBusinessManager::sigInitRtcAndImState, &receiver,
        [&](YqInitRoomType type, bool ok) { got.push_back("init " + std::to_string(type) + (ok ? " 1" : " 0")); },
        Qt::QueuedConnection);
    QObject::connect(
        Manager(), &YqBusinessManager::sigUpdateMediaStatistics, &receiver,
        [&](const QVector<YqLocalStatistics> &local, const QVector<YqRemoteStatistics> &remote) {
            got.push_back("media " + std::to_string(local.size()) + " " + std::to_string(remote.size()));
        },
        Qt::QueuedConnection);
    QObject::connect(
        Manager(), &YqBusinessManager::sigSpeedTest, &receiver,
        [&](const YqTRTCSpeedTestResult &result) { got.push_back("speed " + result.ip); }, Qt::QueuedConnection);

    // Emitting from a separate thread means no lambda can run inline; each call is queued until
    // the event loop below runs.
    std::thread emitter([] {
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        emit manager->sigDeviceChange("cam-1", DEVICE_TYPE_CAMERA, DEVICE_STATE_REMOVE);
        emit manager->sigLocalMicVolumeChanged(77, true);
        emit manager->sigInitRtcAndImState(INIT_ROOM_RTC, true);
        emit manager->sigUpdateMediaStatistics(QVector<YqLocalStatistics>(2), QVector<YqRemoteStatistics>(1));
        YqTRTCSpeedTestResult result;
        result.ip = "127.0.0.1";
        emit manager->sigSpeedTest(result);
    });
    emitter.join();
    // The zero-delay timer is posted after the five queued calls, and the expected list relies on
    // those calls being handled before the timer stops the loop.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    // The numbers are the enum values as printed by std::to_string: the camera type prints 2, the
    // remove state prints 1 and INIT_ROOM_RTC prints 1; QVector sizes 2 and 1 come through
    // unchanged.
    EXPECT_EQ(got,
              (std::vector<std::string>{"device cam-1 2 1", "mic 77 1", "init 1 1", "media 2 1", "speed 127.0.0.1"}));
}

TEST_F(ManagerFixture, ReleaseLeavesTheRtcFirstStopsTheQueuesThenDeletesTheLogicAndTheRouter) {
    Manager()->Init(0);
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    room->SetRoomState(ENTER_STATE_ENTERED);
    // Work still queued at release is dropped, not run against freed objects.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    std::promise<void> release;
    auto released = release.get_future().share();
    // A shared_future is captured because it is copyable, as a std::function target must be; the
    // holder keeps the Logic worker busy until the opener sets the promise or kBound passes.
    Manager()->AddRoomExecuteTask([released] { released.wait_for(kBound); }, "holder",
                                  YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    // This task sits behind the holder and must be destroyed without running once the queue is
    // stopped.
    Manager()->AddRoomExecuteTask([sentinel] { ++*sentinel; }, "queued", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    sentinel.reset();
    // The gate opens only after the Logic queue logs its stop line, when its stop flag is already
    // up, so ReleaseInstance is blocked on the running holder and the queued task can only be
    // dropped.
    std::thread opener([&] {
        // Once the Logic queue is being stopped, let its running task end.
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        // The loop is bounded by kBound, and the promise is set afterwards in every case, so a
        // missing line cannot leave the holder blocked.
        while (!log.Contains("销毁 Logic 任务队列开始...") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        release.set_value();
    });
    YqBusinessManager::ReleaseInstance();
    opener.join();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(YqBusinessManager::GetInstance(), nullptr);
    EXPECT_EQ(YqRoomLogic::GetInstance(), nullptr);

    const char *const steps[] = {
        "[ReleaseInstance] ---> start...", "销毁 IM 任务队列开始...",    "销毁 IM 任务队列完成...",
        "销毁 RTC 任务队列开始...",        "销毁 RTC 任务队列完成...",   "销毁 OBS 任务队列开始...",
        "销毁 OBS 任务队列完成...",        "销毁 Logic 任务队列开始...", "销毁 Logic 任务队列完成...",
        "[~YqRoomLogic] ---> start...",    "[~YqRoomLogic] ---> end...", "[~YqObsLogic] ---> start...",
        "[YqRtcCallback]析构开始...",      "[YqRtcCallback]析构结束...", "[ReleaseInstance] ---> end..."};
    std::vector<std::string> seen;
    // Steps are collected in log order; a step logged twice would appear twice and fail the
    // comparison.
    for (const auto &line : log.Lines()) {
        for (const char *step : steps) {
            if (line.find(step) != std::string::npos) {
                seen.push_back(step);
            }
        }
    }
    // Expected order: the queues stop in the reverse of their creation order, then the room logic
    // is destroyed, then the compositing logic begins its destruction, and the router is destroyed
    // last.
    EXPECT_EQ(seen, std::vector<std::string>(std::begin(steps), std::end(steps)));

    // The compositing logic went with the manager: a new one is made on demand.
    YqObsLogic *fresh = YqObsLogic::GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->GetObsHelper(), nullptr);

    // A fresh capture starts empty, so its two lines come only from a release with no manager,
    // which logs its start and end lines and nothing in between.
    LogCapture second;
    YqBusinessManager::ReleaseInstance();
    const auto lines = second.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[ReleaseInstance] ---> start..."), std::string::npos);
    EXPECT_NE(lines[1].find("[ReleaseInstance] ---> end..."), std::string::npos);
}

// Without Init the manager does not delete the room logic: the same pointer stays registered and
// its destructor never logs.
TEST_F(ManagerFixture, ReleaseWithoutInitKeepsTheRoomLogic) {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    YqBusinessManager::ReleaseInstance();
    EXPECT_EQ(YqBusinessManager::GetInstance(), nullptr);
    EXPECT_EQ(YqRoomLogic::GetInstance(), room);
    EXPECT_FALSE(log.Contains("[~YqRoomLogic]"));
}

// ReleaseInstance called from a task on any of the four queues is refused with a log line; the
// drain and the non-null manager show that the queue and the manager survive the call.
TEST_F(ManagerFixture, ReleaseFromAQueueTaskIsRefused) {
    Manager()->Init(0);
    for (const auto &queue : kQueues) {
        SCOPED_TRACE(queue.name);
        (Manager()->*queue.post)([] { YqBusinessManager::ReleaseInstance(); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
        ASSERT_TRUE(Drain(queue.post));
        ASSERT_NE(Manager(), nullptr);
    }
    EXPECT_EQ(log.Count("ReleaseInstance refused"), 4u);
}
