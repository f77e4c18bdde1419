// The room background sources of the shared scene: one colour and one image,
// kept at the bottom.
#include "YqPreviewLogic.h"

#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <obs.hpp>

namespace {

constexpr const char *kBgImageSource = "RoomBackgroudImageSource";
constexpr const char *kBgColorSource = "RoomBackgroudColorSource";
constexpr long long kDefaultBgColour = 1579295; // 0x18191F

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

// A background source sits at the bottom of the shared scene, locked.
void ShowBackground(YqObsHelperImpl *helper, const std::string &name, bool visible) {
    OBSSceneItem item = helper->GetSceneItemBySourceName(SharedScene(), name);
    if (!item) {
        item = helper->AddSourceToScene(SharedScene(), name);
        helper->MoveSceneItemLevel(item, OBS_ORDER_MOVE_BOTTOM);
    }
    helper->SetSceneItemVisible(item, visible);
    helper->SetSceneItemLocked(item, true);
}

// The source of that name, made with the plug-in when there is none yet.
OBSSource TakeSource(YqObsHelperImpl *helper, const std::string &pluginId, const std::string &name) {
    OBSSource source = helper->GetSourceByName(name);
    return source ? source : helper->CreateSource(pluginId, name, OBSData());
}

} // namespace

int YqPreviewLogic::UpdateRoomBgImageSource(const std::string &image, bool visible) {
    YQ_LOG_INFO("添加背景图片源开始...");
    YqObsHelperImpl *helper = Helper();
    if (helper == nullptr || !YqObsLogic::GetInstance()->GetPulginValid(YqCommonDef::PLUGINS_IMAGE)) {
        return 4;
    }
    OBSSource source = TakeSource(helper, "image_source", kBgImageSource);
    if (!source) {
        YQ_LOG_WARN("创建图片源失败");
    } else {
        ShowBackground(helper, kBgImageSource, visible);
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        obs_data_set_string(settings, "file", image.c_str());
        helper->UpdateSource(source, settings.Get());
    }
    YQ_LOG_INFO("添加背景图片源结束...");
    return 0;
}

void YqPreviewLogic::UpdateRoomBgColorSource(long long colour, bool visible) {
    YQ_LOG_INFO("start...");
    YqObsHelperImpl *helper = Helper();
    OBSSource source = helper != nullptr ? TakeSource(helper, "color_source", kBgColorSource) : OBSSource();
    if (!source) {
        YQ_LOG_WARN("创建背景颜色源失败");
        return;
    }
    ShowBackground(helper, kBgColorSource, visible);
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_data_set_int(settings, "color", EngineColour(colour == 0 ? kDefaultBgColour : colour));
    helper->UpdateSource(source, settings.Get());
    YQ_LOG_INFO("end...");
}
