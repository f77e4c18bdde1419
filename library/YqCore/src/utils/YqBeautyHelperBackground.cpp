// The virtual background of the beauty helper: the stored choice, cropped to
// 9:16 when the room shows the camera in portrait.
#include "YqBeautyHelper.h"

#include "Cache.h"
#include "YqCropImage.h"
#include "YqLogDef.h"
#include "YqPreviewLogic.h"

#include <util/platform.h>

#include <cmath>
#include <filesystem>

namespace {

// The stored background list: a JSON array, also accepted as its text.
json11::Json BackgroundList() {
    // The list may be stored as JSON or as its serialized text. Text is parsed, and a parse
    // failure yields null, whose array_items is empty.
    Cache *cache = Cache::GetInstance();
    bool exists = false;
    json11::Json list = cache->SafeGetJson("YqVirtualBgLocalCache.jsonBgList", exists);
    if (list.is_string()) {
        std::string error;
        list = json11::Json::parse(list.string_value(), error);
    }
    return list;
}

// Returns the path of the first entry whose name matches. The result is empty when nothing matches
// or the list is not an array.
std::string PathOfBackground(const std::string &name) {
    for (const auto &entry : BackgroundList().array_items()) {
        if (entry.is_object() && entry["name"].string_value() == name) {
            return entry["path"].string_value();
        }
    }
    return std::string();
}

} // namespace

void YqBeautyHelper::ChangeVirtualBgCrop() {
    Cache *cache = Cache::GetInstance();
    // While the background is inactive nothing is sent, so the engine keeps whatever it had.
    if (!cache->GetBool("YqVirtualBgConfigCache.bVirtualBgActive")) {
        return;
    }
    const std::string name = cache->GetString("YqVirtualBgConfigCache.strUseBackground");
    const std::string path = PathOfBackground(name);
    // A name with no path in the list is ignored.
    if (path.empty()) {
        return;
    }
    // The entry named "2" is applied as type 1, without cropping.
    if (name == "2") {
        ChangeBackground(1, path);
        return;
    }
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    // In a portrait layout only the cropped copy is applied. If cropping yields no path, nothing
    // is applied, not even the uncropped image.
    if (preview != nullptr && preview->AllCameraAsPortraitInPortraitAlive()) {
        std::string cropped;
        CropPortraitVitualBg(path, cropped);
        if (!cropped.empty()) {
            ChangeBackground(2, cropped);
        }
        return;
    }
    ChangeBackground(2, path);
}

bool YqBeautyHelper::CropPortraitVitualBg(const std::string &sourcePath, std::string &resultPath) {
    YqCropImage image;
    if (!image.Open(sourcePath.c_str())) {
        YQ_LOG_ERROR("[YqBeautyHelper] Failed to open virtual bg image(%s)", sourcePath.c_str());
    }
    const int w = image.Width();
    const int h = image.Height();
    const long long wide = static_cast<long long>(w) * 16;
    const long long tall = static_cast<long long>(h) * 9;
    // Example 1920x1080: 30720 > 9720, so c = trunc((1920 − 607.5) / 2) = 656, and removing 656
    // twice from the width leaves 608, close to 1080·9/16. Example 1080x2400: 17280 < 21600, so c
    // = trunc((2400 − 1920) / 2) = 240. An image at exactly 9:16 is left as is.
    if (wide > tall) {
        const int c = static_cast<int>(std::trunc((w - h * 0.5625) * 0.5));
        image.Crop(c, c, 0, 0);
    } else if (wide < tall) {
        const int c = static_cast<int>(std::trunc((h - w / 0.5625) * 0.5));
        image.Crop(0, 0, c, c);
    }
    char config[512] = {};
    // The crop always goes to the same file under the configuration folder, overwriting the
    // previous one.
    if (os_get_config_path(config, sizeof(config), "Mivora/temp/currentVirtualBg.png") <= 0) {
        return false;
    }
    resultPath = config;
    std::error_code ec;
    // Directory errors are caught in ec and ignored; Save's result decides success. u8path reads
    // the path as UTF-8.
    std::filesystem::create_directories(std::filesystem::u8path(resultPath).parent_path(), ec);
    return image.Save(resultPath.c_str());
}
