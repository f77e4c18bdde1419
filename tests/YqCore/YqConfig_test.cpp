/*
 * Tests YqConfig, which keeps an application ini (item 0, and any item other than 1) and a user
 * ini (item 1) in a config folder under a temporary home, plus the upload-failure and
 * live-room-error JSON files and a tools file beside the executable. Init creates or reloads the
 * files and adds defaults, and after Release the getters give absent values and setters do
 * nothing. TearDown calls Release so no test starts with the previous one's files. The last two
 * tests drive the object from several threads at once.
 */
#include "YqConfig.h"

#include "TempDir.h"

#include <json11.hpp>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates and writes exactly the given bytes, with no newline added, so tests can plant exact
// files.
void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Collects the engine's log lines while it lives.
class LogCapture {
public:
    // Saves the current handler before installing its own and restores it in the destructor, so
    // the previous handler comes back afterwards.
    LogCapture() {
        base_get_log_handler(&m_oldHandler, &m_oldParam);
        base_set_log_handler(&LogCapture::Handle, this);
    }
    ~LogCapture() { base_set_log_handler(m_oldHandler, m_oldParam); }

    // True if any captured line was logged at exactly this level and contains the text.
    bool Contains(int level, const std::string &text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &line : m_lines) {
            if (line.first == level && line.second.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    // A null format is skipped; other messages are formatted into 4096 bytes, longer ones cut
    // short, and stored with their level under the mutex.
    static void Handle(int level, const char *format, va_list args, void *param) {
        if (format == nullptr) {
            return;
        }
        char buf[4096];
        vsnprintf(buf, sizeof buf, format, args);
        auto *self = static_cast<LogCapture *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(level, buf);
    }

    log_handler_t m_oldHandler = nullptr;
    void *m_oldParam = nullptr;
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

class YqConfigTest : public ::testing::Test {
protected:
    // Closes the files after every test so the next test's Init starts on its own folder.
    void TearDown() override { config->Release(); }

    fs::path Folder() const { return home.path() / "Mivora" / "config"; }

    ScopedConfigHome home;
    YqConfig *config = YqConfig::GetInstance();
};

} // namespace

// On a first start Init writes each default as a key=value line, makes a MacAddr, writes a user
// ini with a Recording section and logs start and end markers; the upload-failure list is empty,
// so its file is not created.
TEST_F(YqConfigTest, FirstStartWritesEveryDefault) {
    LogCapture log;
    ASSERT_TRUE(config->Init());

    const std::string app = ReadText(Folder() / "Applicaiton.ini");
    for (const char *line :
         {"Version=3.8.0.2", "Language=zh-CN", "BackendEnv=current", "System=Windows 10", "DefaultUA=MivoraClient_PC",
          "test_app_id=", "Samples=48000", "Speakers=2", "BaseWidth=1920", "BaseHeight=1080", "OutputWidth=1280",
          "OutputHeight=720", "OutputFormat=2", "FpsNum=30", "FpsDen=1", "ColorSpace=2", "Range=1"}) {
        // Appending "\n" requires each value to end the line, so "Samples=48000" is not satisfied
        // by a longer number.
        EXPECT_NE(app.find(std::string(line) + "\n"), std::string::npos) << line;
    }
    for (const char *section : {"[Basic]", "[Audio]", "[Video]"}) {
        EXPECT_NE(app.find(section), std::string::npos) << section;
    }
    // ProxyPort has no default and must not be written.
    EXPECT_EQ(app.find("ProxyPort"), std::string::npos);

    const std::string mac = config->GetStringValue(0, "Basic", "MacAddr");
    // 17 characters: six two-character groups of digits or upper-case A to F, with colons at
    // positions 2, 5, 8, 11 and 14, where i % 3 == 2.
    ASSERT_EQ(mac.size(), 17u);
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i % 3 == 2) {
            EXPECT_EQ(mac[i], ':');
        } else {
            EXPECT_TRUE(isdigit(mac[i]) || (mac[i] >= 'A' && mac[i] <= 'F')) << mac;
        }
    }

    const std::string user = ReadText(Folder() / "User.ini");
    EXPECT_NE(user.find("[Recording]"), std::string::npos);
    EXPECT_NE(user.find("VideoType=mp4"), std::string::npos);
    EXPECT_EQ(config->GetStringValue(1, "Recording", "VideoType"), std::string("mp4"));
    // The default SavePath must be an absolute path beginning with '/'.
    EXPECT_EQ(config->GetStringValue(1, "Recording", "SavePath")[0], '/');

    EXPECT_FALSE(fs::exists(Folder() / "UploadFail.json"));
    // The test expects the empty upload-failure file to be reported at LOG_WARNING and the
    // creation message at LOG_ERROR.
    EXPECT_TRUE(log.Contains(LOG_WARNING, "上传失败日志文件为空."));
    EXPECT_TRUE(log.Contains(LOG_ERROR, "创建成功."));
    EXPECT_TRUE(log.Contains(LOG_INFO, "<<< [LoadAppConfig] start..."));
    EXPECT_TRUE(log.Contains(LOG_INFO, "<<< [LoadAppConfig] end..."));
}

// Values set before a second Init survive it. A hand-edited file gets the current Version written
// back, keeps its own values and gains missing defaults such as Samples, while an existing user
// ini gains no SavePath.
TEST_F(YqConfigTest, ReloadKeepsUserValuesAndRewritesVersion) {
    ASSERT_TRUE(config->Init());
    config->SetString(0, "Basic", "Language", "en-US");
    config->SetInt(0, "Video", "FpsNum", 25);
    ASSERT_TRUE(config->Init());
    EXPECT_EQ(config->GetStringValue(0, "Basic", "Language"), std::string("en-US"));
    EXPECT_EQ(config->GetIntValue(0, "Video", "FpsNum"), 25);

    // A file edited by hand, with an old version and a missing default.
    config->Release();
    // Written after Release, so the next Init reads these edited files.
    WriteText(Folder() / "Applicaiton.ini", "[Basic]\nVersion=1.0.0.0\nLanguage=en-US\n");
    WriteText(Folder() / "User.ini", "[Recording]\nVideoType=flv\n");
    ASSERT_TRUE(config->Init());
    EXPECT_EQ(config->GetStringValue(0, "Basic", "Version"), std::string("3.8.0.2"));
    EXPECT_EQ(config->GetStringValue(0, "Basic", "Language"), std::string("en-US"));
    EXPECT_EQ(config->GetIntValue(0, "Audio", "Samples"), 48000);
    EXPECT_EQ(config->GetStringValue(1, "Recording", "VideoType"), std::string("flv"));
    EXPECT_FALSE(config->GetConfigHasKey(1, "Recording", "SavePath")); // an existing user file is left alone
    EXPECT_NE(ReadText(Folder() / "Applicaiton.ini").find("Version=3.8.0.2"), std::string::npos);
}

TEST_F(YqConfigTest, AbsentKeysAndClosedFilesGiveAbsentValues) {
    ASSERT_TRUE(config->Init());
    // An absent int reads as -1 and an absent bool as false; test_app_id exists with an empty
    // value, which GetConfigHasKey tells apart from a missing key.
    EXPECT_EQ(config->GetIntValue(0, "Basic", "ProxyPort"), -1);
    EXPECT_EQ(config->GetStringValue(0, "Basic", "test_app_id"), std::string(""));
    EXPECT_EQ(config->GetStringValue(0, "Capture", "strWindowId"), std::string(""));
    EXPECT_FALSE(config->GetBoolValue(0, "Video", "VideoUseOpenGL"));
    EXPECT_FALSE(config->GetConfigHasKey(0, "Basic", "InitRoomErr"));
    EXPECT_TRUE(config->GetConfigHasKey(0, "Basic", "test_app_id"));

    // Every item other than 1 is the application file.
    EXPECT_EQ(config->GetIntValue(7, "Video", "BaseWidth"), 1920);
    // Item 1 is the user file, which has no Video section, hence -1.
    EXPECT_EQ(config->GetIntValue(1, "Video", "BaseWidth"), -1);

    config->SetBool(0, "Video", "VideoUseOpenGL", true);
    config->SetInt(0, "Basic", "InitRoomErr", 3);
    config->UpdateAppConfigData("Capture", {{"strOwnerName", "编辑器"}, {"strWindowId", "0x1c00007"}});
    // An empty update must change nothing, so both Capture values from the call above remain.
    config->UpdateAppConfigData("Capture", {});
    EXPECT_TRUE(config->GetBoolValue(0, "Video", "VideoUseOpenGL"));
    EXPECT_EQ(config->GetIntValue(0, "Basic", "InitRoomErr"), 3);
    EXPECT_EQ(config->GetStringValue(0, "Capture", "strOwnerName"), std::string("编辑器"));
    const std::string saved = ReadText(Folder() / "Applicaiton.ini");
    EXPECT_NE(saved.find("VideoUseOpenGL=true"), std::string::npos);
    EXPECT_NE(saved.find("strWindowId=0x1c00007"), std::string::npos);

    config->Release();
    // After Release every getter gives its absent value, and the SetInt below has no file to
    // write, so the file on disk keeps InitRoomErr=3 rather than 9.
    EXPECT_EQ(config->GetIntValue(0, "Basic", "InitRoomErr"), -1);
    EXPECT_EQ(config->GetStringValue(0, "Basic", "Language"), std::string(""));
    EXPECT_FALSE(config->GetBoolValue(0, "Video", "VideoUseOpenGL"));
    config->SetInt(0, "Basic", "InitRoomErr", 9); // no file: nothing happens
    EXPECT_NE(ReadText(Folder() / "Applicaiton.ini").find("InitRoomErr=3"), std::string::npos);
}

// A directory at the ini path makes both reading and creating fail, so Init returns false and logs
// both errors; the second half does the same for the user ini once the application ini can be
// made.
TEST_F(YqConfigTest, FileThatCannotBeReadOrCreatedFailsInit) {
    LogCapture log;
    fs::create_directories(Folder() / "Applicaiton.ini"); // a folder where the file belongs
    EXPECT_FALSE(config->Init());
    EXPECT_TRUE(log.Contains(LOG_ERROR, "创建失败."));
    EXPECT_TRUE(log.Contains(LOG_ERROR, "加载客户端配置失败."));
    EXPECT_EQ(config->GetIntValue(0, "Audio", "Samples"), -1);

    fs::remove(Folder() / "Applicaiton.ini");
    fs::create_directories(Folder() / "User.ini");
    EXPECT_FALSE(config->Init());
    EXPECT_TRUE(log.Contains(LOG_ERROR, "加载用户配置失败."));
}

TEST_F(YqConfigTest, GarbledFileStillGetsItsDefaults) {
    fs::create_directories(Folder());
    // The explicit length keeps the embedded NUL bytes that the plain const char* constructor
    // would stop at; Init must still succeed and add every default.
    WriteText(Folder() / "Applicaiton.ini", std::string("\0\xff[[[=\n\x01garbage", 16));
    ASSERT_TRUE(config->Init());
    EXPECT_EQ(config->GetStringValue(0, "Basic", "Version"), std::string("3.8.0.2"));
    EXPECT_EQ(config->GetIntValue(0, "Video", "OutputHeight"), 720);
}

// An add appends even a name already listed, and a remove drops only the first match (removing
// a.log from a, b, a leaves b, a). Removing an unknown or empty name still succeeds and rewrites
// the list unchanged; with no file yet, a remove returns false and creates nothing.
TEST_F(YqConfigTest, UploadFailListAddsRemovesAndKeepsDuplicates) {
    ASSERT_TRUE(config->Init());
    const fs::path file = Folder() / "UploadFail.json";
    EXPECT_FALSE(config->UpdateUploadFail("a.log", false)); // missing file, nothing to remove
    EXPECT_FALSE(fs::exists(file));

    struct Step {
        const char *name;
        bool add;
        const char *expected;
    };
    const Step steps[] = {
        {"a.log", true, R"({"data": [{"name": "a.log"}]})"},
        {"b.log", true, R"({"data": [{"name": "a.log"}, {"name": "b.log"}]})"},
        {"a.log", true, R"({"data": [{"name": "a.log"}, {"name": "b.log"}, {"name": "a.log"}]})"},
        {"c.log", false, R"({"data": [{"name": "a.log"}, {"name": "b.log"}, {"name": "a.log"}]})"},
        {"a.log", false, R"({"data": [{"name": "b.log"}, {"name": "a.log"}]})"},
        {"", false, R"({"data": [{"name": "b.log"}, {"name": "a.log"}]})"},
    };
    for (const Step &step : steps) {
        EXPECT_TRUE(config->UpdateUploadFail(step.name, step.add)) << step.name;
        EXPECT_EQ(ReadText(file), step.expected) << step.name;
        std::string kept;
        // After each step GetUpdateUploadFailJson must give back the same text as the file.
        EXPECT_TRUE(config->GetUpdateUploadFailJson(kept));
        EXPECT_EQ(kept, step.expected);
    }

    // A broken file counts as an empty list, so even a no-op update rewrites it as an empty data
    // array.
    WriteText(file, "{not json");
    EXPECT_TRUE(config->UpdateUploadFail("", false));
    EXPECT_EQ(ReadText(file), R"({"data": []})");
}

// The assert makes sure the 200-entry file exceeds 2047 bytes, so the update and the next Init
// must handle a file past that size without losing entries or leaving a .tmp file.
TEST_F(YqConfigTest, LargeUploadFailFileSurvivesAnUpdate) {
    ASSERT_TRUE(config->Init());
    json11::Json::array items;
    for (int i = 0; i < 200; ++i) {
        items.push_back(json11::Json::object{{"name", "2026-12-14-08-00-" + std::to_string(i) + ".log"}});
    }
    const fs::path file = Folder() / "UploadFail.json";
    WriteText(file, json11::Json(json11::Json::object{{"data", items}}).dump());
    ASSERT_GT(fs::file_size(file), 2047u);

    ASSERT_TRUE(config->UpdateUploadFail("last.log", true));
    items.push_back(json11::Json::object{{"name", "last.log"}});
    // The expected text comes from json11's dump, so the file must match that layout byte for
    // byte, in the same entry order.
    EXPECT_EQ(ReadText(file), json11::Json(json11::Json::object{{"data", items}}).dump());
    EXPECT_FALSE(fs::exists(Folder() / "UploadFail.json.tmp"));

    ASSERT_TRUE(config->Init()); // start-up normalises the file without losing entries
    EXPECT_EQ(ReadText(file), json11::Json(json11::Json::object{{"data", items}}).dump());
}

// Reasons are appended in order and logs kept; a reasons member that is not an array is replaced
// by a fresh one. GetLiveRoomErrorDataList appends to the vector it is given, turns non-strings
// into "", and adds nothing for a missing key.
TEST_F(YqConfigTest, LiveRoomErrorAppendsReasonsAndKeepsLogs) {
    ASSERT_TRUE(config->Init());
    const fs::path file = Folder() / "LiveRoomError.json";
    EXPECT_TRUE(config->UpdateLiveRoomErrorReason("first"));
    EXPECT_TRUE(config->UpdateLiveRoomErrorReason("第二"));
    EXPECT_EQ(ReadText(file), R"({"logs": [], "reasons": ["first", "第二"]})");

    WriteText(file, R"({"logs": ["x.log"], "reasons": "not a list"})");
    EXPECT_TRUE(config->UpdateLiveRoomErrorReason("third"));
    EXPECT_EQ(ReadText(file), R"({"logs": ["x.log"], "reasons": ["third"]})");

    WriteText(file, R"({"logs": [], "reasons": ["a", 5]})");
    std::vector<std::string> list{"kept"};
    config->GetLiveRoomErrorDataList(list, "reasons");
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", ""}));
    config->GetLiveRoomErrorDataList(list, "missing");
    EXPECT_EQ(list.size(), 3u);

    // Clearing leaves a zero-byte file rather than deleting it, and the next update starts from a
    // record with an empty logs array.
    config->ClearLiveRoomErrorFile();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(config->UpdateLiveRoomErrorReason("after clear"));
    EXPECT_EQ(ReadText(file), R"({"logs": [], "reasons": ["after clear"]})");
}

TEST_F(YqConfigTest, ToolsFileFallsBackToTheLastRead) {
    // os_get_executable_path_ptr returns a bmem allocation, freed with bfree once it is copied
    // into the path.
    char *exePath = os_get_executable_path_ptr("InteractTools.json");
    ASSERT_NE(exePath, nullptr);
    const fs::path tools = exePath;
    bfree(exePath);
    // Removed first so a file from an earlier run cannot be read.
    fs::remove(tools);

    std::string text = "untouched";
    // With no file and nothing read yet, the call fails and leaves the string as it was.
    EXPECT_FALSE(config->LoadToolsConfig(text));
    EXPECT_EQ(text, "untouched");

    WriteText(tools, R"({"tools": [1, 2]})");
    EXPECT_TRUE(config->LoadToolsConfig(text));
    EXPECT_EQ(text, R"({"tools": [1, 2]})");
    WriteText(tools, R"({"tools": [3]})"); // read afresh every time
    EXPECT_TRUE(config->LoadToolsConfig(text));
    EXPECT_EQ(text, R"({"tools": [3]})");

    fs::remove(tools);
    std::string other = "other";
    // The file is gone, so the call fails but fills in the last text it read.
    EXPECT_FALSE(config->LoadToolsConfig(other));
    EXPECT_EQ(other, R"({"tools": [3]})");

    // Release ends the session: no fallback is left for the next one.
    config->Release();
    std::string afterRelease = "after release";
    EXPECT_FALSE(config->LoadToolsConfig(afterRelease));
    EXPECT_EQ(afterRelease, "after release");

    // ReadFile on a missing path leaves the output untouched.
    std::string read = "unchanged";
    config->ReadFile((home.path() / "missing").string(), read);
    EXPECT_EQ(read, "unchanged");
}

// Network, engine and room threads read and write settings at the same time.
TEST_F(YqConfigTest, ConcurrentReadsAndWrites) {
    // Three threads each set and read back their own key while all read a shared default; each
    // must see its own last write, and Key2 ends at 99, the last value of i.
    ASSERT_TRUE(config->Init());
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([this, t] {
            const std::string key = "Key" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                config->SetInt(0, "Video", key.c_str(), i);
                EXPECT_EQ(config->GetIntValue(0, "Video", key.c_str()), i);
                EXPECT_STREQ(config->GetStringValue(0, "Basic", "BackendEnv"), "current");
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(config->GetIntValue(0, "Video", "Key2"), 99);
}

// The IM thread reads the platform senders while the room's thread sets
// them: a value read is whole, never one the writer has freed meanwhile.
TEST_F(YqConfigTest, ConcurrentStringReadAndSetOfTheSameKey) {
    ASSERT_TRUE(config->Init());
    // The writer alternates a 300-byte and a 1-byte value 200 times and ends on the short one,
    // since i = 199 is odd.
    const std::string shortValue = "a";
    const std::string longValue(300, 'b');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            config->SetString(0, "Basic", "ImPlatformSenders", (i % 2 == 0 ? longValue : shortValue).c_str());
        }
        done = true;
    });
    int reads = 0;
    // Reads until the writer finishes, and at least once even if it finishes first.
    while (!done || reads == 0) {
        const std::string value = config->GetStringValue(0, "Basic", "ImPlatformSenders");
        // Empty is allowed because a read may run before the writer's first set.
        EXPECT_TRUE(value.empty() || value == shortValue || value == longValue) << value.size();
        ++reads;
    }
    writer.join();
    EXPECT_STREQ(config->GetStringValue(0, "Basic", "ImPlatformSenders"), shortValue.c_str());
}
