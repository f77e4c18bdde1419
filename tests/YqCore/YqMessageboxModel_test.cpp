/*
 * Checks the process-wide message box table: InitYqMessageBoxParams builds it from the texts
 * YqTextLookup loads for the configured language, and GetYqMessageBoxParams reads it. Each fixture
 * case starts the config in a temporary home. BuildIn writes the language, reloads the texts and
 * rebuilds the table, in that order, and TearDown releases the lookup and the config. The cases
 * cover types the table lacks, the texts, style, flag and tag of each entry, a language file
 * missing keys, callbacks on copies, and rebuilds that race with readers.
 */
#include "YqConfig.h"
#include "YqMessageboxModel.h"
#include "YqTextLookup.h"

#include "TempDir.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace YqMessageboxModel;
namespace fs = std::filesystem;

namespace {

class YqMessageboxModelTest : public ::testing::Test {
protected:
    // The config must be up before a language can be written into it.
    void SetUp() override { ASSERT_TRUE(YqConfig::GetInstance()->Init()); }
    void TearDown() override {
        YqTextLookup::Release();
        YqConfig::GetInstance()->Release();
    }

    // Loads the texts of a language and builds the table from them.
    static void BuildIn(const std::string &language) {
        // The language is stored before the lookup is released and re-initialised, and the table
        // is built last, so the table takes its texts from the newly loaded language.
        YqConfig::GetInstance()->SetString(0, "Basic", "Language", language.c_str());
        YqTextLookup::Release();
        YqTextLookup::GetInstance()->Init();
        InitYqMessageBoxParams();
    }

    ScopedConfigHome home;
};

} // namespace

// The table lives as long as the process and is never emptied, so a table
// not yet built is looked at in a fresh process: a death test run in a new
// program, which prints what it got.
TEST(YqMessageboxModelBeforeBuild, TypeGetsABlankEntryCarryingIt) {
    // The threadsafe style re-runs the test binary for the child, so the child starts with a table
    // that was never built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints the fields and leaves through _Exit, skipping destructors. The parent
    // matches that stderr line, with the final dot escaped.
    EXPECT_EXIT(
        {
            const YqCommonMessageBoxParams before = GetYqMessageBoxParams(4);
            std::fprintf(stderr, "type %d, title \"%s\", style %d.\n", static_cast<int>(before.nType),
                         before.strTitle.c_str(), before.nBoxStyle);
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "type 4, title \"\", style 0\\.");
}

// A type with no entry of its own, even a negative one, gets entry zero's style 2 but keeps the
// requested type, empty texts and the flag off.
TEST_F(YqMessageboxModelTest, UnknownTypeFallsBackToEntryZero) {
    BuildIn("zh-CN");
    const YqCommonMessageBoxParams zero = GetYqMessageBoxParams(0);
    EXPECT_EQ(zero.nBoxStyle, 2);
    for (int type : {4, 1, 100, -3}) {
        const YqCommonMessageBoxParams entry = GetYqMessageBoxParams(type);
        EXPECT_EQ(entry.nType, type);
        EXPECT_EQ(entry.nBoxStyle, 2);
        EXPECT_TRUE(entry.strTitle.empty() && entry.strContent.empty() && entry.strConfirmText.empty());
        EXPECT_FALSE(entry.bBoxFlag);
    }
    // Looking up type 4 again after the loop still gives type 4.
    EXPECT_EQ(GetYqMessageBoxParams(4).nType, 4);
}

TEST_F(YqMessageboxModelTest, EntriesCarryTheirTextsStyleFlagAndTag) {
    BuildIn("en-US");
    struct Case {
        int type;
        const char *title;
        const char *content;
        const char *confirm;
        const char *cancel;
        int style;
        bool flag;
        const char *tag;
    };
    // An empty string means the entry leaves that field blank; the tag is the scene tag, compared
    // after conversion to a std::string.
    const Case cases[] = {
        {2, "Courseware sharing failed",
         "The courseware layout could not be synchronised; viewers may not see it. "
         "Please retry",
         "Abandon", "Got it", 3, true, ""},
        {6, "Going live failed", "Going live failed. Enter the live room again and retry", "Enter again", "Cancel", 3,
         true, ""},
        {14, "High CPU usage", "High CPU usage may make the live stutter; close other programs", "OK", "", 10, false,
         ""},
        {22, "Camera problem", "The camera is not working. Check it or choose another one", "OK", "", 2, false,
         "Camera Abnormality"},
        {39, "Network problem", "A service request failed. Please try again later", "OK", "", 2, false,
         "General business interface"},
        {40, "Your network is outside the service area", "", "OK", "", 2, false, ""},
        {57, "The network is poor. Lower the picture quality?", "", "Lower the quality", "Keep going", 3, true, ""},
        {73, "Switching the language needs a restart. Restart now?", "", "Confirm", "Cancel", 3, false, ""},
    };
    for (const Case &c : cases) {
        const YqCommonMessageBoxParams entry = GetYqMessageBoxParams(c.type);
        EXPECT_EQ(entry.nType, c.type);
        EXPECT_EQ(entry.strTitle, c.title) << c.type;
        EXPECT_EQ(entry.strContent, c.content) << c.type;
        EXPECT_EQ(entry.strConfirmText, c.confirm) << c.type;
        EXPECT_EQ(entry.strCancelText, c.cancel) << c.type;
        EXPECT_EQ(entry.nBoxStyle, c.style) << c.type;
        EXPECT_EQ(entry.bBoxFlag, c.flag) << c.type;
        EXPECT_EQ(entry.qsSceneTag.toStdString(), c.tag) << c.type;
        // The table never fills the extra fields or the callbacks; only callers do.
        EXPECT_EQ(entry.strExtraText, "");
        EXPECT_EQ(entry.nExtra, 0);
        EXPECT_FALSE(entry.bExtra);
        EXPECT_FALSE(entry.fnCallback1 || entry.fnCallback2 || entry.fnCallback3);
    }
    // Types 10 and 11 reuse type 6's texts while keeping their own type numbers.
    for (int type : {10, 11}) {
        const YqCommonMessageBoxParams same = GetYqMessageBoxParams(type);
        const YqCommonMessageBoxParams six = GetYqMessageBoxParams(6);
        EXPECT_EQ(same.nType, type);
        EXPECT_EQ(same.strTitle, six.strTitle);
        EXPECT_EQ(same.strContent, six.strContent);
        EXPECT_EQ(same.strConfirmText, six.strConfirmText);
        EXPECT_EQ(same.strCancelText, six.strCancelText);
    }
    // Only some entries carry a Qt resource image; type 20 has none.
    EXPECT_EQ(GetYqMessageBoxParams(21).strImagePath, ":/res/img/Room/MacAccess/mac_access_camera_401x281.png");
    EXPECT_EQ(GetYqMessageBoxParams(26).strImagePath, ":/res/img/Room/MacAccess/mac_access_microphone_401x281.png");
    EXPECT_EQ(GetYqMessageBoxParams(20).strImagePath, "");
}

// Writes a language file into data/locale beside the executable, named with the process id so
// parallel runs do not collide. It holds one key, and its name is no known language.
TEST_F(YqMessageboxModelTest, LanguageWithoutAKeyShowsTheKey) {
    char *folder = os_get_executable_path_ptr("");
    const fs::path locale =
        fs::path(folder) / ".." / "data" / "locale" / ("yqtest" + std::to_string(getpid()) + ".ini");
    // The executable path comes back as an allocated string that must be released with bfree.
    bfree(folder);
    {
        std::ofstream out(locale);
        out << "YqCommonMessageBox.NetBad=\"Weak\"\n";
    }
    BuildIn(locale.stem().string());
    // The file can be removed once the build has loaded its texts.
    fs::remove(locale);
    EXPECT_EQ(YqTextLookup::GetInstance()->GetCurLang(), YqCommonDef::LANGUAGE_UNKNOWN);
    for (int type : {5, 8, 13, 14, 15, 22, 33, 34, 70}) {
        // A key the language lacks shows up as the key text itself.
        EXPECT_EQ(GetYqMessageBoxParams(type).strConfirmText, "YqRoom.knowBtn") << type;
    }
    // The one key the file supplies fills type 33's title.
    EXPECT_EQ(GetYqMessageBoxParams(33).strTitle, "Weak");
}

// A callback set on a copy survives copy construction and assignment and runs with the copy's
// type, while the table's own entry stays without one.
TEST_F(YqMessageboxModelTest, CopiesKeepCallbacksTheTableKeepsNone) {
    BuildIn("zh-CN");
    YqCommonMessageBoxParams copy = GetYqMessageBoxParams(MSGBOX_START_LIVE_ERR);
    int called = -1;
    copy.fnCallback1 = [&called](YqCommonMessageBoxType type) { called = type; };
    YqCommonMessageBoxParams second(copy);
    YqCommonMessageBoxParams third;
    third = second;
    ASSERT_TRUE(third.fnCallback1);
    third.fnCallback1(third.nType);
    EXPECT_EQ(called, MSGBOX_START_LIVE_ERR);
    EXPECT_FALSE(GetYqMessageBoxParams(MSGBOX_START_LIVE_ERR).fnCallback1);
    EXPECT_EQ(third.strTitle, "开播失败");

    // A default-built entry has type 0, style 0 and an empty tag.
    const YqCommonMessageBoxParams blank;
    EXPECT_EQ(blank.nType, 0);
    EXPECT_EQ(blank.nBoxStyle, 0);
    EXPECT_TRUE(blank.qsSceneTag.isEmpty());
}

// A language change rebuilds the table while other threads take entries:
// every copy is whole and in one language.
TEST_F(YqMessageboxModelTest, ConcurrentLanguageChangesHandOutWholeEntries) {
    // Type 4 has no entry of its own, so readers also exercise the fallback to entry zero while
    // the table is rebuilt.
    const int types[] = {MSGBOX_START_LIVE_ERR, MSGBOX_BUSINESS_API_ABNORMAL, MSGBOX_CAMERA_ACCESS, 4};
    std::vector<YqCommonMessageBoxParams> english;
    std::vector<YqCommonMessageBoxParams> chinese;
    BuildIn("en-US");
    for (const int type : types) {
        english.push_back(GetYqMessageBoxParams(type));
    }
    BuildIn("zh-CN");
    for (const int type : types) {
        chinese.push_back(GetYqMessageBoxParams(type));
    }
    // If both languages gave the same titles, a torn copy could pass unnoticed.
    ASSERT_NE(english[0].strTitle, chinese[0].strTitle);
    const auto same = [](const YqCommonMessageBoxParams &a, const YqCommonMessageBoxParams &b) {
        return a.nType == b.nType && a.strTitle == b.strTitle && a.strContent == b.strContent &&
               a.strConfirmText == b.strConfirmText && a.strCancelText == b.strCancelText &&
               a.nBoxStyle == b.nBoxStyle && a.qsSceneTag == b.qsSceneTag;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> taken{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        // Each reader copies entries in a loop and counts any copy that matches neither the
        // English nor the Chinese snapshot.
        readers.emplace_back([&] {
            while (!stop) {
                for (size_t i = 0; i < english.size(); ++i) {
                    const YqCommonMessageBoxParams entry = GetYqMessageBoxParams(types[i]);
                    if (!same(entry, english[i]) && !same(entry, chinese[i])) {
                        ++torn;
                    }
                    ++taken;
                }
            }
        });
    }
    // A hundred rebuilds alternate languages while the readers run.
    for (int round = 0; round < 100; ++round) {
        BuildIn(round % 2 == 0 ? "en-US" : "zh-CN");
    }
    stop = true;
    for (std::thread &reader : readers) {
        reader.join();
    }
    // A nonzero count proves the readers took entries during the rebuilds.
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}
