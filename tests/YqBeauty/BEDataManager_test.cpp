// The effect item registry and the resource folders.
#include "BEDataManager.h"
#include "BEResourceProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// One expected registry entry: its id, its node path and its exact key list.
struct ItemCase {
    int32_t id;
    const char *path; // after the resource root "D:/app/resource/"
    std::vector<std::string> keys;
};

TEST(EffectRegistryTest, ItemsCarryTheirPackagesAndKeys) {
    // The provider appends resource/ and a per-kind folder to the given directory, each ending in
    // a slash.
    BEResourceProvider provider;
    provider.SetResourceDir("D:/app/");
    EXPECT_EQ(provider.GetComposeMakeupDir(), "D:/app/resource/ComposeMakeup/");
    EXPECT_EQ(provider.GetModelDir(), "D:/app/resource/model/");
    EXPECT_EQ(provider.GetFilterDir(), "D:/app/resource/Filter/");
    EXPECT_EQ(provider.GetStickerDir(), "D:/app/resource/stickers_resource/");
    BEDataManager registry;
    registry.SetResourceProvider(&provider);
    registry.BuildItems();
    // The count covers the whole registry, while the table below checks only a sample of items.
    EXPECT_EQ(registry.ItemCount(), 100u);

    // Some entries expect a single empty key, such as hair and background_blur, and the style
    // makeup entries carry two keys.
    const ItemCase cases[] = {
        {0x2270000, "ComposeMakeup/double_eye_lid/newmoon", {"BEF_BEAUTY_EYE_SINGLE_TO_DOUBLE"}},
        {0x1020000, "ComposeMakeup/beauty_IOS_lite", {"whiten"}},
        {0x1010000, "ComposeMakeup/beauty_IOS_lite", {"smooth"}},
        {0x2020000, "ComposeMakeup/reshape_lite", {"Internal_Deform_Overall"}},
        {0x2540000, "ComposeMakeup/reshape_lite", {"Internal_Deform_MouthCorner"}},
        {0x3090000, "ComposeMakeup/body/allslim", {"BEF_BEAUTY_BODY_SHRINK_HEAD"}},
        {0x401000a, "ComposeMakeup/lip/lite/doushafen", {"Internal_Makeup_Lips"}},
        {0x4050002, "ComposeMakeup/hair/molv", {""}},
        {0x4070001, "ComposeMakeup/eyebrow/lite/BR01", {"Internal_Makeup_Brow"}},
        {0x40a0001, "ComposeMakeup/wocan/ziran", {"Internal_Makeup_WoCan"}},
        {0x5000009, "ComposeMakeup/style_makeup/baixi", {"Filter_ALL", "Makeup_ALL"}},
        {0x5000011, "ComposeMakeup/style_makeup/yuanqi", {"Filter_ALL", "Makeup_ALL"}},
        {0x18000005, "ComposeMakeup/palette/contrast", {"Intensity_Contrast"}},
        {0x1a010000, "stickers_resource/stickers/background_blur", {""}},
        {0x1a030000, "stickers_resource/stickers/background_blur_in", {"Blur_intensity"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const BEEffectItemPtr item = registry.FindItem(c.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->id, c.id);
        EXPECT_EQ(item->nodePath, std::string("D:/app/resource/") + c.path);
        EXPECT_EQ(item->keys, c.keys);
    }
    // Ids next to known ones, and 0, must be absent, so lookup matches the exact id only.
    for (int32_t unknown : {0, 0x1070000, 0x4010000, 0x401000b, 0x5000012, 0x1a040000}) {
        EXPECT_FALSE(registry.FindItem(unknown)) << unknown;
    }
}

TEST(EffectRegistryTest, BuildWithoutFoldersOrProviderAndRepeatedIds) {
    BEResourceProvider provider;
    BEDataManager registry;
    // Building with no provider registers nothing rather than failing.
    registry.BuildItems();
    EXPECT_EQ(registry.ItemCount(), 0u) << "no provider, nothing registered";

    registry.SetResourceProvider(&provider);
    // A provider whose directory was never set gives bare item names, without even the
    // ComposeMakeup/ prefix.
    registry.BuildItems();
    ASSERT_TRUE(registry.FindItem(0x1010000));
    EXPECT_EQ(registry.FindItem(0x1010000)->nodePath, "beauty_IOS_lite");

    // Adding an id that already exists keeps the first entry, path and keys unchanged.
    registry.AddItem(0x1010000, "other", {"other"});
    EXPECT_EQ(registry.FindItem(0x1010000)->nodePath, "beauty_IOS_lite");
    EXPECT_THAT(registry.FindItem(0x1010000)->keys, ElementsAre("smooth"));

    // An item handed out keeps its data when the registry is rebuilt.
    const BEEffectItemPtr held = registry.FindItem(0x1010000);
    provider.SetResourceDir("/opt/app/");
    // Clearing and rebuilding picks up the new directory, while the held item keeps the old path,
    // so a rebuild makes new items instead of editing the old ones.
    registry.ClearItems();
    registry.BuildItems();
    EXPECT_EQ(held->nodePath, "beauty_IOS_lite");
    EXPECT_EQ(registry.FindItem(0x1010000)->nodePath, "/opt/app/resource/ComposeMakeup/beauty_IOS_lite");
    // The count is back to 100, so ClearItems empties the registry before the rebuild.
    EXPECT_EQ(registry.ItemCount(), 100u);
}

} // namespace
