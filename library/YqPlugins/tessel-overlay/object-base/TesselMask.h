#pragma once

#include <cstdint>
#include <vector>

// Coverage masks over RGBA pixels (alpha in the fourth byte).

// Fraction of the pixel whose corner nearest the centre lies d rows and o
// columns (whole pixels) from the centre of a circle of radius r.
float TesselCoverage(int d, int o, int r);

// Crops a w x h RGBA picture in place to its centred square; w and h
// become the side.
void TesselCropSquare(std::vector<uint8_t> &pixels, int &w, int &h);

// Masks an n x n RGBA picture to the circle of radius n / 2.
void TesselCircleMask(std::vector<uint8_t> &pixels, int n);

// A w x h picture of one colour whose corners are rounded with radius r,
// unless the picture is too small for them (w < 2r or h < 2r).
std::vector<uint8_t> TesselPatternPixels(int w, int h, int r, const uint8_t rgba[4]);
