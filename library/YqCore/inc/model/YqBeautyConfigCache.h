#pragma once

#include "YqCoreExport.h"

#include <string>

// The beauty configuration document <-> the five beauty families of Cache
// (effect, filter and make-up, virtual image, virtual background, switches).
class YQCORE_API YqBeautyConfigCache {
public:
    static void SetBeautyConfig(const std::string &strBeautyJson);
    static void GetBeautyConfig(std::string &strOut);
};
