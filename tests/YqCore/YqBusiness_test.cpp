/*
 * Tests for YqBusiness, a task queue that runs the tasks posted through CommitExecuteTask on a
 * worker thread of its own. The kind number sets the queue's log name and the base of the ids
 * given to named tasks. Room-bound tasks are checked against YqRoomLogic's enter state and hold a
 * read side that SetRoomState has to wait for, with the pending state announced meanwhile. Latch
 * and Record let a test hold a worker or wait for results, and Drain posts a marker to wait for
 * everything queued earlier. The fixture uses the room-logic instance that already exists and
 * resets its state to not entered before and after each test.
 */
#include "YqBusiness.h"
#include "YqRoomLogic.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Bound for every wait, so a blocked worker fails a test instead of hanging it.
constexpr auto kBound = 20s;

// A one-shot gate that tasks wait on; the test opens it.
class Latch {
public:
    // The flag is set under the mutex, so a waiter that checks it cannot miss the wake-up; once
    // opened, the latch stays open.
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_cond.notify_all();
    }
    // The predicate covers spurious wake-ups and a latch that was already open; the result is
    // false only when kBound passes without Open.
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, kBound, [this] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bOpen = false;
};

// Order of what ran, filled from worker threads.
class Record {
public:
    // Notifies while holding the lock, so a WaitForCount that is checking the size sees the new
    // item.
    void Add(const std::string &item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(item);
        m_cond.notify_all();
    }
    // True once at least count items are recorded; false after kBound.
    bool WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, kBound, [&] { return m_items.size() >= count; });
    }
    // Returns a copy, so the caller compares it without holding the lock while workers are still
    // adding.
    std::vector<std::string> Items() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_items;
};

// Posts a marker and waits until it has run: everything posted before it on
// that queue has been handled by then.
bool Drain(YqBusiness &queue) {
    // Shared because std::promise cannot be copied into a std::function; queues run in order, so
    // readiness means earlier tasks are done.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    queue.CommitExecuteTask([done] { done->set_value(); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    return future.wait_for(kBound) == std::future_status::ready;
}

class BusinessFixture : public testing::Test {
protected:
    void SetUp() override {
        // These tests create no room logic; they require the instance that is already present and
        // stop early without it.
        ASSERT_NE(YqRoomLogic::GetInstance(), nullptr);
        // Resetting the state keeps room-bound tasks from inheriting the state that another test
        // left.
        Room()->SetRoomState(ENTER_STATE_NOT_ENTERED);
    }
    void TearDown() override { Room()->SetRoomState(ENTER_STATE_NOT_ENTERED); }
    static YqRoomLogic *Room() { return YqRoomLogic::GetInstance(); }

    LogCapture log;
};

} // namespace

// Kinds 0 to 3 map to Logic, OBS, RTC and IM, with id bases 10000, 20000, 30000 and 40000; only
// named tasks take an id, so the anonymous task between first and second leaves second with the
// next id.
TEST_F(BusinessFixture, KindsNameTheQueueAndNumberNamedTasksFromTheirBase) {
    struct Case {
        int kind;
        std::string name;
        int firstId;
    };
    const Case cases[] = {{0, "Logic", 10001}, {1, "OBS", 20001}, {2, "RTC", 30001}, {3, "IM", 40001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Record ran;
        {
            // The queue lives in an inner scope, so its destructor has run and logged its stop
            // lines before the checks below, while Record outlives it.
            YqBusiness queue(c.kind);
            EXPECT_EQ(queue.Name(), c.name);
            queue.CommitExecuteTask([&] { ran.Add("a"); }, "first", YqCommonDef::TASK_EXEC_ALWAYS);
            queue.CommitExecuteTask([&] { ran.Add("anon"); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
            queue.CommitExecuteTask([&] { ran.Add("b"); }, "second", YqCommonDef::TASK_EXEC_ALWAYS);
            ASSERT_TRUE(ran.WaitForCount(3));
        }
        EXPECT_EQ(ran.Items(), (std::vector<std::string>{"a", "anon", "b"}));
        // Example for RTC: first gets 30001, the anonymous task gets no id, and second gets 30002.
        const std::string id1 = std::to_string(c.firstId), id2 = std::to_string(c.firstId + 1);
        EXPECT_TRUE(log.Contains("初始化 " + c.name + " 任务队列..."));
        EXPECT_TRUE(log.Contains("开始执行 " + c.name + " 任务队列..."));
        EXPECT_TRUE(log.Contains("Add " + c.name + " Business Task：[" + id1 + "]->[first]"));
        EXPECT_TRUE(log.Contains("Exec " + c.name + " Business Task : [" + id1 + "]"));
        EXPECT_TRUE(log.Contains("Add " + c.name + " Business Task：[" + id2 + "]->[second]"));
        EXPECT_TRUE(log.Contains("Exec " + c.name + " Business Task : [" + id2 + "]"));
        // Anonymous tasks carry id -1 internally, as other tests' log lines show, but produce
        // neither an Add nor an Exec line.
        EXPECT_FALSE(log.Contains("Business Task : [-1]")) << "anonymous tasks run without an Exec line";
        EXPECT_FALSE(log.Contains("[-1]->"));
        EXPECT_TRUE(log.Contains("销毁 " + c.name + " 任务队列开始..."));
        EXPECT_TRUE(log.Contains("停止执行 " + c.name + " 任务队列..."));
        EXPECT_TRUE(log.Contains("销毁 " + c.name + " 任务队列完成..."));
    }
    // Every line carries the common prefix.
    for (const auto &line : log.Lines()) {
        if (line.find("Business Task") != std::string::npos) {
            // rfind with position 0 only matches at the start, so every Business Task line must
            // begin with the source prefix.
            EXPECT_EQ(line.rfind("[YqBusiness.cpp:", 0), 0u) << line;
        }
    }
}

// With 8 threads posting 125 tasks each, 1000 ids from 30001 to 31000 are given out, and the run
// order must equal the id order: an id is assigned and its task queued as one step.
TEST_F(BusinessFixture, TasksFromManyPostersRunInIdOrder) {
    constexpr int kThreads = 8, kPerThread = 125;
    Record ran;
    YqBusiness queue(YqBusiness::KIND_RTC);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string name = "p" + std::to_string(t) + "-" + std::to_string(i);
                queue.CommitExecuteTask([&ran, name] { ran.Add(name); }, name.c_str(), YqCommonDef::TASK_EXEC_ALWAYS);
            }
        });
    }
    for (auto &poster : posters) {
        poster.join();
    }
    ASSERT_TRUE(ran.WaitForCount(kThreads * kPerThread));

    // The ids the Add lines gave, ordered: the run order must follow them.
    std::map<int, std::string> byId;
    for (const auto &line : log.Lines()) {
        const auto at = line.find("Add RTC Business Task：[");
        if (at == std::string::npos) {
            continue;
        }
        // Starting the search 10 characters into the Add marker skips past the marker's own start,
        // so the first bracket found is the one before the id; for an Add line ending in
        // [30005]->[p3-4] this reads 30005.
        const auto open = line.find('[', at + 10);
        const auto close = line.find(']', open);
        const int id = std::stoi(line.substr(open + 1, close - open - 1));
        const auto nameOpen = line.find("->[", close);
        // The length drops the three characters of the arrow and bracket and the final closing
        // bracket, turning [p3-4] into p3-4.
        byId[id] = line.substr(nameOpen + 3, line.size() - nameOpen - 4);
    }
    // A thousand map entries prove that no id was handed out twice.
    ASSERT_EQ(byId.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_EQ(byId.begin()->first, 30001);
    EXPECT_EQ(byId.rbegin()->first, 30000 + kThreads * kPerThread);
    std::vector<std::string> expected;
    for (const auto &entry : byId) {
        expected.push_back(entry.second);
    }
    EXPECT_EQ(ran.Items(), expected);
}

// A task posted by a running task goes behind what others queued meanwhile; ids run first 10001,
// second 10002, third none, self 10003.
TEST_F(BusinessFixture, TaskPostedFromItsOwnQueueRunsAfterEverythingQueuedBefore) {
    Record ran;
    Latch started, proceed;
    YqBusiness queue(YqBusiness::KIND_LOGIC);
    queue.CommitExecuteTask(
        [&] {
            started.Open();
            // Blocking here ensures second and third are already queued before the running task
            // posts self.
            proceed.Wait();
            queue.CommitExecuteTask([&] { ran.Add("self-posted"); }, "self", YqCommonDef::TASK_EXEC_ALWAYS);
            ran.Add("first");
        },
        "first", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(started.Wait());
    queue.CommitExecuteTask([&] { ran.Add("second"); }, "second", YqCommonDef::TASK_EXEC_ALWAYS);
    queue.CommitExecuteTask([&] { ran.Add("third"); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    proceed.Open();
    ASSERT_TRUE(ran.WaitForCount(4));
    EXPECT_EQ(ran.Items(), (std::vector<std::string>{"first", "second", "third", "self-posted"}));
    EXPECT_TRUE(log.Contains("Add Logic Business Task：[10003]->[self]"));
}

// The callable of the task run last is released when the next one is taken;
// what it captured may post to the same queue as it goes.
TEST_F(BusinessFixture, CapturedValuesMayPostWhenTheyAreReleased) {
    Record ran;
    YqBusiness queue(YqBusiness::KIND_OBS);
    // Its destructor posts to the queue, and the lambda below holds the only other reference, so
    // the post happens when the worker releases that callable.
    struct PostsOnRelease {
        YqBusiness *queue = nullptr;
        Record *ran = nullptr;
        ~PostsOnRelease() {
            // The Record pointer is copied into the new task, since this object is already being
            // destroyed when the task runs.
            queue->CommitExecuteTask([r = ran] { r->Add("posted on release"); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
        }
    };
    auto poster = std::make_shared<PostsOnRelease>();
    poster->queue = &queue;
    poster->ran = &ran;
    queue.CommitExecuteTask([&ran, poster] { ran.Add("first"); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    // After this reset the queued callable owns the last reference, so destroying it triggers the
    // post.
    poster.reset();
    queue.CommitExecuteTask([&ran] { ran.Add("second"); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(ran.WaitForCount(3));
    // The post made on release lands behind second, since second was already queued when the
    // worker took the next task and released first's callable.
    EXPECT_EQ(ran.Items(), (std::vector<std::string>{"first", "second", "posted on release"}));
}

// Types 2, 3, 7 and -1 still receive ids and Add lines but never run, never log an Exec line and
// never log a room refusal.
TEST_F(BusinessFixture, UnknownExecutionTypesAreConsumedSilently) {
    YqBusiness queue(YqBusiness::KIND_IM);
    std::atomic<int> ran{0};
    for (int type : {2, 3, 7, -1}) {
        queue.CommitExecuteTask([&] { ++ran; }, ("type" + std::to_string(type)).c_str(),
                                static_cast<YqCommonDef::TaskExecType>(type));
    }
    ASSERT_TRUE(Drain(queue));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(log.Count("Add IM Business Task："), 4u);
    EXPECT_EQ(log.Count("Exec IM Business Task"), 0u);
    EXPECT_FALSE(log.Contains("Not In The Room"));
}

// An empty callable is refused by name and takes no id, so thrower gets 20001; exceptions are
// caught per task and logged with the id, or -1 for an anonymous task, and the worker goes on to
// run after.
TEST_F(BusinessFixture, EmptyCallableIsRefusedWithoutAnIdAndThrowingTaskKeepsTheWorker) {
    YqBusiness queue(YqBusiness::KIND_OBS);
    queue.CommitExecuteTask(std::function<void()>(), "empty", YqCommonDef::TASK_EXEC_ALWAYS);
    queue.CommitExecuteTask([] { throw std::runtime_error("boom"); }, "thrower", YqCommonDef::TASK_EXEC_ALWAYS);
    queue.CommitExecuteTask([] { throw 42; }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    std::atomic<bool> after{false};
    queue.CommitExecuteTask([&] { after = true; }, "after", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(Drain(queue));
    EXPECT_TRUE(after.load());
    EXPECT_TRUE(log.Contains("OBS 任务队列拒绝空任务[empty]"));
    EXPECT_TRUE(log.Contains("Add OBS Business Task：[20001]->[thrower]")) << "the empty task took no id";
    EXPECT_TRUE(log.Contains("OBS Business Task [20001] threw: boom"));
    EXPECT_TRUE(log.Contains("OBS Business Task [-1] threw an unknown exception"));
    EXPECT_TRUE(log.Contains("Add OBS Business Task：[20002]->[after]"));
}

// Room-bound tasks run only in the entered state: in not entered and leaving, a named one still
// logs its Exec line and then a refusal, and an anonymous one logs a refusal with -1, once per
// state.
TEST_F(BusinessFixture, RoomBoundTaskRunsOnlyWhileTheRoomIsEntered) {
    YqBusiness queue(YqBusiness::KIND_LOGIC);
    std::atomic<int> ran{0};
    for (YqEnterState state : {ENTER_STATE_NOT_ENTERED, ENTER_STATE_LEAVING}) {
        Room()->SetRoomState(state);
        queue.CommitExecuteTask([&] { ++ran; }, "bound", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
        queue.CommitExecuteTask([&] { ++ran; }, "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
        ASSERT_TRUE(Drain(queue));
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(log.Contains("Exec Logic Business Task : [10001]"));
    EXPECT_TRUE(log.Contains("Not In The Room，Task [10001] Can't Exec..."));
    EXPECT_TRUE(log.Contains("Not In The Room，Task [10002] Can't Exec..."));
    EXPECT_EQ(log.Count("Not In The Room，Task [-1] Can't Exec..."), 2u);

    Room()->SetRoomState(ENTER_STATE_ENTERED);
    queue.CommitExecuteTask([&] { ++ran; }, "bound", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    queue.CommitExecuteTask([&] { ++ran; }, "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    ASSERT_TRUE(Drain(queue));
    EXPECT_EQ(ran.load(), 2);
    // The bound task posted after entering took id 10003 and ran, so no refusal for that id may
    // appear.
    EXPECT_FALSE(log.Contains("Task [10003] Can't Exec"));
}

// SetRoomState must wait while a room-bound task runs; meanwhile the new state is visible only as
// pending, and the task keeps seeing the old state until it returns.
TEST_F(BusinessFixture, StateChangeWaitsForTheRunningRoomBoundTask) {
    YqBusiness logic(YqBusiness::KIND_LOGIC), obs(YqBusiness::KIND_OBS);
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    Latch started, release;
    logic.CommitExecuteTask(
        [&] {
            started.Open();
            release.Wait();
        },
        "holder", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    ASSERT_TRUE(started.Wait());

    auto leaving = std::async(std::launch::async, [] { Room()->SetRoomState(ENTER_STATE_LEAVING); });
    // The writer has announced itself and is waiting for the task.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // The wait is bounded by kBound; a writer that never announces itself fails the check below
    // instead of hanging.
    while (Room()->PendingRoomState() != ENTER_STATE_LEAVING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Room()->PendingRoomState(), ENTER_STATE_LEAVING);
    // The 50 ms check only shows that the writer was still blocked at that moment, after
    // announcing itself.
    EXPECT_EQ(leaving.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_ENTERED) << "the task sees its state until it returns";

    release.Open();
    ASSERT_EQ(leaving.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_LEAVING);
    // Once the writer finishes, the pending state goes back to 0.
    EXPECT_EQ(Room()->PendingRoomState(), 0);

    std::atomic<bool> ran{false};
    // Posted after the leave has finished, on a different queue, this task is refused with the
    // first OBS id 20001.
    obs.CommitExecuteTask([&] { ran = true; }, "after-leave", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    ASSERT_TRUE(Drain(obs));
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(log.Contains("Not In The Room，Task [20001] Can't Exec..."));
}

// Two writers: one finishes while the other, a leave, still waits for the
// write side. The finishing one withdraws only its own state; the leave stays
// announced, so room-bound tasks keep giving up early for it.
TEST_F(BusinessFixture, AFinishingWriterKeepsTheStateAnotherWriterPublished) {
    // The pending value is cleared only when it equals the state passed in: ENTERED leaves LEAVING
    // in place, and LEAVING then clears it to 0.
    std::atomic<int> pending{ENTER_STATE_LEAVING};
    YqRoomLogic::ClearPendingRoomState(pending, ENTER_STATE_ENTERED);
    EXPECT_EQ(pending.load(), ENTER_STATE_LEAVING);
    YqRoomLogic::ClearPendingRoomState(pending, ENTER_STATE_LEAVING);
    EXPECT_EQ(pending.load(), 0);
}

// Four queues each keep a room-bound task running; SetRoomState must still finish within kBound,
// even though a new reader starts somewhere every few milliseconds.
TEST_F(BusinessFixture, WriterIsNotStarvedByOverlappingRoomBoundTasks) {
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    std::vector<std::unique_ptr<YqBusiness>> queues;
    for (int kind = 0; kind < 4; ++kind) {
        queues.push_back(std::make_unique<YqBusiness>(kind));
    }
    std::atomic<int> runs{0};
    // Each queue keeps a room-bound task running: every task reposts itself
    // and holds the read side for a little while.
    std::function<void(YqBusiness *)> chain = [&](YqBusiness *queue) {
        queue->CommitExecuteTask(
            [&, queue] {
                ++runs;
                std::this_thread::sleep_for(2ms);
                // Each task posts its successor before returning, so a queue is never without a
                // room-bound task until the state changes.
                chain(queue);
            },
            "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    };
    for (auto &queue : queues) {
        chain(queue.get());
    }
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (runs.load() < 40 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Forty runs show that the chains are running on all queues before the writer starts.
    ASSERT_GE(runs.load(), 40);

    auto leaving = std::async(std::launch::async, [] { Room()->SetRoomState(ENTER_STATE_LEAVING); });
    ASSERT_EQ(leaving.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_LEAVING);
    // The chains end by themselves: their next task is dropped.
    for (auto &queue : queues) {
        ASSERT_TRUE(Drain(*queue));
    }
    // Each chain ends with exactly one refused anonymous task, so the count is 4, one per queue.
    EXPECT_EQ(log.Count("Not In The Room，Task [-1] Can't Exec..."), 4u);
}

// Changing the state from inside a room-bound task is refused and logged, and the call returns
// instead of waiting on the task's own read side; an always-run task on the same thread may change
// it.
TEST_F(BusinessFixture, StateChangeFromARoomBoundTaskIsRefused) {
    YqBusiness queue(YqBusiness::KIND_IM);
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    std::atomic<bool> returned{false};
    queue.CommitExecuteTask(
        [&] {
            Room()->SetRoomState(ENTER_STATE_LEAVING);
            returned = true;
        },
        "self-change", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    ASSERT_TRUE(Drain(queue));
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_ENTERED);
    EXPECT_TRUE(log.Contains("Set Room Enter State [3] refused"));

    // A task of type 0 on the same thread may change it.
    queue.CommitExecuteTask([] { Room()->SetRoomState(ENTER_STATE_LEAVING); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    ASSERT_TRUE(Drain(queue));
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_LEAVING);
}

TEST_F(BusinessFixture, SetRoomStateStoresAnyValueAndLogsEachCall) {
    // Any integer is stored as given, including 7, which has no named state, and each call is
    // logged, including the repeated 2.
    for (int state : {2, 2, 1, 3, 7, 0}) {
        Room()->SetRoomState(static_cast<YqEnterState>(state));
        EXPECT_EQ(static_cast<int>(Room()->GetRoomState()), state);
    }
    EXPECT_EQ(log.Count("<<< [Init] Set Room Enter State [2]"), 2u);
    EXPECT_EQ(log.Count("<<< [Init] Set Room Enter State [7]"), 1u);
    // With no room-bound task running, no writer waits, so the pending state stays 0.
    EXPECT_EQ(Room()->PendingRoomState(), 0);
}

// Destroying the queue raises its stop flag, waits for the running task and then destroys the nine
// queued callables without running them, which the expired sentinels prove.
TEST_F(BusinessFixture, StoppingDestroysQueuedTasksUnrun) {
    auto queue = std::make_unique<YqBusiness>(YqBusiness::KIND_LOGIC);
    Latch started, release;
    std::atomic<int> ran{0};
    std::vector<std::weak_ptr<int>> sentinels;
    for (int i = 0; i < 10; ++i) {
        auto sentinel = std::make_shared<int>(i);
        sentinels.push_back(sentinel);
        queue->CommitExecuteTask(
            [&, sentinel, i] {
                ++ran;
                if (i == 0) {
                    started.Open();
                    release.Wait();
                }
            },
            "t", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    ASSERT_TRUE(started.Wait());
    // The reset runs on another thread, because the destructor blocks until task 0 returns.
    auto stopping = std::async(std::launch::async, [&] { queue.reset(); });
    // The line is written once the stop flag is up.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!log.Contains("销毁 Logic 任务队列开始...") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(stopping.wait_for(10ms), std::future_status::timeout) << "the running task finishes first";
    release.Open();
    ASSERT_EQ(stopping.wait_for(kBound), std::future_status::ready);
    // Only task 0 ran; the nine tasks queued behind it were discarded.
    EXPECT_EQ(ran.load(), 1);
    for (const auto &sentinel : sentinels) {
        EXPECT_TRUE(sentinel.expired());
    }
    EXPECT_EQ(log.Count("Exec Logic Business Task"), 1u);
}

// A queue deleted by its own task cannot wait for its own worker, so it logs a refusal to be
// destroyed on that thread and lets the worker leave, freeing the tasks still queued without
// running them.
TEST_F(BusinessFixture, DestroyedFromItsOwnWorkerLetsTheWorkerRunOut) {
    auto *queue = new YqBusiness(YqBusiness::KIND_RTC);
    auto sentinel = std::make_shared<int>(1);
    std::weak_ptr<int> watch = sentinel;
    std::atomic<bool> secondRan{false};
    Latch go, deleted;
    queue->CommitExecuteTask(
        [&, queue] {
            go.Wait();
            delete queue;
            deleted.Open();
        },
        "self-delete", YqCommonDef::TASK_EXEC_ALWAYS);
    queue->CommitExecuteTask([&, sentinel] { secondRan = true; }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    sentinel.reset();
    // The queue is deleted inside the task, so the test keeps no access to it from this point.
    go.Open(); // the queue is not touched from here on
    ASSERT_TRUE(deleted.Wait());
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // Polling is needed because the remaining callables are freed by the worker after delete has
    // returned.
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(watch.expired()) << "the worker left and freed what was still queued";
    EXPECT_FALSE(secondRan.load());
    EXPECT_TRUE(log.Contains("RTC 任务队列不能在自己的工作线程上销毁"));
}
