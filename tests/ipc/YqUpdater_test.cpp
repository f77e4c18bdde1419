#include "IpcTestEnv.h"
#include "UnPackZipToPath.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

using namespace yqipctest;
namespace fs = std::filesystem;

namespace {

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
};

// Writes a package with minizip; a symlink entry carries the Unix link mode
// in its external attributes, as zip tools write it.
void MakeZip(const fs::path &path, const std::vector<ZipEntry> &entries) {
    fs::create_directories(path.parent_path());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto &entry : entries) {
        zip_fileinfo info{};
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        const unsigned long mode = entry.symlink ? 0120777 : folder ? 040755 : 0100644;
        info.external_fa = mode << 16;
        const uLong madeByUnix = (3 << 8) | 20;
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                                  Z_DEFAULT_STRATEGY, nullptr, 0, madeByUnix, 0, 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// Every file and folder below root with the contents of the files.
std::map<std::string, std::string> Snapshot(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(item.path(), root).string();
        all[rel] = item.is_regular_file() && !item.is_symlink() ? ReadFile(item.path()) : std::string("<dir>");
    }
    return all;
}

int CountOf(const std::string &text, const std::string &what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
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
    int RunUpdater() {
        const pid_t pid = SpawnCaptured((BinFolder() / "YqUpdater").string(), Output().string());
        return pid > 0 ? WaitExit(pid) : -2000;
    }
    bool ClientStarted() {
        return WaitUntil([this] { return fs::exists(StartMark()); }, 30000);
    }

    fs::path AppFolder() const { return m_env.Root() / "app"; }
    fs::path BinFolder() const { return AppFolder() / "bin"; }
    fs::path Package() const { return m_env.ConfigHome() / "Mivora/update.zip"; }
    fs::path Output() const { return m_env.Root() / "updater.out"; }
    std::string StartMark() const { return (m_env.Root() / "client-started").string(); }

    HelperEnv m_env;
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
