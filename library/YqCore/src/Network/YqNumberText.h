#pragma once

#include <string>

// Numbers that answers sometimes give as texts.
class YqNumberText {
public:
    YqNumberText() = delete;

    // The leading decimal integer of a text: white space skipped, an
    // optional sign, digits up to the first other character; 0 when the
    // text starts otherwise. Clamped to the int range.
    static int LeadingInt(const std::string &text);
};
