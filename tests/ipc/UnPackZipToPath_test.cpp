#include "EntryName.h"
#include "FileHandle.h"
#include "IpcTestEnv.h"
#include "UnPackZipToPath.h"
#include "UpdatePackage.h"
#include "WriteAll.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace yqipctest;
namespace fs = std::filesystem;

TEST(UnPackZipToPath, EntryNameTable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.txt", true}, {"a/b/c.txt", true}, {"", false},     {"/abs", false},   {"\\abs", false},
        {"C:x", false},  {"..", false},       {"a/..", false}, {"a/./b", false},  {"a//b", false},
        {"a\\b", true},  {"..\\x", false},    {"a/b/", false}, {".hidden", true}, {"名字/文件.txt", true},
    };
    for (const auto &[name, safe] : cases) {
        EXPECT_EQ(safe, IsSafeEntryName(name)) << name;
    }
}

TEST(UnPackZipToPath, MissingOrDamagedPackageFails) {
    TempDir dir;
    EXPECT_FALSE(UnPackZipToPath((dir.path() / "none.zip").string(), dir.str(), ""));
    WriteFile(dir.path() / "bad.zip", "not a zip");
    EXPECT_FALSE(UnPackZipToPath((dir.path() / "bad.zip").string(), dir.str(), ""));
    EXPECT_FALSE(UnPackZipToPath((dir.path() / "bad.zip").string(), (dir.path() / "nowhere").string(), ""));
}

namespace {

// A mount namespace of our own, where mounts stay private; as another user
// than root through a user namespace of our own.
bool EnterPrivateMounts() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs body in a child process with mounts of its own, with its standard
// error in errFile; the child's exit code, 77 when no private mounts or
// small file system can be had here.
int InPrivateMounts(const fs::path &smallFs, const fs::path &errFile, const std::function<bool()> &body) {
    const pid_t child = fork();
    if (child == 0) {
        if (!EnterPrivateMounts() || mount("tmpfs", smallFs.c_str(), "tmpfs", 0, "size=2m") != 0) {
            _exit(77);
        }
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A package must fit in the target's free space, judged before anything is
// written: on a 2 MiB file system a 3 MiB package is refused as such, and a
// 512 KiB one goes in.
TEST(UnPackZipToPath, PackageOverTheFreeSpaceIsRefusedUnwritten) {
    TempDir dir;
    const fs::path small = dir.path() / "small";
    const fs::path log = dir.path() / "child.err";
    fs::create_directories(small);
    MakeZip(dir.path() / "fits.zip", {{"half.bin", std::string(512u << 10, 'a')}});
    MakeZip(dir.path() / "too-big.zip", {{"big.bin", std::string(3u << 20, 'b')}});
    const int code = InPrivateMounts(small, log, [&] {
        fs::create_directories(small / "app");
        const bool bigIn = UnPackZipToPath((dir.path() / "too-big.zip").string(), (small / "app").string(), "");
        const bool leftAlone = fs::is_empty(small / "app") && std::distance(fs::directory_iterator(small), {}) == 1;
        const bool fitsIn = UnPackZipToPath((dir.path() / "fits.zip").string(), (small / "app").string(), "");
        return !bigIn && leftAlone && fitsIn && fs::file_size(small / "app/half.bin") == (512u << 10);
    });
    if (code == 77) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(0, code) << ReadFile(log);
    EXPECT_NE(std::string::npos,
              ReadFile(log).find("UnPackZipToPath failed, package of 3145728 bytes exceeds the free space"))
        << ReadFile(log);
}

// A file that cannot be moved into place (here: onto another file system
// mounted inside the target) takes back the files moved and the folders
// made before it.
TEST(UnPackZipToPath, AFailedMoveTakesBackTheMovedFiles) {
    TempDir dir;
    TempDir logs;
    const fs::path app = dir.path() / "app";
    const fs::path log = logs.path() / "child.err";
    WriteFile(app / "top.txt", "old top");
    fs::create_directories(app / "mounted");
    MakeZip(dir.path() / "update.zip",
            {{"first.txt", "first"}, {"top.txt", "new top"}, {"made/deep.txt", "deep"}, {"mounted/x.txt", "x"}});
    const int code = InPrivateMounts(app / "mounted", log, [&] {
        const auto before = Snapshot(dir.path());
        const bool in = UnPackZipToPath((dir.path() / "update.zip").string(), app.string(), "");
        return !in && Snapshot(dir.path()) == before;
    });
    if (code == 77) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(0, code) << ReadFile(log);
    EXPECT_NE(std::string::npos, ReadFile(log).find("UnPackZipToPath, entry(mounted/x.txt) failed")) << ReadFile(log);
}

// The staging folder is on the target's own file system: an install folder
// that is a mount point of its own is updated, and nothing is made beside it.
TEST(UnPackZipToPath, AnInstallFolderThatIsAMountPointIsUpdated) {
    TempDir dir;
    TempDir logs;
    const fs::path app = dir.path() / "app";
    const fs::path log = logs.path() / "child.err";
    fs::create_directories(app);
    MakeZip(logs.path() / "update.zip", {{"top.txt", "new top"}, {"d/new.txt", "new"}});
    const int code = InPrivateMounts(app, log, [&] {
        WriteFile(app / "top.txt", "old top");
        const bool in = UnPackZipToPath((logs.path() / "update.zip").string(), app.string(), "");
        return in && ReadFile(app / "top.txt") == "new top" && ReadFile(app / "d/new.txt") == "new" &&
               std::distance(fs::directory_iterator(dir.path()), {}) == 1;
    });
    if (code == 77) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(0, code) << ReadFile(log);
}

namespace {

// Leaves the calling process without the capabilities that let root link
// or write files of other owners, so that it meets protected hard links as
// any user does.
bool DropOwnerOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int cap : {CAP_FOWNER, CAP_DAC_OVERRIDE}) {
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

// An installed file of another owner, which the kernel refuses to link
// (protected hard links), is kept aside by a copy: the package goes in,
// and one whose later entry cannot move gives the file back whole.
TEST(UnPackZipToPath, AFileOfAnotherOwnerIsKeptByACopy) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another owner";
    }
    TempDir dir;
    TempDir logs;
    const fs::path app = dir.path() / "app";
    const fs::path log = logs.path() / "child.err";
    WriteFile(app / "a.txt", "old a");
    ASSERT_EQ(0, chown((app / "a.txt").c_str(), 65534, 65534));
    fs::create_directories(app / "mounted");
    MakeZip(dir.path() / "failing.zip", {{"a.txt", "new a"}, {"mounted/x.txt", "x"}});
    MakeZip(dir.path() / "update.zip", {{"a.txt", "new a", false, 0755}});
    constexpr int kLinksAllowed = 78;
    const int code = InPrivateMounts(app / "mounted", log, [&] {
        if (!DropOwnerOverrides()) {
            return false;
        }
        if (link((app / "a.txt").c_str(), (dir.path() / "probe").c_str()) == 0 || errno != EPERM) {
            _exit(kLinksAllowed);
        }
        const bool failed = !UnPackZipToPath((dir.path() / "failing.zip").string(), app.string(), "");
        struct stat st {};
        const bool back = ReadFile(app / "a.txt") == "old a" && stat((app / "a.txt").c_str(), &st) == 0 &&
                          (st.st_mode & 0777) == 0644;
        const bool in = UnPackZipToPath((dir.path() / "update.zip").string(), app.string(), "");
        fprintf(stderr, "failed %d, back %d, in %d\n", failed, back, in);
        return failed && back && in && ReadFile(app / "a.txt") == "new a" &&
               std::distance(fs::directory_iterator(app), {}) == 2;
    });
    if (code == 77) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    if (code == kLinksAllowed) {
        GTEST_SKIP() << "protected hard links are off here (fs.protected_hardlinks)";
    }
    EXPECT_EQ(0, code) << ReadFile(log);
}

namespace {

using Files = std::map<std::string, std::string>;

// An update interrupted by a crash, made by hand: its journal's text, the
// install as the crash left it and what its staging folder holds
// ("files/..." staged, "replaced/<i>" kept originals).
struct Leftover {
    std::string journal;
    Files install;
    Files staging;
    std::vector<std::string> folders = {"files", "replaced"};
};

constexpr char kLeftoverName[] = ".update\\hand";

fs::path MakeLeftover(const fs::path &target, const Leftover &leftover) {
    for (const auto &[name, content] : leftover.install) {
        WriteFile(target / name, content);
    }
    const fs::path folder = target / kLeftoverName;
    for (const auto &name : leftover.folders) {
        fs::create_directories(folder / name);
    }
    WriteFile(folder / "journal", leftover.journal);
    for (const auto &[name, content] : leftover.staging) {
        WriteFile(folder / name, content);
    }
    return folder;
}

// The install's files, without any staging folder.
Files Installed(const fs::path &target) {
    Files files;
    for (const auto &[name, content] : Snapshot(target)) {
        if (name.rfind(".update\\", 0) != 0) {
            files[name] = content;
        }
    }
    return files;
}

// Runs body in a child process whose files cannot grow past limit bytes: a
// write past it fails (SIGXFSZ is ignored). The child's exit code.
// Runs body in a forked child, which exits with what body returns; the
// child's exit code (-1 when it did not exit).
int InChild(const std::function<int()> &body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WithFileSizeLimit(rlim_t limit, const std::function<bool()> &body) {
    return InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        return setrlimit(RLIMIT_FSIZE, &bound) == 0 && body() ? 0 : 1;
    });
}

} // namespace

// Which version a start leaves, read from the journal and from what is
// still staged and kept: an update is finished once its journal is ready
// unless something of it is lost or its taking back had begun; only whole
// lines of the journal count; a plan line this updater does not write keeps
// the leftover as it is.
TEST(UnPackZipToPath, ALeftoverIsFinishedOrTakenBackAsItsJournalSays) {
    const Files oldAB{{"a.txt", "old a"}, {"b.txt", "old b"}};
    const Files newAN{{"a.txt", "new a"}, {"b.txt", "old b"}, {"n.txt", "new n"}};
    const std::string plan = "file 1 a.txt\nfile 0 n.txt\nready\n";
    const Files stagedAN{{"files/a.txt", "new a"}, {"files/n.txt", "new n"}};
    struct Case {
        const char *name;
        Leftover leftover;
        bool finished; // what the start answers
        bool kept;     // the leftover stays
        Files after;
    };
    const std::vector<Case> cases = {
        {"ready, nothing moved", {plan, oldAB, stagedAN}, true, false, newAN},
        {"ready, an original kept before the crash",
         {plan, oldAB, {{"files/a.txt", "new a"}, {"files/n.txt", "new n"}, {"replaced/0", "old a"}}},
         true,
         false,
         newAN},
        {"every file placed, the kept originals removed",
         {plan + "place 0\nplace 1\n", newAN, {}, {"files"}},
         true,
         false,
         newAN},
        {"taking back had begun",
         {plan + "place 0\nplace 1\nback\n", newAN, {{"replaced/0", "old a"}}},
         true,
         false,
         oldAB},
        {"a ready mark cut short", {"file 1 a.txt\nready", oldAB, {{"files/a.txt", "new a"}}}, true, false, oldAB},
        {"a back mark cut short",
         {"file 1 a.txt\nready\nplace 0\nback", {{"a.txt", "new a"}, {"b.txt", "old b"}}, {{"replaced/0", "old a"}}},
         true,
         false,
         {{"a.txt", "new a"}, {"b.txt", "old b"}}},
        {"a plan line of an unknown kind",
         {"file 1 a.txt\nlink b.txt\nready\n", oldAB, {{"files/a.txt", "new a"}}},
         false,
         true,
         oldAB},
        {"an original never set aside",
         {"file 1 a.txt\nfile 1 b.txt\nready\nplace 0\nback\n",
          {{"a.txt", "new a"}, {"b.txt", "old b"}},
          {{"replaced/0", "old a"}, {"files/b.txt", "new b"}}},
         true,
         false,
         oldAB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path leftover = MakeLeftover(dir.path(), c.leftover);
        EXPECT_EQ(c.finished, FinishInterruptedUpdate(dir.str()));
        EXPECT_EQ(c.kept, fs::exists(leftover));
        EXPECT_EQ(c.after, Installed(dir.path()));
    }
}

namespace {

// The install the child below watches: it ends as a crash would once the
// file appears or goes.
fs::path g_watched;
bool g_watchedPresent = false;

void EndWhenWatchedChanges(int) {
    if (fs::exists(g_watched) != g_watchedPresent) {
        _exit(0);
    }
}

// Runs one start in a child that is ended right after its change to watched.
int StartEndedAtChangeOf(const fs::path &target, const fs::path &watched) {
    return InChild([&] {
        g_watched = watched;
        g_watchedPresent = fs::exists(watched);
        SetUpdateStepHook(EndWhenWatchedChanges);
        FinishInterruptedUpdate(target.string());
        return 1; // the change never came
    });
}

} // namespace

// A journal whose last record a crash cut short: the next start's own first
// record must not be joined to that piece, or a later start misses it and
// mixes versions.
TEST(UnPackZipToPath, ARecordAfterACutPieceCountsForTheStartAfter) {
    const Files oldAB{{"a.txt", "old a"}, {"b.txt", "old b"}};
    const Files newAN{{"a.txt", "new a"}, {"b.txt", "old b"}, {"n.txt", "new n"}};
    struct Case {
        const char *name;
        Leftover leftover;
        const char *changed;      // the start is ended right after this path came or went
        std::vector<Files> whole; // what the start after may leave
    };
    const std::vector<Case> cases = {
        {"cut while n.txt was being marked: the next start marks and moves it",
         {"file 0 n.txt\nfile 1 a.txt\nready\nplac", oldAB, {{"files/n.txt", "new n"}, {"files/a.txt", "new a"}}},
         "n.txt",
         {oldAB, newAN}},
        {"cut while taking back was being marked: the next start marks it and puts the lost a.txt back",
         {"file 1 a.txt\nfile 0 m.txt\nfile 0 n.txt\nready\nplace 0\nbac",
          {{"b.txt", "old b"}},
          {{"replaced/0", "old a"}, {"files/m.txt", "new m"}, {"files/n.txt", "new n"}}},
         "a.txt",
         {oldAB}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path leftover = MakeLeftover(dir.path(), c.leftover);
        ASSERT_EQ(0, StartEndedAtChangeOf(dir.path(), dir.path() / c.changed));
        EXPECT_TRUE(FinishInterruptedUpdate(dir.str()));
        const Files after = Installed(dir.path());
        EXPECT_TRUE(std::find(c.whole.begin(), c.whole.end(), after) != c.whole.end())
            << "not one whole version: " << testing::PrintToString(after);
        EXPECT_FALSE(fs::exists(leftover));
    }
}

// A step of a start that its journal cannot announce (the journal cannot
// grow) is not made: the leftover stays as it was for a later start, which
// goes on from there.
TEST(UnPackZipToPath, AStepWhoseMarkCannotBeWrittenIsNotMade) {
    struct Case {
        const char *name;
        Leftover leftover;
        Files stopped; // the install after the start that could not write
        Files after;   // after the next start
    };
    const std::vector<Case> cases = {
        {"taking back",
         {"file 1 a.txt\nfile 0 n.txt\nready\nplace 0\n", {{"a.txt", "new a"}}, {{"replaced/0", "old a"}}},
         {{"a.txt", "new a"}},
         {{"a.txt", "old a"}}},
        {"going on",
         {"file 1 a.txt\nready\n", {{"a.txt", "old a"}}, {{"files/a.txt", "new a"}}},
         {{"a.txt", "old a"}},
         {{"a.txt", "new a"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path leftover = MakeLeftover(dir.path(), c.leftover);
        const int code = WithFileSizeLimit(c.leftover.journal.size(), [&] {
            return !FinishInterruptedUpdate(dir.str()) && Installed(dir.path()) == c.stopped &&
                   ReadFile(leftover / "journal") == c.leftover.journal;
        });
        EXPECT_EQ(0, code);
        EXPECT_TRUE(FinishInterruptedUpdate(dir.str()));
        EXPECT_EQ(c.after, Installed(dir.path()));
        EXPECT_FALSE(fs::exists(leftover));
    }
}

// A write the file takes only part of is not a whole write.
TEST(WriteAll, AShortWriteFails) {
    TempDir dir;
    const std::string data(4096, 'x');
    const auto write = [&](const char *name) {
        FileHandle file(open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return WriteAll(file.Fd(), data.data(), data.size());
    };
    EXPECT_EQ(0, WithFileSizeLimit(1000, [&] { return !write("limited"); }));
    EXPECT_EQ(1000u, fs::file_size(dir.path() / "limited"));
    EXPECT_TRUE(write("whole"));
    EXPECT_EQ(data, ReadFile(dir.path() / "whole"));
}
