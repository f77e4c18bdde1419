/*
 * Drives a dynamically loaded beauty engine for camera frames. Setup loads the library from the
 * program folder, resolves its factory and creates one effect handle. The engine itself starts
 * only inside the first ProcVideoData call after Setup, which then replays the stored choices from
 * the Cache through InitSet. The setters forward slider values to the handle, mostly scaled from
 * percent to fraction, and drop them while the engine is not started. All handle use is serialized
 * by m_mutex, which is recursive because InitSet calls the locking setters from inside
 * ProcVideoData. Uninit tears down the handle, the manager and the library in that order.
 */
#include "YqBeautyHelper.h"

#include "Cache.h"
#include "YqLogDef.h"

#include <IYqEffect.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Releases a string allocated by the platform utility library with its matching bfree.
struct BfreeDeleter {
    void operator()(char *p) const { bfree(p); }
};

// Installed as the engine's log callback, so every engine message is dropped.
int IgnoreEffectLog(int, const char *) {
    return 0;
}

// The program's folder with its trailing separator.
std::string ProgramFolder() {
    // A null result gives an empty folder, so paths built from it are then just the bare names.
    std::unique_ptr<char, BfreeDeleter> folder(os_get_executable_path_ptr(""));
    return folder ? std::string(folder.get()) : std::string();
}

} // namespace

YqBeautyHelper *YqBeautyHelper::getInstance() {
    static std::once_flag once;
    static YqBeautyHelper *instance = nullptr;
    // call_once makes concurrent first calls build a single instance. The instance is never
    // deleted.
    std::call_once(once, [] { instance = new YqBeautyHelper(); });
    return instance;
}

YqBeautyHelper::~YqBeautyHelper() {
    Uninit();
}

void YqBeautyHelper::SetLibraryName(const std::string &name) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_libraryName = name;
}

// Called only from Setup under the lock; returns the opened module or null.
void *YqBeautyHelper::LoadDLL() {
    // ProgramFolder already ends with a separator, so the name is appended directly.
    const std::string path = ProgramFolder() + m_libraryName;
    void *module = os_dlopen(path.c_str());
    if (module != nullptr) {
        YQ_LOG_INFO("Succeed to load YqBeauty.dll");
    } else {
        YQ_LOG_ERROR("Failed to load YqBeauty.dll");
    }
    return module;
}

void YqBeautyHelper::UnloadDll(void *module) {
    if (module != nullptr) {
        os_dlclose(module);
        YQ_LOG_INFO("Succeed to close YqBeauty.dll");
    }
}

// Each step is skipped when its object already exists. A second call after success just returns
// true, and a call after a partial failure resumes at the missing step.
bool YqBeautyHelper::Setup() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_library == nullptr) {
        m_library = LoadDLL();
        if (m_library == nullptr) {
            return false;
        }
    }
    if (m_handle == nullptr) {
        const auto factory =
            reinterpret_cast<YqEffectManagerFactoryFunc>(os_dlsym(m_library, "YqEffectManagerFactory"));
        if (factory == nullptr) {
            YQ_LOG_ERROR("[YqBeautyHelper] Failed to dlsym YqEffectManagerFactory");
            return false;
        }
        // The manager is kept across a failed handle creation, so a retry reuses it.
        if (m_manager == nullptr) {
            m_manager = factory();
        }
        m_handle = m_manager ? m_manager->CreateEffectHandle(1) : nullptr;
        if (m_handle == nullptr) {
            YQ_LOG_ERROR("[YqBeautyHelper] Failed to create effect handle");
            return false;
        }
        // Resources are read from the program folder as well.
        m_handle->SetResourceDir(ProgramFolder().c_str());
        m_handle->SetLogCallback(&IgnoreEffectLog);
    }
    // m_ready becomes true only once a handle exists; ProcVideoData relies on this before touching
    // m_handle.
    m_ready = true;
    return true;
}

void YqBeautyHelper::Enable(bool enable) {
    // Atomic and unlocked, so it takes effect from the next frame. InitSet may later set it back
    // to true when a stored switch is on.
    m_enabled = enable;
    YQ_LOG_INFO("[YqBeautyHelper] beauty %s!", enable ? "enable" : "disable");
}

bool YqBeautyHelper::ProcVideoData(int width, int height, void *source, void *destination) {
    // Invalid input returns false without touching destination.
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr) {
        return false;
    }
    // Computed in size_t so large frames cannot overflow int; 1920x1080 gives 8,294,400 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The engine starts lazily on the video thread. The flag is set before InitSet because the
    // setters it calls refuse until m_engineStarted is true, and the recursive mutex lets them
    // lock again.
    if (!m_engineStarted && m_ready) {
        m_handle->Init();
        m_engineStarted = true;
        InitSet();
    }
    if (!m_enabled || !m_ready) {
        // When source and destination are the same buffer, the frame already holds the source, and
        // overlapping memcpy would be undefined.
        if (source != destination) {
            std::memcpy(destination, source, bytes);
        }
        return true;
    }
    // The handle is told the size only when it changes. Uninit zeroes the remembered size so that
    // a new handle is sized on its first frame.
    if (width != m_lastWidth || height != m_lastHeight) {
        m_handle->SetSize(width, height);
        m_lastWidth = width;
        m_lastHeight = height;
    }
    const auto *src = static_cast<const unsigned char *>(source);
    auto *dst = static_cast<unsigned char *>(destination);
    bool ok = m_handle->Render(src, dst);
    if (!m_firstFrameChecked && ok) {
        // An engine that hands the first frame back untouched gets one more go.
        if (std::memcmp(dst, src, bytes) == 0) {
            ok = m_handle->Render(src, dst);
        }
        m_firstFrameChecked = true;
    }
    if (!ok) {
        // Never show what the engine may have left half written.
        if (source != destination) {
            std::memcpy(destination, source, bytes);
        }
        YQ_LOG_ERROR("[YqBeautyHelper] Failed to process video data");
        return false;
    }
    return true;
}

// Runs once per engine start, under the lock held by ProcVideoData.
void YqBeautyHelper::InitSet() {
    Cache *cache = Cache::GetInstance();
    bool exists = false;
    bool openBeauty = cache->SafeGetBool("YqBeautyConfigCache.bOpenBeauty", exists);
    // A switch that was never stored counts as on.
    openBeauty = exists ? openBeauty : true;
    bool openEffect = cache->SafeGetBool("YqBeautyConfigCache.bOpenEffectBeauty", exists);
    openEffect = exists ? openEffect : true;
    const bool backgroundActive = cache->GetBool("YqVirtualBgConfigCache.bVirtualBgActive");

    // Index k is sent as effect type 100 + k, so types run from 100 to 116. Slot 0 has no key and
    // always sends 0.
    static const char *const kItemKeys[17] = {nullptr,
                                              "YqBeautyEffectConfigCache.nSkinSmooth",
                                              "YqBeautyEffectConfigCache.nSkinWhiten",
                                              "YqBeautyEffectConfigCache.nReshapeClarity",
                                              "YqBeautyEffectConfigCache.nReshapeEyeSize",
                                              "YqBeautyEffectConfigCache.nReshapeOverall",
                                              "YqBeautyEffectConfigCache.nReshapeFaceCut",
                                              "YqBeautyEffectConfigCache.nReshapeCheck",
                                              "YqBeautyEffectConfigCache.nReshapeJaw",
                                              "YqBeautyEffectConfigCache.nReshapeNoseWing",
                                              "YqBeautyEffectConfigCache.nReshapeWhitenTeeth",
                                              "YqBeautyEffectConfigCache.nReshapeRemovePouch",
                                              "YqBeautyEffectConfigCache.nReshapeRemoveSmileFolds",
                                              "YqBeautyEffectConfigCache.nReshapeForehead",
                                              "YqBeautyEffectConfigCache.nSkinSharp",
                                              "YqBeautyEffectConfigCache.nSkinWhitenFenbai",
                                              "YqBeautyEffectConfigCache.nSkinWhitenLengbai"};
    // If all three switches are off, m_enabled keeps its value and no slider is sent. The filter
    // and the background below are still applied.
    if (openBeauty || openEffect || backgroundActive) {
        m_enabled = true;
        YQ_LOG_INFO("[YqBeautyHelper] beauty %s!", "enable");
        if (openEffect) {
            for (int k = 0; k <= 16; ++k) {
                int value = kItemKeys[k] ? cache->GetInt(kItemKeys[k]) : 0;
                // The two-sided reshape sliders are stored from -50 to 50.
                if ((k >= 4 && k <= 9) || k == 13) {
                    value += 50;
                }
                ChangeEffectIntensity(100 + k, value);
            }
        }
    }

    const int selectFilter = cache->GetInt("YqBeautyFilterConfigCache.nSelectFilter");
    const int index = cache->GetInt("YqBeautyFilterConfigCache.nSelectIndex");
    const int filterValue = cache->GetInt("YqBeautyFilterConfigCache.nFilterValue");
    // selectFilter 0 sends type 200 with 200 + index (index 3 sends 203, unscaled) plus the filter
    // strength; an index or strength of 0 sends nothing. selectFilter 1 uses types 300 + index and
    // 320 + index for the filter and makeup strengths. Any other value sends nothing.
    if (selectFilter == 0) {
        if (index != 0 && filterValue != 0) {
            ChangeEffectIntensity(200, 200 + index);
            ChangeFilterIntensity(filterValue);
        }
    } else if (selectFilter == 1) {
        ChangeEffectIntensity(300 + index, filterValue);
        ChangeEffectIntensity(320 + index, cache->GetInt("YqBeautyFilterConfigCache.nMakeupValue"));
    }
    // The background is applied last, regardless of the switches.
    ChangeVirtualBgCrop();
    YQ_LOG_INFO("[YqBeautyHelper] Succeed to init set!");
}

void YqBeautyHelper::ChangeEffectIntensity(int type, int value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Calls made before the engine starts are logged and dropped, not queued; InitSet replays the
    // stored values once it starts.
    if (!m_engineStarted || m_handle == nullptr) {
        YQ_LOG_ERROR("[YqBeautyHelper] Failed to change type(%d) value(%d)", type, value);
        return;
    }
    // Types 200 and 400 are sent unscaled. All other types are divided by 100, so 75 becomes 0.75.
    const float sent = (type == 200 || type == 400) ? static_cast<float>(value) : value * 0.01f;
    m_handle->SetIntensity(type, sent);
    YQ_LOG_INFO("[YqBeautyHelper] beauty change type(%d) value(%d)!", type, value);
}

void YqBeautyHelper::ChangeFilterIntensity(int value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_engineStarted || m_handle == nullptr) {
        YQ_LOG_ERROR("[YqBeautyHelper] Failed to change filter value(%d)", value);
        return;
    }
    // Converted from percent to fraction: 60 becomes 0.60.
    m_handle->SetFilterIntensity(value * 0.01f);
    YQ_LOG_INFO("[YqBeautyHelper] beauty change filter value(%d)!", value);
}

void YqBeautyHelper::ChangeQualityIntensity(int type, int value) {
    // Example: type 503 with -10 sends 40, which reaches the engine as 0.40. Other types pass
    // through unchanged.
    if (type >= 501 && type <= 505) {
        value += 50;
    }
    ChangeEffectIntensity(type, value);
}

void YqBeautyHelper::ChangeBackground(int type, const std::string &path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_engineStarted || m_handle == nullptr) {
        YQ_LOG_ERROR("[YqBeautyHelper] Failed to change effect(%d) image(%s)", type, path.c_str());
        return;
    }
    // Any type other than 1 or 2 sends mode 0, with the given path.
    int mode = 0;
    if (type == 1) {
        mode = 1;
    } else if (type == 2) {
        // An empty path returns silently, without logging or changing the current background.
        if (path.empty()) {
            return;
        }
        mode = 2;
    }
    m_handle->SetBackground(mode, path.c_str());
    YQ_LOG_INFO("[YqBeautyHelper] virtual bg change effect(%d) image(%s)!", type, path.c_str());
}

void YqBeautyHelper::Uninit() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared first, so frames copy through until Setup runs again.
    m_ready = false;
    if (m_handle != nullptr) {
        // The handle is released and destroyed through the manager before the manager is deleted.
        // The library is closed last because the manager came from its factory.
        m_handle->Release();
        if (m_manager != nullptr) {
            m_manager->DestroyEffectHandle(m_handle);
        }
        // A later Setup followed by a frame starts the engine again and reruns InitSet.
        m_engineStarted = false;
        m_handle = nullptr;
    }
    if (m_manager != nullptr) {
        delete m_manager;
        m_manager = nullptr;
    }
    if (m_library != nullptr) {
        UnloadDll(m_library);
        m_library = nullptr;
    }
    // A new handle starts with no size: the next frame sets its own.
    m_lastWidth = 0;
    m_lastHeight = 0;
    YQ_LOG_INFO("[YqBeautyHelper] Succeed to uninit!");
}
