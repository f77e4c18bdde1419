/*
 * Reads the whole text as one base-10 uint32_t with std::from_chars; empty text, a sign, spaces,
 * stray characters or overflow all fail.
 */
#include "YqDecimal.h"

#include <charconv>

bool YqDecimal::ToUInt32(const std::string &text, uint32_t &out) {
    out = 0;
    if (text.empty()) {
        return false;
    }
    uint32_t value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, 10);
    if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    out = value;
    return true;
}
