#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The folder of the running program with its trailing separator: the build
// lays the effect resource tree beside the programs.
inline std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

// A frame of one colour, RGBA.
inline std::vector<uint8_t> FlatFrame(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = r;
        frame[i + 1] = g;
        frame[i + 2] = b;
        frame[i + 3] = a;
    }
    return frame;
}

// A frame where every byte depends on its position, so that a flipped,
// shifted or swapped frame never matches.
inline std::vector<uint8_t> PatternFrame(int width, int height) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(255 - (y & 0x3f));
        }
    }
    return frame;
}

// What the effect engine's pass makes of a flat channel value: whitening
// moves it towards white by half the whiten strength; smoothing a flat frame
// changes nothing.
inline int WhitenedChannel(int value, float whiten) {
    const float c = value / 255.0f;
    return static_cast<int>(std::lround((c + (1.0f - c) * whiten * 0.5f) * 255.0f));
}
