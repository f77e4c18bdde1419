#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One adjustable effect: its package folder and the intensity keys inside.
struct BEEffectItem {
    int32_t id = 0;
    std::string nodePath;
    std::vector<std::string> keys;
};

// Shared: an activated item keeps its data when the registry is rebuilt.
using BEEffectItemPtr = std::shared_ptr<const BEEffectItem>;
