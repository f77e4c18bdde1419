#pragma once

#include "YqCoreExport.h"

#include <atomic>
#include <string>

// Pushes every local camera frame through the beauty library. Until the
// library is loaded, frames are copied unchanged.
class YQCORE_API YqBeautyHelper {
public:
    // Made on first use, never deleted.
    static YqBeautyHelper *getInstance();

    void Enable(bool enable);
    // One RGBA frame of width x height x 4 bytes, on the RTC video thread.
    // Fills destination with the processed frame or a copy of source; false
    // only when processing the frame failed.
    bool ProcVideoData(int width, int height, void *source, void *destination);
    // Re-applies the stored virtual background for the camera orientation.
    void ChangeVirtualBgCrop();

    YqBeautyHelper(const YqBeautyHelper &) = delete;
    YqBeautyHelper &operator=(const YqBeautyHelper &) = delete;

private:
    YqBeautyHelper() = default;

    std::atomic<bool> m_enabled{false};
};
