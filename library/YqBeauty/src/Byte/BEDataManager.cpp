/*
 * Fills the effect registry: each table row or group member becomes a BEEffectItem keyed by id,
 * holding a package path under a provider folder and the intensity keys used inside it. BuildItems
 * runs the six Init steps in a fixed order. Each step forms paths from the provider's directories
 * and hands them to AddItem, which keeps only the first item seen for an id. The map holds shared
 * items, so a caller holding a FindItem result keeps that item alive across ClearItems. A provider
 * must be set before BuildItems; without one nothing is registered.
 */
#include "BEDataManager.h"

#include "BEResourceProvider.h"
#include "YqBeautyLog.h"

namespace {

// A single registration: the id, a path fragment appended to a base folder, and one intensity key,
// which may be empty.
struct Row {
    int32_t id;
    const char *path;
    const char *key;
};

// Members get consecutive ids counting up from base, and each member's path is folder plus member
// name. Every member of a group shares the same key list.
struct Group {
    int32_t base;
    const char *folder;
    std::vector<const char *> keys;
    std::vector<const char *> members;
};

} // namespace

void BEDataManager::AddItem(int32_t id, const std::string &nodePath, const std::vector<std::string> &keys) {
    // A repeated id is dropped, not replaced. So calling BuildItems again without ClearItems keeps
    // the old paths even if the provider's folders have changed.
    if (m_items.count(id) != 0) {
        return;
    }
    auto item = std::make_shared<BEEffectItem>();
    item->id = id;
    item->nodePath = nodePath;
    // An empty key list becomes one empty key, so every stored item has at least one key.
    item->keys = keys.empty() ? std::vector<std::string>{""} : keys;
    m_items.emplace(id, std::move(item));
}

BEEffectItemPtr BEDataManager::FindItem(int32_t id) const {
    const auto it = m_items.find(id);
    // Null for an unknown id. A found item is shared with the map through the pointer.
    return it == m_items.end() ? nullptr : it->second;
}

void BEDataManager::BuildItems() {
    // With no provider, the registry is left exactly as it was.
    if (m_provider == nullptr) {
        return;
    }
    // This order decides which entry survives if two tables ever use the same id, since AddItem
    // keeps the first.
    InitBeautyFaceModel();
    InitReshape();
    InitBody();
    InitMakeupGroups();
    InitPalette();
    InitBackground();
}

void BEDataManager::InitBeautyFaceModel() {
    // Paths are the directory string and the fragment joined with no separator added. The
    // provider's directory must therefore end with one: a directory ending in "/" gives
    // "<dir>/beauty_IOS_lite".
    const std::string cm = m_provider->GetComposeMakeupDir();
    static const Row rows[] = {
        {0x1010000, "beauty_IOS_lite", "smooth"},        {0x1020000, "beauty_IOS_lite", "whiten"},
        {0x1060000, "beauty_IOS_fenbai_lite", "whiten"}, {0x1050000, "beauty_IOS_lengbai_lite", "whiten"},
        {0x1030000, "beauty_IOS_lite", "sharp"},         {0x1040000, "beauty_IOS_lite", "clear"},
    };
    // Logs only the first row's full path, as a sample of where the face packages are looked for.
    YQBEAUTY_INFO("InitBeautyFaceModel: %s", (cm + rows[0].path).c_str());
    for (const Row &row : rows) {
        AddItem(row.id, cm + row.path, {row.key});
    }
}

void BEDataManager::InitReshape() {
    const std::string cm = m_provider->GetComposeMakeupDir();
    static const Row rows[] = {
        {0x2020000, "reshape_lite", "Internal_Deform_Overall"},
        {0x2030000, "reshape_lite", "Internal_Deform_Face"},
        {0x2040000, "reshape_lite", "Internal_Deform_CutFace"},
        {0x2070000, "reshape_lite", "Internal_Deform_Zoom_Cheekbone"},
        {0x2080000, "reshape_lite", "Internal_Deform_Zoom_Jawbone"},
        {0x2090000, "reshape_lite", "Internal_Deform_Chin"},
        {0x2060000, "reshape_lite", "Internal_Deform_Forehead"},
        {0x2250000, "beauty_4Items", "BEF_BEAUTY_SMILES_FOLDS"},
        {0x2150000, "reshape_lite", "Internal_Deform_Eye"},
        {0x2180000, "reshape_lite", "Internal_Deform_Eye_Move"},
        {0x2190000, "reshape_lite", "Internal_Eye_Spacing"},
        {0x21d0000, "reshape_lite", "Internal_Deform_RotateEye"},
        {0x2230000, "beauty_4Items", "BEF_BEAUTY_BRIGHTEN_EYE"},
        {0x2240000, "beauty_4Items", "BEF_BEAUTY_REMOVE_POUCH"},
        {0x2270000, "double_eye_lid/newmoon", "BEF_BEAUTY_EYE_SINGLE_TO_DOUBLE"},
        {0x22a0000, "reshape_lite", "Internal_Deform_Nose"},
        {0x22c0000, "reshape_lite", "Internal_Deform_MovNose"},
        {0x2510000, "reshape_lite", "Internal_Deform_ZoomMouth"},
        {0x2530000, "reshape_lite", "Internal_Deform_MovMouth"},
        {0x2540000, "reshape_lite", "Internal_Deform_MouthCorner"},
        {0x2260000, "beauty_4Items", "BEF_BEAUTY_WHITEN_TEETH"},
    };
    for (const Row &row : rows) {
        AddItem(row.id, cm + row.path, {row.key});
    }
}

void BEDataManager::InitBody() {
    // Every body row uses this one package path. The rows' own path fields are empty and unused;
    // only the keys differ.
    const std::string path = m_provider->GetComposeMakeupDir() + "body/allslim";
    static const Row rows[] = {
        {0x3010000, "", "BEF_BEAUTY_BODY_THIN"},        {0x3020000, "", "BEF_BEAUTY_BODY_LONG_LEG"},
        {0x3090000, "", "BEF_BEAUTY_BODY_SHRINK_HEAD"}, {0x3030000, "", "BEF_BEAUTY_BODY_SLIM_LEG"},
        {0x3040000, "", "BEF_BEAUTY_BODY_SLIM_WAIST"},  {0x3050000, "", "BEF_BEAUTY_BODY_ENLARGR_BREAST"},
        {0x3060000, "", "BEF_BEAUTY_BODY_ENHANCE_HIP"}, {0x3070000, "", "BEF_BEAUTY_BODY_ENHANCE_NECK"},
        {0x3080000, "", "BEF_BEAUTY_BODY_SLIM_ARM"},
    };
    for (const Row &row : rows) {
        AddItem(row.id, path, {row.key});
    }
}

void BEDataManager::InitMakeupGroups() {
    const std::string cm = m_provider->GetComposeMakeupDir();
    static const Group groups[] = {
        {0x4010001,
         "lip/lite/",
         {"Internal_Makeup_Lips"},
         {"fuguhong", "shaonvfen", "yuanqiju", "xiyouse", "xiguahong", "sironghong", "zangjuse", "meizise", "shanhuse",
          "doushafen"}},
        {0x4020001,
         "blush/lite/",
         {"Internal_Makeup_Blusher"},
         {"weixun", "richang", "mitao", "tiancheng", "qiaopi", "xinji", "shaishang"}},
        {0x4040001,
         "pupil/",
         {"Internal_Makeup_Pupil"},
         {"hunxuezong", "kekezong", "mitaofen", "shuiguanghei", "xingkonglan", "chujianhui"}},
        {0x4050001, "hair/", {""}, {"anlan", "molv", "shenzong"}},
        {0x4060001,
         "eyeshadow/",
         {"Internal_Makeup_Eye"},
         {"wanxiahong", "shaonvfen", "qizhifen", "meizihong", "jiaotangzong", "yuanqiju", "naichase"}},
        {0x4070001, "eyebrow/lite/", {"Internal_Makeup_Brow"}, {"BR01", "BK01", "BK02", "BK03"}},
        {0x4080001, "facial/", {"Internal_Makeup_Facial"}, {"jingzhi"}},
        {0x40a0001, "wocan/", {"Internal_Makeup_WoCan"}, {"ziran"}},
        {0x5000001,
         "style_makeup/",
         {"Filter_ALL", "Makeup_ALL"},
         {"baicha", "meiyouxiaoxiong", "bingchuan", "qise", "aidou", "youya", "cwei", "nuannan", "baixi", "wennuan",
          "shensui", "tianmei", "duanmei", "oumei", "zhigan", "hanxi", "yuanqi"}},
    };
    for (const Group &group : groups) {
        // The key pointers are turned into strings once per group, and every member gets that same
        // list. So each style_makeup member carries both Filter_ALL and Makeup_ALL.
        const std::vector<std::string> keys(group.keys.begin(), group.keys.end());
        int32_t id = group.base;
        // Ids run up from base in member order. The first lip member gets 0x4010001, and the third
        // (yuanqiju) gets 0x4010003 with path dir + "lip/lite/yuanqiju". The tenth gets 0x401000a.
        for (const char *member : group.members) {
            AddItem(id++, cm + group.folder + member, keys);
        }
    }
}

void BEDataManager::InitPalette() {
    // Some palette rows share one package (color or light) and differ only in the key they adjust.
    const std::string palette = m_provider->GetComposeMakeupDir() + "palette/";
    static const Row rows[] = {
        {0x18000001, "color", "Intensity_Temperature"}, {0x18000002, "light", "Intensity_Hue"},
        {0x18000003, "color", "Intensity_Saturation"},  {0x18000004, "light", "Intensity_Light"},
        {0x18000005, "contrast", "Intensity_Contrast"},
    };
    for (const Row &row : rows) {
        AddItem(row.id, palette + row.path, {row.key});
    }
}

void BEDataManager::InitBackground() {
    // Background items come from the sticker directory, not the compose-makeup one. The two rows
    // with an empty key are stored with one empty key: {row.key} is a one-element list, so
    // AddItem's empty check does not apply.
    const std::string stickers = m_provider->GetStickerDir() + "stickers/";
    static const Row rows[] = {
        {0x1a010000, "background_blur", ""},
        {0x1a020000, "bg_blur_strong", ""},
        {0x1a030000, "background_blur_in", "Blur_intensity"},
    };
    for (const Row &row : rows) {
        AddItem(row.id, stickers + row.path, {row.key});
    }
}
