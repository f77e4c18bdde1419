#pragma once

// The tables behind the effect type codes.

#include <cstdint>
#include <string>

namespace ByEffectCodes {

// The item of an intensity code (101..131, 501..505); -1 for none.
int32_t ItemOfCode(int type);
// The style item of 301..308 and 321..328; -1 for 309..320; -2 outside.
int32_t StyleOfCode(int type);
// The filter package name of a code-200 value; empty to clear.
std::string FilterOfValue(float value);
// The sticker text of a code-400 value appended to the sticker folder.
std::string StickerOfValue(float value);

} // namespace ByEffectCodes
