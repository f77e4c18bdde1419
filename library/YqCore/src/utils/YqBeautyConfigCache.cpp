/*
 * Moves the beauty settings between one JSON document and flat cache keys. SetBeautyConfig spreads
 * the effect sliders, the filter and makeup choice, the virtual image, the virtual background and
 * the on/off switches over the Cache singleton. GetBeautyConfig rebuilds the same document from
 * those keys. Both directions read the same member tables, so a pair added to a table is both
 * imported and exported. Values go through json11's typed accessors, which turn a missing or
 * wrongly typed member into 0, false or an empty text instead of failing.
 */
#include "YqBeautyConfigCache.h"

#include "Cache.h"
#include "YqLogDef.h"

#include <json11.hpp>

namespace {

// Pairs a member name in the JSON document with the cache key that holds its integer.
struct IntMember {
    const char *json;
    const char *key;
};

// The effect sliders found under "effect". json11 objects are maps, so exported members come out
// sorted by name whatever the order here.
const IntMember kEffectMembers[] = {
    {"skin_smooth", "YqBeautyEffectConfigCache.nSkinSmooth"},
    {"skin_whiten", "YqBeautyEffectConfigCache.nSkinWhiten"},
    {"skin_sharp", "YqBeautyEffectConfigCache.nSkinSharp"},
    {"reshape_overall", "YqBeautyEffectConfigCache.nReshapeOverall"},
    {"reshape_eyesize", "YqBeautyEffectConfigCache.nReshapeEyeSize"},
    {"reshape_face_cut", "YqBeautyEffectConfigCache.nReshapeFaceCut"},
    {"reshape_check", "YqBeautyEffectConfigCache.nReshapeCheck"},
    {"reshape_jaw", "YqBeautyEffectConfigCache.nReshapeJaw"},
    {"reshape_nose_wing", "YqBeautyEffectConfigCache.nReshapeNoseWing"},
    {"reshape_whiten_teeth", "YqBeautyEffectConfigCache.nReshapeWhitenTeeth"},
    {"reshape_remove_pouch", "YqBeautyEffectConfigCache.nReshapeRemovePouch"},
    {"reshape_remove_smile_folds", "YqBeautyEffectConfigCache.nReshapeRemoveSmileFolds"},
    {"reshape_forehead", "YqBeautyEffectConfigCache.nReshapeForehead"},
    {"reshape_clarity", "YqBeautyEffectConfigCache.nReshapeClarity"},
};

// The filter and makeup choice found under "filter_makeup".
const IntMember kFilterMembers[] = {
    {"is_select_filter", "YqBeautyFilterConfigCache.nSelectFilter"},
    {"select_index", "YqBeautyFilterConfigCache.nSelectIndex"},
    {"filter_value", "YqBeautyFilterConfigCache.nFilterValue"},
    {"makeup_value", "YqBeautyFilterConfigCache.nMakeupValue"},
};

const char *const kVirtualImageKey = "YqBeautyVirtualImageConfigCache.nSelectedImageIndex";
const char *const kBgListKey = "YqVirtualBgConfigCache.jsonBgList";
const char *const kUseBackgroundKey = "YqVirtualBgConfigCache.strUseBackground";
const char *const kUseBackgroundPathKey = "YqVirtualBgConfigCache.strUseBackgroundPath";
const char *const kBgActiveKey = "YqVirtualBgConfigCache.bVirtualBgActive";
const char *const kLocalModeKey = "YqVirtualBgConfigCache.bIsLocalMode";
const char *const kOpenBeautyKey = "YqBeautyConfigCache.bOpenBeauty";
const char *const kOpenEffectBeautyKey = "YqBeautyConfigCache.bOpenEffectBeauty";
const char *const kUseBeauty360Key = "YqBeautyConfigCache.bUseBeauty3_6_0";

// Writes every member of the table. A member absent from the object sets its key to 0 rather than
// keeping the old value.
template <size_t N> void SetInts(const json11::Json &object, const IntMember (&members)[N]) {
    Cache *cache = Cache::GetInstance();
    for (const auto &member : members) {
        cache->Set(member.key, object[member.json].int_value());
    }
}

// Reads each key back as an integer under its JSON name, the inverse of SetInts.
template <size_t N> json11::Json::object GetInts(const IntMember (&members)[N]) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object object;
    for (const auto &member : members) {
        object[member.json] = cache->GetInt(member.key);
    }
    return object;
}

// Keeps only object elements, each reduced to its two texts.
json11::Json CleanBgList(const json11::Json &list) {
    // A list that is not an array yields no items, so the result is then {"bg_list": []}. Extra
    // members of each element are dropped, and non-text values become empty texts.
    json11::Json::array cleaned;
    for (const auto &item : list.array_items()) {
        if (item.is_object()) {
            cleaned.push_back(json11::Json::object{{"img_url", item["img_url"].string_value()},
                                                   {"upload_time", item["upload_time"].string_value()}});
        }
    }
    // Stored wrapped in an object, which is why GetBeautyConfig reads the array back from its
    // "bg_list" member.
    return json11::Json::object{{"bg_list", cleaned}};
}

} // namespace

void YqBeautyConfigCache::SetBeautyConfig(const std::string &strBeautyJson) {
    std::string err;
    const json11::Json json = json11::Json::parse(strBeautyJson, err);
    // json11 returns a null value when parsing fails, and nothing is written then.
    if (json.is_null()) {
        YQ_LOG_ERROR("read beauty history fail, json parse error: [%s]!", err.c_str());
        return;
    }
    const json11::Json &effect = json["effect"];
    // A missing "effect" stops the import before any key is touched.
    if (effect.is_null()) {
        YQ_LOG_ERROR("read beauty effect history fail!");
        return;
    }
    SetInts(effect, kEffectMembers);

    const json11::Json &filter = json["filter_makeup"];
    // By this point the effect keys are already written. A document without "filter_makeup"
    // therefore leaves the effects new and everything after them old.
    if (filter.is_null()) {
        YQ_LOG_ERROR("read beauty filter_makeup history fail!");
        return;
    }
    SetInts(filter, kFilterMembers);

    Cache *cache = Cache::GetInstance();
    // An absent "virtual_image" resets the index to 0.
    cache->Set(kVirtualImageKey, json["virtual_image"].int_value());

    const json11::Json &bg = json["virtual_bg"];
    if (bg.is_null()) {
        // A missing "virtual_bg" only logs: the stored background keys stay as they were, and the
        // switches below are still read.
        YQ_LOG_ERROR("read beauty virtual_bg history fail!");
    } else {
        cache->Set(kBgListKey, CleanBgList(bg["bg_list"]));
        cache->Set(kUseBackgroundKey, bg["use_background"].string_value());
        cache->Set(kUseBackgroundPathKey, bg["use_background_path"].string_value());
        cache->Set(kBgActiveKey, bg["virtual_bg_active"].bool_value());
        // Imported settings always leave local mode off.
        cache->Set(kLocalModeKey, false);
    }

    // Older configurations have no separate effect switch: it follows the
    // beauty switch, and is on when neither is given.
    bool openEffect = true;
    // Example: {"open_beauty": false} gives an effect switch of false, {} gives true, and an
    // explicit open_effect_beauty wins over both.
    if (!json["open_effect_beauty"].is_null()) {
        openEffect = json["open_effect_beauty"].bool_value();
    } else if (!json["open_beauty"].is_null()) {
        openEffect = json["open_beauty"].bool_value();
    }
    cache->Set(kOpenEffectBeautyKey, openEffect);
    // Unlike the effect switch, a missing open_beauty is stored as false.
    cache->Set(kOpenBeautyKey, json["open_beauty"].bool_value());
    cache->Set(kUseBeauty360Key, json["use_beauty_3_6_0"].bool_value());
}

void YqBeautyConfigCache::GetBeautyConfig(std::string &strOut) {
    Cache *cache = Cache::GetInstance();
    json11::Json::array bgList;
    const json11::Json stored = cache->GetJson(kBgListKey);
    // Only a stored object whose "bg_list" is an array is used; a never-set or malformed entry
    // exports an empty list.
    if (stored["bg_list"].is_array()) {
        bgList = stored["bg_list"].array_items();
    }
    // The three sections SetBeautyConfig looks for are always present, so feeding this output back
    // in imports every member. The local-mode key is not exported.
    const json11::Json document = json11::Json::object{
        {"effect", GetInts(kEffectMembers)},
        {"filter_makeup", GetInts(kFilterMembers)},
        {"virtual_bg", json11::Json::object{{"bg_list", bgList},
                                            {"use_background", cache->GetString(kUseBackgroundKey)},
                                            {"use_background_path", cache->GetString(kUseBackgroundPathKey)},
                                            {"virtual_bg_active", cache->GetBool(kBgActiveKey)}}},
        {"virtual_image", cache->GetInt(kVirtualImageKey)},
        {"open_beauty", cache->GetBool(kOpenBeautyKey)},
        {"use_beauty_3_6_0", cache->GetBool(kUseBeauty360Key)},
        {"open_effect_beauty", cache->GetBool(kOpenEffectBeautyKey)},
    };
    strOut = document.dump();
}
