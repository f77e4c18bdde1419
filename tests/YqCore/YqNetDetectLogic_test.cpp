/*
 * Tests the net-detect logic: step results reaching attached views, look-ups that fail within the
 * timeout, TCP round-trip probes over loopback, steps started before or after the task queues
 * exist, and views detaching from inside a result or from another thread. The fixture creates the
 * manager and room-logic singletons without starting their queues, sets an 800 ms detect timeout
 * through the test environment and clears the round-trip prober. Tests that need the Logic queue
 * call StartQueues first, and DrainLogicQueue to wait for it. Recording views guard their list
 * with a mutex because results arrive from queue, worker and test threads.
 */
#include "IYqNetDetect.h"
#include "IYqRtc.h"
#include "YqBusinessManager.h"
#include "YqNetDetectLogic.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"

#include "BackendServer.h"
#include "HandOffThread.h"
#include "NetworkTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cast does no range check, so the cases can pass -1, 3 or 6 and expect that nothing is
// delivered.
YqNetworkDetectStep Step(int step) {
    return static_cast<YqNetworkDetectStep>(step);
}

// Records every result it is given, from any thread.
class RecordingView : public IYqNetDetect {
public:
    void Show() override {}
    // Locked because deliveries come from the Logic queue, a plain worker thread or the test
    // thread itself.
    void UpdateDetectResult(YqNetworkDetectStep step, int result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.emplace_back(static_cast<int>(step), result);
    }
    // Returns a copy, so callers can compare it without holding the lock while later results are
    // still being appended.
    std::vector<std::pair<int, int>> Results() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    size_t Count() const { return Results().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_results;
};

// A socket bound on loopback: listening (TCP) or silent (UDP).
class LoopbackSocket {
public:
    // Port 0 lets the kernel pick a free port, and getsockname reads it back. If socket or bind
    // fails, the descriptor is closed and set to -1, so Ok() is false and Port() stays 0.
    LoopbackSocket(int type, const std::string &address, int port) {
        m_fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            Close();
            return;
        }
        socklen_t length = sizeof(addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &length);
        m_nPort = ntohs(addr.sin_port);
    }
    ~LoopbackSocket() { Close(); }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Port() const { return m_nPort; }
    // Sets the descriptor to -1 after closing, so the destructor does nothing after an explicit
    // Close.
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_nPort = 0;
};

// Opens a TCP connection to the port (the listener need not accept it).
int ConnectTo(int port) {
    // The connect result is not checked. The test only needs this handshake to fill the accept
    // queue of a backlog-0 listener. The caller owns the returned descriptor and closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    return fd;
}

// Every test starts with the objects the library makes at load, as if freshly
// loaded (the queues not started), and releases what it made.
class NetDetectTest : public ::testing::Test {
protected:
    // A test may release the manager, so SetUp creates a fresh one when it is missing. The 800 ms
    // timeout is what the prober lambda checks for and what the silent-resolver case measures
    // against.
    void SetUp() override {
        if (YqBusinessManager::GetInstance() == nullptr) {
            YqBusinessManager::sm_pInstance = new YqBusinessManager(nullptr);
        }
        if (YqRoomLogic::GetInstance() == nullptr) {
            YqRoomLogic::sm_pInstance = new YqRoomLogic();
        }
        m_env.SetInt("NetDetectTimeoutMs", 800);
        // m_logic is a process-wide singleton, so a prober left by an earlier test would otherwise
        // still be active.
        m_logic->SetRttProber(nullptr);
    }
    void TearDown() override {
        m_logic->SetRttProber(nullptr);
        // Both views die with the fixture, but the singleton does not, so each view must be
        // detached or the singleton keeps dangling pointers.
        m_logic->Dettach(&m_view);
        m_logic->Dettach(&m_other);
        YqBusinessManager::ReleaseInstance();
        YqObsLogic::Release();
        ReleaseRtcInstance();
    }

    // Starts the queues; false when this test released the manager already.
    static bool StartQueues() {
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        if (manager == nullptr) {
            return false;
        }
        // Init starts the manager's queues. Steps that post work can only run after this.
        manager->Init();
        return true;
    }
    // Waits until the Logic queue ran everything posted before.
    static void DrainLogicQueue() {
        // The promise is held by a shared pointer, so the task can still set it if this helper has
        // already returned after the 30 s timeout.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        YqBusinessManager::GetInstance()->AddRoomExecuteTask([done] { done->set_value(); }, "drain",
                                                             YqCommonDef::TASK_EXEC_ALWAYS);
        // An ASSERT inside a helper only returns from the helper. The calling test goes on.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    yqbackend::BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
    YqNetDetectLogic *m_logic = YqNetDetectLogic::GetInstance();
    RecordingView m_view;
    RecordingView m_other;
};

} // namespace

// Steps 0, 1, 2 and 4 deliver 0. Step 5 delivers the prober's 42, which it returns only for the
// server host with its port and an 800 ms timeout. Steps 3, 6 and -1 deliver nothing. Each
// delivery appears twice because the view is attached twice.
TEST_F(NetDetectTest, StepsDeliverToAttachedEntriesOnly) {
    if (!m_env.Dns().IsRunning()) {
        GTEST_SKIP() << "no loopback resolver: " << m_env.Dns().Error();
    }
    m_env.Set("NetDetectWebHost", "www.yq.localhost");
    m_env.Set("NetDetectServerHost", "api.yq.localhost:8443");
    m_env.Dns().SetA("www.yq.localhost", {"127.0.0.1"});
    m_env.Dns().SetA("api.yq.localhost", {"127.0.0.1"});
    m_logic->SetRttProber([](const std::string &host, int timeoutMs) {
        return host == "api.yq.localhost:8443" && timeoutMs == 800 ? 42 : -7;
    });
    ASSERT_TRUE(StartQueues());

    m_logic->Attach(&m_view);
    m_logic->Attach(&m_view);
    m_logic->Attach(nullptr);
    struct Case {
        int step;
        std::vector<std::pair<int, int>> expected; // the view is attached twice
    };
    const std::vector<Case> cases = {
        {0, {{0, 0}, {0, 0}}},
        {1, {{1, 0}, {1, 0}}},
        {2, {{2, 0}, {2, 0}}},
        {4, {{4, 0}, {4, 0}}},
        {5, {{5, 42}, {5, 42}}},
        {3, {}},
        {6, {}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        // Only the results added by this step are compared, not those from earlier cases.
        const size_t before = m_view.Count();
        m_logic->StartDetect(Step(c.step), &m_view);
        m_logic->StartDetect(Step(c.step), &m_other); // not attached: runs, delivers nothing
        if (c.expected.empty()) {
            // With nothing to wait for, a short pump gives a stray delivery the chance to show up.
            yqtest::PumpFor(100);
        } else {
            ASSERT_TRUE(yqtest::PumpUntil([&] { return m_view.Count() >= before + c.expected.size(); }))
                << "step " << c.step;
        }
        // Draining the queue and then pumping lets any late or duplicate result land before the
        // comparison.
        DrainLogicQueue();
        yqtest::PumpFor(20);
        const auto results = m_view.Results();
        // Cast to long for the iterator arithmetic.
        const std::vector<std::pair<int, int>> added(results.begin() + static_cast<long>(before), results.end());
        EXPECT_EQ(added, c.expected) << "step " << c.step;
    }
    EXPECT_EQ(m_other.Count(), 0u);
    // The web host is expected to be resolved at least once for each of the four steps 0, 1, 2 and
    // 4.
    EXPECT_GE(m_env.Dns().QueryCount("www.yq.localhost"), 4);
    EXPECT_GE(m_env.Dns().QueryCount("api.yq.localhost"), 1) << "the server host is looked up without its port";

    m_logic->Dettach(&m_view);
    EXPECT_EQ(m_logic->ViewCount(), 0u) << "both entries removed, the null one never added";
    YqBusinessManager::ReleaseInstance();
}

TEST_F(NetDetectTest, LookUpsFailWithinTheBound) {
    if (!m_env.Dns().IsRunning()) {
        GTEST_SKIP() << "no loopback resolver: " << m_env.Dns().Error();
    }
    m_logic->Attach(&m_view);

    // An unknown name fails with 1 for the given step.
    m_logic->DetectDomainConnect("missing.yq.localhost", Step(1), &m_view);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_view.Count() == 1; }));
    EXPECT_EQ(m_view.Results().back(), std::make_pair(1, 1)) << "unknown name";

    // Nothing listens at the resolver's address: refused, well before the bound.
    m_env.Set("DnsServer", "127.0.53.253");
    auto start = Clock::now();
    m_logic->DetectDomainConnect("www.yq.localhost", Step(2), &m_view);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_view.Count() == 2; }));
    EXPECT_EQ(m_view.Results().back(), std::make_pair(2, 1));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    // A resolver that reads and never answers: the bound ends the look-up, once.
    LoopbackSocket silent(SOCK_DGRAM, "127.0.53.252", 53);
    ASSERT_TRUE(silent.Ok());
    m_env.Set("DnsServer", "127.0.53.252");
    start = Clock::now();
    m_logic->DetectDomainConnect("www.yq.localhost", Step(4), &m_view);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_view.Count() == 3; }));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
    EXPECT_EQ(m_view.Results().back(), std::make_pair(4, 1));
    // Pumping another 300 ms after the timeout would expose a second delivery if one occurred.
    yqtest::PumpFor(300);
    EXPECT_EQ(m_view.Count(), 3u) << "delivered exactly once";
}

TEST_F(NetDetectTest, LookUpWithoutAnEventLoopFailsAtOnce) {
    m_logic->Attach(&m_view);
    // The thread has no event loop, so the failure is delivered before join returns. The results
    // are checked without pumping.
    std::thread([&] { m_logic->DetectDomainConnect("www.yq.localhost", Step(0), &m_view); }).join();
    EXPECT_EQ(m_view.Results(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(NetDetectProbeTest, TcpRoundTripOverLoopback) {
    LoopbackSocket listening(SOCK_STREAM, "127.0.0.1", 0);
    ASSERT_TRUE(listening.Ok());
    ASSERT_EQ(::listen(listening.Fd(), 8), 0);
    const std::string port = std::to_string(listening.Port());
    // A listening port gives a round trip of 0 or more. The .localhost name is resolved without
    // any resolver.
    EXPECT_GE(YqNetDetectLogic::ProbeTcpRtt("127.0.0.1:" + port, 2000), 0);
    EXPECT_GE(YqNetDetectLogic::ProbeTcpRtt("probe.yq.localhost:" + port, 2000), 0) << "no resolver for .localhost";

    int closedPort = 0;
    {
        // This socket never listens and is closed at the end of the block, so a connect to its
        // port is refused and the probe gives -1.
        LoopbackSocket closed(SOCK_STREAM, "127.0.0.1", 0);
        closedPort = closed.Port();
    }
    EXPECT_EQ(YqNetDetectLogic::ProbeTcpRtt("127.0.0.1:" + std::to_string(closedPort), 2000), -1);

    // A listener whose accept queue is full drops the handshake: the bound ends it.
    LoopbackSocket full(SOCK_STREAM, "127.0.0.1", 0);
    ASSERT_TRUE(full.Ok());
    // Backlog 0 plus one pending connection means the probe's own handshake is not completed, so
    // the 300 ms bound must end it.
    ASSERT_EQ(::listen(full.Fd(), 0), 0);
    const int pending = ConnectTo(full.Port());
    const auto start = Clock::now();
    EXPECT_EQ(YqNetDetectLogic::ProbeTcpRtt("127.0.0.1:" + std::to_string(full.Port()), 300), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ::close(pending);
}

// Before Init and after ReleaseInstance there is no queue, so step 5 answers -1 right away on the
// calling thread. In between, the prober's 42 arrives through the queue.
TEST_F(NetDetectTest, PingWithoutAQueueAnswersAtOnce) {
    m_logic->SetRttProber([](const std::string &, int) { return 42; });
    m_logic->Attach(&m_view);
    // Before the queues start, the task cannot run: the view is not left waiting.
    m_logic->StartDetect(Step(5), &m_view);
    EXPECT_EQ(m_view.Results(), (std::vector<std::pair<int, int>>{{5, -1}}));

    ASSERT_TRUE(StartQueues());
    m_logic->StartDetect(Step(5), &m_view);
    DrainLogicQueue();
    EXPECT_EQ(m_view.Results().back(), std::make_pair(5, 42));
    YqBusinessManager::ReleaseInstance();
    m_logic->StartDetect(Step(5), &m_view);
    EXPECT_EQ(m_view.Results().back(), std::make_pair(5, -1)) << "after release";
}

// The view is attached twice and detaches inside its first result. Dettach removes both entries,
// so the second is never served. CalculatePingRtt delivers on the test thread, so the count is
// checked without pumping.
TEST_F(NetDetectTest, ViewsMayDetachFromInsideTheirResult) {
    class SelfDetaching : public RecordingView {
    public:
        explicit SelfDetaching(YqNetDetectLogic *logic) : m_pLogic(logic) {}
        void UpdateDetectResult(YqNetworkDetectStep step, int result) override {
            RecordingView::UpdateDetectResult(step, result);
            m_pLogic->Dettach(this);
        }

    private:
        YqNetDetectLogic *m_pLogic;
    };
    SelfDetaching view(m_logic);
    m_logic->SetRttProber([](const std::string &, int) { return 3; });
    m_logic->Attach(&view);
    m_logic->Attach(&view);
    m_logic->CalculatePingRtt("x", &view);
    EXPECT_EQ(view.Count(), 1u) << "the second entry went with the first";
    EXPECT_EQ(m_logic->ViewCount(), 0u);
}

// Each round attaches one view, starts two pings, detaches the view and frees it. At most 2 × 200
// = 400 deliveries are possible, and a delivery after the reset would touch freed memory.
TEST_F(NetDetectTest, ConcurrentNetDetectViewsComeAndGoWhileResultsArrive) {
    std::atomic<int> delivered{0};
    m_logic->SetRttProber([](const std::string &, int) { return 1; });
    ASSERT_TRUE(StartQueues());
    class CountingView : public IYqNetDetect {
    public:
        explicit CountingView(std::atomic<int> &count) : m_count(count) {}
        void Show() override {}
        void UpdateDetectResult(YqNetworkDetectStep, int) override { ++m_count; }

    private:
        std::atomic<int> &m_count;
    };
    for (int round = 0; round < 200; ++round) {
        auto view = std::make_unique<CountingView>(delivered);
        m_logic->Attach(view.get());
        m_logic->StartDetect(Step(5), view.get());
        m_logic->StartDetect(Step(5), view.get());
        if (round % 3 == 0) {
            std::this_thread::yield();
        }
        m_logic->Dettach(view.get());
        view.reset(); // results still queued for it must never reach it
    }
    DrainLogicQueue();
    EXPECT_LE(delivered.load(), 400);
    EXPECT_EQ(m_logic->ViewCount(), 0u);
    YqBusinessManager::ReleaseInstance();
}

// Both the copy constructor and copy assignment take the source's view list: the copy has 1 view
// after construction and 0 after the source detaches and is assigned again.
TEST(NetDetectCopyTest, CopiesTakeTheViewList) {
    RecordingView view;
    YqNetDetectLogic *logic = YqNetDetectLogic::GetInstance();
    logic->Attach(&view);
    YqNetDetectLogic copy(*logic);
    EXPECT_EQ(copy.ViewCount(), 1u);
    logic->Dettach(&view);
    copy = *logic;
    EXPECT_EQ(copy.ViewCount(), 0u);
}

namespace {

// Bound for every wait in the lock tests, kept shorter than kViewBound.
constexpr auto kBound = std::chrono::seconds(10);
// A view's blocking hand-off outlasts every bound of the test.
constexpr auto kViewBound = std::chrono::seconds(60);

// Hands each result to its own thread with a blocking call, the way a view
// moves a call to its user-interface thread, once that thread is busy with
// the work it was given before.
class HandingView : public IYqNetDetect {
public:
    HandingView(yqtest::HandOffThread &ui, yqtest::HandOffThread::Flag &uiBusy) : m_ui(ui), m_uiBusy(uiBusy) {}
    void Show() override {}
    // Sets entered, waits until the ui thread has started its posted task, then blocks until the
    // ui thread runs the assignment. If Attach or Dettach on that thread waited for this delivery
    // to finish, neither side could ever proceed.
    void UpdateDetectResult(YqNetworkDetectStep, int result) override {
        entered.Set();
        if (m_uiBusy.WaitFor(kViewBound)) {
            m_ui.Call([this, result] { shown = result; }, kViewBound);
        }
    }
    yqtest::HandOffThread::Flag entered;
    std::atomic<int> shown{0};

private:
    yqtest::HandOffThread &m_ui;
    yqtest::HandOffThread::Flag &m_uiBusy;
};

} // namespace

// A result handed to the view's own thread while that thread attaches and
// detaches views: neither waits for the other. Everything lives on the heap,
// since a deadlock would keep it in use for good.
TEST(NetDetectLockTest, AViewWaitingForItsThreadNeverBlocksThatThreadsAttachAndDettach) {
    // A copy of the singleton holds this test's views, so the singleton's own list is left
    // untouched.
    auto *logic = new YqNetDetectLogic(*YqNetDetectLogic::GetInstance());
    auto *ui = new yqtest::HandOffThread();
    auto *uiBusy = new yqtest::HandOffThread::Flag();
    auto *uiDone = new yqtest::HandOffThread::Flag();
    auto *view = new HandingView(*ui, *uiBusy);
    auto *other = new RecordingView();
    logic->SetRttProber([](const std::string &, int) { return 7; });
    logic->Attach(view);
    auto *delivered = new yqtest::HandOffThread::Flag();
    auto *worker = new std::thread([logic, view, delivered] {
        logic->CalculatePingRtt("x", view);
        delivered->Set();
    });
    // Waiting until the delivery is inside the view makes the ui thread's Attach and Dettach meet
    // a delivery that is still running.
    ASSERT_TRUE(view->entered.WaitFor(kBound));
    // The ui task sets uiBusy before Attach, so the view's blocking Call queues behind this task.
    // Once the task ends, the ui thread runs the Call and the delivery returns.
    ui->Post([logic, other, uiBusy, uiDone] {
        uiBusy->Set();
        logic->Attach(other);
        logic->Dettach(other);
        uiDone->Set();
    });
    const bool finished = uiDone->WaitFor(kBound) && delivered->WaitFor(kBound);
    ASSERT_TRUE(finished) << "the view's thread and the delivering thread wait for each other";
    worker->join();
    EXPECT_EQ(view->shown.load(), 7);
    // other is attached and detached while the delivery is running, yet it receives nothing.
    EXPECT_EQ(other->Count(), 0u);
    logic->Dettach(view);
    delete worker;
    delete delivered;
    delete other;
    delete view;
    delete uiDone;
    delete uiBusy;
    delete ui;
    delete logic;
}

// Dettach from another thread while the view's result is being delivered
// returns only after that call ended; the view is never called afterwards
// (its second entry may still be served before the Dettach took it away).
TEST(NetDetectLockTest, DettachReturnsOnlyAfterARunningResultEnded) {
    // A call made after Dettach returned adds 100, so calls < 100 proves there was none. order
    // records whether the running call ended before Dettach returned.
    class BlockingView : public IYqNetDetect {
    public:
        void Show() override {}
        void UpdateDetectResult(YqNetworkDetectStep, int) override {
            std::unique_lock<std::mutex> lock(mutex);
            calls += detachReturned ? 100 : 1;
            entered = true;
            changed.notify_all();
            changed.wait_for(lock, kBound, [this] { return released; });
            order.push_back("call ended");
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool detachReturned = false;
        int calls = 0;
        std::vector<std::string> order;
    };
    YqNetDetectLogic logic(*YqNetDetectLogic::GetInstance());
    BlockingView view;
    logic.SetRttProber([](const std::string &, int) { return 1; });
    logic.Attach(&view);
    logic.Attach(&view);
    std::thread worker([&] { logic.CalculatePingRtt("x", &view); });
    {
        std::unique_lock<std::mutex> lock(view.mutex);
        // Waits until the first delivery is blocked inside the view, so the detacher starts while
        // it is still running.
        ASSERT_TRUE(view.changed.wait_for(lock, kBound, [&] { return view.entered; }));
    }
    yqtest::HandOffThread::Flag detaching;
    std::thread detacher([&] {
        detaching.Set();
        logic.Dettach(&view);
        std::lock_guard<std::mutex> lock(view.mutex);
        view.order.push_back("detached");
        view.detachReturned = true;
    });
    // Release only after the detacher has signalled, so Dettach is likely already waiting on the
    // running call.
    ASSERT_TRUE(detaching.WaitFor(kBound));
    {
        std::lock_guard<std::mutex> lock(view.mutex);
        view.released = true;
    }
    view.changed.notify_all();
    worker.join();
    detacher.join();
    // Both threads have joined and the view is detached, so this call must deliver nothing. Had it
    // delivered, it would add 100 and put "call ended" after "detached".
    logic.CalculatePingRtt("x", &view);
    // The second entry may add another "call ended" before "detached", so only the first and last
    // entries are checked.
    ASSERT_GE(view.order.size(), 2u);
    EXPECT_EQ(view.order.front(), "call ended");
    EXPECT_EQ(view.order.back(), "detached");
    EXPECT_LT(view.calls, 100) << "called after Dettach returned";
}
