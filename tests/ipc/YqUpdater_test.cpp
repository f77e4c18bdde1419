#include "IpcTestEnv.h"
#include "OpenWatch.h"
#include "UpdatePackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace yqipctest;
namespace fs = std::filesystem;

namespace {

constexpr int kCrashed = 86;
constexpr char kExitSeam[] = "YQ_UPDATER_TEST_EXIT_AFTER_STEP";
constexpr char kStopSeam[] = "YQ_UPDATER_TEST_STOP_AFTER_STEP";
constexpr char kLockWaitSeam[] = "YQ_UPDATER_TEST_LOCK_WAIT_MS";

// Over ResetInstall's files: a new a.txt that runs, a b.txt made without a
// Unix mode (keeps 0755) and a file in a new folder.
std::vector<ZipEntry> CrashPackage() {
    return {{"a.txt", "new a", false, 0100755}, {"b.txt", "new b", false, 0, false}, {"d/c.txt", "new c"}};
}

// Ends a child the test started if the test leaves before it is collected,
// so that no run stays stopped behind it.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : m_pid(pid) {}
    ~ChildGuard() {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildGuard(const ChildGuard &) = delete;
    ChildGuard &operator=(const ChildGuard &) = delete;

private:
    pid_t m_pid;
};

// Waits (bounded) until our child pid has stopped.
bool WaitStopped(pid_t pid) {
    return WaitUntil([pid] {
        int status = 0;
        return waitpid(pid, &status, WUNTRACED | WNOHANG) == pid && WIFSTOPPED(status);
    });
}

// An installed client: <root>/app/bin/{YqUpdater, Mivora} and an older
// file in <root>/app, the target of the update.
class UpdaterFixture : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(BinFolder());
        fs::copy_file(BinDir() + "/YqUpdater", BinFolder() / "YqUpdater");
        WriteFile(AppFolder() / "top.txt", "old top");
        m_env.SetBasic("UpdaterRetryDelayMs", "20");
        setenv("YQ_TEST_CHILD_OUT", StartMark().c_str(), 1);
    }
    void TearDown() override { unsetenv("YQ_TEST_CHILD_OUT"); }

    void InstallClient() { fs::copy_file(BinDir() + "/YqTestChild", BinFolder() / "Mivora"); }
    // Starts the updater with its output in out and the client it starts
    // writing startMark; seam, when given, is set to value for this run.
    pid_t StartUpdater(const fs::path &out, const std::string &startMark, const char *seam = nullptr, int value = -1) {
        setenv("YQ_TEST_CHILD_OUT", startMark.c_str(), 1);
        if (seam != nullptr) {
            setenv(seam, std::to_string(value).c_str(), 1);
        }
        const pid_t pid = SpawnCaptured((BinFolder() / "YqUpdater").string(), out.string());
        if (seam != nullptr) {
            unsetenv(seam);
        }
        setenv("YQ_TEST_CHILD_OUT", StartMark().c_str(), 1);
        return pid;
    }
    // With crashAfterStep the updater ends as if killed after that many
    // changes to the install (exit code kCrashed).
    int RunUpdater(int crashAfterStep = -1) {
        fs::remove(StartMark());
        const pid_t pid = crashAfterStep >= 0 ? StartUpdater(Output(), StartMark(), kExitSeam, crashAfterStep)
                                              : StartUpdater(Output(), StartMark());
        const int code = pid > 0 ? WaitExit(pid) : -2000;
        if (code == 0) {
            // The run started the client: it has written its mark before the
            // test looks at the folders, and writes nothing after.
            ClientStarted();
        }
        return code;
    }
    bool ClientStarted() {
        return WaitUntil([this] { return fs::exists(StartMark()); }, 30000);
    }

    fs::path AppFolder() const { return m_env.Root() / "app"; }
    fs::path BinFolder() const { return AppFolder() / "bin"; }
    fs::path Package() const { return m_env.ConfigHome() / "Mivora/update.zip"; }
    fs::path Output() const { return m_env.Root() / "updater.out"; }
    std::string StartMark() const { return (m_env.Root() / "client-started").string(); }

    // The install the crash tests update: beside top.txt, a.txt (0644) and
    // b.txt (0755); any other file or folder goes.
    void ResetInstall() {
        for (const auto &item : fs::directory_iterator(AppFolder())) {
            if (item.path() != BinFolder()) {
                fs::remove_all(item.path());
            }
        }
        WriteFile(AppFolder() / "top.txt", "old top");
        WriteFile(AppFolder() / "a.txt", "old a");
        WriteFile(AppFolder() / "b.txt", "old b");
        chmod((AppFolder() / "a.txt").c_str(), 0644);
        chmod((AppFolder() / "b.txt").c_str(), 0755);
    }
    // The client installed, the crash package made outside the install and
    // the install reset; returns the package, kept for the test's length.
    fs::path PrepareCrashPackage() {
        InstallClient();
        const fs::path package = m_packageFolder.path() / "update.zip";
        MakeZip(package, CrashPackage());
        ResetInstall();
        return package;
    }
    // The install reset and updated with package, the updater ended as if
    // killed after k changes; the package stays in place.
    int InterruptUpdate(const fs::path &package, int k) {
        ResetInstall();
        fs::copy_file(package, Package(), fs::copy_options::overwrite_existing);
        return RunUpdater(k);
    }
    // The same, the package then taken away.
    int InterruptUpdateWithoutPackage(const fs::path &package, int k) {
        const int code = InterruptUpdate(package, k);
        fs::remove(Package());
        return code;
    }
    // The staging folders in the install.
    std::vector<fs::path> StagingFolders() const {
        std::vector<fs::path> folders;
        for (const auto &item : fs::directory_iterator(AppFolder())) {
            if (item.is_directory() && item.path().filename().string().rfind(".update\\", 0) == 0) {
                folders.push_back(item.path());
            }
        }
        return folders;
    }
    bool HasJournal() const {
        const auto folders = StagingFolders();
        return std::any_of(folders.begin(), folders.end(), [](const fs::path &f) { return fs::exists(f / "journal"); });
    }
    // Right after a crash: each installed file is there, old or new, and a
    // staging folder keeps its journal only while it keeps all else.
    void ExpectNothingLost() const {
        const std::string a = ReadFile(AppFolder() / "a.txt");
        const std::string b = ReadFile(AppFolder() / "b.txt");
        EXPECT_TRUE(a == "old a" || a == "new a") << a;
        EXPECT_TRUE(b == "old b" || b == "new b") << b;
        EXPECT_EQ("old top", ReadFile(AppFolder() / "top.txt"));
        for (const auto &folder : StagingFolders()) {
            if (fs::exists(folder / "journal")) {
                EXPECT_TRUE(fs::is_directory(folder / "files") && fs::is_directory(folder / "replaced")) << folder;
            }
        }
        EXPECT_EQ(std::vector<std::string>{}, StrayInParent());
    }
    // What the updater left in the install's parent besides the install.
    std::vector<std::string> StrayInParent() const {
        std::vector<std::string> stray;
        for (const auto &item : fs::directory_iterator(m_env.Root())) {
            const std::string name = item.path().filename().string();
            if (name != "app" && name != "config" && name != "home" && name != "run" && name != "updater.out" &&
                name != "client-started") {
                stray.push_back(name);
            }
        }
        return stray;
    }

    HelperEnv m_env;
    TempDir m_packageFolder;
};

} // namespace

TEST_F(UpdaterFixture, InstallsAGoodPackageAndStartsTheClient) {
    InstallClient();
    MakeZip(Package(), {{"top.txt", "new top"}, {"d1/", ""}, {"d1/d2/deep.txt", "deep"}, {"w1\\win.txt", "win"}});
    EXPECT_EQ(0, RunUpdater()) << ReadFile(Output());
    EXPECT_EQ("new top", ReadFile(AppFolder() / "top.txt"));
    EXPECT_EQ("deep", ReadFile(AppFolder() / "d1/d2/deep.txt"));
    EXPECT_EQ("win", ReadFile(AppFolder() / "w1/win.txt"));
    EXPECT_TRUE(ClientStarted());
    EXPECT_TRUE(fs::exists(Package()));
    EXPECT_EQ(1, CountOf(ReadFile(Output()), "UnPackZipToPath, success(1)"));
}

TEST_F(UpdaterFixture, MaliciousEntriesWriteNothing) {
    InstallClient();
    const std::vector<ZipEntry> bad = {
        {"../evil", "x"},       {"/abs/evil", "x"}, {"a/../../evil", "x"},       {"a\\..\\evil", "x"},
        {"link", "/etc", true}, {"a//b", "x"},      {"top.txt/../../evil", "x"},
    };
    for (const auto &entry : bad) {
        SCOPED_TRACE(entry.name);
        fs::remove(StartMark());
        // A good entry first: it must not be written either.
        MakeZip(Package(), {{"fresh.txt", "fresh"}, {"top.txt", "replaced"}, entry});
        const auto before = Snapshot(m_env.Root());
        EXPECT_EQ(0, RunUpdater());
        EXPECT_TRUE(ClientStarted());
        fs::remove(StartMark());
        fs::remove(Output());
        EXPECT_EQ(before, Snapshot(m_env.Root()));
        EXPECT_FALSE(fs::exists(m_env.Root() / "evil"));
        EXPECT_FALSE(fs::exists(AppFolder() / "fresh.txt"));
        EXPECT_EQ("old top", ReadFile(AppFolder() / "top.txt"));
    }
}

// Packages that must not go in: the target stays exactly as it was, with
// none of the package's good entries and no staging folder beside it.
TEST_F(UpdaterFixture, BadPackagesLeaveTheTargetAsItWas) {
    InstallClient();
    fs::create_directories(AppFolder() / "taken");
    const ZipEntry zeros{"zeros.bin", "", false, 0, true, Zeros(64u << 20, 16)};
    ASSERT_LT(zeros.raw->bytes.size(), zeros.raw->declaredSize / 1000); // 1 GiB from about 1 MB
    // 2.4 GiB in entries that each stay below the size where expansion is judged.
    const RawData part = Zeros(60u << 20, 1);
    std::vector<ZipEntry> over2GiB;
    for (int i = 0; i < 40; ++i) {
        over2GiB.push_back({"part" + std::to_string(i), "", false, 0, true, part});
    }
    const std::vector<std::pair<std::string, std::vector<ZipEntry>>> cases = {
        {"a failing middle entry", {{"a", "file"}, {"a/b", "below a file"}}},
        {"1 GiB of zeros", {zeros}},
        {"data past the declared size", {MisSizedEntry("long.txt", std::string(100, 'a'), 10)}},
        {"data short of the declared size", {MisSizedEntry("short.txt", std::string(10, 'a'), 100)}},
        {"wrong checksum", {{"crc.txt", "", false, 0, true, RawData{Deflate("hello"), 5, Crc("hello") ^ 1}}}},
        {"wrong checksum, stored", {{"crc.txt", "", false, 0, true, RawData{"hello", 5, Crc("hello") ^ 1, 0}}}},
        {"over 2 GiB declared", over2GiB},
        {"a file where a folder is installed", {{"taken", "file"}}},
    };
    for (const auto &[name, entries] : cases) {
        SCOPED_TRACE(name);
        std::vector<ZipEntry> package = {{"fresh.txt", "fresh"}, {"top.txt", "replaced"}};
        package.insert(package.end(), entries.begin(), entries.end());
        package.push_back({"after.txt", "after"});
        MakeZip(Package(), package);
        const auto before = Snapshot(m_env.Root());
        EXPECT_EQ(0, RunUpdater());
        EXPECT_TRUE(ClientStarted());
        EXPECT_EQ(5, CountOf(ReadFile(Output()), "UnPackZipToPath, success(0)")) << ReadFile(Output());
        fs::remove(StartMark());
        fs::remove(Output());
        ASSERT_EQ(before, Snapshot(m_env.Root()));
    }
}

// The owner's execute bit comes from the entry's Unix mode, never more than
// 0755; an entry made without one keeps the mode of the file it replaces.
TEST_F(UpdaterFixture, RunBitsFollowTheEntry) {
    InstallClient();
    WriteFile(AppFolder() / "tools/was-run", "old");
    WriteFile(AppFolder() / "tools/was-plain", "old");
    chmod((AppFolder() / "tools/was-run").c_str(), 0755);
    chmod((AppFolder() / "tools/was-plain").c_str(), 0644);
    WriteFile(AppFolder() / "tools/was-run-now-plain", "old");
    chmod((AppFolder() / "tools/was-run-now-plain").c_str(), 0755);
    const std::vector<std::pair<ZipEntry, bool>> cases = {
        {{"tools/run.sh", "#!/bin/sh\n", false, 0100755}, true},
        {{"tools/owner-only", "x", false, 0100700}, true},
        {{"tools/setuid", "x", false, 0104755}, true},
        {{"tools/everyone", "x", false, 0100777}, true},
        {{"tools/data.txt", "x", false, 0100644}, false},
        {{"tools/group-only", "x", false, 0100654}, false},
        {{"tools/was-run", "new", false, 0, false}, true},
        {{"tools/was-plain", "new", false, 0, false}, false},
        {{"tools/was-run-now-plain", "new", false, 0100644}, false},
        {{"tools/new-without-mode", "x", false, 0, false}, false},
    };
    std::vector<ZipEntry> package;
    for (const auto &[entry, executable] : cases) {
        package.push_back(entry);
    }
    MakeZip(Package(), package);
    EXPECT_EQ(0, RunUpdater());
    EXPECT_EQ(1, CountOf(ReadFile(Output()), "UnPackZipToPath, success(1)")) << ReadFile(Output());
    for (const auto &[entry, executable] : cases) {
        SCOPED_TRACE(entry.name);
        struct stat st {};
        ASSERT_EQ(0, stat((AppFolder() / entry.name).c_str(), &st));
        EXPECT_EQ(entry.content, ReadFile(AppFolder() / entry.name));
        EXPECT_EQ(executable, (st.st_mode & S_IXUSR) != 0);
        EXPECT_EQ(0u, st.st_mode & 07777 & ~(executable ? 0755u : 0644u));
    }
    EXPECT_EQ(std::vector<fs::path>{}, StagingFolders());
}

TEST_F(UpdaterFixture, NoPackageStillStartsTheClientAfterFiveAttempts) {
    InstallClient();
    EXPECT_EQ(0, RunUpdater());
    EXPECT_TRUE(ClientStarted());
    EXPECT_EQ(5, CountOf(ReadFile(Output()), "UnPackZipToPath failed, invalid file or dir"));
}

TEST_F(UpdaterFixture, MissingClientEndsAfterBoundedAttempts) {
    EXPECT_NE(0, RunUpdater());
    EXPECT_EQ(5, CountOf(ReadFile(Output()), "start client"));
}

// The updater ended as if killed after each change it makes to the
// install, k = 0, 1, ... until it runs through, its clean-up included.
// Right after the crash nothing is lost (ExpectNothingLost); the next start
// leaves one whole version without a staging folder, with or without the
// package waiting: the old one when the crash came before the journal was
// ready (k = 0), else the new one. Nothing is ever made beside the install.
TEST_F(UpdaterFixture, ACrashAtAnyStepLeavesOneWholeVersion) {
    const fs::path package = PrepareCrashPackage();
    const std::string oldView = View(AppFolder());
    fs::copy_file(package, Package());
    ASSERT_EQ(0, RunUpdater()) << ReadFile(Output());
    const std::string newView = View(AppFolder());
    ASSERT_NE(std::string::npos, newView.find("a.txt 493: new a\nb.txt 493: new b\n")) << newView;
    ASSERT_NE(std::string::npos, newView.find("d/c.txt 420: new c\n")) << newView;

    int crashes = 0;
    int midway = 0;
    int inCleanUp = 0;
    for (int k = 0; k < 64; ++k) {
        SCOPED_TRACE("crash after " + std::to_string(k) + " changes");
        const int code = InterruptUpdate(package, k);
        if (code == 0) {
            break; // no change left to crash after
        }
        ASSERT_EQ(kCrashed, code) << ReadFile(Output());
        ++crashes;
        ExpectNothingLost();
        const bool newA = ReadFile(AppFolder() / "a.txt") == "new a";
        midway += newA && ReadFile(AppFolder() / "b.txt") == "old b" ? 1 : 0;
        inCleanUp += newA && !HasJournal() ? 1 : 0;
        const std::string &expected = k == 0 ? oldView : newView;

        fs::remove(Package());
        EXPECT_EQ(0, RunUpdater());
        EXPECT_EQ(expected, View(AppFolder())) << ReadFile(Output());
        fs::copy_file(package, Package());
        EXPECT_EQ(0, RunUpdater());
        EXPECT_EQ(newView, View(AppFolder())) << ReadFile(Output());

        // Straight from the crash to a start with the package.
        ResetInstall();
        ASSERT_EQ(kCrashed, RunUpdater(k));
        EXPECT_EQ(0, RunUpdater());
        EXPECT_EQ(newView, View(AppFolder())) << ReadFile(Output());
        EXPECT_EQ(std::vector<std::string>{}, StrayInParent());
    }
    EXPECT_GT(crashes, 3);
    EXPECT_LT(crashes, 64);
    EXPECT_GT(midway, 0);
    EXPECT_GT(inCleanUp, 1);
}

// A start that finishes an update interrupted after each of its changes
// (k), itself ended after each of its own (j = 0, 1, ... until it runs
// through): right after, nothing is lost; one more start leaves one whole
// version without a staging folder, the new one once the journal was ready.
TEST_F(UpdaterFixture, ACrashWhileFinishingAnUpdateLeavesOneWholeVersion) {
    m_env.SetBasic("UpdaterRetryDelayMs", "1");
    const fs::path package = PrepareCrashPackage();
    const std::string oldView = View(AppFolder());
    fs::copy_file(package, Package());
    ASSERT_EQ(0, RunUpdater()) << ReadFile(Output());
    const std::string newView = View(AppFolder());
    int recoveries = 0;
    for (int k = 0; InterruptUpdateWithoutPackage(package, k) == kCrashed; ++k) {
        const std::string &expected = k == 0 ? oldView : newView;
        for (int j = 0; j < 64; ++j) {
            SCOPED_TRACE("update ended after " + std::to_string(k) + " changes, its recovery after " +
                         std::to_string(j));
            if (j > 0) {
                ASSERT_EQ(kCrashed, InterruptUpdateWithoutPackage(package, k));
            }
            const int code = RunUpdater(j);
            if (code == 0) {
                EXPECT_EQ(expected, View(AppFolder())) << ReadFile(Output());
                break; // the recovery ran through
            }
            ASSERT_EQ(kCrashed, code) << ReadFile(Output());
            ++recoveries;
            ExpectNothingLost();
            EXPECT_EQ(0, RunUpdater());
            EXPECT_EQ(expected, View(AppFolder())) << ReadFile(Output());
        }
        ASSERT_LT(k, 64);
    }
    EXPECT_GT(recoveries, 20);
}

// An update whose taking back had begun after its last move (a failure
// syncing them, say) is taken back by the next start; that start ended
// after each of its changes, one more start leaves the old version whole.
TEST_F(UpdaterFixture, ACrashWhileTakingAnUpdateBackLeavesTheOldVersion) {
    m_env.SetBasic("UpdaterRetryDelayMs", "1");
    const fs::path package = PrepareCrashPackage();
    const std::string oldView = View(AppFolder());
    // The first change after which every file is in place.
    int lastMove = 1;
    for (; lastMove < 64; ++lastMove) {
        ASSERT_EQ(kCrashed, InterruptUpdate(package, lastMove));
        if (fs::exists(AppFolder() / "d/c.txt")) {
            break;
        }
    }
    ASSERT_TRUE(HasJournal());
    const auto interrupt = [&] {
        const int code = InterruptUpdateWithoutPackage(package, lastMove);
        const auto folders = StagingFolders();
        if (folders.size() == 1) {
            std::ofstream(folders[0] / "journal", std::ios::app) << "back\n";
        }
        return code == kCrashed && folders.size() == 1;
    };

    int steps = 0;
    for (int j = 0; j < 64; ++j) {
        SCOPED_TRACE("taking back ended after " + std::to_string(j) + " changes");
        ASSERT_TRUE(interrupt());
        const int code = RunUpdater(j);
        if (code == 0) {
            EXPECT_EQ(oldView, View(AppFolder())) << ReadFile(Output());
            break;
        }
        ASSERT_EQ(kCrashed, code) << ReadFile(Output());
        ++steps;
        ExpectNothingLost();
        EXPECT_EQ(0, RunUpdater());
        EXPECT_EQ(oldView, View(AppFolder())) << ReadFile(Output());
    }
    EXPECT_GT(steps, 4);
}

// A second run started while a first one is at work, stopped after one of
// its changes, waits for it and never opens its staging folder; after both,
// the new version is whole, run bits included.
TEST_F(UpdaterFixture, ASecondRunWaitsForTheFirst) {
    const fs::path package = PrepareCrashPackage();
    fs::copy_file(package, Package());
    ASSERT_EQ(0, RunUpdater()) << ReadFile(Output());
    const std::string newView = View(AppFolder());
    const fs::path secondOut = m_env.Root() / "second.out";
    const std::string secondMark = StartMark() + "-second";
    struct Hold {
        int step;
        const char *where;
        bool journal;
        const char *a;
    };
    const std::vector<Hold> holds = {
        {0, "files staged", false, "old a"},
        {1, "journal ready", true, "old a"},
        {6, "midway through the moves", true, "new a"},
        {11, "clean-up begun", false, "new a"},
    };
    for (const auto &hold : holds) {
        SCOPED_TRACE(hold.where);
        ResetInstall();
        fs::remove(StartMark());
        fs::remove(secondMark);
        const pid_t first = StartUpdater(Output(), StartMark(), kStopSeam, hold.step);
        const ChildGuard firstGuard(first);
        ASSERT_TRUE(WaitStopped(first)) << ReadFile(Output());
        const auto staging = StagingFolders();
        ASSERT_EQ(1u, staging.size());
        EXPECT_EQ(hold.journal, fs::exists(staging[0] / "journal"));
        EXPECT_EQ(hold.a, ReadFile(AppFolder() / "a.txt"));
        OpenWatch watch(staging[0].string());
        ASSERT_TRUE(watch.Watching());

        const pid_t second = StartUpdater(secondOut, secondMark);
        const ChildGuard secondGuard(second);
        ASSERT_TRUE(WaitUntil([&] {
            return ReadFile(secondOut).find("YqUpdater, waiting for another update run(") != std::string::npos;
        })) << ReadFile(secondOut);
        EXPECT_EQ(std::set<std::string>{}, watch.Opened());

        kill(first, SIGCONT);
        EXPECT_EQ(0, WaitExit(first)) << ReadFile(Output());
        EXPECT_EQ(0, WaitExit(second)) << ReadFile(secondOut);
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(StartMark()) && fs::exists(secondMark); }));
        EXPECT_EQ(newView, View(AppFolder())) << ReadFile(Output()) << ReadFile(secondOut);
        // Nor did it find the first's folder left over to finish.
        EXPECT_EQ(std::string::npos, ReadFile(secondOut).find(staging[0].filename().string())) << ReadFile(secondOut);
    }
}

// A second run that waits in vain for the first ends with 1: the first run
// finishes the update and starts the client, so the second touches neither.
TEST_F(UpdaterFixture, ASecondRunWhoseWaitRunsOutLeavesTheInstallAndTheClient) {
    const fs::path package = PrepareCrashPackage();
    fs::copy_file(package, Package());
    const fs::path secondOut = m_env.Root() / "second.out";
    const std::string secondMark = StartMark() + "-second";
    const pid_t first = StartUpdater(Output(), StartMark(), kStopSeam, 1); // held with its journal ready
    const ChildGuard firstGuard(first);
    ASSERT_TRUE(WaitStopped(first)) << ReadFile(Output());
    const auto staging = StagingFolders();
    ASSERT_EQ(1u, staging.size());
    const std::string held = View(AppFolder());
    OpenWatch watch(staging[0].string());
    ASSERT_TRUE(watch.Watching());

    const pid_t second = StartUpdater(secondOut, secondMark, kLockWaitSeam, 300);
    const ChildGuard secondGuard(second);
    EXPECT_EQ(1, WaitExit(second)) << ReadFile(secondOut);
    EXPECT_NE(std::string::npos, ReadFile(secondOut).find("YqUpdater, another update run still holds("))
        << ReadFile(secondOut);
    EXPECT_EQ(std::set<std::string>{}, watch.Opened()); // before the view below reads the files
    EXPECT_EQ(held, View(AppFolder()));
    EXPECT_TRUE(fs::exists(Package()));

    kill(first, SIGCONT);
    EXPECT_EQ(0, WaitExit(first)) << ReadFile(Output());
    EXPECT_TRUE(ClientStarted());
    // The first run's client has started after the second ended: one the
    // second had started would have written its mark by now.
    EXPECT_FALSE(fs::exists(secondMark));
}

// A run that cannot make its lock file cannot know whether another run is
// at work: it starts the client and changes nothing, not even a leftover
// of an update that a crash cut short.
TEST_F(UpdaterFixture, ARunWithoutItsLockFileOnlyStartsTheClient) {
    const fs::path package = PrepareCrashPackage();
    ASSERT_EQ(kCrashed, InterruptUpdate(package, 6)) << ReadFile(Output());
    ASSERT_EQ(1u, StagingFolders().size());
    fs::remove(AppFolder() / kUpdateLockName);
    fs::create_directory(AppFolder() / kUpdateLockName); // a folder in its place
    const std::string before = View(AppFolder());

    EXPECT_EQ(0, RunUpdater()) << ReadFile(Output());
    EXPECT_TRUE(ClientStarted());
    EXPECT_NE(std::string::npos, ReadFile(Output()).find("YqUpdater, no lock(")) << ReadFile(Output());
    EXPECT_EQ(before, View(AppFolder()));
    EXPECT_TRUE(fs::exists(Package()));
    EXPECT_EQ(ReadFile(package), ReadFile(Package()));
}

// An original that cannot go back over its path (a folder with a file in
// it took the place of the new file) stays in the staging folder and is
// logged; no package goes in meanwhile. Once the path is free, a later
// start puts the original back.
TEST_F(UpdaterFixture, AnOriginalThatCannotGoBackIsKept) {
    const fs::path package = PrepareCrashPackage();
    const std::string oldView = View(AppFolder());
    int k = 0;
    for (; k < 64; ++k) {
        ASSERT_EQ(kCrashed, InterruptUpdate(package, k));
        if (ReadFile(AppFolder() / "a.txt") == "new a") {
            break;
        }
    }
    ASSERT_EQ("old b", ReadFile(AppFolder() / "b.txt"));
    fs::remove(AppFolder() / "a.txt");
    WriteFile(AppFolder() / "a.txt/in-the-way", "x");

    EXPECT_EQ(0, RunUpdater());
    EXPECT_TRUE(ClientStarted());
    const std::string out = ReadFile(Output());
    EXPECT_NE(std::string::npos, out.find("UnPackZipToPath, could not take back(a.txt)")) << out;
    EXPECT_EQ(5, CountOf(out, "UnPackZipToPath failed, an interrupted update is not finished")) << out;
    std::vector<fs::path> kept;
    for (const auto &item : fs::recursive_directory_iterator(AppFolder())) {
        if (item.is_regular_file() && ReadFile(item.path()) == "old a") {
            kept.push_back(fs::relative(item.path(), AppFolder()));
        }
    }
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(0u, kept[0].string().rfind(".update", 0)) << kept[0];
    EXPECT_EQ("old b", ReadFile(AppFolder() / "b.txt"));
    EXPECT_FALSE(fs::exists(AppFolder() / "d"));

    fs::remove_all(AppFolder() / "a.txt");
    fs::remove(Package());
    EXPECT_EQ(0, RunUpdater());
    EXPECT_EQ(oldView, View(AppFolder())) << ReadFile(Output());
}

// A leftover whose journal names a path outside the install (not one this
// updater writes) is left as it is and logged; nothing outside changes.
TEST_F(UpdaterFixture, ALeftoverWithADamagedJournalIsKept) {
    InstallClient();
    const fs::path leftover = AppFolder() / ".update\\damage";
    WriteFile(leftover / "journal", "file 1 ../victim.txt\nready\n");
    WriteFile(leftover / "replaced/0", "not yours");
    WriteFile(m_env.Root() / "victim.txt", "mine");
    EXPECT_EQ(0, RunUpdater());
    EXPECT_EQ("mine", ReadFile(m_env.Root() / "victim.txt"));
    EXPECT_EQ("not yours", ReadFile(leftover / "replaced/0"));
    EXPECT_NE(std::string::npos, ReadFile(Output()).find("its journal is damaged")) << ReadFile(Output());
}

namespace {

// Starts path with stdout and stderr in outFile, unable to write where file
// modes forbid it: as root, without CAP_DAC_OVERRIDE (dropped from the
// bounding and inheritable sets, so the program does not get it back).
// The child exits with 77 when that cannot be done here.
pid_t SpawnBoundByModes(const std::string &path, const std::string &outFile) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 || syscall(SYS_capget, &header, data) != 0) {
                _exit(77);
            }
            data[0].inheritable = data[1].inheritable = 0;
            if (syscall(SYS_capset, &header, data) != 0) {
                _exit(77);
            }
        }
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}

} // namespace

// An install folder the user may write under a parent folder they may not
// (as under /opt) is updated: nothing is made beside it.
TEST_F(UpdaterFixture, AnInstallUnderAFolderItCannotWriteIsUpdated) {
    const fs::path parent = m_env.Root() / "opt";
    const fs::path bin = parent / "app/bin";
    fs::create_directories(bin);
    fs::copy_file(BinDir() + "/YqUpdater", bin / "YqUpdater");
    fs::copy_file(BinDir() + "/YqTestChild", bin / "Mivora");
    WriteFile(parent / "app/top.txt", "old top");
    MakeZip(Package(), {{"top.txt", "new top"}, {"d/new.txt", "new"}});
    chmod(parent.c_str(), 0555);
    const pid_t pid = SpawnBoundByModes((bin / "YqUpdater").string(), Output().string());
    const int code = pid > 0 ? WaitExit(pid) : -2000;
    chmod(parent.c_str(), 0755);
    if (code == 77) {
        GTEST_SKIP() << "running as root and CAP_DAC_OVERRIDE cannot be dropped here: no folder is unwritable";
    }
    EXPECT_EQ(0, code) << ReadFile(Output());
    EXPECT_EQ(1, CountOf(ReadFile(Output()), "UnPackZipToPath, success(1)")) << ReadFile(Output());
    EXPECT_EQ("new top", ReadFile(parent / "app/top.txt"));
    EXPECT_EQ("new", ReadFile(parent / "app/d/new.txt"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(parent), {}));
    EXPECT_TRUE(ClientStarted());
}
