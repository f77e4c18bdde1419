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

struct CodeCase {
    const char *name;
    std::function<void(ByEffectHandle &)> before; // not recorded
    std::function<void(ByEffectHandle &)> act;
    std::function<std::vector<std::string>()> expected;
};

class EffectHandleTest : public ::testing::Test {
protected:
    void SetUp() override { EffectSdkControl::Reset(); }

    static std::string CM(const std::string &rest) { return ProgramFolder() + "resource/ComposeMakeup/" + rest; }
    static std::string ST(const std::string &rest) { return ProgramFolder() + "resource/stickers_resource/" + rest; }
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
             return std::vector<std::string>{Nodes({beauty}), Update(beauty, "smooth", "0.4"), Nodes({beauty}),
                                             Update(beauty, "sharp", "0.2")};
         }},
        {"104 after 101", [](ByEffectHandle &h) { h.SetIntensity(101, 0.4f); },
         [](ByEffectHandle &h) { h.SetIntensity(104, 0.3f); },
         [&] {
             return std::vector<std::string>{Nodes({beauty, reshape}), Update(reshape, "Internal_Deform_Eye", "0.3")};
         }},
        {"301 then 321", nullptr,
         [](ByEffectHandle &h) {
             h.SetIntensity(301, 0.8f);
             h.SetIntensity(321, 0.6f);
         },
         [&] {
             return std::vector<std::string>{Nodes({}), Nodes({baixi}), Update(baixi, "Filter_ALL", "0.8"),
                                             Update(baixi, "Makeup_ALL", "0.6")};
         }},
        {"302 after 301", [](ByEffectHandle &h) { h.SetIntensity(301, 0.8f); },
         [](ByEffectHandle &h) { h.SetIntensity(302, 0.5f); },
         [&] {
             return std::vector<std::string>{Nodes({}), Nodes({hanxi}), Update(hanxi, "Filter_ALL", "0.5")};
         }},
        {"315 clears the style", [](ByEffectHandle &h) { h.SetIntensity(301, 0.8f); },
         [](ByEffectHandle &h) { h.SetIntensity(315, 0.5f); }, [&] { return std::vector<std::string>{Nodes({})}; }},
        {"200 with 205 and 200.5", nullptr,
         [](ByEffectHandle &h) {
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
             return std::vector<std::string>{"bef_effect_ai_set_effect(handle, " + ST("") + ")", Nodes({})};
         }},
        {"value 0 keeps the item active", [](ByEffectHandle &h) { h.SetIntensity(101, 0.0f); },
         [](ByEffectHandle &h) { h.SetIntensity(104, 0.1f); },
         [&] {
             return std::vector<std::string>{Nodes({beauty, reshape}), Update(reshape, "Internal_Deform_Eye", "0.1")};
         }},
        {"102 and 116 address one item", [](ByEffectHandle &h) { h.SetIntensity(102, 0.2f); },
         [](ByEffectHandle &h) { h.SetIntensity(116, 0.7f); },
         [&] { return std::vector<std::string>{Update(CM("beauty_IOS_lengbai_lite"), "whiten", "0.7")}; }},
    };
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

TEST_F(EffectHandleTest, ComposerStateFollowsTheActiveItems) {
    ByEffectHandle handle;
    handle.SetResourceDir(ProgramFolder().c_str());
    ASSERT_TRUE(handle.Init());
    handle.SetIntensity(104, 0.3f);
    handle.SetIntensity(101, 0.4f);
    // Ascending item ids: the beauty package first.
    EXPECT_THAT(EffectSdkControl::CurrentNodes(), ElementsAreArray({CM("beauty_IOS_lite"), CM("reshape_lite")}));
    EXPECT_FLOAT_EQ(EffectSdkControl::NodeIntensity(CM("beauty_IOS_lite"), "smooth"), 0.4f);
    // Items stay active across Release; the new engine handle gets them.
    handle.Release();
    ASSERT_TRUE(handle.Init());
    EXPECT_THAT(EffectSdkControl::CurrentNodes(), ElementsAreArray({CM("beauty_IOS_lite"), CM("reshape_lite")}));
    handle.Release();
}

TEST_F(EffectHandleTest, EngineDropsRepeatedNodePaths) {
    ByEffectHandle handle;
    ASSERT_TRUE(handle.Init());
    EffectSdkControl::ClearCalls();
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
    handle.SetIntensity(200, 201.0f);
    handle.SetFilterIntensity(0.5f);
    EXPECT_THAT(EffectCalls(), ElementsAreArray({"bef_effect_ai_set_color_filter_v2(null, " + ProgramFolder() +
                                                     "resource/Filter/Filter_17_04)",
                                                 std::string("bef_effect_ai_set_intensity(null, 12, 0.5)")}));
    handle.Release();
}

} // namespace
