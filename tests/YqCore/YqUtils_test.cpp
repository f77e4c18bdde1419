/*
 * Tests the YqUtils helpers in groups: JSON kind checks and typed reads, text filtering and
 * cutting, UUIDs, frontend addresses and folders, and host machine facts. Addresses and folders
 * depend on configuration and cached values. The configured fixture stores an app id, a live id
 * and the training flag in Cache, clears the live room cache, and starts YqConfig in a temporary
 * home. Use then picks the backend environment and the language before each address is built. The
 * last tests check that cached host facts repeat across calls and threads.
 */
#include "YqUtils.h"

#include "Cache.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqTextLookup.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using json11::Json;

TEST(YqUtilsJson, KindChecksAndTypedReads) {
    struct Case {
        Json value;
        int kind;
        bool valid;
    };
    // Null fails every kind. Kind 0 accepts an empty object or array but not a number. Kind 1
    // accepts only a bool, kind 2 only a string, and kind 3 only a number. Kind 7 accepts the
    // array [1] and rejects false.
    const Case cases[] = {
        {Json(), 0, false},        {Json(), 1, false},       {Json(), 2, false},   {Json(), 3, false},
        {Json::object{}, 0, true}, {Json::array{}, 0, true}, {Json(5), 0, false},  {Json(true), 1, true},
        {Json("t"), 1, false},     {Json("t"), 2, true},     {Json(2.5), 3, true}, {Json("3"), 3, false},
        {Json::array{1}, 7, true}, {Json(false), 7, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(YqUtils::CheckJsonIsValid(c.value, static_cast<YqCommonDef::BASIC_DATA_TYPE>(c.kind)), c.valid)
            << c.value.dump() << " kind " << c.kind;
    }
    // Only a real JSON bool reads as true; the number 1 does not.
    EXPECT_TRUE(YqUtils::ParseJsonPropertyToBoole(Json(true)));
    EXPECT_FALSE(YqUtils::ParseJsonPropertyToBoole(Json(1)));
    // A double is truncated, 7.9 giving 7, while a string such as "7" yields the fallback -1.
    EXPECT_EQ(YqUtils::ParseJsonPropertyToInt(Json(7.9), -1), 7);
    EXPECT_EQ(YqUtils::ParseJsonPropertyToInt(Json("7"), -1), -1);
    EXPECT_EQ(YqUtils::ParseJsonPropertyToString(Json("x")), "x");
    // A non-string reads as an empty string.
    EXPECT_EQ(YqUtils::ParseJsonPropertyToString(Json(1)), "");
}

TEST(YqUtilsJson, RawAnswerIsParsedFromItsData) {
    struct Case {
        Json in;
        const char *out; // dump of the result; "keep" when unchanged
    };
    // The string under "data" is parsed as the result. A missing, non-string or unparsable "data",
    // or an array input, gives null. A string or null input leaves the output untouched.
    const Case cases[] = {
        {Json::object{{"data", R"({"code": 0, "data": [1]})"}}, R"({"code": 0, "data": [1]})"},
        {Json::object{{"data", "not json"}}, "null"},
        {Json::object{{"data", 5}}, "null"},
        {Json::object{}, "null"},
        {Json::array{"x"}, "null"},
        {Json("text"), "keep"},
        {Json(), "keep"},
    };
    for (const Case &c : cases) {
        // Preset so an untouched output can be told apart from a null one.
        Json out = Json("before");
        YqUtils::FormatCustomResponseToJson(c.in, out);
        EXPECT_EQ(out.dump(), std::string(c.out) == "keep" ? "\"before\"" : c.out) << c.in.dump();
    }
}

TEST(YqUtilsText, FilterCutAndWidth) {
    struct FilterCase {
        const char *in;
        const char *out;
    };
    // Spaces, newlines, carriage returns, full-width punctuation and spaces, no-break space, emoji
    // and Korean, kana and Cyrillic letters are dropped. Tabs and characters up to U+00FE stay. In
    // the CJK range, U+4E00 to U+9FFF stays while U+3400 goes.
    const FilterCase filters[] = {
        {"a b\n中，文", "ab中文"},
        {"😀🎉", ""},
        {"x\u3000y\u00a0z\r", "xyz"},
        {"\tþÿ", "\tþ"},     // tabs stay, U+00FF does not
        {"한글かなкир", ""}, // other scripts go
        {"\u4e00\u9fff\u3400", "\u4e00\u9fff"},
    };
    for (const FilterCase &c : filters) {
        // Preset to show the output is replaced, not appended to.
        std::string out = "old";
        YqUtils::FilterUnexpectedChars(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }

    struct CutCase {
        const char *in;
        int n;
        bool ellipsis;
        const char *out;
    };
    // Filtered characters do not count toward the cut: "ab 中文字" cut at 3 keeps a, b and 中, because
    // the space is dropped. Exactly n characters needs no ellipsis, a negative n keeps everything,
    // and 0 leaves only the ellipsis when one is asked for.
    const CutCase cuts[] = {
        {"abcde", 5, true, "abcde"},       {"abcde", 3, true, "abc..."}, {"abcde", 3, false, "abc"},
        {"ab 中文字", 3, true, "ab中..."}, {"abc", -1, true, "abc"},     {"abc", 0, true, "..."},
        {"😀abc", 2, false, "ab"},
    };
    for (const CutCase &c : cuts) {
        std::string out;
        YqUtils::SubString(c.in, c.n, c.ellipsis, out);
        EXPECT_EQ(out, c.out) << c.in << " " << c.n;
    }

    struct WidthCase {
        const char *in;
        int width;
        const char *out;
    };
    // A Chinese character takes more of the width than a Latin one: three Latin letters fit width
    // 3, but only two Chinese ones do. An empty string stays empty, and width 0 leaves only the
    // ellipsis.
    const WidthCase widths[] = {
        {"abcd", 3, "abc..."}, {"ab", 3, "ab"}, {"中文", 3, "中文"}, {"中文字", 3, "中文..."},
        {"a中b", 2, "a中..."}, {"", 3, ""},     {"abc", 0, "..."},
    };
    for (const WidthCase &c : widths) {
        QString out;
        YqUtils::GetLimitString(QString::fromUtf8(c.in), c.width, out);
        EXPECT_EQ(out.toStdString(), c.out) << c.in << " " << c.width;
    }

    // This text comes back unchanged, and a null input gives an empty string.
    EXPECT_EQ(YqUtils::UTF8ToGBK("中文/path"), "中文/path");
    EXPECT_EQ(YqUtils::UTF8ToGBK(nullptr), "");
    // The wide result holds one element per character here.
    EXPECT_EQ(YqUtils::UTF8ToWideChar("中a"), L"中a");
}

TEST(YqUtilsIds, UuidShape) {
    // Lowercase hex in 8-4-4-4-12 groups, with the third group starting with 4 and the fourth with
    // a; 200 calls must all differ.
    const QRegularExpression shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id;
        YqUtils::GenerateUUID(id);
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(shape.match(QString::fromStdString(id)).hasMatch()) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

namespace {

class YqUtilsConfigured : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(YqConfig::GetInstance()->Init());
        Cache::GetInstance()->Set("YqRoomConfigCache.strAppId", std::string("app9"));
        Cache::GetInstance()->Set("YqRoomConfigCache.strAliveId", std::string("l_77"));
        Cache::GetInstance()->Set("YqLoginCache.bIsTraining", false);
        YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
    }
    void TearDown() override {
        YqTextLookup::Release();
        YqConfig::GetInstance()->Release();
    }

    // Stores the backend environment name in the configuration and switches the text language
    // before an address is built.
    static void Use(const char *env, YqCommonDef::_LANGUAGE_TYPE lang) {
        YqConfig::GetInstance()->SetString(0, "Basic", "BackendEnv", env);
        YqTextLookup::GetInstance()->SetCurLang(lang);
    }

    ScopedConfigHome home;
};

} // namespace

TEST_F(YqUtilsConfigured, FrontendAddressesPerEnvironment) {
    using namespace YqFrontendModel;
    const std::string test = "https://components.test.mivora.example/";
    struct Case {
        const char *env;
        YqCommonDef::_LANGUAGE_TYPE lang;
        int kind;
        std::string url;
    };
    // The language adds en or zh to the query. An unknown environment gives a relative page with
    // no host and an empty PC client address. Kind 8 gives the bare host. The share page puts the
    // environment name into its host even when that name is unknown.
    const Case cases[] = {
        {"test", YqCommonDef::LANGUAGE_EN_US, URL_LIVE_ENTRANCE, test + "liveEntrance.html?app_id=app9&language=en#/"},
        {"nowhere", YqCommonDef::LANGUAGE_EN_US, URL_LIVE_ENTRANCE, "liveEntrance.html?app_id=app9&language=en#/"},
        {"current", YqCommonDef::LANGUAGE_ZH_CN, URL_COURSEWARE_IFRAME,
         "https://components.mivora.example/courseWareIframe/?app_id=app9&language=zh"},
        {"inside", YqCommonDef::LANGUAGE_ZH_CN, URL_FILE_DISK,
         "https://components.inside.mivora.example/fileDisk.html?app_id=app9&language=zh"},
        {"test", YqCommonDef::LANGUAGE_ZH_CN, URL_BOARD, test + "board.html?app_id=app9&language=zh"},
        {"test", YqCommonDef::LANGUAGE_ZH_CN, URL_ONLINE_LIST, test + "onlineList.html?app_id=app9&language=zh"},
        {"test", YqCommonDef::LANGUAGE_EN_US, URL_CHART, test + "chart.html?app_id=app9&language=en"},
        {"test", YqCommonDef::LANGUAGE_ZH_CN, URL_PC_CLIENT, "https://pc.test.mivora.example/live_pc/"},
        {"nowhere", YqCommonDef::LANGUAGE_ZH_CN, URL_PC_CLIENT, ""},
        {"test", YqCommonDef::LANGUAGE_ZH_CN, 8, test},
        {"current", YqCommonDef::LANGUAGE_ZH_CN, URL_SHARE_PAGE, "https://app9.h5.mivora.example/v2/course/alive/l_77"},
        {"test", YqCommonDef::LANGUAGE_ZH_CN, URL_SHARE_PAGE,
         "https://app9.h5.test.mivora.example/v2/course/alive/l_77"},
        {"nowhere", YqCommonDef::LANGUAGE_ZH_CN, URL_SHARE_PAGE,
         "https://app9.h5.nowhere.mivora.example/v2/course/alive/l_77"},
    };
    for (const Case &c : cases) {
        Use(c.env, c.lang);
        EXPECT_EQ(YqUtils::GetFrontendUrl(static_cast<URL_TYPE>(c.kind)), c.url) << c.env << " " << c.kind;
    }
    Use("inside", YqCommonDef::LANGUAGE_ZH_CN);
    EXPECT_EQ(YqUtils::GetFrontendHost(), "https://components.inside.mivora.example/");
    Use("nowhere", YqCommonDef::LANGUAGE_ZH_CN);
    EXPECT_EQ(YqUtils::GetFrontendHost(), "");

    Use("test", YqCommonDef::LANGUAGE_ZH_CN);
    // With the training flag set, the online list's language value gets "Company" appended.
    Cache::GetInstance()->Set("YqLoginCache.bIsTraining", true);
    EXPECT_EQ(YqUtils::GetFrontendUrl(URL_ONLINE_LIST), test + "onlineList.html?app_id=app9&language=zhCompany");

    YqShareLivingRoomCache share;
    share.strPageUrl = "https://share.localhost/page?x=1";
    // A page address stored in the live room cache takes over the share page.
    YqLiveRoomCache::GetInstance()->SetShareLivingRoomCache(share);
    EXPECT_EQ(YqUtils::GetFrontendUrl(URL_SHARE_PAGE), "https://share.localhost/page?x=1");
}

TEST_F(YqUtilsConfigured, FoldersAndRemoval) {
    std::string cache = "unchanged";
    // The path, with a trailing slash, is written even when the folder is missing; the result is
    // false until the folder exists.
    EXPECT_FALSE(YqUtils::GetCachePath(cache)); // not made yet
    EXPECT_EQ(cache, (home.path() / "Mivora" / "cache").string() + "/");
    fs::create_directories(home.path() / "Mivora" / "cache");
    EXPECT_TRUE(YqUtils::GetCachePath(cache));

    std::string folder;
    // The folder addresses carry no trailing slash, unlike GetCachePath.
    YqUtils::GetSystemCacheFolderAddress(folder);
    EXPECT_EQ(folder, (home.path() / "Mivora" / "cache").string());
    YqUtils::GetSystemConfigFolderAddress(folder);
    EXPECT_EQ(folder, (home.path() / "Mivora" / "config").string());
    EXPECT_EQ(YqUtils::GetFrontendLoaclDir(), "webres");

    std::string head;
    // The head image path is filled in before the file exists, and the result turns true once it
    // does.
    EXPECT_FALSE(YqUtils::GetCacheHeadPath("u1", head));
    EXPECT_EQ(head, (home.path() / "Mivora" / "cache" / "u1_head.png").string());
    std::ofstream(home.path() / "Mivora" / "cache" / "u1_head.png") << "png";
    EXPECT_TRUE(YqUtils::GetCacheHeadPath("u1", head));
    // Ids containing a separator, a parent step or an absolute path are refused, and the output is
    // left as it was.
    for (const char *bad : {"../u1", "a/b", "..\\u1", "/etc/passwd"}) {
        std::string out = "kept";
        EXPECT_FALSE(YqUtils::GetCacheHeadPath(bad, out)) << bad;
        EXPECT_EQ(out, "kept") << bad;
    }

    // Removal takes the tree but never what a link inside it points at.
    TempDir outside;
    std::ofstream(outside.path() / "keep.txt") << "keep";
    const fs::path tree = home.path() / "tree";
    fs::create_directories(tree / "a" / "b");
    std::ofstream(tree / "a" / "b" / "f.txt") << "x";
    fs::create_directory_symlink(outside.path(), tree / "link");
    // The tree and the link inside it are removed, while the directory the link points to keeps
    // its file.
    EXPECT_TRUE(YqUtils::RemoveDir(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
    // A tree that is already gone, an empty path and a name with quotes and an ampersand that was
    // never created all return false.
    EXPECT_FALSE(YqUtils::RemoveDir(tree.string()));
    EXPECT_FALSE(YqUtils::RemoveDir(""));
    EXPECT_FALSE(YqUtils::RemoveDir((home.path() / "a \"b\" & c").string()));
}

TEST_F(YqUtilsConfigured, NetworkKindTextsComeFromTheLanguage) {
    ASSERT_TRUE(YqTextLookup::GetInstance()->Init());
    std::string name;
    std::string kind;
    // With the default language loaded, the name and kind texts must form one of these three
    // pairs.
    YqUtils::GetHostNetTypeString(name, kind);
    const std::set<std::pair<std::string, std::string>> allowed = {
        {"有线网络", "有线"}, {"无线网络", "无线"}, {"未知", "未知"}};
    EXPECT_EQ(allowed.count({name, kind}), 1u) << name << " / " << kind;
}

TEST(YqUtilsHost, MachineFacts) {
    const QRegularExpression ipv4("^\\d{1,3}(\\.\\d{1,3}){3}$");
    const std::string ip = YqUtils::GetHostIpAddress();
    // The address must be dotted IPv4, and a second call must return the same text.
    EXPECT_TRUE(ipv4.match(QString::fromStdString(ip)).hasMatch()) << ip;
    EXPECT_EQ(YqUtils::GetHostIpAddress(), ip);

    const std::string mac = YqUtils::GetHostMacAddress();
    // A machine may have no MAC address. When one is reported, it must be six uppercase hex pairs
    // joined by colons.
    if (!mac.empty()) {
        const QRegularExpression form("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$");
        EXPECT_TRUE(form.match(QString::fromStdString(mac)).hasMatch()) << mac;
    }

    unsigned cores = 0;
    YqUtils::GetCPUInfo(cores);
    EXPECT_GT(cores, 0u);
    std::string model = "unset";
    unsigned long mhz = 0;
    YqUtils::GetCPUInfo(model, mhz);
    EXPECT_FALSE(model.empty());

    uint64_t process = 0;
    uint64_t used = 0;
    uint64_t total = 0;
    // Memory figures must be positive and consistent: used and process memory fit within the
    // total.
    YqUtils::GetOSMemoryInfo(process, used, total);
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
    EXPECT_LE(process, total);
    unsigned resident = 0;
    unsigned virtualSize = 0;
    YqUtils::GetProcMemoryUsage(resident, virtualSize);
    EXPECT_GE(virtualSize, resident);

    // These tests expect to run on a non-Windows system.
    EXPECT_FALSE(YqUtils::CheckWindowsOS());
}

TEST(YqUtilsHost, OSVersionIsCachedAndStoredOnEveryCall) {
    const std::string first = YqUtils::GetOSVersion();
    // The version text has the form name-x.y.z.
    const QRegularExpression form("^[A-Za-z_]+-\\d+\\.\\d+\\.\\d+$");
    EXPECT_TRUE(form.match(QString::fromStdString(first)).hasMatch()) << first;
    // Overwriting the cached value shows that each call stores its own cached text back into
    // Cache.
    Cache::GetInstance()->Set("YqRequestParamCache.strCV", std::string("changed"));
    EXPECT_EQ(YqUtils::GetOSVersion(), first);
    EXPECT_EQ(Cache::GetInstance()->GetString("YqRequestParamCache.strCV"), first);
}

// Link reports ask for the cached facts from several threads at once; the
// first fill must be safe and every caller must see the same text.
TEST(YqUtilsHost, ConcurrentFirstCallsAgree) {
    // Four threads make the first calls together. GetHostMacAddress is called only to race its own
    // fill; its result is not compared.
    std::vector<std::string> ips(4);
    std::vector<std::string> versions(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ips.size(); ++i) {
        threads.emplace_back([&, i] {
            ips[i] = YqUtils::GetHostIpAddress();
            versions[i] = YqUtils::GetOSVersion();
            YqUtils::GetHostMacAddress();
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (size_t i = 1; i < ips.size(); ++i) {
        EXPECT_EQ(ips[i], ips[0]);
        EXPECT_EQ(versions[i], versions[0]);
    }
}
