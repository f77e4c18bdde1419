// The engine stand-in in the browser process: start-up rules, the UI thread
// and its pump requests, children with their switches and channels, the log,
// cookies and the remote-debugging listener.
#include "BrowserEngineControl.h"
#include "EngineState.h"
#include "EngineWork.h"
#include "TempDir.h"
#include "YqOsProcess.h"
#include "cef_app.h"
#include "cef_cookie.h"
#include "cef_log.h"
#include "cef_task.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The application passed to cef_initialize; it is also its own browser-process handler. It marks
// the browser's command line and every child's, and records each request for pump work with its
// delay and calling thread. Requests arrive from the UI thread, the IO thread and posting threads,
// so the list is guarded by the mutex.
class RecordingApp : public CefApp, public CefBrowserProcessHandler {
public:
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnBeforeCommandLineProcessing(const CefString &, CefRefPtr<CefCommandLine> commandLine) override {
        // The start-up test looks for this switch on the global command line.
        commandLine->AppendSwitch("yq-test-browser-switch");
    }
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override {
        // Each child's argv is expected to carry this switch right after the program path, before
        // the engine's own switches.
        commandLine->AppendSwitchWithValue("yq-test-from-app", "1");
    }
    // This may run on any thread, so the lock is needed. The tests read a delay of 0 as a request
    // for work at once, and 50 for a task delayed by 50 ms.
    void OnScheduleMessagePumpWork(int64_t delayMs) override {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back({delayMs, std::this_thread::get_id()});
    }
    void OnContextInitialized() override { contextInitialized = true; }

    struct Request {
        int64_t delayMs;
        std::thread::id thread;
    };
    // Returns a copy taken under the lock, so callers can walk it while other threads keep
    // appending.
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    std::mutex mutex;
    std::vector<Request> requests;
    // Set when the context is up; tests wait on it with WorkUntil before relying on the UI thread.
    bool contextInitialized = false;
};

// A file that cannot be opened reads as an empty string, so searches in it simply find nothing.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test child's record: its arguments and open descriptors.
struct ChildRecord {
    std::vector<std::string> args;
    std::set<int> fds;
};

// Waits with WorkUntil for the child to write its pid-named record into the directory named by
// YQ_BROWSER_ARGV_DIR. Lines starting "arg " are appended in order, lines starting "fd " go into
// the set, and other lines are skipped. It returns false if the file never appears.
bool ReadChildRecord(const fs::path &dir, pid_t pid, ChildRecord &record) {
    const fs::path path = dir / (std::to_string(pid) + ".argv");
    if (!WorkUntil([&] { return fs::exists(path); })) {
        return false;
    }
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("arg ", 0) == 0) {
            record.args.push_back(line.substr(4));
        } else if (line.rfind("fd ", 0) == 0) {
            record.fds.insert(std::stoi(line.substr(3)));
        }
    }
    return true;
}

// Binding to port 0 lets the kernel choose an unused port; getsockname reads it back before the
// socket is closed, so the port is free for the test to ask for.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Each test starts from a reset engine control. Children are pointed at the temporary directory
// through the environment, the pump is external, the subprocess is BrowserTestChild beside the
// test executable, and the log goes to the temporary directory. TearDown shuts down and resets
// even after an ASSERT ends a test early.
class BrowserEngine : public testing::Test {
protected:
    void SetUp() override {
        BrowserEngineControl::Reset();
        setenv("YQ_BROWSER_ARGV_DIR", m_dir.str().c_str(), 1);
        // The first test shows that start is refused without an external pump, so every other test
        // needs this set.
        m_settings.external_message_pump = 1;
        m_settings.browser_subprocess_path = CefString(yqos::CurrentExecutableDir() + "/BrowserTestChild");
        m_settings.log_file = CefString(LogPath().string());
    }
    void TearDown() override {
        cef_shutdown();
        BrowserEngineControl::Reset();
    }
    fs::path LogPath() const { return m_dir.path() / "engine.log"; }
    // The arrays are static so the argv pointers stay valid for the whole run; the flag should
    // come back as the switch yq-own-flag.
    bool Start() {
        static char program[] = "browser-test";
        static char flag[] = "--yq-own-flag";
        static char *argv[] = {program, flag, nullptr};
        return cef_initialize(CefMainArgs(2, argv), m_settings, m_app, nullptr);
    }

    TempDir m_dir;
    cef_settings_t m_settings;
    // A fresh application per test, so its recorded requests and the context flag start empty.
    CefRefPtr<RecordingApp> m_app = new RecordingApp();
};

} // namespace

// Start must be refused when the pump is not external or the loop is multi-threaded, and also when
// the control is told to refuse initialisation. Only then does a start succeed, and a second start
// while running is refused again.
TEST_F(BrowserEngine, StartIsRefusedWithoutAnExternalSingleThreadedPump) {
    const struct {
        int external;
        int multiThreaded;
    } cases[] = {{0, 0}, {0, 1}, {1, 1}};
    for (const auto &c : cases) {
        m_settings.external_message_pump = c.external;
        m_settings.multi_threaded_message_loop = c.multiThreaded;
        EXPECT_FALSE(Start()) << c.external << c.multiThreaded;
        EXPECT_FALSE(BrowserEngineControl::IsRunning());
    }
    m_settings.external_message_pump = 1;
    m_settings.multi_threaded_message_loop = 0;
    // This refusal happens inside initialisation, after the settings checks have passed.
    BrowserEngineControl::SetRefuseInitialize(true);
    EXPECT_FALSE(Start());
    BrowserEngineControl::SetRefuseInitialize(false);
    // A refused start launches no child.
    EXPECT_TRUE(BrowserEngineControl::Children().empty());

    ASSERT_TRUE(Start());
    EXPECT_FALSE(Start()) << "a second start while running";
    // Every attempt is counted, refused ones included: three bad settings, one forced refusal, one
    // success and one second start make 6.
    EXPECT_EQ(6, BrowserEngineControl::InitializeCalls());
    // The browser's own command line went through the application.
    CefRefPtr<CefCommandLine> own = CefCommandLine::GetGlobalCommandLine();
    ASSERT_NE(nullptr, own.get());
    // The program's own flag and the switch the application added are both on the command line.
    EXPECT_TRUE(own->HasSwitch("yq-own-flag"));
    EXPECT_TRUE(own->HasSwitch("yq-test-browser-switch"));
}

// After start one "utility" child exists and LaunchChild adds a second. Each child's argv, both as
// it saw it and as the control recorded it, must be exactly the expected list, with the channel on
// descriptor 3. After shutdown no child may remain, and every child must have written to the
// shared log.
TEST_F(BrowserEngine, ChildrenGetTheirSwitchesAndOnlyTheirChannel) {
    ASSERT_TRUE(Start());
    const pid_t late = BrowserEngineControl::LaunchChild("renderer");
    ASSERT_GT(late, 0);
    const auto children = BrowserEngineControl::Children();
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ("utility", children[0].type);
    EXPECT_EQ(late, children[1].pid);
    for (const auto &child : children) {
        ChildRecord record;
        ASSERT_TRUE(ReadChildRecord(m_dir.path(), child.pid, record));
        const std::vector<std::string> expected = {m_settings.browser_subprocess_path.ToString(),
                                                   "--yq-test-from-app=1",
                                                   "--type=" + child.type,
                                                   "--yq-channel-fd=3",
                                                   "--log-file=" + LogPath().string(),
                                                   "--log-severity=0"};
        EXPECT_EQ(expected, record.args);
        EXPECT_EQ(expected, child.argv);
        EXPECT_EQ(1u, record.fds.count(3));
        // The highest open descriptor must be the channel, so nothing above it was inherited.
        EXPECT_TRUE(record.fds.empty() || *record.fds.rbegin() == 3) << "inherited beyond the channel";
    }
    cef_shutdown();
    for (const auto &child : children) {
        EXPECT_FALSE(yqos::IsOwnProcess(child.pid)) << "child left behind";
        // Signal 0 only tests for the process; -1 means the pid no longer names a process this
        // test can reach.
        EXPECT_EQ(-1, kill(child.pid, 0));
    }
    const std::string log = ReadFile(LogPath());
    // Log lines have the form [pid:thread:LEVEL:file(line)] message; the check below relies on the
    // pid coming first.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[\d+:\d+:INFO:EngineCore\.cpp\(\d+\)\] Engine started)")));
    for (const auto &child : children) {
        EXPECT_NE(std::string::npos, log.find("[" + std::to_string(child.pid) + ":")) << "no line of the child";
    }
}

// The thread that called Start is the UI thread. A task posted from another thread runs only when
// work is called on the UI thread, and posting asks for work from the posting thread. The same
// holds for a UI task posted from an IO task, and a delayed task asks for work with its delay.
TEST_F(BrowserEngine, TasksRunOnlyInsideWorkOnTheUiThread) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WorkUntil([&] { return m_app->contextInitialized; }));
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_FALSE(CefCurrentlyOn(TID_IO));

    std::vector<std::thread::id> ranOn;
    // Only the task touches ranOn, and tasks run only on the UI thread, so the vector needs no
    // lock.
    std::thread poster([&] {
        EXPECT_TRUE(CefPostTask(TID_UI, [&] { ranOn.push_back(std::this_thread::get_id()); }));
        // Work called off the UI thread runs nothing.
        cef_do_message_loop_work();
    });
    const std::thread::id posterId = poster.get_id();
    poster.join();
    // The work call on the poster thread ran nothing, and the control counted it as off the UI
    // thread.
    EXPECT_TRUE(ranOn.empty());
    EXPECT_EQ(1, BrowserEngineControl::WorkOffUiThreadCount());
    const auto requests = m_app->Requests();
    ASSERT_FALSE(requests.empty());
    // The last request came from the poster thread with delay 0, so posting itself asked for work.
    EXPECT_EQ(posterId, requests.back().thread);
    EXPECT_EQ(0, requests.back().delayMs);
    // The same call on the UI thread runs the waiting task, on this thread.
    cef_do_message_loop_work();
    ASSERT_EQ(1u, ranOn.size());
    EXPECT_EQ(std::this_thread::get_id(), ranOn[0]);

    // An IO task that posts to the UI thread asks for work from the IO thread.
    std::thread::id ioThread;
    bool onIo = false;
    bool backOnUi = false;
    ASSERT_TRUE(CefPostTask(TID_IO, [&] {
        ioThread = std::this_thread::get_id();
        onIo = CefCurrentlyOn(TID_IO);
        CefPostTask(TID_UI, [&] { backOnUi = CefCurrentlyOn(TID_UI); });
    }));
    // UI tasks run only inside work, so backOnUi turns true only if WorkUntil drives the pump.
    ASSERT_TRUE(WorkUntil([&] { return backOnUi; }));
    EXPECT_TRUE(onIo);
    bool fromIo = false;
    for (const auto &request : m_app->Requests()) {
        fromIo = fromIo || request.thread == ioThread;
    }
    // At least one request came from the IO thread, the one that posted the UI task.
    EXPECT_TRUE(fromIo);

    // A delayed task waits for its time, and asks for work with its delay.
    const auto posted = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ran;
    ASSERT_TRUE(CefPostDelayedTask(
        TID_UI, [&] { ran = std::chrono::steady_clock::now(); }, 50));
    // The request is made when the task is posted, before any work call.
    EXPECT_EQ(50, m_app->Requests().back().delayMs);
    cef_do_message_loop_work();
    // A zero time marks "not yet run", so the wait ends only after the task has run.
    ASSERT_TRUE(WorkUntil([&] { return ran.time_since_epoch().count() != 0; }));
    // Measured from before the post, so the run is at least the delay after posting.
    EXPECT_GE(ran - posted, 50ms);
}

TEST_F(BrowserEngine, ProcessMessagesArriveOnTheUiThreadAndBadFramesCloseTheChannel) {
    ASSERT_TRUE(Start());
    std::vector<std::pair<pid_t, CefRefPtr<CefProcessMessage>>> received;
    bool offUi = false;
    // The sink is called while the pump works; offUi records any call made off the UI thread.
    browser_engine::SetProcessMessageSink([&](pid_t pid, CefRefPtr<CefProcessMessage> message) {
        offUi = offUi || !CefCurrentlyOn(TID_UI);
        received.emplace_back(pid, message);
    });
    const pid_t hello = BrowserEngineControl::LaunchChild("yq-test-hello");
    ASSERT_GT(hello, 0);
    ASSERT_TRUE(WorkUntil([&] { return !received.empty(); }));
    EXPECT_FALSE(offUi);
    EXPECT_EQ(hello, received[0].first);
    // The hello child's message arrives whole: the name and both arguments, "hi" and 7.
    EXPECT_EQ("hello", received[0].second->GetName().ToString());
    EXPECT_EQ("hi", received[0].second->GetArgumentList()->GetString(0).ToString());
    EXPECT_EQ(7, received[0].second->GetArgumentList()->GetInt(1));

    // Messages go the other way on the child's channel.
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("reply");
    EXPECT_TRUE(browser_engine::SendProcessMessage(hello, reply));
    // No child has pid 0, so the send fails.
    EXPECT_FALSE(browser_engine::SendProcessMessage(0, reply));

    const pid_t bad = BrowserEngineControl::LaunchChild("yq-test-badframe");
    ASSERT_GT(bad, 0);
    // An unlisted pid counts as open, so the wait below ends only once the child is listed with a
    // closed channel.
    auto channelOpen = [&] {
        for (const auto &child : BrowserEngineControl::Children()) {
            if (child.pid == bad) {
                return child.channelOpen;
            }
        }
        return true;
    };
    ASSERT_TRUE(WorkUntil([&] { return !channelOpen(); }));
    EXPECT_FALSE(browser_engine::SendProcessMessage(bad, reply));
    // The bad frame delivered nothing; the only message is the hello child's.
    EXPECT_EQ(1u, received.size());
    EXPECT_NE(std::string::npos, ReadFile(LogPath()).find("bad frame"));
}

// The pump reads the children's channels itself: their messages reach it
// while the IO thread is busy, and a bad frame it reads still closes the
// channel once the IO thread is free.
TEST_F(BrowserEngine, ThePumpReadsTheChannelsWhileTheIoThreadIsBusy) {
    ASSERT_TRUE(Start());
    std::vector<CefRefPtr<CefProcessMessage>> received;
    browser_engine::SetProcessMessageSink(
        [&](pid_t, CefRefPtr<CefProcessMessage> message) { received.push_back(message); });
    const pid_t echo = BrowserEngineControl::LaunchChild("yq-test-echo");
    ASSERT_GT(echo, 0);
    // Waits for the IO thread to go idle, so it is already watching the echo channel before it is
    // blocked.
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle()) << "the channel is not watched yet";
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool release = false;
    // Blocks the IO thread until released, for at most 60 s; it sets busy first so the test knows
    // the thread is held.
    ASSERT_TRUE(CefPostTask(TID_IO, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait_for(lock, 60s, [&] { return release; });
    }));
    const auto releaseIo = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    };
    // The deleter releases the IO thread whenever the test leaves, including through a failed
    // ASSERT, so shutdown does not wait out the 60 s.
    const std::unique_ptr<void, std::function<void(void *)>> alwaysRelease(&mutex, [&](void *) { releaseIo(); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return busy; }));
    }
    CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
    ping->GetArgumentList()->SetString(0, std::string(100 * 1024, 'x')); // more than one read
    ASSERT_TRUE(browser_engine::SendProcessMessage(echo, ping));
    ASSERT_TRUE(browser_engine::SendProcessMessage(echo, CefProcessMessage::Create("pong")));
    // Both replies, the first larger than one read, arrive in order while the IO thread is still
    // blocked, so the pump read them.
    ASSERT_TRUE(WorkUntil([&] { return received.size() == 2; }));
    EXPECT_EQ("ping", received[0]->GetName().ToString());
    EXPECT_EQ(100u * 1024, received[0]->GetArgumentList()->GetString(0).length());
    EXPECT_EQ("pong", received[1]->GetName().ToString());

    auto channelOpen = [&] {
        for (const auto &child : BrowserEngineControl::Children()) {
            if (child.pid == echo) {
                return child.channelOpen;
            }
        }
        return true;
    };
    // The line that follows in the log shows the pump found a bad frame on this channel; the
    // channel must still be open then, because closing is left to the IO thread.
    ASSERT_TRUE(browser_engine::SendProcessMessage(echo, CefProcessMessage::Create("garbage")));
    ASSERT_TRUE(WorkUntil([&] { return ReadFile(LogPath()).find("Bad process message frame") != std::string::npos; }));
    EXPECT_TRUE(channelOpen()) << "closed off the IO thread";
    releaseIo();
    // Released, the IO thread closes the channel and logs why. No third message was delivered.
    ASSERT_TRUE(WorkUntil([&] { return !channelOpen(); }));
    EXPECT_NE(std::string::npos, ReadFile(LogPath()).find("after a bad frame"));
    EXPECT_EQ(2u, received.size());
}

// A pump worked in a loop keeps the IO thread off the channels only while
// it loops: once it stops, the IO thread reads again and asks for work.
TEST_F(BrowserEngine, OnceThePumpStopsLoopingTheIoThreadReadsAgain) {
    ASSERT_TRUE(Start());
    std::vector<CefRefPtr<CefProcessMessage>> received;
    browser_engine::SetProcessMessageSink(
        [&](pid_t, CefRefPtr<CefProcessMessage> message) { received.push_back(message); });
    // Counts requests made from any thread but this one, the UI thread.
    const auto requestsOffUi = [&] {
        size_t count = 0;
        for (const auto &request : m_app->Requests()) {
            count += request.thread != std::this_thread::get_id() ? 1 : 0;
        }
        return count;
    };
    const auto start = std::chrono::steady_clock::now();
    // Works the pump in a tight loop for 20 ms before the child exists.
    while (std::chrono::steady_clock::now() - start < 20ms) {
        cef_do_message_loop_work();
    }
    const size_t before = requestsOffUi();
    const pid_t hello = BrowserEngineControl::LaunchChild("yq-test-hello");
    ASSERT_GT(hello, 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Sleeps rather than working, so only a thread other than the UI thread can notice the child's
    // message and ask for work.
    while (requestsOffUi() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_GT(requestsOffUi(), before) << "nobody asked for work for the child's message";
    // Nothing is delivered until work is called, and one call is enough.
    EXPECT_TRUE(received.empty());
    cef_do_message_loop_work();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("hello", received[0]->GetName().ToString());
}

// A pump worked in a loop that finds nothing to do lets a thread waiting
// for its processor run at once, not after the pump's time slice.
TEST_F(BrowserEngine, APumpWorkedInALoopGivesTheProcessorAway) {
    // Pins this thread and a waiter thread to one processor. Each of 20 rounds wakes the waiter
    // through an eventfd and counts pump passes until it has run. A pump that gives the processor
    // away when idle needs few passes; one that keeps its time slice needs thousands.
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WorkUntil([&] { return m_app->contextInitialized; }));
    cpu_set_t all;
    // The full mask is saved so the thread can be given back every processor at the end.
    ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    std::atomic<int> woken{0};
    std::atomic<bool> stop{false};
    // Each write adds to the eventfd's counter, and a read returns it and sets it back to zero, so
    // one write wakes one read.
    const int wake = eventfd(0, EFD_CLOEXEC);
    std::thread waiter([&] {
        // With pid 0 this applies to the calling thread only, so the waiter must pin itself.
        sched_setaffinity(0, sizeof one, &one);
        uint64_t count = 0;
        while (read(wake, &count, sizeof count) == ssize_t(sizeof count) && !stop) {
            ++woken;
            // Works a while after each wake, as a renderer does, so it has
            // no claim to take the processor from the pump on waking.
            const auto busyUntil = std::chrono::steady_clock::now() + 2ms;
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
        }
    });
    int mostPasses = 0;
    for (int round = 0; round < 20; ++round) {
        const int before = woken;
        const uint64_t one = 1;
        ASSERT_EQ(ssize_t(sizeof one), write(wake, &one, sizeof one));
        int passes = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The deadline bounds a round if the waiter never wakes.
        while (woken == before && std::chrono::steady_clock::now() < deadline) {
            cef_do_message_loop_work();
            ++passes;
        }
        mostPasses = std::max(mostPasses, passes);
    }
    // The last write wakes the waiter; it then sees stop and leaves without counting, so woken
    // stays at 20.
    stop = true;
    const uint64_t last = 1;
    EXPECT_EQ(ssize_t(sizeof last), write(wake, &last, sizeof last));
    waiter.join();
    close(wake);
    // Gives the test thread every processor back before the checks, so a failing check does not
    // leave it pinned.
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(20, woken);
    // A time slice holds thousands of passes; giving the processor away takes a few.
    EXPECT_LT(mostPasses, 500);
}

// A message whose name its sender may not send is refused before its arguments are read. An
// over-large message is refused as too much, and the channel stays open for the next one.
TEST_F(BrowserEngine, MessagesPastTheBoundsOrFromChildrenNobodyHearsAreRefused) {
    ASSERT_TRUE(Start());
    // No renderer and nobody listening: refused by its name, before its
    // arguments are read.
    const pid_t unheard = BrowserEngineControl::LaunchChild("yq-test-hello");
    ASSERT_GT(unheard, 0);
    ASSERT_TRUE(
        WorkUntil([&] { return ReadFile(LogPath()).find("not one this sender may send") != std::string::npos; }));

    // 8 MiB of one-byte nulls would decode to a value object each: refused,
    // and the channel goes on with the next message.
    std::vector<CefRefPtr<CefProcessMessage>> received;
    browser_engine::SetProcessMessageSink(
        [&](pid_t, CefRefPtr<CefProcessMessage> message) { received.push_back(message); });
    // This child sends the oversized message and then a small one.
    const pid_t flood = BrowserEngineControl::LaunchChild("yq-test-flood");
    ASSERT_GT(flood, 0);
    ASSERT_TRUE(WorkUntil([&] { return !received.empty(); }));
    // The first message delivered is the one after the refused one, with its two arguments.
    EXPECT_EQ(2u, received[0]->GetArgumentList()->GetSize());
    EXPECT_EQ("hi", received[0]->GetArgumentList()->GetString(0).ToString());
    EXPECT_NE(std::string::npos, ReadFile(LogPath()).find("bytes refused: it decodes past the bounds"));
    // If the child is listed, its channel must still be open after the refusal.
    for (const auto &child : BrowserEngineControl::Children()) {
        if (child.pid == flood) {
            EXPECT_TRUE(child.channelOpen);
        }
    }
}

// With the severity at WARNING, info lines are dropped in the browser and in the children alike.
// The warning line is kept, tagged with this file's name.
TEST_F(BrowserEngine, LogSeverityFiltersEveryProcess) {
    m_settings.log_severity = LOGSEVERITY_WARNING;
    ASSERT_TRUE(Start());
    LOG(INFO) << "yq-test info line";
    LOG(WARNING) << "yq-test warning line";
    // Start always leaves the utility child, so at(0) has an entry.
    const pid_t child = BrowserEngineControl::Children().at(0).pid;
    ChildRecord record;
    // Waiting for the child's record means the child has run before shutdown, so its lines would
    // be in the log if any passed the filter.
    ASSERT_TRUE(ReadChildRecord(m_dir.path(), child, record));
    cef_shutdown();
    const std::string log = ReadFile(LogPath());
    EXPECT_EQ(std::string::npos, log.find("yq-test info line"));
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\[\d+:\d+:WARNING:BrowserEngine_test\.cpp\(\d+\)\] yq-test warning line\n)")));
    // The engine's start-up line is an info line, so it is filtered out as well.
    EXPECT_EQ(std::string::npos, log.find("Engine started"));
    EXPECT_EQ(std::string::npos, log.find("[" + std::to_string(child) + ":")) << "the child logged info lines";
}

TEST_F(BrowserEngine, CookiesAreKeptWithEveryAttribute) {
    // Before start there is no global manager.
    EXPECT_EQ(nullptr, CefCookieManager::GetGlobalManager(nullptr).get()) << "no manager while down";
    ASSERT_TRUE(Start());
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    ASSERT_NE(nullptr, manager.get());

    cef_cookie_t cookie;
    cookie.name = "token";
    cookie.value = "v1";
    cookie.domain = ".yq.localhost";
    cookie.path = "/app";
    cookie.secure = 1;
    cookie.httponly = 1;
    cookie.has_expires = 1;
    cookie.expires.val = 4102444800; // 2100-01-01
    cookie.same_site = CEF_COOKIE_SAME_SITE_STRICT_MODE;
    cookie.priority = CEF_COOKIE_PRIORITY_HIGH;
    EXPECT_TRUE(manager->SetCookie("https://h5.yq.localhost/app/page", cookie, nullptr));
    cef_cookie_t plain;
    plain.name = "lang";
    plain.value = "zh";
    // With no domain and no path given, the cookie takes its host from the URL.
    EXPECT_TRUE(manager->SetCookie("http://h5.yq.localhost/", plain, nullptr));
    // Refused: not http(s), no host, another site's domain, no name.
    EXPECT_FALSE(manager->SetCookie("file:///tmp/x", plain, nullptr));
    EXPECT_FALSE(manager->SetCookie("https:///x", plain, nullptr));
    cef_cookie_t foreign = plain;
    foreign.domain = "other.localhost";
    EXPECT_FALSE(manager->SetCookie("https://h5.yq.localhost/", foreign, nullptr));
    // A value-initialised cookie has no name, so it is refused.
    EXPECT_FALSE(manager->SetCookie("https://h5.yq.localhost/", cef_cookie_t(), nullptr));
    // Waits for the IO thread to go idle before reading the store.
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());

    const auto cookies = BrowserEngineControl::Cookies();
    // Both accepted cookies are kept, in the order they were set, and the four refused ones are
    // not.
    ASSERT_EQ(2u, cookies.size());
    const cef_cookie_t &kept = cookies[0];
    EXPECT_EQ("v1", kept.value.ToString());
    EXPECT_EQ(".yq.localhost", kept.domain.ToString());
    EXPECT_EQ("/app", kept.path.ToString());
    EXPECT_EQ(1, kept.secure);
    EXPECT_EQ(1, kept.httponly);
    EXPECT_EQ(4102444800, kept.expires.val);
    EXPECT_EQ(CEF_COOKIE_SAME_SITE_STRICT_MODE, kept.same_site);
    EXPECT_EQ(CEF_COOKIE_PRIORITY_HIGH, kept.priority);
    // The plain cookie's domain is the URL's host without a leading dot.
    EXPECT_EQ("h5.yq.localhost", cookies[1].domain.ToString()) << "host-only from the URL";

    // Loads carry matching cookies; secure ones over https only.
    EXPECT_EQ(2u, CefCookiesForUrl("https://h5.yq.localhost/app/x").size());
    EXPECT_EQ(1u, CefCookiesForUrl("http://h5.yq.localhost/app/x").size());
    EXPECT_EQ(1u, CefCookiesForUrl("https://h5.yq.localhost/other").size());
    EXPECT_EQ(0u, CefCookiesForUrl("https://other.localhost/app").size());

    // Starting at -1 lets the wait end even if the count is 0.
    int deleted = -1;
    // Writes the count into the caller's int by reference; the int outlives the callback because
    // the test waits for it.
    struct Counter : CefDeleteCookiesCallback {
        explicit Counter(int &out) : m_out(out) {}
        void OnComplete(int n) override { m_out = n; }
        int &m_out;
    };
    EXPECT_TRUE(manager->DeleteCookies("https://h5.yq.localhost/", "lang", new Counter(deleted)));
    ASSERT_TRUE(WorkUntil([&] { return deleted >= 0; }));
    EXPECT_EQ(1, deleted);
    // An empty URL and name delete every cookie; a null callback is accepted.
    EXPECT_TRUE(manager->DeleteCookies("", "", nullptr));
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
    EXPECT_TRUE(BrowserEngineControl::Cookies().empty());
}

// Ports 0, -1 and 80 each leave the listener off; only a free port asked for opens one, on
// loopback only, and shutdown closes it.
TEST_F(BrowserEngine, RemoteDebuggingListensOnLoopbackOnlyWhenAsked) {
    for (const int port : {0, -1, 80}) {
        m_settings.remote_debugging_port = port;
        ASSERT_TRUE(Start());
        EXPECT_EQ(0, BrowserEngineControl::DebuggingPort()) << port;
        cef_shutdown();
    }
    const int port = FreeLoopbackPort();
    m_settings.remote_debugging_port = port;
    ASSERT_TRUE(Start());
    EXPECT_EQ(port, BrowserEngineControl::DebuggingPort());
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    EXPECT_NE(std::string::npos, ReadFile("/proc/net/tcp").find(wanted));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting on loopback succeeds, so the socket is accepting.
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address));
    close(fd);
    cef_shutdown();
    // After shutdown the listening row is gone.
    EXPECT_EQ(std::string::npos, ReadFile("/proc/net/tcp").find(wanted));
}
