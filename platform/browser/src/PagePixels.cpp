/*
 * Parses HTML colour values into opaque ARGB and fills a BGRA pixel buffer with a single colour.
 * ParseHtmlColor trims the text, then takes either a "#" hex form through ParseHex and HexDigit or
 * a basic keyword from kNamedColors, and sets the alpha byte to 0xff. FillBgra writes that ARGB
 * value as B, G, R, A bytes across the whole buffer. EffectiveBackground picks the colour that
 * applies when nothing more specific is set, with 0 meaning unset.
 */
#include "PagePixels.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace browser_engine {

namespace {

// One keyword and its 0xRRGGBB value, with no alpha byte.
struct NamedColor {
    const char *name;
    uint32_t rgb;
};

// The sixteen basic colour keywords.
constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000},  {"silver", 0xc0c0c0}, {"gray", 0x808080},   {"white", 0xffffff},
    {"maroon", 0x800000}, {"red", 0xff0000},    {"purple", 0x800080}, {"fuchsia", 0xff00ff},
    {"green", 0x008000},  {"lime", 0x00ff00},   {"olive", 0x808000},  {"yellow", 0xffff00},
    {"navy", 0x000080},   {"blue", 0x0000ff},   {"teal", 0x008080},   {"aqua", 0x00ffff},
};

// Returns -1 for any character that is not a hex digit; upper and lower case both count.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

// Builds the value one digit at a time and rejects the whole string on the first bad digit. The
// caller has already limited the length to 3 or 6, so the value cannot overflow.
bool ParseHex(const std::string &digits, uint32_t *rgb) {
    uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    // Short form: each nibble is multiplied by 0x11, so it is doubled. For "#abc", value is 0xabc,
    // which gives r=0xa→0xaa, g→0xbb, b→0xcc, and the result is 0xaabbcc.
    if (digits.size() == 3) {
        const uint32_t r = (value >> 8) & 0xf;
        const uint32_t g = (value >> 4) & 0xf;
        const uint32_t b = value & 0xf;
        value = (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
    }
    *rgb = value;
    return true;
}

// When the text is empty or all space, first is not below last, so the result is empty.
std::string Trimmed(const std::string &text) {
    const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    const auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

// For "  Red ", trimming gives "Red", lowercasing gives "red", the keyword value is 0xff0000, and
// the result is 0xffff0000. *argb is written only on success.
bool ParseHtmlColor(const std::string &text, uint32_t *argb) {
    const std::string value = Trimmed(text);
    uint32_t rgb = 0;
    if (!value.empty() && value[0] == '#') {
        const std::string digits = value.substr(1);
        // "#1234" fails here, and "#12g" fails inside ParseHex.
        if ((digits.size() != 6 && digits.size() != 3) || !ParseHex(digits, &rgb)) {
            return false;
        }
    } else {
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto found = std::find_if(std::begin(kNamedColors), std::end(kNamedColors),
                                        [&](const NamedColor &named) { return lower == named.name; });
        if (found == std::end(kNamedColors)) {
            return false;
        }
        rgb = found->rgb;
    }
    *argb = 0xff000000u | rgb;
    return true;
}

// For argb 0xff336699, the bytes of each pixel are 0x99, 0x66, 0x33, 0xff.
void FillBgra(std::vector<uint8_t> &pixels, int width, int height, uint32_t argb) {
    if (width <= 0 || height <= 0) {
        pixels.clear();
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    pixels.resize(count * 4);
    const uint8_t pixel[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
    // One row by value, then doubling copies: a plain fill at memcpy speed.
    std::memcpy(pixels.data(), pixel, 4);
    size_t filled = 4;
    const size_t total = pixels.size();
    while (filled < total) {
        // Each pass copies at most what is already filled. For a 2x3 view (24 bytes), the chunks
        // are 4, 8, then 8, which lands exactly on the total.
        const size_t chunk = std::min(filled, total - filled);
        std::memcpy(pixels.data() + filled, pixels.data(), chunk);
        filled += chunk;
    }
}

// The browser colour wins when it is nonzero, then the engine colour. Because 0 means unset,
// transparent black can never be chosen, and opaque white is the last choice.
uint32_t EffectiveBackground(uint32_t browserColor, uint32_t engineColor) {
    if (browserColor != 0) {
        return browserColor;
    }
    return engineColor != 0 ? engineColor : 0xffffffffu;
}

} // namespace browser_engine
