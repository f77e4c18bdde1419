#pragma once

#include "YqCoreExport.h"

#include <string>

// The teacher's personal live settings: JSON text <-> the
// "YqSettingConfigCache." keys of Cache.
class YQCORE_API YqSettingConfigCache {
public:
    // Sets the key of every member present and not null; other keys stay.
    static void SetSettingConfig(const std::string &strSettingJson);
    // All six members, from the keys (false or 0 when a key is missing).
    static void GetSettingConfigJson(std::string &strOut);
};
