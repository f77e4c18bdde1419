#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// The last frame size of each RTC stream source, by source name, kept by the
// RTC router. The engine's frame threads store it; the scene layout and the
// camera placeholder read it on theirs. It lives here and not in the
// sources' settings, which the engine neither locks nor lets two threads
// touch at once.
class YQCORE_API YqRtcFrameSizes {
public:
    struct Size {
        int64_t width = 0;
        int64_t height = 0;
        bool operator==(const Size &other) const { return width == other.width && height == other.height; }
        bool operator!=(const Size &other) const { return !(*this == other); }
    };
    // What a stream source without a frame yet stands for: its own default.
    static constexpr Size kDefault{1280, 720};

    static YqRtcFrameSizes &Instance();

    // Stores the size; true when it differs from the one known before.
    bool Store(const std::string &source, Size size);
    // The stored size, or kDefault for a source without one.
    Size Get(const std::string &source) const;
    // A source made again under that name starts from kDefault.
    void Forget(const std::string &source);

private:
    YqRtcFrameSizes() = default;

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Size> m_sizes;
};
