// Per-browser settings: defaults, tri-states and the background colour taken
// from the configuration.
#include "CefTestSupport.h"
#include "YqCefConfig.h"
#include "YqCefManager.h"
#include "YqCefSetting.h"
#include "YqCefSettingPrivate.h"

#include <gtest/gtest.h>

namespace {

// The fixture creates the Qt application before any setting is built. It clears the manager's
// configuration before each test so no test inherits one. It clears it again afterwards so the
// manager is not left holding the address of a YqCefConfig that was local to a finished test.
class YqCefSettingTest : public testing::Test {
protected:
    void SetUp() override {
        cef_test::QtApp();
        YqCefManager::GetInstance()->SetCefConfig(nullptr);
    }
    void TearDown() override { YqCefManager::GetInstance()->SetCefConfig(nullptr); }
    // The struct starts zero-initialised, so any field FillBrowserSettings leaves alone reads as
    // 0. For the tri-state fields, 0 is STATE_DEFAULT, which lets the tests tell "not written"
    // from "written as disabled".
    static cef_browser_settings_t Fill(const YqCefSetting &setting) {
        cef_browser_settings_t settings{};
        YqCefSettingPrivate::FillBrowserSettings(&setting, &settings);
        return settings;
    }
};

} // namespace

// A default-constructed configuration is installed, so the colour comes from it. Every tri-state
// must stay STATE_DEFAULT, every number 0 and every font family empty: an untouched setting hands
// those choices to the engine.
TEST_F(YqCefSettingTest, FreshSettingWritesOnlyTheColour) {
    YqCefConfig config;
    YqCefManager::GetInstance()->SetCefConfig(&config);
    const cef_browser_settings_t s = Fill(YqCefSetting());
    // Opaque white as QColor::rgba() packs it: alpha, red, green and blue are all 255, so every
    // byte is 0xFF.
    EXPECT_EQ(0xFFFFFFFFu, s.background_color);
    for (cef_state_t state : {s.remote_fonts, s.javascript, s.javascript_close_windows, s.javascript_access_clipboard,
                              s.javascript_dom_paste, s.image_loading, s.image_shrink_standalone_to_fit,
                              s.text_area_resize, s.tab_to_links, s.local_storage, s.databases, s.webgl}) {
        EXPECT_EQ(STATE_DEFAULT, state);
    }
    EXPECT_EQ(0, s.windowless_frame_rate);
    EXPECT_EQ(0, s.default_font_size);
    EXPECT_TRUE(s.standard_font_family.empty());
    // Off-screen rendering is off unless a caller turns it on.
    EXPECT_FALSE(YqCefSetting().GetIfOffScreenRendering());
}

// Booleans alternate between true and false across the setters, so a setter wired to a neighbour's
// field, or one that ignores its argument, shows up as a wrong state.
TEST_F(YqCefSettingTest, EverySetterReachesItsField) {
    YqCefSetting set;
    set.setJavascript(false);
    set.setWebGL(true);
    set.setRemoteFonts(true);
    set.setJavascriptCloseWindows(false);
    set.setJavascriptAccessClipboard(true);
    set.setJavascriptDomPaste(false);
    set.setImageLoading(true);
    set.setImageShrinkStandaloneToFit(false);
    set.setTextAreaResize(true);
    set.setTabToLinks(false);
    set.setLocalStorage(true);
    set.setDatabases(false);
    set.setPlugins(true);
    set.setWindowlessFrameRate(60);
    set.setDefaultFontSize(16);
    set.setDefaultFixedFontSize(13);
    set.setMinimumFontSize(9);
    set.setMinimumLogicalFontSize(6);
    set.setStandardFontFamily("Sans");
    set.setFixedFontFamily("Mono");
    set.setSerifFontFamily("Serif");
    set.setSansSerifFontFamily("SansSerif");
    set.setCursiveFontFamily("Cursive");
    set.setFantasyFontFamily("Fantasy");
    set.setDefaultEncoding("UTF-8");
    set.setAcceptLanguageList("zh");
    set.setBackgroundColor(QColor(10, 20, 30, 40));
    const cef_browser_settings_t s = Fill(set);
    EXPECT_EQ(STATE_DISABLED, s.javascript) << "false writes 2, not 0";
    EXPECT_EQ(STATE_ENABLED, s.webgl);
    EXPECT_EQ(STATE_ENABLED, s.remote_fonts);
    EXPECT_EQ(STATE_DISABLED, s.javascript_close_windows);
    EXPECT_EQ(STATE_ENABLED, s.javascript_access_clipboard);
    EXPECT_EQ(STATE_DISABLED, s.javascript_dom_paste);
    EXPECT_EQ(STATE_ENABLED, s.image_loading);
    EXPECT_EQ(STATE_DISABLED, s.image_shrink_standalone_to_fit);
    EXPECT_EQ(STATE_ENABLED, s.text_area_resize);
    EXPECT_EQ(STATE_DISABLED, s.tab_to_links);
    EXPECT_EQ(STATE_ENABLED, s.local_storage);
    EXPECT_EQ(STATE_DISABLED, s.databases);
    EXPECT_EQ(QVariant(true), set.plugins()) << "kept, though the engine has no such field";
    EXPECT_EQ(60, s.windowless_frame_rate);
    EXPECT_EQ(16, s.default_font_size);
    EXPECT_EQ(13, s.default_fixed_font_size);
    EXPECT_EQ(9, s.minimum_font_size);
    EXPECT_EQ(6, s.minimum_logical_font_size);
    EXPECT_EQ("Sans", s.standard_font_family.ToString());
    EXPECT_EQ("Mono", s.fixed_font_family.ToString());
    EXPECT_EQ("Serif", s.serif_font_family.ToString());
    EXPECT_EQ("SansSerif", s.sans_serif_font_family.ToString());
    EXPECT_EQ("Cursive", s.cursive_font_family.ToString());
    EXPECT_EQ("Fantasy", s.fantasy_font_family.ToString());
    EXPECT_EQ("UTF-8", s.default_encoding.ToString());
    EXPECT_EQ("zh", s.accept_language_list.ToString());
    // rgba() puts alpha in the top byte. QColor(10, 20, 30, 40) becomes 0x280A141E: alpha 40 is
    // 0x28, then 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(QColor(10, 20, 30, 40).rgba(), s.background_color);

    set.setStandardFontFamily("");
    EXPECT_TRUE(Fill(set).standard_font_family.empty()) << "an empty family keeps the engine's";
    // Two fields of different kinds are checked on the copy: a colour stored as a QVariant and a
    // tri-state flag.
    const YqCefSetting copy(set);
    EXPECT_EQ(QColor(10, 20, 30, 40), copy.backgroundColor().value<QColor>()) << "a copy equals its source";
    EXPECT_EQ(QVariant(false), copy.javascript());
}

// The default colour is read from the configuration when a YqCefSetting is constructed, not when
// it is filled. A setting built before the configuration changes keeps the old colour.
TEST_F(YqCefSettingTest, ColourDefaultFollowsTheConfigurationAtConstruction) {
    EXPECT_EQ(QColor(255, 255, 255, 255), YqCefSetting().backgroundColor().value<QColor>())
        << "opaque white before any configuration";
    YqCefConfig config;
    config.setBackgroundColor(QColor(0, 0, 255));
    YqCefManager::GetInstance()->SetCefConfig(&config);
    // `before` is built while the configuration is blue. Changing the configuration on the next
    // line must not reach it.
    const YqCefSetting before;
    config.setBackgroundColor(QColor(0, 255, 0));
    const YqCefSetting after;
    EXPECT_EQ(QColor(0, 0, 255).rgba(), Fill(before).background_color);
    EXPECT_EQ(QColor(0, 255, 0).rgba(), Fill(after).background_color);

    // A null setting writes nothing, so the zeroed struct keeps background_color 0 rather than
    // getting white.
    cef_browser_settings_t s{};
    YqCefSettingPrivate::FillBrowserSettings(nullptr, &s);
    EXPECT_EQ(0u, s.background_color);
}
