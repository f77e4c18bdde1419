// The effect handle's translation of effect codes into engine calls, read
// from our effect engine's call record.
#include "BeautyTestSupport.h"
#include "ByEffectHandle.h"
#include "EffectSdkControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ::testing::ElementsAreArray;

// Engine calls that change effects (frames and set-up left out).
std::vector<std::string> EffectCalls() {
    std::vector<std::string> out;
    // Keeps each recorded call whose text starts with one of these prefixes; rfind at position 0
    // tests the start, and the break adds a call once even if several prefixes match.
    for (const auto &call : EffectSdkControl::Calls()) {
        for (const char *name :
             {"bef_effect_ai_composer_", "bef_effect_ai_set_color_filter_v2", "bef_effect_ai_set_effect",
              "bef_effect_ai_set_render_cache_texture", "bef_effect_ai_set_intensity"}) {
            if (call.rfind(name, 0) == 0) {
                out.push_back(call);
                break;
            }
        }
    }
    return out;
}

// expected is a function so its paths, which include the program folder, are built when the case
// runs.
struct CodeCase {
    const char *name;
    std::function<void(ByEffectHandle &)> before; // not recorded
    std::function<void(ByEffectHandle &)> act;
    std::function<std::vector<std::string>()> expected;
};

class EffectHandleTest : public ::testing::Test {
protected:
    // Resets the engine control before each test so earlier tests leave nothing in it.
    void SetUp() override { EffectSdkControl::Reset(); }

    // ProgramFolder ends with a separator, so these paths join without one.
    static std::string CM(const std::string &rest) { return ProgramFolder() + "resource/ComposeMakeup/" + rest; }
    static std::string ST(const std::string &rest) { return ProgramFolder() + "resource/stickers_resource/" + rest; }
    // Formats a node-list call as the engine record writes it: an empty list is "null, 0",
    // otherwise the paths joined by ", " and their count, so {a, b} gives "[a, b], 2".
    static std::string Nodes(const std::vector<std::string> &paths) {
        if (paths.empty()) {
            return "bef_effect_ai_composer_set_nodes(handle, null, 0)";
        }
        std::string list;
        for (const auto &p : paths) {
            list += (list.empty() ? "" : ", ") + p;
        }
        return "bef_effect_ai_composer_set_nodes(handle, [" + list + "], " + std::to_string(paths.size()) + ")";
    }
    static std::string Update(const std::string &node, const std::string &key, const std::string &value) {
        return "bef_effect_ai_composer_update_node(handle, " + node + ", " + key + ", " + value + ")";
    }
};

TEST_F(EffectHandleTest, CodesBecomeTheExpectedEngineCalls) {
    const std::string beauty = CM("beauty_IOS_lite");
    const std::string reshape = CM("reshape_lite");
    const std::string baixi = CM("style_makeup/baixi");
    const std::string hanxi = CM("style_makeup/hanxi");
    const std::string blur = ST("stickers/bg_blur_strong");
    const CodeCase cases[] = {
        {"101 then 114", nullptr,
         [](ByEffectHandle &h) {
             h.SetIntensity(101, 0.4f);
             h.SetIntensity(114, 0.2f);
         },
         [&] {
             // 101 and 114 are different keys on one package: the second call sends the one-path
             // node list again before its update.
             return std::vector<std::string>{Nodes({beauty}), Update(beauty, "smooth", "0.4"), Nodes({beauty}),
                                             Update(beauty, "sharp", "0.2")};
         }},
        {"104 after 101", [](ByEffectHandle &h) { h.SetIntensity(101, 0.4f); },
         [](ByEffectHandle &h) { h.SetIntensity(104, 0.3f); },
         [&] {
             // The item from 101 stays active, so the list holds both packages, beauty first.
             return std::vector<std::string>{Nodes({beauty, reshape}), Update(reshape, "Internal_Deform_Eye", "0.3")};
         }},
        {"301 then 321", nullptr,
         [](ByEffectHandle &h) {
             h.SetIntensity(301, 0.8f);
             h.SetIntensity(321, 0.6f);
         },
         [&] {
             // The first style code clears the node list and sets the style's node; a second code
             // for the same style only updates another key.
             return std::vector<std::string>{Nodes({}), Nodes({baixi}), Update(baixi, "Filter_ALL", "0.8"),
                                             Update(baixi, "Makeup_ALL", "0.6")};
         }},
        {"302 after 301", [](ByEffectHandle &h) { h.SetIntensity(301, 0.8f); },
         [](ByEffectHandle &h) { h.SetIntensity(302, 0.5f); },
         [&] {
             // Changing style clears and sets the list again; nothing of the old style's key is
             // sent.
             return std::vector<std::string>{Nodes({}), Nodes({hanxi}), Update(hanxi, "Filter_ALL", "0.5")};
         }},
        {"315 clears the style", [](ByEffectHandle &h) { h.SetIntensity(301, 0.8f); },
         [](ByEffectHandle &h) { h.SetIntensity(315, 0.5f); }, [&] { return std::vector<std::string>{Nodes({})}; }},
        {"200 with 205 and 200.5", nullptr,
         [](ByEffectHandle &h) {
             // 205 is the fifth filter value, 201 being the first, so it picks Filter_01_38; the
             // fractional 200.5 selects no filter and sends an empty path.
             h.SetIntensity(200, 205.0f);
             h.SetIntensity(200, 200.5f);
         },
         [&] {
             return std::vector<std::string>{"bef_effect_ai_set_color_filter_v2(handle, " + ProgramFolder() +
                                                 "resource/Filter/Filter_01_38)",
                                             "bef_effect_ai_set_color_filter_v2(handle, )"};
         }},
        {"400 with 3 and 99", nullptr,
         [](ByEffectHandle &h) {
             // 3 selects the fourth sticker name; 99 is past the table and sends the stickers
             // folder with no name.
             h.SetIntensity(400, 3.0f);
             h.SetIntensity(400, 99.0f);
         },
         [&] {
             return std::vector<std::string>{"bef_effect_ai_set_effect(handle, " + ST("stickers/keaizhu") + ")",
                                             "bef_effect_ai_set_effect(handle, " + ST("") + ")"};
         }},
        {"999 does nothing", nullptr, [](ByEffectHandle &h) { h.SetIntensity(999, 1.0f); },
         [] { return std::vector<std::string>{}; }},
        {"background blur then image", nullptr,
         [](ByEffectHandle &h) {
             // Mode 1 sets the effect to the bare stickers folder, then the blur node with an
             // empty key at 0; mode 2 empties the node list before the matting sticker and the
             // image texture.
             h.SetBackground(1, "");
             h.SetBackground(2, "/pictures/bg.png");
         },
         [&] {
             return std::vector<std::string>{
                 "bef_effect_ai_set_effect(handle, " + ST("") + ")",
                 Nodes({blur}),
                 Update(blur, "", "0"),
                 Nodes({}),
                 "bef_effect_ai_set_effect(handle, " + ST("stickers/matting_bg") + ")",
                 "bef_effect_ai_set_render_cache_texture(handle, BCCustomBackground, /pictures/bg.png)"};
         }},
        {"background off", [](ByEffectHandle &h) { h.SetBackground(1, ""); },
         [](ByEffectHandle &h) { h.SetBackground(0, ""); },
         [&] {
             // Mode 0 after blur resets the effect to the bare folder and empties the node list.
             return std::vector<std::string>{"bef_effect_ai_set_effect(handle, " + ST("") + ")", Nodes({})};
         }},
        {"value 0 keeps the item active", [](ByEffectHandle &h) { h.SetIntensity(101, 0.0f); },
         [](ByEffectHandle &h) { h.SetIntensity(104, 0.1f); },
         [&] {
             // The node list still holds beauty, so setting 101 to 0 did not drop it.
             return std::vector<std::string>{Nodes({beauty, reshape}), Update(reshape, "Internal_Deform_Eye", "0.1")};
         }},
        {"102 and 116 address one item", [](ByEffectHandle &h) { h.SetIntensity(102, 0.2f); },
         [](ByEffectHandle &h) { h.SetIntensity(116, 0.7f); },
         [&] { return std::vector<std::string>{Update(CM("beauty_IOS_lengbai_lite"), "whiten", "0.7")}; }},
    };
    // A fresh handle per case keeps one case's active items out of the next; calls are cleared
    // after before, so only act's calls are compared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ByEffectHandle handle;
        handle.SetResourceDir(ProgramFolder().c_str());
        ASSERT_TRUE(handle.Init());
        if (c.before) {
            c.before(handle);
        }
        EffectSdkControl::ClearCalls();
        c.act(handle);
        EXPECT_THAT(EffectCalls(), ElementsAreArray(c.expected()));
        handle.Release();
    }
}

// Every row of the code tables, each on a fresh handle; the codes that clear
// the style meet an active one.
TEST_F(EffectHandleTest, EveryRowOfTheCodeTables) {
    // One code and value on a fresh handle; styleBefore makes 301 active first, and expected is
    // the exact list of effect calls.
    struct Row {
        int code;
        float value;
        bool styleBefore;
        std::vector<std::string> expected;
    };
    std::vector<Row> rows;
    // A first activation of a plain item sends the one-node list and then its key at 0.5.
    const auto item = [&](int code, const std::string &node, const std::string &key) {
        rows.push_back({code, 0.5f, false, {Nodes({CM(node)}), Update(CM(node), key, "0.5")}});
    };
    // A style code with no style active clears the list, then sets the style node and its key.
    const auto style = [&](int code, const std::string &name, const std::string &key) {
        const std::string node = CM("style_makeup/" + name);
        rows.push_back({code, 0.5f, false, {Nodes({}), Nodes({node}), Update(node, key, "0.5")}});
    };
    const auto filter = [&](float value, const std::string &name) {
        // An empty name stays an empty path, without the folder prefix.
        const std::string path = name.empty() ? name : ProgramFolder() + "resource/Filter/" + name;
        rows.push_back({200, value, false, {"bef_effect_ai_set_color_filter_v2(handle, " + path + ")"}});
    };
    const auto sticker = [&](float value, const std::string &text) {
        rows.push_back({400, value, false, {"bef_effect_ai_set_effect(handle, " + ST(text) + ")"}});
    };

    item(101, "beauty_IOS_lite", "smooth");
    item(102, "beauty_IOS_lengbai_lite", "whiten");
    item(103, "beauty_IOS_lite", "clear");
    item(104, "reshape_lite", "Internal_Deform_Eye");
    item(105, "reshape_lite", "Internal_Deform_Overall");
    item(106, "reshape_lite", "Internal_Deform_CutFace");
    item(107, "reshape_lite", "Internal_Deform_Zoom_Cheekbone");
    item(108, "reshape_lite", "Internal_Deform_Zoom_Jawbone");
    item(109, "reshape_lite", "Internal_Deform_Nose");
    item(110, "beauty_4Items", "BEF_BEAUTY_WHITEN_TEETH");
    item(111, "beauty_4Items", "BEF_BEAUTY_REMOVE_POUCH");
    item(112, "beauty_4Items", "BEF_BEAUTY_SMILES_FOLDS");
    item(113, "reshape_lite", "Internal_Deform_Forehead");
    item(114, "beauty_IOS_lite", "sharp");
    item(115, "beauty_IOS_fenbai_lite", "whiten");
    item(116, "beauty_IOS_lengbai_lite", "whiten");
    item(131, "reshape_lite", "Internal_Deform_ZoomMouth");
    item(501, "palette/color", "Intensity_Temperature");
    item(502, "palette/light", "Intensity_Hue");
    item(503, "palette/color", "Intensity_Saturation");
    item(504, "palette/light", "Intensity_Light");
    item(505, "palette/contrast", "Intensity_Contrast");

    const char *const styles[] = {"baixi", "hanxi", "yuanqi", "wennuan", "oumei", "youya", "tianmei", "shensui"};
    // 301 to 308 set each style's Filter_ALL and 321 to 328 its Makeup_ALL, in the same style
    // order.
    for (int i = 0; i < 8; ++i) {
        style(301 + i, styles[i], "Filter_ALL");
        style(321 + i, styles[i], "Makeup_ALL");
    }
    // With a style active, 309 to 320 only clear it.
    for (int code = 309; code <= 320; ++code) {
        rows.push_back({code, 0.5f, true, {Nodes({})}});
    }

    const char *const filters[] = {"Filter_17_04",  "Filter_16_13",  "Filter_03_20",   "Filter_04_12", "Filter_01_38",
                                   "Filter_23_Po1", "Filter_25_Po3", "Filter_32_Po10", "Filter_33_L1", "Filter_34_L2"};
    // Values 201 to 210 pick filters[value - 201].
    for (int i = 0; i < 10; ++i) {
        filter(201.0f + i, filters[i]);
    }
    // 0, 200 and 211 fall outside 201 to 210 and 201.5 is fractional, so each selects no filter.
    for (const float value : {0.0f, 200.0f, 211.0f, 201.5f}) {
        filter(value, "");
    }

    const char *const stickers[] = {
        "",           "chaokunvsheng", "chaokunansheng", "keaizhu",        "gewanggugu",   "mengmengtu",
        "tangpingya", "xiaonainiu",    "lameiyanjing",   "saihongyanjing", "aixinsaihong", "xinxintiezhi",
        "pickme",     "baisexiaohuzi", "bixinshoushi"};
    // Value i picks stickers[i]; 0 gives the stickers folder with its trailing separator, which
    // differs from the ST("") sent for values outside the table.
    for (int i = 0; i < 15; ++i) {
        sticker(static_cast<float>(i), std::string("stickers/") + stickers[i]);
    }
    // Negative, past the table, or fractional: each sends the bare sticker folder.
    for (const float value : {-1.0f, 15.0f, 13.5f}) {
        sticker(value, "");
    }

    // Codes next to the used ranges send no effect calls; 201 is a code here, not a filter value.
    for (const int code : {100, 117, 130, 132, 201, 300, 329, 399, 401, 500, 506}) {
        rows.push_back({code, 0.5f, false, {}});
    }

    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + " with " + std::to_string(row.value));
        ByEffectHandle handle;
        handle.SetResourceDir(ProgramFolder().c_str());
        ASSERT_TRUE(handle.Init());
        // The clearing codes need an active style to have something to clear.
        if (row.styleBefore) {
            handle.SetIntensity(301, 0.8f);
        }
        EffectSdkControl::ClearCalls();
        handle.SetIntensity(row.code, row.value);
        EXPECT_THAT(EffectCalls(), ElementsAreArray(row.expected));
        handle.Release();
    }
}

TEST_F(EffectHandleTest, ComposerStateFollowsTheActiveItems) {
    ByEffectHandle handle;
    handle.SetResourceDir(ProgramFolder().c_str());
    ASSERT_TRUE(handle.Init());
    // 104 is set before 101, so the order checked below is not call order.
    handle.SetIntensity(104, 0.3f);
    handle.SetIntensity(101, 0.4f);
    // Ascending item ids: the beauty package first.
    EXPECT_THAT(EffectSdkControl::CurrentNodes(), ElementsAreArray({CM("beauty_IOS_lite"), CM("reshape_lite")}));
    EXPECT_FLOAT_EQ(EffectSdkControl::NodeIntensity(CM("beauty_IOS_lite"), "smooth"), 0.4f);
    // Items stay active across Release; the new engine handle gets them.
    handle.Release();
    // Init after Release must succeed on the same object.
    ASSERT_TRUE(handle.Init());
    EXPECT_THAT(EffectSdkControl::CurrentNodes(), ElementsAreArray({CM("beauty_IOS_lite"), CM("reshape_lite")}));
    handle.Release();
}

TEST_F(EffectHandleTest, EngineDropsRepeatedNodePaths) {
    ByEffectHandle handle;
    // No resource folder is set; the raw paths go straight to the engine wrapper.
    ASSERT_TRUE(handle.Init());
    EffectSdkControl::ClearCalls();
    // Repeats are dropped in first-occurrence order: p, q, p, r becomes p, q, r with a count of 3;
    // an empty list becomes null, 0.
    handle.Engine().UpdateComposerNodes({"p", "q", "p", "r"});
    handle.Engine().UpdateComposerNodes({});
    EXPECT_THAT(EffectSdkControl::CallsStartingWith("bef_effect_ai_composer_set_nodes"),
                ElementsAreArray({"bef_effect_ai_composer_set_nodes(handle, [p, q, r], 3)",
                                  "bef_effect_ai_composer_set_nodes(handle, null, 0)"}));
    handle.Release();
}

TEST_F(EffectHandleTest, SettersBeforeInitReachTheEngineWithANullHandle) {
    ByEffectHandle handle;
    handle.SetResourceDir(ProgramFolder().c_str());
    handle.SetIntensity(101, 0.5f); // the registry is still empty: nothing
    // Filter value 201 selects Filter_17_04 even before Init, and the call carries a null handle.
    handle.SetIntensity(200, 201.0f);
    // Reaches the engine as set_intensity with a null handle and the number 12 shown below.
    handle.SetFilterIntensity(0.5f);
    EXPECT_THAT(EffectCalls(), ElementsAreArray({"bef_effect_ai_set_color_filter_v2(null, " + ProgramFolder() +
                                                     "resource/Filter/Filter_17_04)",
                                                 std::string("bef_effect_ai_set_intensity(null, 12, 0.5)")}));
    // Release is called on a handle that was never initialised.
    handle.Release();
}

} // namespace
