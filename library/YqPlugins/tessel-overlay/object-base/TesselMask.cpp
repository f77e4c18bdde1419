/*
 * Builds alpha masks over RGBA buffers from an exact per-pixel area of a circle's edge. The mask
 * is applied to cropped square pictures for round images and to the four corners of single-colour
 * rounded rectangles. Only the fourth byte is scaled, and fully covered pixels are left as they
 * are.
 */
#include "TesselMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Inside(long long a, long long b, long long r2) {
    return a * a + b * b < r2;
}

double X(int t, int r) {
    return std::sqrt(double(r) * r - double(t) * t);
}

void ScaleAlpha(uint8_t &alpha, float c) {
    // Rounds alpha times c to the nearest step: alpha 200 with c 0.5 gives int(100.5) = 100.
    alpha = uint8_t(int(float(alpha) / 255.0f * c * 255.0f + 0.5f));
}

// Distance in whole pixels from index to a centre at c, as the mask counts it.
int Distance(int index, int c) {
    // For c 2 the indices 0, 1, 2, 3 give 1, 0, 0, 1, so the two halves mirror each other.
    return index < c ? c - 1 - index : index - c;
}

} // namespace

float TesselCoverage(int d, int o, int r) {
    const long long r2 = (long long)r * r;
    if ((long long)d * d + (long long)o * o >= r2) {
        return 0.0f;
    }
    if ((long long)(d + 1) * (d + 1) + (long long)(o + 1) * (o + 1) <= r2) {
        return 1.0f;
    }
    const bool a = Inside(d, o + 1, r2); // corner (d, o+1)
    const bool b = Inside(d + 1, o, r2); // corner (d+1, o)
    double c = 0.0;
    // Otherwise the arc crosses the cell, and which of the two other corners is inside picks the
    // area's shape: a trapezoid or the cell minus a corner triangle. For r 2, d 1, o 1 neither
    // corner is inside, and the triangle gives (sqrt(3) - 1)^2 / 2, about 0.27.
    if (a && !b) {
        c = (X(o + 1, r) + X(o, r)) / 2 - d;
    } else if (a && b) {
        c = 1 - (d + 1 - X(o + 1, r)) * (o + 1 - X(d + 1, r)) / 2;
    } else if (b) {
        c = (X(d + 1, r) + X(d, r)) / 2 - o;
    } else {
        c = (X(o, r) - d) * (X(d, r) - o) / 2;
    }
    return float(std::clamp(c, 0.0, 1.0));
}

void TesselCropSquare(std::vector<uint8_t> &pixels, int &w, int &h) {
    if (w == h) {
        return;
    }
    const int n = std::min(w, h);
    std::vector<uint8_t> out(size_t(n) * n * 4);
    // Keeps the middle rows or columns. An odd excess leaves the extra one at the far end: w 4, h
    // 7 starts at row 1.
    const int top = w < h ? (h - w) / 2 : 0;
    const int left = h < w ? (w - h) / 2 : 0;
    for (int y = 0; y < n; ++y) {
        std::memcpy(&out[size_t(y) * n * 4], &pixels[(size_t(y + top) * w + left) * 4], size_t(n) * 4);
    }
    pixels.swap(out);
    w = h = n;
}

void TesselCircleMask(std::vector<uint8_t> &pixels, int n) {
    const int r = n / 2;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float c = TesselCoverage(Distance(y, r), Distance(x, r), r);
            if (c < 1.0f) {
                ScaleAlpha(pixels[(size_t(y) * n + x) * 4 + 3], c);
            }
        }
    }
}

std::vector<uint8_t> TesselPatternPixels(int w, int h, int r, const uint8_t rgba[4]) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        std::memcpy(&pixels[i], rgba, 4);
    }
    if (r <= 0 || w < 2 * r || h < 2 * r) {
        return pixels;
    }
    // Each corner square measures to a centre r pixels in from both edges.
    for (int y = 0; y < r; ++y) {
        for (int x = 0; x < r; ++x) {
            const float c = TesselCoverage(r - 1 - y, r - 1 - x, r);
            if (c >= 1.0f) {
                continue;
            }
            const int rows[2] = {y, h - 1 - y};
            const int cols[2] = {x, w - 1 - x};
            for (const int row : rows) {
                for (const int col : cols) {
                    ScaleAlpha(pixels[(size_t(row) * w + col) * 4 + 3], c);
                }
            }
        }
    }
    return pixels;
}
