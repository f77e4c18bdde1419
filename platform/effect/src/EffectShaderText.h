#pragma once

// The shader texts of our effect engine's pass. The fragment program is the
// engine's definition of every effect; the other texts repeat its arithmetic
// word for word (precision qualifiers included, since they steer how the GL
// compiles it) so that they give the same bytes.

#include <string>

namespace effectshader {

// Full-frame quad without vertex data.
extern const char *const kVertex;
// Smoothing, whitening and tint for one pixel.
extern const char *const kFragment;
// The same without the smoothing branch: what kFragment does at smoothing 0.
extern const char *const kPlainFragment;

// Pixels each compute invocation makes, and invocations per work group.
constexpr int kTileWidth = 4;
constexpr int kTileHeight = 2;
constexpr int kGroupWidth = 16;
constexpr int kGroupHeight = 4;

// kFragment for a tile of pixels per invocation: each texel of the tile and
// its one-texel border is fetched once and shared by the pixels beside it.
// The packed pixels go to a buffer, rows of uSize.x pixels. For smoothing
// above 0 only; without tint for a tint of exactly 0.
std::string BlurCompute(bool tint);

} // namespace effectshader
