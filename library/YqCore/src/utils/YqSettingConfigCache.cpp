/*
 * Moves the user's media settings between a JSON text and the shared cache, one cache key per JSON
 * member. Both directions walk the same table, so a member added to kMembers is read and written
 * under matching names, and a text is applied in table order.
 */
#include "YqSettingConfigCache.h"

#include "Cache.h"
#include "YqLogDef.h"

#include <json11.hpp>

namespace {

// isBool picks the bool accessors of the cache over the int ones for that member.
struct SettingMember {
    const char *json;
    const char *key;
    bool isBool;
};

// In the order in which a settings text is applied.
const SettingMember kMembers[] = {
    {"open_camera_high", "YqSettingConfigCache.bOpenCameraHigh", true},
    {"quality", "YqSettingConfigCache.nQuality", false},
    {"resolution", "YqSettingConfigCache.nResolution", false},
    {"noise_reduction", "YqSettingConfigCache.nNoiseReduction", false},
    {"audio_music", "YqSettingConfigCache.bAudioMusicModel", true},
    {"audio_raise", "YqSettingConfigCache.bAudioRaiseModel", true},
};

} // namespace

void YqSettingConfigCache::SetSettingConfig(const std::string &strSettingJson) {
    std::string err;
    const json11::Json json = json11::Json::parse(strSettingJson, err);
    // A parse failure gives a null value, so nothing is written; a text that parses but is not an
    // object also writes nothing, since indexing it yields null for every member.
    if (json.is_null()) {
        YQ_LOG_ERROR("read setting history fail, json parse error: [%s]!", err.c_str());
        return;
    }
    Cache *cache = Cache::GetInstance();
    for (const auto &member : kMembers) {
        const json11::Json &value = json[member.json];
        // An absent member leaves its cache value alone; a member of the wrong type is written as
        // false or 0 by the json11 accessors.
        if (value.is_null()) {
            continue;
        }
        if (member.isBool) {
            cache->Set(member.key, value.bool_value());
        } else {
            cache->Set(member.key, value.int_value());
        }
    }
}

void YqSettingConfigCache::GetSettingConfigJson(std::string &strOut) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object object;
    for (const auto &member : kMembers) {
        if (member.isBool) {
            object[member.json] = cache->GetBool(member.key);
        } else {
            object[member.json] = cache->GetInt(member.key);
        }
    }
    // Every member is written from the cache's current values; a json11 object is a map, so the
    // text lists the members in key order.
    strOut = json11::Json(object).dump();
}
