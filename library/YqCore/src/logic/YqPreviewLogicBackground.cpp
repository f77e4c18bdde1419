// The room background: a colour and an image source at the bottom of the
// shared scene, exactly the chosen one visible. Image values come from the
// backend and reach the image source only as a downloaded local copy.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRemoteImage.h"
#include "YqSceneManager.h"
#include "YqUtils.h"

#include <json11.hpp>

#include <atomic>
#include <cstdlib>

namespace {

constexpr const char *kBgImageSource = "RoomBackgroudImageSource";
constexpr const char *kBgColorSource = "RoomBackgroudColorSource";
constexpr long long kDefaultBgColour = 1579295; // 0x18191F

// Set while a chosen image cannot be shown (refused, failed or still being
// fetched): the colour is shown in its place.
std::atomic<bool> g_bColourStandsIn{false};

YqObsHelperImpl *Helper() {
    return YqObsLogic::GetInstance()->GetObsHelper();
}

std::string SharedScene() {
    return YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE);
}

// The engine's colour setting is ABGR: alpha 255, then blue, green, red.
long long EngineColour(long long colour) {
    return 0xFF000000LL | (colour & 0xFF) << 16 | ((colour >> 8) & 0xFF) << 8 | ((colour >> 16) & 0xFF);
}

// The background source of that name, created when missing; a source whose
// item is not in this room's shared scene is handed to the scene manager.
OBSSource TakeBackgroundSource(YqObsHelperImpl *helper, YqSceneManager *manager, const char *pluginId, const char *name,
                               bool visible, const char *failureText, bool &added) {
    added = false;
    OBSSource source = helper->GetSourceByName(name);
    const bool created = !source;
    if (created) {
        source = helper->CreateSource(pluginId, name, OBSData());
        if (!source) {
            YqUtils::ALiveLinkReport("init:obs", "create_source_failure",
                                     {{"report_content", std::string("create") + name + " source failed"}}, "");
            YQ_LOG_WARN("%s", failureText);
        }
    }
    if (source && !helper->GetSceneItemBySourceName(SharedScene(), name)) {
        if (manager != nullptr) {
            manager->AddBackgroundSourceToScene(name, visible);
        }
        if (!helper->GetSceneItemBySourceName(SharedScene(), name)) {
            // No scene manager for this room yet (or one that already listed
            // the name in an earlier room): the item still keeps the source.
            OBSSceneItem item = helper->AddSourceToScene(SharedScene(), name);
            helper->MoveSceneItemLevel(item, OBS_ORDER_MOVE_BOTTOM);
            helper->SetSceneItemVisible(item, visible);
            helper->SetSceneItemLocked(item, true);
        }
        added = true;
    } else if (created && manager != nullptr) {
        manager->AddBackgroundSourceToScene(name, visible);
        added = true;
    }
    return source;
}

void SetItemVisible(YqObsHelperImpl *helper, const char *name, bool visible) {
    OBSSceneItem item = helper->GetSceneItemBySourceName(SharedScene(), name);
    if (item) {
        helper->SetSceneItemVisible(item, visible);
        helper->SetSceneItemLocked(item, true);
    }
}

// The record of a background answer; false when it holds neither part.
bool ReadBackgroundAnswer(const std::string &text, YqCurrentBackground &record) {
    std::string error;
    const json11::Json data = json11::Json::parse(text, error);
    const json11::Json &image = data["background_image"];
    const json11::Json &colour = data["background_color"];
    if (image.is_object()) {
        if (image["state"].is_number() && image["state"].int_value() == 2) {
            record.nType = 1;
        }
        if (image["background_value"].is_string()) {
            record.strImage = image["background_value"].string_value();
        }
    }
    if (colour.is_object()) {
        if (colour["state"].is_number() && colour["state"].int_value() == 2) {
            record.nType = 2;
        }
        if (colour["background_value"].is_string()) {
            record.strValue = colour["background_value"].string_value();
        }
    }
    return image.is_object() || colour.is_object();
}

} // namespace

void YqPreviewLogic::UpdateBackgroundSource() {
    YQ_LOG_INFO("start...");
    YqNetworkManager::GetInstance()->BackgroundInfo();
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::onBackgroundInfoResponse(int nRet, std::string strResponseData) {
    (void)nRet; // a failed read arrives as an empty text
    YqCurrentBackground record;
    if (!ReadBackgroundAnswer(strResponseData, record)) {
        return;
    }
    YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(record);
    YqBusinessManager *business = YqBusinessManager::GetInstance();
    if (business == nullptr) {
        return;
    }
    business->AddOBSExecuteTask(
        [this, record] {
            UpdateRoomBgImageSource(record.strImage, record.nType == 1);
            UpdateRoomBgColorSource(std::strtoll(record.strValue.c_str(), nullptr, 10), record.nType == 2);
        },
        "", YqCommonDef::TASK_EXEC_ALWAYS);
}

void YqPreviewLogic::UpdateRoomBgColorSource(long long colour, bool visible) {
    YQ_LOG_INFO("start...");
    YqObsHelperImpl *helper = Helper();
    if (helper == nullptr) {
        return;
    }
    // The colour also shows while a chosen image cannot.
    const bool shown = visible || g_bColourStandsIn.load();
    std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    bool added = false;
    OBSSource source =
        TakeBackgroundSource(helper, manager.get(), "color_source", kBgColorSource, shown, "创建背景颜色源失败", added);
    OBSSceneItem item = helper->GetSceneItemBySourceName(SharedScene(), kBgColorSource);
    if (item) {
        const int width = Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1 ? 608 : 1920;
        helper->SetSceneItemScale(item, YqObsIntPair{width, 1080});
        helper->SetSceneItemVisible(item, shown);
        helper->SetSceneItemLocked(item, true);
    }
    if (source) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "color", EngineColour(colour == 0 ? kDefaultBgColour : colour));
        helper->UpdateSource(source, settings.Get());
    }
    YQ_LOG_INFO("end...");
}

int YqPreviewLogic::UpdateRoomBgImageSource(const std::string &image, bool visible) {
    YQ_LOG_INFO("添加背景图片源开始...");
    YqObsHelperImpl *helper = Helper();
    std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (helper == nullptr || manager == nullptr ||
        !YqObsLogic::GetInstance()->GetPulginValid(YqCommonDef::PLUGINS_IMAGE)) {
        return 4;
    }
    std::string path;
    YqRemoteImage::Result resolved = YqRemoteImage::REFUSED;
    if (!image.empty()) {
        resolved = YqRemoteImage::Resolve(image, path, [this, image](bool ok, const std::string &) {
            // Applied only while the room still wants this image.
            const YqCurrentBackground current = YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst();
            if (!ok || current.strImage != image) {
                return;
            }
            UpdateRoomBgImageSource(image, current.nType == 1);
            if (current.nType == 1 && !g_bColourStandsIn.load()) {
                if (YqObsHelperImpl *later = Helper()) {
                    SetItemVisible(later, kBgColorSource, false);
                }
            }
        });
    }
    const bool ready = resolved == YqRemoteImage::READY;
    g_bColourStandsIn = visible && !ready;
    bool added = false;
    OBSSource source = TakeBackgroundSource(helper, manager.get(), "image_source", kBgImageSource, visible && ready,
                                            "创建图片源失败", added);
    if (source && !added) {
        SetItemVisible(helper, kBgImageSource, visible && ready);
    }
    if (source) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "file", ready ? path.c_str() : "");
        helper->UpdateSource(source, settings.Get());
    }
    YQ_LOG_INFO("添加背景图片源结束...");
    return 0;
}
