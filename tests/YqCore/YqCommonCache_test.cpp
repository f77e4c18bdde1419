/*
 * Exercises the login record kept by YqCommonCache. SetLoginCache turns the YqLoginCache. keys of
 * the shared Cache into a 21-member JSON file under a temporary config home, InitLoginCache reads
 * such a file back into keys, and ClearLoginCache drops several key families along with the file.
 * Cache and YqCommonCache are reached through GetInstance, so the fixture empties every key family
 * it touches before and after each test, and each test gets its own ScopedConfigHome. LogCapture
 * hooks the engine log so tests can check what is and is not logged. Further tests cover the
 * interrupted and failed atomic write, the settings JSON, and the welcome state, which
 * WelcomeStateRestorer puts back afterwards.
 */
#include "Cache.h"
#include "TempDir.h"
#include "YqAtomicFile.h"
#include "YqCommonCache.h"

#include <gtest/gtest.h>
#include <util/base.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Collects the engine's log lines for the duration of a test.
class LogCapture {
public:
    // The destructor installs a null handler rather than any earlier one, so two captures must not
    // be alive at once; each test here keeps one at a time.
    LogCapture() { base_set_log_handler(&LogCapture::Handler, this); }
    ~LogCapture() { base_set_log_handler(nullptr, nullptr); }
    // Returns a copy taken under the lock, because log lines may arrive from another thread, such
    // as the async InitLoginCache call below.
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    // The level is ignored. Each call is formatted into a 4096-byte buffer, where vsnprintf cuts
    // longer messages short, and then appended with a newline while holding the mutex.
    static void Handler(int, const char *format, va_list args, void *param) {
        auto *self = static_cast<LogCapture *>(param);
        char line[4096];
        vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_text += line;
        self->m_text += '\n';
    }
    std::mutex m_mutex;
    std::string m_text;
};

class LoginRecordFixture : public testing::Test {
protected:
    // The cache folder is made beforehand so SetLoginCache has somewhere to write;
    // SaveFailureIsLoggedAndKeepsTheKeys removes it on purpose.
    void SetUp() override {
        fs::create_directories(CacheDir());
        ClearFamilies();
    }
    void TearDown() override { ClearFamilies(); }

    // Lists every family any test here sets, so nothing leaks between tests; YqRequestParamCache
    // is not listed, which is why the clear test removes its key by hand.
    static void ClearFamilies() {
        for (const char *family : {"YqLoginCache.", "YqBeautyEffectConfigCache.", "YqBeautyFilterConfigCache.",
                                   "YqBeautyVirtualImageConfigCache.", "YqVirtualBgConfigCache.",
                                   "YqVirtualBgLocalCache.", "YqBeautyConfigCache.", "YqSettingConfigCache."}) {
            Cache::GetInstance()->RemoveType(family);
        }
    }
    // Built under the per-test home, so these paths must match where YqCommonCache itself writes
    // the record.
    fs::path CacheDir() const { return m_home.path() / "Mivora" / "cache"; }
    fs::path LoginFile() const { return CacheDir() / "login.dat"; }
    // Writes the bytes as given with no newline added, so tests can plant exact, broken or
    // oversized records.
    void WriteLoginFile(const std::string &text) { std::ofstream(LoginFile(), std::ios::binary) << text; }
    std::string ReadLoginFile() const {
        std::ifstream in(LoginFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Each test gets its own ScopedConfigHome, and CacheDir and LoginFile are derived from its
    // path.
    ScopedConfigHome m_home;
    Cache *m_cache = Cache::GetInstance();
    YqCommonCache *m_common = YqCommonCache::GetInstance();
};

// The 21 member names in the order the record must list them; the round-trip test checks both that
// each is present and that each appears at or after the previous one in the text.
const char *const kMembers[] = {"openid",    "userid",        "unionid",   "nickname",    "headimg",    "phone",
                                "city",      "country",       "corpid",    "appid",       "province",   "token",
                                "isteacher", "issetpassword", "isbindwx",  "isbindphone", "isverified", "istraining",
                                "sex",       "language",      "lumouserid"};

} // namespace

// Sets all 12 string keys with non-ASCII text, three of the four bools (bIsSetPassword is left
// unset) and three ints including -1 and 2147483647, then checks the file's mode, member order and
// read-back.
TEST_F(LoginRecordFixture, RoundTripOwnerOnlyAllMembers) {
    const std::vector<std::string> strings = {"strOpenid",  "strUserId",      "strUnionId",  "strNickname",
                                              "strHeadImg", "strPhoneNumber", "strCity",     "strCountry",
                                              "corpId",     "strAppId",       "strProvince", "strToken"};
    for (const auto &field : strings) {
        m_cache->Set("YqLoginCache." + field, "value of " + field + " 课程");
    }
    for (const char *field : {"bIsTeacher", "bIsBindWx", "bIsTraining"}) {
        m_cache->Set(std::string("YqLoginCache.") + field, true);
    }
    m_cache->Set("YqLoginCache.nSex", 2);
    m_cache->Set("YqLoginCache.nLanguage", -1);
    m_cache->Set("YqLoginCache.nLumoUserId", 2147483647);

    // Capturing starts before the save, so the final check covers both writing and reading: the
    // token's text must appear in no log line.
    LogCapture log;
    m_common->SetLoginCache();
    ASSERT_TRUE(fs::exists(LoginFile()));
    struct stat st {};
    ASSERT_EQ(stat(LoginFile().c_str(), &st), 0);
    // Only the permission bits are compared; 0600 is owner read and write only, as the record
    // holds the token.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string text = ReadLoginFile();
    std::string err;
    const json11::Json record = json11::Json::parse(text, err);
    ASSERT_TRUE(record.is_object()) << err;
    // 21 is the length of kMembers: 12 strings, 6 bools and 3 ints.
    EXPECT_EQ(record.object_items().size(), 21u);
    // The members stand in the record's own order, openid first.
    size_t last = 0;
    for (const char *member : kMembers) {
        EXPECT_TRUE(record.object_items().count(member)) << member;
        // Finds each member as its quoted name followed directly by a colon, which requires
        // compact output with no space before the colon.
        const size_t at = text.find("\"" + std::string(member) + "\":");
        ASSERT_NE(at, std::string::npos) << member;
        EXPECT_GE(at, last) << member << " out of order in " << text;
        last = at;
    }
    // rfind at position 0 can only match at the very start, so the text must begin with the openid
    // member and no leading whitespace.
    EXPECT_EQ(text.rfind("{\"openid\":", 0), 0u) << text;
    // bIsSetPassword was never set, so its member is written as false.
    EXPECT_FALSE(record["issetpassword"].bool_value());

    // Drops the keys first so the reads below can only be satisfied from the file.
    m_cache->RemoveType("YqLoginCache.");
    m_common->InitLoginCache();
    for (const auto &field : strings) {
        EXPECT_EQ(m_cache->GetString("YqLoginCache." + field), "value of " + field + " 课程");
    }
    EXPECT_TRUE(m_cache->GetBool("YqLoginCache.bIsTraining"));
    bool exist = false;
    // exist reports whether the key is present; the false written for the unset key comes back as
    // a present key holding false.
    EXPECT_FALSE(m_cache->SafeGetBool("YqLoginCache.bIsSetPassword", exist));
    EXPECT_TRUE(exist) << "an absent key is written as false and read back";
    EXPECT_EQ(m_cache->GetInt("YqLoginCache.nLanguage"), -1);
    EXPECT_EQ(m_cache->GetInt("YqLoginCache.nLumoUserId"), 2147483647);
    EXPECT_EQ(log.Text().find("value of strToken"), std::string::npos) << "the token never reaches the log";
}

// With only the token set, every other member takes its type's empty value: "" for strings, false
// for bools, 0 for ints.
TEST_F(LoginRecordFixture, MissingKeysAreWrittenEmpty) {
    m_cache->Set("YqLoginCache.strToken", "t");
    m_common->SetLoginCache();
    std::string err;
    const json11::Json record = json11::Json::parse(ReadLoginFile(), err);
    EXPECT_EQ(record["city"], json11::Json(""));
    EXPECT_EQ(record["isteacher"], json11::Json(false));
    EXPECT_EQ(record["sex"], json11::Json(0));
}

// A member whose JSON type does not match its key is skipped and leaves any existing key alone,
// null included; numbers feed ints even when fractional (2.7 becomes 2), and negatives pass
// through.
TEST_F(LoginRecordFixture, WrongMemberTypesAreSkipped) {
    m_cache->Set("YqLoginCache.nSex", 9); // stays when the file's member has the wrong type
    WriteLoginFile(R"({"sex": "1", "token": 5, "isteacher": "yes", "language": 2.7, "userid": "u1",
                      "istraining": true, "city": null, "lumouserid": -3})");
    m_common->InitLoginCache();
    EXPECT_EQ(m_cache->GetInt("YqLoginCache.nSex"), 9);
    // Starts true so each SafeGet must clear it itself; the same variable is reused for the next
    // two checks.
    bool exist = true;
    m_cache->SafeGetString("YqLoginCache.strToken", exist);
    EXPECT_FALSE(exist);
    m_cache->SafeGetBool("YqLoginCache.bIsTeacher", exist);
    EXPECT_FALSE(exist);
    // A null member counts as the wrong type, so no city key is made.
    m_cache->SafeGetString("YqLoginCache.strCity", exist);
    EXPECT_FALSE(exist);
    EXPECT_EQ(m_cache->GetInt("YqLoginCache.nLanguage"), 2);
    EXPECT_EQ(m_cache->GetString("YqLoginCache.strUserId"), "u1");
    EXPECT_TRUE(m_cache->GetBool("YqLoginCache.bIsTraining"));
    EXPECT_EQ(m_cache->GetInt("YqLoginCache.nLumoUserId"), -3);
}

// Covers no file (nullptr), an empty file, non-JSON, a JSON array and truncated JSON; each must
// leave the family as empty as a new Cache and log nothing.
TEST_F(LoginRecordFixture, MissingEmptyOrBrokenFileSetsNothing) {
    for (const char *text : {static_cast<const char *>(nullptr), "", "not json", "[1, 2]", "{\"token\": \"t\""}) {
        fs::remove(LoginFile());
        if (text != nullptr) {
            WriteLoginFile(text);
        }
        LogCapture log;
        m_common->InitLoginCache();
        // Cache() is a newly constructed instance with nothing set, so its Dump of the family is
        // the empty baseline.
        EXPECT_EQ(m_cache->Dump("YqLoginCache."), Cache().Dump("YqLoginCache.")) << (text ? text : "(no file)");
        EXPECT_EQ(log.Text(), "") << "nothing is logged";
    }
}

// Only a regular file that the path itself names, of at most the bound, is
// read; anything else means no login, at once. A refusal would not wait for
// a FIFO's writer nor read a device without end.
TEST_F(LoginRecordFixture, OnlyARegularFileWithinTheBoundIsRead) {
    // A valid record outside the cache folder, used as a symlink target: a link must be refused
    // even when what it points to would parse.
    const fs::path elsewhere = m_home.path() / "elsewhere.dat";
    const std::string record = R"({"token": "t-linked", "userid": "u1"})";
    std::ofstream(elsewhere, std::ios::binary) << record;
    // A record of exactly the bound, and one a byte over it.
    const auto padded = [](size_t size) {
        // Builds a JSON object of exactly size bytes: head is 27 bytes and tail 2, so the pad
        // holds size - 29 'p' characters.
        const std::string head = R"({"token": "t-big", "pad": ")";
        const std::string tail = "\"}";
        return head + std::string(size - head.size() - tail.size(), 'p') + tail;
    };
    // Taken from the class itself, so the two bound cases follow any change to it: exactly this
    // many bytes is read, one more is refused.
    const size_t bound = YqCommonCache::kMaxLoginRecordBytes;
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *token; // nullptr: refused
    };
    // Both links and the FIFO are refused whatever they lead to; reading /dev/zero would never
    // reach end of file, and opening a FIFO would block until a writer appears.
    const Case cases[] = {
        {"link to a record", [&] { fs::create_symlink(elsewhere, LoginFile()); }, nullptr},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", LoginFile()); }, nullptr},
        {"fifo", [&] { ASSERT_EQ(mkfifo(LoginFile().c_str(), 0600), 0); }, nullptr},
        {"over the bound", [&] { WriteLoginFile(padded(bound + 1)); }, nullptr},
        {"at the bound", [&] { WriteLoginFile(padded(bound)); }, "t-big"},
        {"plain record", [&] { WriteLoginFile(record); }, "t-linked"},
    };
    for (const Case &c : cases) {
        fs::remove(LoginFile());
        // Clears the family so a token left by the previous case cannot make a refused case look
        // accepted.
        ClearFamilies();
        c.make();
        LogCapture log;
        // Runs the load on another thread, so a read that blocks or never ends shows up as a
        // timeout instead of hanging the test.
        auto done = std::async(std::launch::async, [this] { m_common->InitLoginCache(); });
        const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Needed before the assert returns: the std::async future's destructor waits for the task,
        // and opening the FIFO for writing releases the reader blocked on it.
        if (!returned && fs::is_fifo(LoginFile())) {
            // Lets a reader blocked on the FIFO go, so the test can end.
            close(open(LoginFile().c_str(), O_WRONLY | O_NONBLOCK));
        }
        ASSERT_TRUE(returned) << c.name;
        bool exist = false;
        const std::string token = m_cache->SafeGetString("YqLoginCache.strToken", exist);
        EXPECT_EQ(exist, c.token != nullptr) << c.name;
        EXPECT_EQ(token, c.token != nullptr ? c.token : "") << c.name;
        // A refusal must log a line containing "] refused: ", and an accepted record must log no
        // such line.
        EXPECT_EQ(log.Text().find("] refused: ") != std::string::npos, c.token == nullptr) << c.name << log.Text();
    }
}

// ClearLoginCache must remove the saved file and one key from each of seven families, while
// settings and request-param keys stay; the InitLoginCache call afterwards confirms nothing
// returns from disk.
TEST_F(LoginRecordFixture, ClearDropsLoginBeautyAndBackgroundFamiliesAndTheFile) {
    m_cache->Set("YqLoginCache.strToken", "t");
    m_common->SetLoginCache();
    const std::vector<std::string> dropped = {"YqLoginCache.strUserId",
                                              "YqBeautyEffectConfigCache.nSkinSmooth",
                                              "YqBeautyFilterConfigCache.nSelectIndex",
                                              "YqBeautyVirtualImageConfigCache.nSelectedImageIndex",
                                              "YqVirtualBgConfigCache.strUseBackground",
                                              "YqVirtualBgLocalCache.jsonBgList",
                                              "YqBeautyConfigCache.bOpenBeauty"};
    for (const auto &key : dropped) {
        m_cache->Set(key, 1);
    }
    // This family is cleared by the fixture but must survive ClearLoginCache.
    m_cache->Set("YqSettingConfigCache.nQuality", 3);
    m_cache->Set("YqRequestParamCache.strToken", "kept");

    m_common->ClearLoginCache();
    m_common->InitLoginCache();
    EXPECT_FALSE(fs::exists(LoginFile()));
    for (const auto &key : dropped) {
        // Preset to true so the false has to come from SafeGetInt.
        bool exist = true;
        m_cache->SafeGetInt(key, exist);
        EXPECT_FALSE(exist) << key;
    }
    // An absent key reads as an empty string.
    EXPECT_EQ(m_cache->GetString("YqLoginCache.strToken"), "");
    EXPECT_EQ(m_cache->GetInt("YqSettingConfigCache.nQuality"), 3);
    EXPECT_EQ(m_cache->GetString("YqRequestParamCache.strToken"), "kept");
    // This family is not in ClearFamilies, so its key is removed here to keep it out of the next
    // test.
    m_cache->Remove("YqRequestParamCache.strToken");
}

// A crash after the new record is written but before it replaces the old one
// leaves the old record whole.
TEST_F(LoginRecordFixture, CrashBeforeRenameKeepsTheOldRecord) {
    m_cache->Set("YqLoginCache.strToken", "old-token");
    m_common->SetLoginCache();
    const std::string oldText = ReadLoginFile();

    // The new save runs in a forked child so the hook can end that process between writing the
    // temporary file and the rename, while the parent carries on and inspects the target.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook runs just before the rename; _exit skips destructors and atexit handlers much
        // as a crash would, and status 42 tells the parent the hook fired.
        YqAtomicFile::SetBeforeRenameHook([](const std::string &) { _exit(42); });
        Cache::GetInstance()->Set("YqLoginCache.strToken", "new-token");
        YqCommonCache::GetInstance()->SetLoginCache();
        // Reached only if the hook never ran; status 0 then fails the check below.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42) << "the child must have stopped between write and rename";

    // The target must still hold the old bytes, and loading it must give back the old token.
    EXPECT_EQ(ReadLoginFile(), oldText);
    m_cache->RemoveType("YqLoginCache.");
    m_common->InitLoginCache();
    EXPECT_EQ(m_cache->GetString("YqLoginCache.strToken"), "old-token");
}

// A folder where the record belongs: the rename fails, and the written
// temporary file (it holds the token) does not stay beside the target.
TEST_F(LoginRecordFixture, FailedRenameLeavesNoTemporaryFile) {
    // A non-empty directory stands at the target path, so renaming a file onto it fails.
    const fs::path target = CacheDir() / "blocked.dat";
    fs::create_directories(target / "inside");
    // Write reports the failure by returning false; 0600 is the mode asked for the written file.
    EXPECT_FALSE(YqAtomicFile::Write(target.string(), R"({"token": "secret"})", 0600));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(CacheDir())) {
        names.push_back(entry.path().filename().string());
    }
    // The folder must list only the blocked directory, so no temporary file holding the token is
    // left behind.
    EXPECT_EQ(names, std::vector<std::string>{"blocked.dat"});
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// With the cache folder gone the write cannot succeed; the test expects a log line naming the
// login file's path, and the token must stay in memory.
TEST_F(LoginRecordFixture, SaveFailureIsLoggedAndKeepsTheKeys) {
    fs::remove_all(CacheDir()); // no folder to write into
    m_cache->Set("YqLoginCache.strToken", "t");
    LogCapture log;
    m_common->SetLoginCache();
    EXPECT_NE(log.Text().find("缓存文件[" + LoginFile().string() + "]保存失败."), std::string::npos) << log.Text();
    EXPECT_EQ(m_cache->GetString("YqLoginCache.strToken"), "t");
}

// With nothing set, the settings text lists six members in sorted key order holding false or 0;
// each case then applies its input on top of the state the previous case left.
TEST_F(LoginRecordFixture, SettingsJson) {
    std::string json;
    m_common->GetSettingConfigJson(json);
    EXPECT_EQ(json, R"({"audio_music": false, "audio_raise": false, "noise_reduction": 0, )"
                    R"("open_camera_high": false, "quality": 0, "resolution": 0})");

    struct Case {
        const char *input;
        const char *expected; // the settings text afterwards
    };
    // The quality of 3 set by the first case persists: null, a non-object and non-JSON change
    // nothing, and in the last case wrongly typed members (audio_music as 1, noise_reduction as a
    // string) and unknown ones are ignored while well-typed ones apply.
    const Case cases[] = {
        {R"({"quality": 3})", R"({"audio_music": false, "audio_raise": false, "noise_reduction": 0, )"
                              R"("open_camera_high": false, "quality": 3, "resolution": 0})"},
        {R"({"quality": null})", R"({"audio_music": false, "audio_raise": false, "noise_reduction": 0, )"
                                 R"("open_camera_high": false, "quality": 3, "resolution": 0})"},
        {"[]", R"({"audio_music": false, "audio_raise": false, "noise_reduction": 0, )"
               R"("open_camera_high": false, "quality": 3, "resolution": 0})"},
        {"not json", R"({"audio_music": false, "audio_raise": false, "noise_reduction": 0, )"
                     R"("open_camera_high": false, "quality": 3, "resolution": 0})"},
        {R"({"open_camera_high": true, "audio_music": 1, "resolution": 2, "noise_reduction": "x",
             "audio_raise": true, "extra": 1})",
         R"({"audio_music": false, "audio_raise": true, "noise_reduction": 0, )"
         R"("open_camera_high": true, "quality": 3, "resolution": 2})"},
    };
    for (const auto &c : cases) {
        m_common->SetSettingConfig(c.input);
        m_common->GetSettingConfigJson(json);
        EXPECT_EQ(json, c.expected) << c.input;
    }
}

namespace {

// Puts the process-wide welcome record, start parameters and flag back as they
// were, so that a later run of a test in this process sees them unchanged.
class WelcomeStateRestorer {
public:
    // Copies the three values at construction and writes them back in the destructor, so the
    // test's changes are undone even when an ASSERT ends it early.
    explicit WelcomeStateRestorer(YqCommonCache *common)
        : m_common(common), m_welcome(common->GetWelcomeCache()), m_params(common->GetStartAppParamsConst()),
          m_copyInside(common->GetHasCopyInsideFlag()) {}
    ~WelcomeStateRestorer() {
        m_common->SetWelcomeCache(m_welcome);
        m_common->SetStartAppParams(m_params);
        m_common->SetHasCopyInsideFlag(m_copyInside);
    }
    // Copying is removed so that only one object writes the saved state back.
    WelcomeStateRestorer(const WelcomeStateRestorer &) = delete;
    WelcomeStateRestorer &operator=(const WelcomeStateRestorer &) = delete;

private:
    YqCommonCache *m_common;
    const YqWelcomeCache m_welcome;
    const std::vector<std::string> m_params;
    const bool m_copyInside;
};

} // namespace

// Expects the welcome record to start available with nUploadLogSwitch 0, then replaces it,
// replaces the start parameters with themselves, and flips the flag.
TEST(YqCommonCache, WelcomeStartParamsAndFlag) {
    YqCommonCache *common = YqCommonCache::GetInstance();
    const WelcomeStateRestorer restore(common);
    EXPECT_TRUE(common->GetWelcomeCache().bIsAvailable);
    EXPECT_EQ(common->GetWelcomeCache().nUploadLogSwitch, 0);
    // Fields in brace order: bIsAvailable, nUploadLogSwitch, the Chinese text, then the English
    // text, as the two checks below confirm.
    common->SetWelcomeCache({false, 1, "欢迎", "Welcome"});
    EXPECT_EQ(common->GetWelcomeCache().strChinese, "欢迎");
    EXPECT_FALSE(common->GetWelcomeCache().bIsAvailable);

    common->SetStartAppParams({"--a", "b"});
    // Passing its own const reference back must keep the list intact, which covers self-assignment
    // of the vector.
    common->SetStartAppParams(common->GetStartAppParamsConst()); // itself: unchanged
    EXPECT_EQ(common->GetStartAppParamsConst(), (std::vector<std::string>{"--a", "b"}));
    EXPECT_FALSE(common->GetHasCopyInsideFlag());
    common->SetHasCopyInsideFlag(true);
    EXPECT_TRUE(common->GetHasCopyInsideFlag());
}
