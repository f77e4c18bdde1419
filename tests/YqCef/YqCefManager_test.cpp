// The engine manager on the stand-in engine: start-up answers, switches in
// every child, the debugging port, shut-down and cookies.
#include "BrowserEngineControl.h"
#include "CefTestSupport.h"
#include "TempDir.h"
#include "YqCefConfig.h"
#include "YqCefManager.h"
#include "cef_command_line.h"
#include "cef_cookie.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

// The process environment, copied after the child's own variables in EngineChildSeesFalse.
extern char **environ;

namespace {

// This program's own argument vector, read back from /proc.
struct OwnArgs {
    // /proc/self/cmdline holds each argument followed by a NUL. Each find yields one word, and
    // start then moves past that NUL, so "prog\0-x\0" gives the words "prog" and "-x".
    OwnArgs() {
        const std::string text = cef_test::ReadFile("/proc/self/cmdline");
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\0', start);
            words.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // argv points into the strings held in words, so words must not grow or be reassigned
        // after this loop or the pointers would dangle. The trailing null follows the C rule that
        // argv[argc] is null, and argc() leaves it out.
        for (auto &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    std::vector<std::string> words;
    std::vector<char *> argv;
};

// Socket inodes of this process's LISTEN entries in /proc/net/tcp, as
// "local-address:port".
std::set<std::string> OwnListeners() {
    // Each open fd whose link reads socket:[N] contributes N. substr(8, size - 9) drops the eight
    // characters of "socket:[" and the closing bracket.
    std::set<std::string> inodes;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    std::set<std::string> listeners;
    // Both the IPv4 and IPv6 tables are read, and the first getline skips each header row. Fields
    // split on whitespace, and the tenth is the inode. State 0A is the kernel's LISTEN state. Only
    // sockets among this process's own fds are kept, each as its local address and port in hex.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(cef_test::ReadFile(table));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            if (state == "0A" && inodes.count(inode) != 0) {
                listeners.insert(local);
            }
        }
    }
    return listeners;
}

// A free loopback port that fits the configuration's signed 16 bits (the
// kernel's own picks lie above 32767).
int FreeLoopbackPort() {
    // Candidates run from 20000 to 31999 because the offset is taken modulo 12000. The start
    // shifts with pid*7, so parallel test processes tend to try different ports; with pid 1000 the
    // first candidate is 20000 + 7000 = 27000. A port counts as free if a loopback bind succeeds,
    // and the socket is closed at once so the engine can bind it. After 2000 failures the function
    // returns 0, which the caller asserts against.
    for (int i = 0; i < 2000; ++i) {
        const int port = 20000 + (getpid() * 7 + i) % 12000;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            return port;
        }
    }
    return 0;
}

class YqCefManagerTest : public testing::Test {
protected:
    // The manager is a process-wide instance, so every test resets BrowserEngineControl and hands
    // the manager a fresh configuration. YQ_BROWSER_ARGV_DIR names the temp dir, the same
    // directory later passed to cef_test::ChildArgs to read back a child's arguments. The log file
    // also goes there.
    void SetUp() override {
        cef_test::QtApp();
        BrowserEngineControl::Reset();
        setenv("YQ_BROWSER_ARGV_DIR", m_dir.str().c_str(), 1);
        m_config.setBrowserSubProcessPath(QString::fromStdString(cef_test::TestChildPath()));
        m_config.SetCefLogFilePath(QString::fromStdString((m_dir.path() / "cef.log").string()));
        Manager()->SetCefConfig(&m_config);
    }
    // Stopping the manager and dropping the configuration here keeps one test's engine or config
    // from reaching the next. m_config is destroyed after this, so the manager must not keep
    // pointing at it.
    void TearDown() override {
        Manager()->UnInitialize();
        Manager()->SetCefConfig(nullptr);
        BrowserEngineControl::Reset();
    }
    static YqCefManager *Manager() { return YqCefManager::GetInstance(); }
    // Passes this test program's real argc and argv, as a real main would.
    bool Start() { return Manager()->Initialize(m_args.argc(), m_args.argv.data()); }

    TempDir m_dir;
    YqCefConfig m_config;
    OwnArgs m_args;
};

} // namespace

// Without a configuration, Initialize returns false before the engine's initialize is reached, but
// the high-DPI call has already been made once.
TEST_F(YqCefManagerTest, NoConfigurationGivesFalse) {
    Manager()->SetCefConfig(nullptr);
    EXPECT_EQ(nullptr, Manager()->GetCefConfig());
    EXPECT_FALSE(Start());
    EXPECT_EQ(1, BrowserEngineControl::HighDpiCalls()) << "high-DPI support is enabled all the same";
    EXPECT_EQ(0, BrowserEngineControl::InitializeCalls());
    EXPECT_FALSE(BrowserEngineControl::IsRunning());
}

// Run by the next test as the engine's utility child of itself.
TEST_F(YqCefManagerTest, RunAsEngineChild) {
    // The result file receives whether Start succeeded and the number of engine initialize calls,
    // for the parent test to read.
    const char *result = std::getenv("YQ_CEF_CHILD_RESULT");
    if (result == nullptr) {
        GTEST_SKIP() << "only as a child";
    }
    const bool started = Start();
    std::ofstream(result) << (started ? "true" : "false") << " " << BrowserEngineControl::InitializeCalls();
}

// Spawns this same test binary, filtered to RunAsEngineChild and given --type=utility, the switch
// that marks an engine child. The two variables go before the inherited environment so that an
// in-order lookup finds them first, and offscreen lets Qt start without a display. The child must
// exit with 0 and report "false 0": Initialize returned false and the engine was never
// initialized.
TEST_F(YqCefManagerTest, EngineChildSeesFalse) {
    const std::string result = (m_dir.path() / "child.result").string();
    const std::string self = yqos::CurrentExecutablePath();
    std::vector<std::string> words = {self, "--gtest_filter=YqCefManagerTest.RunAsEngineChild", "--type=utility"};
    std::vector<char *> argv;
    for (auto &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = {"YQ_CEF_CHILD_RESULT=" + result, "QT_QPA_PLATFORM=offscreen"};
    for (char **e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    std::vector<char *> envp;
    for (auto &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("false 0", cef_test::ReadFile(result)) << "a child never starts the engine";
}

// A refused engine initialize still counts as one call. UnInitialize after the refusal does no
// pump work. Clearing the refusal then lets Start succeed, so a failed start leaves the manager
// able to try again.
TEST_F(YqCefManagerTest, RefusalGivesFalseAndNothingToStop) {
    BrowserEngineControl::SetRefuseInitialize(true);
    EXPECT_FALSE(Start());
    EXPECT_EQ(1, BrowserEngineControl::InitializeCalls());
    const int work = BrowserEngineControl::WorkCount();
    Manager()->UnInitialize();
    EXPECT_EQ(work, BrowserEngineControl::WorkCount()) << "nothing to stop";
    BrowserEngineControl::SetRefuseInitialize(false);
    EXPECT_TRUE(Start()) << "a later start still works";
}

// A later call for the same name overrides an earlier one, so yq-x ends bare and yq-y ends as
// yq-y=2. Switches with empty names and the empty-valued yq-empty are absent from the children's
// expected switches. A switch added after Start never reaches them. A second Start on a running
// engine returns false.
TEST_F(YqCefManagerTest, SwitchesReachTheBrowserAndEveryChild) {
    m_config.addCommandLineSwitchWithValue("yq-x", "1");
    m_config.addCommandLineSwitch("yq-x"); // loses its value
    m_config.addCommandLineSwitch("yq-y");
    m_config.addCommandLineSwitchWithValue("yq-y", "2"); // gains one
    m_config.addCommandLineSwitchWithValue("yq-valued", "v w");
    m_config.addCommandLineSwitch("");
    m_config.addCommandLineSwitchWithValue("yq-empty", "");
    m_config.addCommandLineSwitchWithValue("", "lost");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Start()) << "a second start";
    m_config.addCommandLineSwitch("yq-too-late");

    // These are the settings passed to the engine: an external message pump, no multi-threaded
    // loop, no sandbox, and debugging port 0 when none is configured.
    const cef_settings_t settings = BrowserEngineControl::LastSettings();
    EXPECT_EQ(1, settings.external_message_pump);
    EXPECT_EQ(0, settings.multi_threaded_message_loop);
    EXPECT_EQ(1, settings.no_sandbox);
    EXPECT_EQ(0, settings.remote_debugging_port);
    EXPECT_EQ(m_config.GetCefLogFilePath().toStdString(), settings.log_file.ToString());

    CefRefPtr<CefCommandLine> own = CefCommandLine::GetGlobalCommandLine();
    ASSERT_NE(nullptr, own.get());
    EXPECT_TRUE(own->HasSwitch("yq-x"));
    EXPECT_EQ("v w", own->GetSwitchValue("yq-valued").ToString());

    // One child already exists after Start, and launching a renderer makes two. Each must receive
    // the same switches apart from --type. args[0], the program path, is skipped, and a multiset
    // compares the rest regardless of order while still counting repeats.
    ASSERT_GT(BrowserEngineControl::LaunchChild("renderer"), 0);
    const auto children = BrowserEngineControl::Children();
    ASSERT_EQ(2u, children.size());
    for (const auto &child : children) {
        const std::vector<std::string> args = cef_test::ChildArgs(m_dir.path(), child.pid);
        ASSERT_FALSE(args.empty()) << child.type;
        const std::multiset<std::string> got(args.begin() + 1, args.end());
        const std::multiset<std::string> expected = {"--yq-x",
                                                     "--yq-y=2",
                                                     "--yq-valued=v w",
                                                     "--parent_pid=" + std::to_string(getpid()),
                                                     "--bridge-obj-name=CefViewClient",
                                                     "--type=" + child.type,
                                                     "--yq-channel-fd=3",
                                                     "--log-file=" + m_config.GetCefLogFilePath().toStdString(),
                                                     "--log-severity=0"};
        EXPECT_EQ(expected, got) << child.type;
        // The program's own switches come before the engine's.
        const auto type = std::find(args.begin(), args.end(), "--type=" + child.type);
        const auto parent = std::find(args.begin(), args.end(), "--parent_pid=" + std::to_string(getpid()));
        EXPECT_LT(parent, type);
    }
}

// Only one child exists right after Start, so its arguments alone are checked. The configured
// bridge name must appear there exactly once.
TEST_F(YqCefManagerTest, NamedBridgeObjectReachesChildren) {
    m_config.setBridgeObjectName("RaRuzuDER");
    ASSERT_TRUE(Start());
    const auto children = BrowserEngineControl::Children();
    ASSERT_EQ(1u, children.size());
    const auto args = cef_test::ChildArgs(m_dir.path(), children[0].pid);
    EXPECT_EQ(1, std::count(args.begin(), args.end(), "--bridge-obj-name=RaRuzuDER"));
}

// Listeners are compared against the set taken before any start, so sockets this process already
// held don't count. With no port or -1, no new listener may appear. With a configured port,
// exactly one new listener must appear, and only on 127.0.0.1.
TEST_F(YqCefManagerTest, DebuggingPortOnlyWhenConfiguredAndOnLoopback) {
    const std::set<std::string> before = OwnListeners();
    ASSERT_TRUE(Start());
    EXPECT_EQ(before, OwnListeners()) << "no port by default";
    Manager()->UnInitialize();

    m_config.setRemoteDebuggingPort(short(-1));
    ASSERT_TRUE(Start());
    EXPECT_EQ(before, OwnListeners()) << "a negative port opens none";
    Manager()->UnInitialize();

    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    m_config.setRemoteDebuggingPort(short(port));
    ASSERT_TRUE(Start());
    std::set<std::string> added;
    for (const auto &listener : OwnListeners()) {
        if (before.count(listener) == 0) {
            added.insert(listener);
        }
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "0100007F:%04X", unsigned(uint16_t(port)));
    EXPECT_EQ(std::set<std::string>{expected}, added);
}

// Before stopping, the pump must have worked the engine more than twice, all on this thread.
// UnInitialize must keep pumping for at least 300 ms and at least 10 more work calls before
// shutting down. Afterwards the engine is stopped, its child processes are gone, and no work
// happens over 150 ms of spinning. The log must hold both the start and the shutdown lines.
TEST_F(YqCefManagerTest, UnInitializeWorksTheLoopThenStopsEverything) {
    ASSERT_TRUE(Start());
    // The pump works the engine from the Qt loop, on this thread.
    const int work = BrowserEngineControl::WorkCount();
    ASSERT_TRUE(cef_test::SpinUntil([&] { return BrowserEngineControl::WorkCount() > work + 2; }));
    EXPECT_EQ(0, BrowserEngineControl::WorkOffUiThreadCount());
    const auto children = BrowserEngineControl::Children();

    QElapsedTimer timer;
    timer.start();
    const int beforeStop = BrowserEngineControl::WorkCount();
    Manager()->UnInitialize();
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_GE(BrowserEngineControl::WorkCount(), beforeStop + 10);
    EXPECT_FALSE(BrowserEngineControl::IsRunning());
    for (const auto &child : children) {
        EXPECT_FALSE(yqos::IsOwnProcess(child.pid));
    }
    // The pump's timer does not run on.
    const int stopped = BrowserEngineControl::WorkCount();
    QElapsedTimer idle;
    idle.start();
    cef_test::SpinUntil([&] { return idle.elapsed() > 150; });
    EXPECT_EQ(stopped, BrowserEngineControl::WorkCount());
    const std::string log = cef_test::ReadFile(m_config.GetCefLogFilePath().toStdString());
    EXPECT_NE(std::string::npos, log.find("[yqcef] engine initialized"));
    EXPECT_NE(std::string::npos, log.find("[yqcef] engine shutting down"));
}

// Before Start, adding and deleting cookies both return false. A cookie's secure flag follows the
// scheme of its URL: the https cookie is secure, the http one is not, and an unparsable URL is
// refused. Cookie writes finish asynchronously, so WaitIoIdle must come before the store is read.
// Cookies keep insertion order, carry no path or expiry, and are neither httponly nor given a
// same-site mode. Deleting by URL and name removes only sid.
TEST_F(YqCefManagerTest, CookiesTravelOnlyOverTheSchemeTheyCameWith) {
    EXPECT_FALSE(Manager()->AddCookie("sid", "1", "h5.yq.localhost", "https://h5.yq.localhost/"));
    EXPECT_FALSE(Manager()->DeleteCookie("https://h5.yq.localhost/", "sid"));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Manager()->AddCookie("sid", "1", "h5.yq.localhost", "https://h5.yq.localhost/"));
    EXPECT_TRUE(Manager()->AddCookie("lang", "zh", "h5.yq.localhost", "http://h5.yq.localhost/"));
    EXPECT_FALSE(Manager()->AddCookie("bad", "1", "", "not a url"));
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
    const auto cookies = BrowserEngineControl::Cookies();
    ASSERT_EQ(2u, cookies.size());
    EXPECT_EQ("sid", cookies[0].name.ToString());
    EXPECT_EQ("1", cookies[0].value.ToString());
    EXPECT_EQ("h5.yq.localhost", cookies[0].domain.ToString());
    EXPECT_EQ(1, cookies[0].secure);
    EXPECT_EQ(0, cookies[1].secure);
    for (const auto &cookie : cookies) {
        EXPECT_TRUE(cookie.path.empty());
        EXPECT_EQ(0, cookie.has_expires);
        EXPECT_EQ(0, cookie.httponly);
        EXPECT_EQ(CEF_COOKIE_SAME_SITE_UNSPECIFIED, cookie.same_site);
    }
    EXPECT_EQ(2u, CefCookiesForUrl("https://h5.yq.localhost/x").size());
    EXPECT_EQ(1u, CefCookiesForUrl("http://h5.yq.localhost/x").size()) << "the https cookie stays off http";
    EXPECT_TRUE(Manager()->DeleteCookie("https://h5.yq.localhost/", "sid"));
    ASSERT_TRUE(BrowserEngineControl::WaitIoIdle());
    ASSERT_EQ(1u, BrowserEngineControl::Cookies().size());
    EXPECT_EQ("lang", BrowserEngineControl::Cookies()[0].name.ToString());
}

// This works without Start. The list length is read first because the manager instance outlives
// each test. Duplicate entries, an empty path and a negative priority are all appended at the end,
// in call order.
TEST_F(YqCefManagerTest, FolderMappingsKeepEveryEntryInOrder) {
    const int before = Manager()->folderResourceMappingList().size();
    Manager()->addLocalFolderResource("/srv/a", "https://h5.yq.localhost/", 1);
    Manager()->addLocalFolderResource("/srv/a", "https://h5.yq.localhost/", 1);
    Manager()->addLocalFolderResource("", "", -3);
    const auto &list = Manager()->folderResourceMappingList();
    ASSERT_EQ(before + 3, list.size());
    EXPECT_EQ("/srv/a", list[before + 1].path.toStdString());
    EXPECT_EQ(-3, list[before + 2].priority);
}
