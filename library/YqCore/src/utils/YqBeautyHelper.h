#pragma once

#include "YqCoreExport.h"

#include <atomic>
#include <mutex>
#include <string>

namespace YqEffect {
class IYqEffectManager;
class IYqEffectHandle;
} // namespace YqEffect

// Pushes every local camera frame through the beauty library and applies
// the user's effect choices. Until the library is loaded, frames are copied
// unchanged.
class YQCORE_API YqBeautyHelper {
public:
    // Made on first use, never deleted.
    static YqBeautyHelper *getInstance();

    // Loads the library from the program's folder and makes the effect
    // handle; false when the library or its factory is missing.
    bool Setup();
    void Enable(bool enable);
    // One RGBA frame of width x height x 4 bytes, on the RTC video thread.
    // Fills destination with the processed frame or a copy of source; false
    // only when processing the frame failed (destination then holds a copy).
    bool ProcVideoData(int width, int height, void *source, void *destination);
    void ChangeEffectIntensity(int type, int value);
    void ChangeFilterIntensity(int value);
    // Types 501..505 are sliders around 0: 50 is added.
    void ChangeQualityIntensity(int type, int value);
    // 1 blur, 2 the image at path (nothing when empty), else off.
    void ChangeBackground(int type, const std::string &path);
    // Re-applies the stored virtual background for the camera orientation.
    void ChangeVirtualBgCrop();
    // Crops the picture to 9:16 and saves it in the configuration folder.
    bool CropPortraitVitualBg(const std::string &sourcePath, std::string &resultPath);
    // Releases handle, manager and library.
    void Uninit();

    // Test seam: the library file looked for in the program's folder.
    void SetLibraryName(const std::string &name);

    YqBeautyHelper(const YqBeautyHelper &) = delete;
    YqBeautyHelper &operator=(const YqBeautyHelper &) = delete;

private:
    YqBeautyHelper() = default;
    ~YqBeautyHelper();

    void InitSet();
    void *LoadDLL();
    void UnloadDll(void *module);
    void ApplyBackground(int type, const std::string &path);

    std::atomic<bool> m_enabled{false};
    void *m_library = nullptr;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_engineStarted{false};
    bool m_firstFrameChecked = false;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    YqEffect::IYqEffectManager *m_manager = nullptr;
    YqEffect::IYqEffectHandle *m_handle = nullptr;
    // Every use of the handle (frames, setters, set-up, release) is under
    // this lock: the effect handle's settings must not overlap, and a frame
    // must not meet a handle being released. Recursive: the first frame
    // applies the stored choices through the setters.
    std::recursive_mutex m_mutex;
    std::string m_libraryName = "libYqBeauty.so";
};
