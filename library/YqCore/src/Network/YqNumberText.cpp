/*
 * Reads a leading integer from text by hand, saturating at the int limits instead of overflowing.
 */
#include "YqNumberText.h"

#include <algorithm>
#include <cctype>
#include <limits>

int YqNumberText::LeadingInt(const std::string &text) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        // Capping at INT_MAX + 1 stops overflow on long digit runs and still lets "-2147483648"
        // become INT_MIN; "99999999999" stops at 2147483648 and the clamp below turns it into
        // 2147483647.
        value = std::min<long long>(value * 10 + (text[pos] - '0'), 1LL + std::numeric_limits<int>::max());
    }
    value = negative ? -value : value;
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
