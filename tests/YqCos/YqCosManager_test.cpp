/*
 * Tests YqCosManager's bookkeeping for finished and running uploads. For a source whose result
 * callback was set to nullptr, successful results are kept and written to <cache folder>/<user
 * id>/CosUninformFile.json. TakeUninformFiles hands them out once and then empties the file. The
 * logged-in user is read from the cache key YqLoginCache.nLumoUserId, so tests switch users by
 * setting it. The manager then reads that user's file and lists and ends only that user's running
 * tasks; overloads that take a user id act for a user who is not logged in.
 */
#include "Cache.h"
#include "TempDir.h"
#include "YqCosManager.h"
#include "YqUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

YqCosUploadSource Source(int value) {
    return YqCosUploadSource(value);
}

// Sets file_path and local_path to the same path. file_name in kept records comes from this path.
YqCosUploadFileInfo Info(int source, const std::string &flag, const std::string &path, uint64_t size,
                         const std::string &url) {
    YqCosUploadFileInfo info;
    info.source = Source(source);
    info.file_flag = flag;
    info.file_path = path;
    info.local_path = path;
    info.file_size = size;
    info.remote_url = url;
    return info;
}

// A default YqCosErrorInfo serves as the failure result elsewhere.
YqCosErrorInfo Success() {
    YqCosErrorInfo result;
    result.is_succ = true;
    result.http_status = 200;
    return result;
}

class CosBookkeeping : public ::testing::Test {
protected:
    // Every test starts logged in as user 31, so Folder() and File() refer to that user.
    void SetUp() override { Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 31); }

    std::string Folder() const {
        std::string cache;
        YqUtils::GetSystemCacheFolderAddress(cache);
        return cache + "/31";
    }
    std::string File() const { return Folder() + "/CosUninformFile.json"; }
    std::string ReadFile() const {
        std::ifstream file(File(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void WriteFile(const std::string &text) const {
        std::filesystem::create_directories(Folder());
        std::ofstream(File(), std::ios::binary) << text;
    }

    ScopedConfigHome m_home;
};

TEST_F(CosBookkeeping, KeptSuccessesHaveTheFileTextAndAreHandedOutOnce) {
    YqCosManager manager;
    EXPECT_EQ(manager.FilePath(), File());
    manager.SetResultCallback(Source(3), nullptr); // keep this source's results
    manager.OnResult(Info(3, "f1", "/home/u/pics/a.png", 12, "https://x/a.png"), Success());
    manager.OnResult(Info(3, "f2", "C:\\pics\\b.png", 5, "https://x/b.png"), Success());
    manager.OnResult(Info(3, "f3", "/home/u/c.png", 7, ""), YqCosErrorInfo());         // failure: not kept
    manager.OnResult(Info(4, "f4", "/home/u/d.png", 7, "https://x/d.png"), Success()); // no callback: dropped

    // Keys come out in sorted order and file_size is written as decimal text. file_name is the
    // part after the last '/', so a path using only backslashes is kept whole.
    EXPECT_EQ(
        ReadFile(),
        R"({"data": [{"file_info_list": [)"
        R"({"file_flag": "f1", "file_name": "a.png", "file_size": "12", "remote_url": "https://x/a.png"}, )"
        R"({"file_flag": "f2", "file_name": "C:\\pics\\b.png", "file_size": "5", "remote_url": "https://x/b.png"}], )"
        R"("source": 3}]})");
    // The per-user folder must be created with mode 0700, readable only by its owner.
    struct stat info {};
    ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::vector<YqCosUninformFileInfo> files;
    ASSERT_TRUE(manager.TakeUninformFiles(Source(3), files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file_name, "a.png");
    EXPECT_EQ(files[0].file_size, 12u);
    EXPECT_EQ(files[1].file_name, "C:\\pics\\b.png");
    // A second take finds nothing, and a source that never had a nullptr callback has nothing to
    // take.
    EXPECT_FALSE(manager.TakeUninformFiles(Source(3), files));
    EXPECT_FALSE(manager.TakeUninformFiles(Source(4), files));
    EXPECT_EQ(ReadFile(), R"({"data": []})");
}

// A second user logging in within the process gets their own records and
// file; the first user's stay in theirs and come back at their next login.
TEST_F(CosBookkeeping, RecordsStayWithTheirUserAcrossLogins) {
    const auto fileOf = [](int user) {
        std::string cache;
        YqUtils::GetSystemCacheFolderAddress(cache);
        return cache + "/" + std::to_string(user) + "/CosUninformFile.json";
    };
    const auto flags = [](const std::vector<YqCosUninformFileInfo> &files) {
        std::vector<std::string> out;
        for (const auto &file : files) {
            out.push_back(file.file_flag);
        }
        return out;
    };
    const auto text = [](const std::string &path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    // User 32's file exists before the manager runs, so it must be read when that user first logs
    // in.
    std::filesystem::create_directories(std::filesystem::path(fileOf(32)).parent_path());
    std::ofstream(fileOf(32))
        << R"({"data": [{"source": 3, "file_info_list": [{"file_flag": "b-old", "file_size": "1"}]}]})";

    YqCosManager manager;
    manager.SetResultCallback(Source(3), nullptr);
    manager.OnResult(Info(3, "a1", "/a1.png", 1, "https://x/a1.png"), Success());
    const std::string firstUsers = text(fileOf(31));
    EXPECT_NE(firstUsers.find("a1"), std::string::npos);

    // Switching users switches FilePath at once. b1 joins b-old, which was read from user 32's
    // file, while user 31's file stays as it was.
    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 32);
    EXPECT_EQ(manager.FilePath(), fileOf(32));
    manager.OnResult(Info(3, "b1", "/b1.png", 1, "https://x/b1.png"), Success());
    std::vector<YqCosUninformFileInfo> files;
    ASSERT_TRUE(manager.TakeUninformFiles(Source(3), files));
    EXPECT_EQ(flags(files), (std::vector<std::string>{"b-old", "b1"}));
    EXPECT_EQ(text(fileOf(31)), firstUsers);
    EXPECT_EQ(text(fileOf(32)), R"({"data": []})");

    // Back as user 31, a1 comes again from user 31's file, which is then emptied.
    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 31);
    ASSERT_TRUE(manager.TakeUninformFiles(Source(3), files));
    EXPECT_EQ(flags(files), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(text(fileOf(31)), R"({"data": []})");
}

// A logout sends the records back to their user's file: none is handed out
// until that user's next login reads them again, with a success of theirs
// that ended in between.
TEST_F(CosBookkeeping, ALogoutLeavesTheRecordsInTheirUsersFile) {
    YqCosManager manager;
    manager.SetResultCallback(Source(3), nullptr);
    manager.OnResult(Info(3, "a1", "/a1.png", 1, "https://x/a1.png"), Success());

    // With user 0 nothing is handed out and there is no file path. A result given with an explicit
    // user 31 still goes to that user's file next to a1.
    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 0);
    std::vector<YqCosUninformFileInfo> files;
    EXPECT_FALSE(manager.TakeUninformFiles(Source(3), files));
    EXPECT_EQ(manager.FilePath(), "");
    manager.OnResult(31, Info(3, "a2", "/a2.png", 2, "https://x/a2.png"), Success());
    EXPECT_NE(ReadFile().find(R"("file_flag": "a1")"), std::string::npos) << ReadFile();
    EXPECT_NE(ReadFile().find(R"("file_flag": "a2")"), std::string::npos) << ReadFile();

    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 31);
    ASSERT_TRUE(manager.TakeUninformFiles(Source(3), files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file_flag, "a1");
    EXPECT_EQ(files[1].file_flag, "a2");
    EXPECT_EQ(ReadFile(), R"({"data": []})");
}

TEST_F(CosBookkeeping, ResultsReachTheCallbackAndEndTheRunningTask) {
    YqCosManager manager;
    std::vector<std::string> received;
    manager.SetResultCallback(Source(1), [&](const YqCosUploadFileInfo &info, const YqCosErrorInfo &) {
        received.push_back(info.file_flag);
    });
    std::list<YqCosUploadFileInfo> running;
    // Returns false while the source has no task list, but true with an empty list once its tasks
    // have ended.
    EXPECT_FALSE(manager.GetUploadingTasks(Source(1), running));
    manager.AddUploadingTask(Source(1), Info(1, "a", "/a", 1, ""));
    manager.AddUploadingTask(Source(1), Info(1, "b", "/b", 1, ""));
    ASSERT_TRUE(manager.GetUploadingTasks(Source(1), running));
    EXPECT_EQ(running.size(), 2u);
    // A success both reaches the callback and ends the matching running task. A source with a
    // callback writes nothing to the file.
    manager.OnResult(Info(1, "a", "/a", 1, "https://x/a"), Success());
    // The task ends even though path and size differ from what was added, so neither of them is
    // used to match.
    manager.RemoveUploadingTask(Info(1, "b", "", 0, ""));
    EXPECT_TRUE(manager.GetUploadingTasks(Source(1), running));
    EXPECT_TRUE(running.empty());
    EXPECT_EQ(received, std::vector<std::string>{"a"});
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// Running uploads belong to the user they started under: another user
// logged in meanwhile neither lists nor ends them.
TEST_F(CosBookkeeping, RunningUploadsAreListedAndEndedPerUser) {
    YqCosManager manager;
    manager.SetResultCallback(Source(1), [](const YqCosUploadFileInfo &, const YqCosErrorInfo &) {});
    const YqCosUploadFileInfo x = Info(1, "x", "/x", 1, "");
    manager.AddUploadingTask(Source(1), x);
    EXPECT_FALSE(manager.IsAnotherUsersUpload(x));

    // User 32 sees none of user 31's tasks. IsAnotherUsersUpload is true only for a task that
    // another user is running, not for an unknown one.
    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 32);
    std::list<YqCosUploadFileInfo> running;
    EXPECT_FALSE(manager.GetUploadingTasks(Source(1), running));
    EXPECT_TRUE(manager.IsAnotherUsersUpload(x));
    EXPECT_FALSE(manager.IsAnotherUsersUpload(Info(1, "y", "/y", 1, "")));
    // Neither call ends user 31's task while user 32 is logged in; the check at user 31's next
    // login shows it is still running.
    manager.RemoveUploadingTask(x);
    manager.OnResult(x, Success());
    // The same file of this user's own: theirs to end, the first user's stays.
    manager.AddUploadingTask(Source(1), x, 32);
    EXPECT_FALSE(manager.IsAnotherUsersUpload(x));
    manager.OnResult(32, x, Success());
    ASSERT_TRUE(manager.GetUploadingTasks(Source(1), running));
    EXPECT_TRUE(running.empty());

    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 31);
    ASSERT_TRUE(manager.GetUploadingTasks(Source(1), running));
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front().file_flag, "x");
    manager.OnResult(31, x, Success());
    ASSERT_TRUE(manager.GetUploadingTasks(Source(1), running));
    EXPECT_TRUE(running.empty());
}

TEST_F(CosBookkeeping, ReloadKeepsWhatTheFileHolds) {
    struct Case {
        const char *name;
        const char *text;                                                                    // nullptr: no file
        std::vector<std::pair<int, std::vector<std::pair<std::string, uint64_t>>>> expected; // source -> (flag, size)
    };
    // Only file_size given as decimal text that fits in 64 bits is read; negative, mixed, numeric
    // or overflowing values become 0. For a repeated source, the later group replaces the earlier
    // one. A file_info_list that is not an array stops reading: groups before it are kept and
    // groups after it are lost.
    const Case cases[] = {
        {"no file", nullptr, {}},
        {"not JSON", "{data", {}},
        {"data not an array", R"({"data": {}})", {}},
        {"sizes that are not decimal text are kept as 0",
         R"({"data": [{"source": 2, "file_info_list": [
             {"file_flag": "ok", "file_size": "42"}, {"file_flag": "bad", "file_size": "4x2"},
             {"file_flag": "neg", "file_size": "-1"}, {"file_flag": "num", "file_size": 42},
             {"file_flag": "big", "file_size": "18446744073709551616"}]}]})",
         {{2, {{"ok", 42}, {"bad", 0}, {"neg", 0}, {"num", 0}, {"big", 0}}}}},
        {"the later group of one source wins",
         R"({"data": [{"source": 5, "file_info_list": [{"file_flag": "first", "file_size": "1"}]},
                      {"source": 5, "file_info_list": [{"file_flag": "second", "file_size": "2"}]}]})",
         {{5, {{"second", 2}}}}},
        {"a list that is not an array ends the reading",
         R"({"data": [{"source": 6, "file_info_list": [{"file_flag": "kept", "file_size": "3"}]},
                      {"source": 7, "file_info_list": "x"},
                      {"source": 8, "file_info_list": [{"file_flag": "lost", "file_size": "3"}]}]})",
         {{6, {{"kept", 3}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder and building a new manager each pass makes every case read only its
        // own file.
        std::filesystem::remove_all(Folder());
        if (c.text != nullptr) {
            WriteFile(c.text);
        }
        YqCosManager manager;
        size_t found = 0;
        // Probes sources 0 to 9. Every source found must be expected, and the count must match, so
        // no extra or missing group goes unnoticed.
        for (int source = 0; source < 10; ++source) {
            std::vector<YqCosUninformFileInfo> files;
            if (!manager.TakeUninformFiles(Source(source), files)) {
                continue;
            }
            ++found;
            const auto expected = std::find_if(c.expected.begin(), c.expected.end(),
                                               [source](const auto &group) { return group.first == source; });
            ASSERT_NE(expected, c.expected.end()) << source;
            ASSERT_EQ(files.size(), expected->second.size());
            for (size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(files[i].file_flag, expected->second[i].first);
                EXPECT_EQ(files[i].file_size, expected->second[i].second);
                EXPECT_EQ(files[i].source, source);
            }
        }
        EXPECT_EQ(found, c.expected.size());
    }
}

} // namespace
