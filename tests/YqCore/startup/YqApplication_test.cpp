/*
 * Tests the singletons that exist once the library is loaded and the application object's start-up
 * steps: the single-instance check across processes, folder, log and cache-name creation with
 * their permission bits, the codes and exceptions returned when folders cannot be made, the login
 * record check, and the reporter monitor's lifecycle. StartupFixture points the configuration home
 * and runtime folder at fresh temporary folders for each test, and its TearDown releases the log,
 * the log handler, the RTC log-folder handler and any reporter process, so no test sees another's
 * files or processes. Child processes are made with fork or clone3 and reaped with waitpid.
 */
#include "Cache.h"
#include "HostRoomView.h"
#include "IYqListing.h"
#include "IYqLogin.h"
#include "TempDir.h"
#include "YqApplication.h"
#include "YqBusinessManager.h"
#include "YqConnectMic.h"
#include "YqImLogic.h"
#include "YqLog.h"
#include "YqNetDetectLogic.h"
#include "YqOsProcess.h"
#include "YqPreviewLogic.h"
#include "YqProcess.h"
#include "YqRoomLogic.h"

#include <gtest/gtest.h>
#include <util/base.h>

#include <linux/sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts Show calls, so a test can see the application forwarded exactly one.
class RecordingLogin : public IYqLogin {
public:
    void Show() override { ++shown; }
    int shown = 0;
};

class RecordingListing : public IYqListing {
public:
    void Show() override { ++shown; }
    int shown = 0;
};

// A fresh configuration home and runtime folder for every test; the
// log is released at the end so that nothing writes into a removed folder.
class StartupFixture : public testing::Test {
protected:
    void SetUp() override {
        // An unset variable is saved as an empty string; TearDown then unsets it rather than
        // leaving it empty.
        m_oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        // Anything the application places under the runtime folder goes into this test's temporary
        // folder.
        setenv("XDG_RUNTIME_DIR", m_runtime.str().c_str(), 1);
        // Removes cached login entries under that prefix, so a login record from an earlier test
        // cannot count.
        Cache::GetInstance()->RemoveType("YqLoginCache.");
        // Ends any reporter left running, so monitor tests start with none of their own.
        YqProcess::GetInstance()->FindAndKillProcess(YqApplication::kReporterName);
    }
    void TearDown() override {
        // The log is released in TearDown, which runs before the members' destructors remove the
        // temporary home, so nothing writes into a removed folder.
        YqLog::GetInstance()->Release();
        base_set_log_handler(nullptr, nullptr);
        YqApplication::SetRtcLogDirHandler(nullptr);
        YqProcess::GetInstance()->FindAndKillProcess(YqApplication::kReporterName);
        if (m_oldRuntime.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        }
    }

    fs::path Folder(const char *relative) const { return m_home.path() / relative; }
    std::string CurrentLogText() const {
        std::string name;
        YqLog::GetInstance()->GetCurrentLog(name);
        // The current log is found by name in the log folder and read whole.
        std::ifstream in(Folder("Mivora/log") / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // OnceRunning of a fresh application object in a child process.
    static bool OnceRunningInChild() {
        // The child has its own process, so the running-instance check sees a separate process;
        // _exit skips the exit handlers of the child's copy of this process.
        const pid_t pid = fork();
        if (pid == 0) {
            YqApplication app;
            _exit(app.OnceRunning() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // True only for a normal exit with status 0, i.e. OnceRunning returned true in the child.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ScopedConfigHome m_home;
    TempDir m_runtime;
    std::string m_oldRuntime;
};

} // namespace

TEST(LoadTimeObjects, ExistBeforeAnyCallAndStartNothing) {
    EXPECT_NE(YqConnectMic::sm_pInstance, nullptr);
    EXPECT_EQ(YqConnectMic::sm_pInstance, YqSingleton<YqConnectMic>::GetInstance());
    EXPECT_EQ(YqConnectMic::sm_pInstance->parent(), nullptr);
    ASSERT_NE(YqImLogic::sm_pInstance, nullptr);
    EXPECT_EQ(YqImLogic::sm_pInstance->GetImLoginStatus(), 3);
    ASSERT_NE(YqNetDetectLogic::GetInstance(), nullptr);
    EXPECT_EQ(YqNetDetectLogic::GetInstance()->ViewCount(), 0u);
    EXPECT_EQ(YqPreviewLogic::sm_pInstance, YqSingleton<YqPreviewLogic>::GetInstance());
    ASSERT_NE(YqRoomLogic::GetInstance(), nullptr);
    EXPECT_EQ(YqRoomLogic::GetInstance()->GetRoomState(), ENTER_STATE_NOT_ENTERED);
    EXPECT_NE(YqRoomLogic::GetInstance()->GetRoomStateRWLock(), nullptr);
    ASSERT_NE(YqBusinessManager::GetInstance(), nullptr);
    EXPECT_EQ(YqBusinessManager::GetInstance()->parent(), nullptr);

    YqIMCustomMsgData_t data;
    EXPECT_EQ(data.nConnectMode, -1);
    EXPECT_TRUE(data.strFromUserId.empty() && data.strTargetUserAvatar.empty());

    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            // substr(8) skips the "Threads:" prefix and stoi skips the spaces after it; the count
            // must be exactly 1.
            EXPECT_EQ(std::stoi(line.substr(8)), 1) << "loading the library starts no thread";
        }
    }
}

TEST(LoadTimeObjects, RoomMessageBoxOnlyWhileEntered) {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    HostRoomView view;
    YqMessageboxModel::YqCommonMessageBoxParams params;
    params.strTitle = "t";

    // Neither call shows anything: first there is no view, then the room is not entered.
    room->ShowMessageBoxInfoView(params); // no view
    room->SetView(&view);
    room->ShowMessageBoxInfoView(params); // not entered
    EXPECT_TRUE(view.CallsOf("ShowMessageBox").empty());
    room->SetRoomState(ENTER_STATE_ENTERED);
    room->ShowMessageBoxInfoView(params);
    EXPECT_EQ(view.CallsOf("ShowMessageBox"), std::vector<std::string>{"ShowMessageBox(t)"});
    room->SetRoomState(ENTER_STATE_LEAVING);
    room->ShowMessageBoxInfoView(params);
    EXPECT_EQ(view.CountOf("ShowMessageBox"), 1u);
    room->SetView(nullptr);
    // The view and state are reset, so later tests find the room unentered and without a view.
    room->SetRoomState(ENTER_STATE_NOT_ENTERED);
}

// The first object holds the single-instance check, so a child is refused; once it is destroyed, a
// new child succeeds.
TEST_F(StartupFixture, SecondInstanceIsRefusedUntilTheFirstEnds) {
    {
        YqApplication first;
        EXPECT_TRUE(first.OnceRunning());
        EXPECT_FALSE(OnceRunningInChild());
    }
    EXPECT_TRUE(OnceRunningInChild());
}

TEST_F(StartupFixture, InitContextMakesFoldersNamesAndTellsTheRtcFolder) {
    std::string rtcFolder;
    // Set before InitContext, so the folder the context reports is captured.
    YqApplication::SetRtcLogDirHandler([&](const char *dir) { rtcFolder = dir; });
    YqApplication app;
    ASSERT_EQ(app.InitContext(), 1);
    EXPECT_TRUE(app.InitCrashProcess());
    for (const char *folder : {"Mivora/log", "Mivora/liteav", "Mivora/config", "Mivora/cache", "Mivora/temp",
                               "Mivora/room", "Mivora/crash"}) {
        EXPECT_TRUE(fs::is_directory(Folder(folder))) << folder;
    }
    EXPECT_EQ(rtcFolder, Folder("Mivora/liteav").string());
    EXPECT_TRUE(fs::exists(Folder("Mivora/config/Applicaiton.ini")));

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    // The day as eight digits, year, month and day; the RTC log name ends in that day, a dash and
    // this process's id.
    strftime(day, sizeof(day), "%Y%m%d", &local);
    EXPECT_EQ(Cache::GetInstance()->GetString("YqLogNameCache.strTrtcLogName"),
              std::string("LiteAV_C_") + day + "-" + std::to_string(getpid()) + ".clog");
    EXPECT_EQ(Cache::GetInstance()->GetString("YqLogNameCache.strTimLogName"), std::string("imsdk_C_") + day + ".xlog");

    const std::string log = CurrentLogText();
    EXPECT_NE(log.find("[StartUp] 启动客户端程序，verison:3.8.0.2"), std::string::npos) << log;
    // "make time:" then the build date and time as the compiler writes them,
    // e.g. "May 30 2024,10:25:02".
    const size_t at = log.find("make time:");
    ASSERT_NE(at, std::string::npos) << log;
    // "make time:" is 10 characters, and 20 characters follow; in the form "Mmm dd yyyy,hh:mm:ss"
    // positions 11, 14 and 17 hold ",", ":" and ":".
    const std::string stamp = log.substr(at + 10, 20);
    EXPECT_EQ(stamp.size(), 20u);
    EXPECT_EQ(stamp.substr(11, 1) + stamp.substr(14, 1) + stamp.substr(17, 1), ",::") << stamp;

    EXPECT_TRUE(app.InitLanguage());
    EXPECT_TRUE(app.LoadAppConfig());
}

// The log folder and the log file are the user's own: a new folder is made
// 0700 and an existing one of ours is tightened to it, while the folders above
// it and a log folder of another owner keep their bits.
TEST_F(StartupFixture, LogFolderAndLogFileAreTheOwnersOnly) {
    struct Case {
        const char *name;
        int existing; // bits of a log folder made before; -1: none
        uid_t owner;
        mode_t expected;
    };
    // Three cases run always; the fourth needs root to give the folder away.
    std::vector<Case> cases = {
        {"new", -1, geteuid(), 0700}, {"ours, 0755", 0755, geteuid(), 0700}, {"ours, 0777", 0777, geteuid(), 0700}};
    if (geteuid() == 0) { // only root can give a folder to another user
        cases.push_back({"another user's, 0755", 0755, 65534, 0755});
    }
    const fs::path log = Folder("Mivora/log");
    fs::create_directories(Folder("Mivora"));
    // The parent is set to 0755 so each case can check that it stays unchanged.
    chmod(Folder("Mivora").c_str(), 0755);
    for (const Case &c : cases) {
        // Removed on every pass, so each case starts from its own folder state.
        fs::remove_all(log);
        if (c.existing >= 0) {
            fs::create_directory(log);
            ASSERT_EQ(chmod(log.c_str(), static_cast<mode_t>(c.existing)), 0);
            // For the own-user cases this keeps the owner; a gid of -1 leaves the group unchanged.
            ASSERT_EQ(chown(log.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        }
        YqApplication app;
        ASSERT_EQ(app.InitContext(), 1) << c.name;
        struct stat info {};
        ASSERT_EQ(stat(log.c_str(), &info), 0);
        // The mask 07777 also takes in the setuid, setgid and sticky bits, so any of them would
        // fail the match.
        EXPECT_EQ(info.st_mode & 07777, c.expected) << c.name;
        std::string name;
        YqLog::GetInstance()->GetCurrentLog(name);
        ASSERT_EQ(stat((log / name).c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.name;
        ASSERT_EQ(stat(Folder("Mivora").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << c.name;
        // Released each pass so the next InitContext opens a new log file.
        YqLog::GetInstance()->Release();
        base_set_log_handler(nullptr, nullptr);
    }
}

TEST_F(StartupFixture, UnusableFoldersFailAsDocumented) {
    // No log folder possible: the exception, with nothing after it run.
    fs::create_directories(Folder("Mivora"));
    // A file where the log folder should be makes log set-up impossible.
    std::ofstream(Folder("Mivora/log")) << "a file, not a folder";
    YqApplication app;
    try {
        app.InitContext();
        // Reached only when InitContext returns instead of throwing.
        FAIL() << "no exception";
    } catch (const char *text) {
        EXPECT_STREQ(text, "初始化运行日志打印失败.");
    }
    // No config folder shows that nothing after the log step ran.
    EXPECT_FALSE(fs::exists(Folder("Mivora/config")));

    // Only the room folder is impossible: 40001 with its message.
    fs::remove(Folder("Mivora/log"));
    std::ofstream(Folder("Mivora/room")) << "a file, not a folder";
    // The log folder works again, so the failure reaches the room step and returns 40001.
    EXPECT_EQ(app.InitContext(), 40001);
    EXPECT_NE(CurrentLogText().find("创建用户缓存目录失败."), std::string::npos);

    // The crash folder impossible: false and the hook stays unarmed.
    std::ofstream(Folder("Mivora/crash")) << "a file, not a folder";
    EXPECT_FALSE(app.InitCrashProcess());
}

TEST_F(StartupFixture, UnwritableBaseThrows) {
    // /dev/null is not a folder, so nothing can be created below it and InitContext throws.
    setenv("XDG_CONFIG_HOME", "/dev/null/nowhere", 1); // below a file: nothing can be made
    YqApplication app;
    EXPECT_THROW(app.InitContext(), const char *);
}

TEST_F(StartupFixture, LoginCheckAndViews) {
    YqApplication app;
    ASSERT_EQ(app.InitContext(), 1);
    EXPECT_FALSE(app.CheckLoginStatus()) << "no record";

    // A record with an empty token fails the check; once the token is filled in, it passes.
    std::ofstream(Folder("Mivora/cache/login.dat")) << R"({"token": "", "userid": "u"})";
    EXPECT_FALSE(app.CheckLoginStatus()) << "empty token";
    std::ofstream(Folder("Mivora/cache/login.dat")) << R"({"token": "tok", "userid": "u"})";
    EXPECT_TRUE(app.CheckLoginStatus());

    RecordingLogin login;
    RecordingListing listing;
    // Null views are ignored, so each count below comes from the real views alone.
    app.ShowLoginUI(nullptr);
    app.ShowListingUI(nullptr);
    app.ShowLoginUI(&login);
    app.ShowListingUI(&listing);
    EXPECT_EQ(login.shown, 1);
    EXPECT_EQ(listing.shown, 1);
}

TEST_F(StartupFixture, MonitorEndsAStaleReporterStartsOneAndStopsIt) {
    const std::string reporter = (fs::path(yqos::CurrentExecutableDir()) / YqApplication::kReporterName).string();
    pid_t stale = 0;
    // A reporter started before the application plays the stale one that StartMonitor must end.
    ASSERT_TRUE(yqos::SpawnProgram(reporter, {}, stale));
    const std::string sleeper = (m_runtime.path() / "yq-other-program").string();
    // A copy of sleep under another name must survive, since it does not match the reporter's
    // name.
    fs::copy_file("/bin/sleep", sleeper);
    pid_t other = 0;
    ASSERT_TRUE(yqos::SpawnProgram(sleeper, {sleeper, "30"}, other));

    {
        YqApplication app;
        ASSERT_EQ(app.InitContext(), 1);
        app.StartMonitor();
        // The stale reporter's id is recorded and that process is ended; then a new reporter is
        // started under another id.
        EXPECT_EQ(app.GetDemonProcessID(), static_cast<uint32_t>(stale));
        EXPECT_FALSE(yqos::IsOwnProcess(stale));
        const uint32_t started = app.GetStartedMonitorID();
        ASSERT_NE(started, 0u);
        EXPECT_NE(started, static_cast<uint32_t>(stale));
        // Exactly one of our reporters remains, the one just started.
        EXPECT_EQ(yqos::FindOwnProcesses(YqApplication::kReporterName),
                  std::vector<pid_t>{static_cast<pid_t>(started)});

        app.StopMonitor();
        EXPECT_FALSE(yqos::IsOwnProcess(static_cast<pid_t>(started)));
        EXPECT_TRUE(yqos::FindOwnProcesses(YqApplication::kReporterName).empty());
    }
    EXPECT_TRUE(yqos::IsOwnProcess(other)) << "nothing else is ever ended";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// Starts a sleeping child of ours under exactly the given id (the kernel
// allows choosing it to a privileged caller); 0 when that is not possible.
pid_t SpawnSleeperWithId(pid_t id) {
    // clone3 with set_tid asks for this one id; SIGCHLD as the exit signal lets waitpid reap the
    // child. The child runs sleep, exiting 127 if exec fails, and a failed clone returns 0 with
    // errno set for the caller.
    pid_t wanted = id;
    clone_args args;
    std::memset(&args, 0, sizeof args);
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(&wanted);
    args.set_tid_size = 1;
    const long pid = syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0) {
        char sleep[] = "/bin/sleep";
        char seconds[] = "30";
        char *argv[] = {sleep, seconds, nullptr};
        execv(sleep, argv);
        _exit(127);
    }
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

TEST_F(StartupFixture, StopMonitorNeverReachesAProcessThatReusedTheReporterId) {
    YqApplication app;
    app.StartMonitor();
    const auto reporter = static_cast<pid_t>(app.GetStartedMonitorID());
    ASSERT_NE(reporter, 0);
    // The reporter is killed behind the monitor's back, so its id can be freed and taken by
    // another process.
    ASSERT_EQ(kill(reporter, SIGKILL), 0);
    // The watcher collects the ended reporter; then its id is free.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls up to 30 seconds for the /proc entry to vanish, which happens only once the watcher
    // has reaped the reporter.
    while (fs::exists("/proc/" + std::to_string(reporter)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(fs::exists("/proc/" + std::to_string(reporter))) << "the watcher did not collect the reporter";
    const pid_t other = SpawnSleeperWithId(reporter);
    if (other == 0) {
        // The monitor is stopped before skipping, so its watcher does not outlive the test body.
        app.StopMonitor();
        GTEST_SKIP() << "cannot start a process under a chosen id here: " << std::strerror(errno);
    }
    ASSERT_EQ(other, reporter);

    // StopMonitor must leave alone the process that now holds the old reporter id.
    app.StopMonitor();
    EXPECT_TRUE(yqos::IsOwnProcess(other)) << "the process now holding the old id was ended";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

// Destroying the application with the monitor still running must stop and join its watcher thread.
TEST_F(StartupFixture, DestroyingWithoutStopJoinsTheWatcher) {
    {
        YqApplication app;
        app.StartMonitor();
        ASSERT_NE(app.GetStartedMonitorID(), 0u);
    } // the watcher thread is stopped and joined here, not destroyed running
    SUCCEED();
}

TEST(YqApplicationDump, MinidumpWritesItsLine) {
    YqApplication app;
    YqDumpCallback *callback = &app;
    testing::internal::CaptureStdout();
    // Minidump prints one fixed line to standard output whatever the folder and file name.
    callback->Minidump("/tmp", "x.dmp", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dump success..\n");
    app.DPIMonitor();
}
