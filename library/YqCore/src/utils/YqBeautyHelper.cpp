#include "YqBeautyHelper.h"

#include "YqLogDef.h"

#include <cstring>
#include <mutex>

YqBeautyHelper *YqBeautyHelper::getInstance() {
    static std::once_flag once;
    static YqBeautyHelper *instance = nullptr;
    std::call_once(once, [] { instance = new YqBeautyHelper(); });
    return instance;
}

void YqBeautyHelper::Enable(bool enable) {
    m_enabled = enable;
    YQ_LOG_INFO("[YqBeautyHelper] beauty %s!", enable ? "enable" : "disable");
}

bool YqBeautyHelper::ProcVideoData(int width, int height, void *source, void *destination) {
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr) {
        return false;
    }
    if (source != destination) {
        std::memcpy(destination, source, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    return true;
}

void YqBeautyHelper::ChangeVirtualBgCrop() {
    YQ_LOG_INFO("[YqBeautyHelper] virtual background follows the camera orientation");
}
