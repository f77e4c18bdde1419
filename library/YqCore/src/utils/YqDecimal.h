#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <string>

// Decimal texts from outside (room data, settings) read strictly.
class YQCORE_API YqDecimal {
public:
    YqDecimal() = delete;

    // True when the whole text is one unsigned decimal number (digits only,
    // nothing before or after) that fits in 32 bits; out is 0 otherwise.
    static bool ToUInt32(const std::string &text, uint32_t &out);
};
