/*
 * Tests YqBeautyConfigCache's static pair of methods. SetBeautyConfig parses JSON text into Cache
 * keys under five key families, and GetBeautyConfig rebuilds a JSON document from those keys. The
 * fixture clears the families before and after each test and routes the base log into m_log, so a
 * test can check both the cached values and the messages that explain skipped sections. The tests
 * cover defaults, early stops on missing sections, filtering of the background list, the document
 * built from an empty store, and a full round trip.
 */
#include "Cache.h"
#include "YqBeautyConfigCache.h"

#include <gtest/gtest.h>
#include <util/base.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

// The fourteen integer keys written from the fourteen members of "effect".
const std::vector<std::string> kEffectKeys = {"nSkinSmooth",         "nSkinWhiten",         "nSkinSharp",
                                              "nReshapeOverall",     "nReshapeEyeSize",     "nReshapeFaceCut",
                                              "nReshapeCheck",       "nReshapeJaw",         "nReshapeNoseWing",
                                              "nReshapeWhitenTeeth", "nReshapeRemovePouch", "nReshapeRemoveSmileFolds",
                                              "nReshapeForehead",    "nReshapeClarity"};
const std::vector<std::string> kFilterKeys = {"nSelectFilter", "nSelectIndex", "nFilterValue", "nMakeupValue"};

const char *const kFull = R"({
  "effect": {"skin_smooth": 1, "skin_whiten": 2, "skin_sharp": 3, "reshape_overall": 4, "reshape_eyesize": 5,
             "reshape_face_cut": 6, "reshape_check": 7, "reshape_jaw": -8, "reshape_nose_wing": 9,
             "reshape_whiten_teeth": 10, "reshape_remove_pouch": 11, "reshape_remove_smile_folds": 12,
             "reshape_forehead": -50, "reshape_clarity": 50},
  "filter_makeup": {"is_select_filter": 1, "select_index": 4, "filter_value": 70, "makeup_value": 30},
  "virtual_image": 2,
  "virtual_bg": {"bg_list": [{"img_url": "https://img.localhost/a.png", "upload_time": "1700000000"}],
                 "use_background": "a", "use_background_path": "/tmp/a.png", "virtual_bg_active": true},
  "open_beauty": true, "open_effect_beauty": false, "use_beauty_3_6_0": true, "extra": 1})";

class BeautyFixture : public testing::Test {
protected:
    // Clearing comes first so no earlier test's keys remain when logging starts.
    void SetUp() override {
        Clear();
        base_set_log_handler(&BeautyFixture::Handler, this);
    }
    void TearDown() override {
        // The handler holds this fixture, so it is removed before the fixture goes away.
        base_set_log_handler(nullptr, nullptr);
        Clear();
    }
    static void Clear() {
        for (const char *family :
             {"YqBeautyEffectConfigCache.", "YqBeautyFilterConfigCache.", "YqBeautyVirtualImageConfigCache.",
              "YqVirtualBgConfigCache.", "YqBeautyConfigCache."}) {
            Cache::GetInstance()->RemoveType(family);
        }
    }
    static void Handler(int, const char *format, va_list args, void *param) {
        char line[2048];
        // Lines longer than the 2048-byte buffer are truncated by vsnprintf.
        vsnprintf(line, sizeof(line), format, args);
        static_cast<BeautyFixture *>(param)->m_log += std::string(line) + "\n";
    }
    // Keys containing ".n" are read as integers and all others as booleans; exist reports whether
    // the key is stored at all.
    bool Has(const std::string &key) {
        bool exist = false;
        const auto type = key.find(".n") != std::string::npos;
        if (type) {
            m_cache->SafeGetInt(key, exist);
        } else {
            m_cache->SafeGetBool(key, exist);
        }
        return exist;
    }

    Cache *m_cache = Cache::GetInstance();
    std::string m_log;
};

} // namespace

TEST_F(BeautyFixture, EmptyEffectAndFilterSetZerosAndDefaultSwitches) {
    YqBeautyConfigCache::SetBeautyConfig(R"({"effect": {}, "filter_makeup": {}})");
    for (const auto &key : kEffectKeys) {
        EXPECT_TRUE(Has("YqBeautyEffectConfigCache." + key)) << key;
        EXPECT_EQ(m_cache->GetInt("YqBeautyEffectConfigCache." + key), 0);
    }
    for (const auto &key : kFilterKeys) {
        EXPECT_TRUE(Has("YqBeautyFilterConfigCache." + key)) << key;
    }
    EXPECT_TRUE(Has("YqBeautyVirtualImageConfigCache.nSelectedImageIndex"));
    EXPECT_NE(m_log.find("read beauty virtual_bg history fail!"), std::string::npos);
    EXPECT_NE(m_log.find("[YqBeautyConfigCache.cpp:"), std::string::npos);
    // With open_beauty absent, bOpenBeauty is stored as false while bOpenEffectBeauty comes out
    // true.
    EXPECT_TRUE(m_cache->GetBool("YqBeautyConfigCache.bOpenEffectBeauty"));
    EXPECT_TRUE(Has("YqBeautyConfigCache.bOpenBeauty"));
    EXPECT_FALSE(m_cache->GetBool("YqBeautyConfigCache.bOpenBeauty"));
    EXPECT_FALSE(m_cache->GetBool("YqBeautyConfigCache.bUseBeauty3_6_0"));
    // bIsLocalMode is not written when virtual_bg is missing.
    EXPECT_FALSE(Has("YqVirtualBgConfigCache.bIsLocalMode"));
}

TEST_F(BeautyFixture, EffectSwitchFollowsOpenBeautyWhenAbsent) {
    YqBeautyConfigCache::SetBeautyConfig(R"({"effect": {}, "filter_makeup": {}, "open_beauty": false})");
    // When open_effect_beauty is absent it takes open_beauty's value, here false. An explicit
    // value overrides that.
    EXPECT_FALSE(m_cache->GetBool("YqBeautyConfigCache.bOpenEffectBeauty"));
    YqBeautyConfigCache::SetBeautyConfig(
        R"({"effect": {}, "filter_makeup": {}, "open_beauty": false, "open_effect_beauty": true})");
    EXPECT_TRUE(m_cache->GetBool("YqBeautyConfigCache.bOpenEffectBeauty"));
}

TEST_F(BeautyFixture, MissingSectionsStopEarly) {
    struct Case {
        const char *input;
        const char *logged;
        bool effectWritten;
        bool filterWritten;
    };
    // Parsing stops at the first missing or null section. Keys from sections read before that
    // point stay written, and the switches at the end are never reached.
    const Case cases[] = {
        {"not json", "read beauty history fail, json parse error: [", false, false},
        {R"({"filter_makeup": {"select_index": 1}})", "read beauty effect history fail!", false, false},
        {R"({"effect": null, "filter_makeup": {}})", "read beauty effect history fail!", false, false},
        {R"({"effect": {"skin_smooth": 5}})", "read beauty filter_makeup history fail!", true, false},
    };
    for (const auto &c : cases) {
        Clear();
        m_log.clear();
        YqBeautyConfigCache::SetBeautyConfig(c.input);
        EXPECT_NE(m_log.find(c.logged), std::string::npos) << c.input << "\n" << m_log;
        EXPECT_EQ(Has("YqBeautyEffectConfigCache.nSkinSmooth"), c.effectWritten) << c.input;
        EXPECT_EQ(Has("YqBeautyFilterConfigCache.nSelectIndex"), c.filterWritten) << c.input;
        EXPECT_FALSE(Has("YqBeautyConfigCache.bOpenEffectBeauty")) << c.input;
    }
}

TEST_F(BeautyFixture, BackgroundListKeepsOnlyObjectsWithTheirTexts) {
    m_cache->Set("YqVirtualBgConfigCache.bIsLocalMode", true);
    // Only object members of bg_list are kept, so the bare 5 is dropped. A non-string field
    // becomes "", and a non-bool virtual_bg_active becomes false.
    YqBeautyConfigCache::SetBeautyConfig(R"({"effect": {}, "filter_makeup": {}, "virtual_bg": {
        "bg_list": [{"img_url": "a", "upload_time": "1"}, 5, {"img_url": 7}], "virtual_bg_active": "yes"}})");
    EXPECT_EQ(m_cache->GetJson("YqVirtualBgConfigCache.jsonBgList").dump(),
              R"({"bg_list": [{"img_url": "a", "upload_time": "1"}, {"img_url": "", "upload_time": ""}]})");
    // Reading virtual_bg resets the earlier true bIsLocalMode to false.
    EXPECT_FALSE(m_cache->GetBool("YqVirtualBgConfigCache.bIsLocalMode"));
    EXPECT_FALSE(m_cache->GetBool("YqVirtualBgConfigCache.bVirtualBgActive"));
    EXPECT_EQ(m_cache->GetString("YqVirtualBgConfigCache.strUseBackground"), "");
}

TEST_F(BeautyFixture, EmptyStoreGivesAFullDocument) {
    std::string out;
    YqBeautyConfigCache::GetBeautyConfig(out);
    std::string err;
    const json11::Json doc = json11::Json::parse(out, err);
    ASSERT_TRUE(doc.is_object()) << err;
    // Every member is present even with nothing stored, giving 14 effect values, 4 filter values
    // and 7 top-level members.
    EXPECT_EQ(doc["effect"].object_items().size(), 14u);
    EXPECT_EQ(doc["filter_makeup"].object_items().size(), 4u);
    EXPECT_EQ(doc["virtual_bg"].dump(),
              R"({"bg_list": [], "use_background": "", "use_background_path": "", "virtual_bg_active": false})");
    EXPECT_EQ(doc["virtual_image"], json11::Json(0));
    EXPECT_EQ(doc["open_beauty"], json11::Json(false));
    EXPECT_EQ(doc["open_effect_beauty"], json11::Json(false));
    EXPECT_EQ(doc["use_beauty_3_6_0"], json11::Json(false));
    EXPECT_EQ(doc.object_items().size(), 7u);
}

TEST_F(BeautyFixture, RoundTripKeepsEveryMemberOfTheTables) {
    YqBeautyConfigCache::SetBeautyConfig(kFull);
    std::string out;
    YqBeautyConfigCache::GetBeautyConfig(out);

    std::string err;
    json11::Json::object expected = json11::Json::parse(kFull, err).object_items();
    expected.erase("extra");
    // Compared as dumped text, so member order and values must match the input exactly once
    // "extra" is removed.
    EXPECT_EQ(out, json11::Json(expected).dump());
    EXPECT_EQ(m_cache->GetInt("YqBeautyEffectConfigCache.nReshapeJaw"), -8);
}
