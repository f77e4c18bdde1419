#pragma once

// The pixels our engine paints for a page: one colour over the whole view,
// the page body's bgcolor when it names one, else the background colour.

#include <cstdint>
#include <string>
#include <vector>

namespace browser_engine {

// An HTML colour value ("#rrggbb", "#rgb" or a basic colour name) as opaque
// ARGB; false when the text names none.
bool ParseHtmlColor(const std::string &text, uint32_t *argb);

// width * height BGRA pixels of argb (bytes B, G, R, A); empty for a size
// that is not positive.
void FillBgra(std::vector<uint8_t> &pixels, int width, int height, uint32_t argb);

// Opaque white when the configured colour is 0 (unset).
uint32_t EffectiveBackground(uint32_t browserColor, uint32_t engineColor);

} // namespace browser_engine
