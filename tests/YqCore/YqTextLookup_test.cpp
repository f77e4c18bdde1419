/*
 * Tests how YqTextLookup chooses, loads and switches language texts based on the name stored under
 * Basic/Language in the application configuration. Each test initialises YqConfig in SetUp under a
 * ScopedConfigHome. TearDown releases the text singleton before the configuration, so no loaded
 * texts carry over between tests. Str returns the loaded text, or the key itself when nothing is
 * loaded or the key is unknown.
 */
#include "YqConfig.h"
#include "YqTextLookup.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from fresh configuration files and no loaded texts.
class YqTextLookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(YqConfig::GetInstance()->Init()); }
    void TearDown() override {
        YqTextLookup::Release();
        YqConfig::GetInstance()->Release();
    }

    static void SetLanguage(const char *name) {
        // Writes the language name the next Init will read.
        YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "Language", name);
    }

    // Built with the fixture object, before SetUp runs, and destroyed after TearDown.
    ScopedConfigHome home;
};

} // namespace

TEST_F(YqTextLookupTest, ConfiguredLanguageSelectsFileAndIndex) {
    struct Case {
        const char *configured;
        bool loaded;
        YqCommonDef::_LANGUAGE_TYPE index;
        const char *knowBtn;
    };
    // An empty name falls back to zh-CN. An unknown name or a path-like name loads nothing, leaves
    // the index at LANGUAGE_UNKNOWN and makes Str hand the key back.
    const Case cases[] = {
        {"zh-CN", true, YqCommonDef::LANGUAGE_ZH_CN, "知道了"},
        {"en-US", true, YqCommonDef::LANGUAGE_EN_US, "OK"},
        {"", true, YqCommonDef::LANGUAGE_ZH_CN, "知道了"},
        {"fr-FR", false, YqCommonDef::LANGUAGE_UNKNOWN, "YqRoom.knowBtn"},
        {"../locale/en-US", false, YqCommonDef::LANGUAGE_UNKNOWN, "YqRoom.knowBtn"},
    };
    for (const Case &c : cases) {
        SetLanguage(c.configured);
        YqTextLookup *lookup = YqTextLookup::GetInstance();
        EXPECT_EQ(lookup->Init(), c.loaded) << c.configured;
        EXPECT_EQ(lookup->GetCurLang(), c.index) << c.configured;
        EXPECT_STREQ(lookup->Str("YqRoom.knowBtn"), c.knowBtn) << c.configured;
        EXPECT_EQ(lookup->GetTextLookup() != nullptr, c.loaded) << c.configured;
        // Releasing between cases makes the next GetInstance and Init read the newly written name.
        YqTextLookup::Release();
    }
}

TEST_F(YqTextLookupTest, MissingKeysComeBackUnchanged) {
    YqTextLookup *lookup = YqTextLookup::GetInstance();
    EXPECT_STREQ(lookup->Str("YqCommon.Close"), "YqCommon.Close"); // nothing loaded yet
    ASSERT_TRUE(lookup->Init());
    EXPECT_STREQ(lookup->Str("YqCommon.Close"), "关闭");
    EXPECT_STREQ(lookup->Str("YqCommon.Tips.Error"), "错误"); // a key with a further field
    EXPECT_STREQ(lookup->Str("YqNoSuch.Key"), "YqNoSuch.Key");
    // A numeric key that has no text is also returned as given.
    EXPECT_STREQ(lookup->Str("40001"), "40001");
    EXPECT_STREQ(lookup->Str(""), "");
    // A null key gives an empty string rather than a null pointer.
    EXPECT_STREQ(lookup->Str(nullptr), "");
}

TEST_F(YqTextLookupTest, SetCurLangSwitchesSavesAndRefusesUnknown) {
    YqTextLookup *lookup = YqTextLookup::GetInstance();
    ASSERT_TRUE(lookup->Init());

    // A refused switch still leaves GetCurLang reporting LANGUAGE_UNKNOWN. The saved name and the
    // loaded texts stay zh-CN.
    EXPECT_FALSE(lookup->SetCurLang(YqCommonDef::LANGUAGE_UNKNOWN));
    EXPECT_EQ(lookup->GetCurLang(), YqCommonDef::LANGUAGE_UNKNOWN);
    EXPECT_STREQ(YqConfig::GetInstance()->GetStringValue(0, "Basic", "Language"), "zh-CN");
    EXPECT_STREQ(lookup->Str("YqCommon.Open"), "打开");
    // A value outside the enumeration is refused too.
    EXPECT_FALSE(lookup->SetCurLang(static_cast<YqCommonDef::_LANGUAGE_TYPE>(-1)));

    // An accepted switch reloads the texts and writes "en-US" back to the configuration.
    EXPECT_TRUE(lookup->SetCurLang(YqCommonDef::LANGUAGE_EN_US));
    EXPECT_EQ(lookup->GetCurLang(), YqCommonDef::LANGUAGE_EN_US);
    EXPECT_STREQ(lookup->Str("YqCommon.Open"), "Open");
    EXPECT_STREQ(YqConfig::GetInstance()->GetStringValue(0, "Basic", "Language"), "en-US");

    // The next start reads the saved choice.
    YqTextLookup::Release();
    // YqConfig is initialised again in the same temporary home, so the new lookup instance reads
    // the saved name.
    ASSERT_TRUE(YqConfig::GetInstance()->Init());
    ASSERT_TRUE(YqTextLookup::GetInstance()->Init());
    EXPECT_EQ(YqTextLookup::GetInstance()->GetCurLang(), YqCommonDef::LANGUAGE_EN_US);
}
