/*
 * Maps integer effect type codes, and the values given with codes 200 and 400, to item ids, style
 * item ids and resource names, using static tables built on first use. Lookups never fail: a miss
 * yields -1, -2 or empty text.
 */
#include "ByEffectHandleCodes.h"

#include <map>

namespace ByEffectCodes {

int32_t ItemOfCode(int type) {
    // Codes 102 and 116 map to the same item id; an unlisted code, such as 117, gives -1.
    static const std::map<int, int32_t> items = {
        {101, 0x1010000},  {102, 0x1050000},  {103, 0x1040000},  {104, 0x2150000},  {105, 0x2020000}, {106, 0x2040000},
        {107, 0x2070000},  {108, 0x2080000},  {109, 0x22a0000},  {110, 0x2260000},  {111, 0x2240000}, {112, 0x2250000},
        {113, 0x2060000},  {114, 0x1030000},  {115, 0x1060000},  {116, 0x1050000},  {131, 0x2510000}, {501, 0x18000001},
        {502, 0x18000002}, {503, 0x18000003}, {504, 0x18000004}, {505, 0x18000005},
    };
    const auto it = items.find(type);
    return it == items.end() ? -1 : it->second;
}

int32_t StyleOfCode(int type) {
    static const int32_t styles[] = {0x5000009, 0x5000010, 0x5000011, 0x500000a,
                                     0x500000e, 0x5000006, 0x500000c, 0x500000b};
    // Both ranges index the same eight styles, so 301 and 321 give the first entry, and 308 and
    // 328 give the last.
    if (type >= 301 && type <= 308) {
        return styles[type - 301];
    }
    if (type >= 321 && type <= 328) {
        return styles[type - 321];
    }
    // 309..320 are recognised style codes with no item; the caller treats them as turning the
    // current style off.
    if (type >= 309 && type <= 320) {
        return -1;
    }
    return -2;
}

// Values are compared for exact equality: 200.5 selects no filter.
std::string FilterOfValue(float value) {
    static const char *const filters[] = {"Filter_17_04", "Filter_16_13",  "Filter_03_20",  "Filter_04_12",
                                          "Filter_01_38", "Filter_23_Po1", "Filter_25_Po3", "Filter_32_Po10",
                                          "Filter_33_L1", "Filter_34_L2"};
    // Value 201 selects index 0 and 210 selects index 9; the float comparison is exact, so
    // 201.0001 matches nothing.
    for (int i = 0; i < 10; ++i) {
        if (value == static_cast<float>(201 + i)) {
            return filters[i];
        }
    }
    return std::string();
}

std::string StickerOfValue(float value) {
    static const char *const stickers[] = {"stickers/",
                                           "stickers/chaokunvsheng",
                                           "stickers/chaokunansheng",
                                           "stickers/keaizhu",
                                           "stickers/gewanggugu",
                                           "stickers/mengmengtu",
                                           "stickers/tangpingya",
                                           "stickers/xiaonainiu",
                                           "stickers/lameiyanjing",
                                           "stickers/saihongyanjing",
                                           "stickers/aixinsaihong",
                                           "stickers/xinxintiezhi",
                                           "stickers/pickme",
                                           "stickers/baisexiaohuzi",
                                           "stickers/bixinshoushi"};
    // Value 0 gives the bare "stickers/" folder text, and 1..14 name a package in it; anything
    // else, including 15 or 2.5, gives empty text.
    for (int i = 0; i < 15; ++i) {
        if (value == static_cast<float>(i)) {
            return stickers[i];
        }
    }
    return std::string();
}

} // namespace ByEffectCodes
