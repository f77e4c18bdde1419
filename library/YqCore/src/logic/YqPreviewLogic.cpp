#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqCommonDef.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqSceneManager.h"

namespace {

constexpr const char *kLocalCameraSource = "RoomSharedCameraSource";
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

IYqScenePreview *IYqScenePreview::Get() {
    return YqPreviewLogic::GetInstance();
}

YqPreviewLogic::YqPreviewLogic() = default;

YqPreviewLogic::~YqPreviewLogic() = default;

IYqPreview::IYqPreview() : m_pPreviewLogic(YqPreviewLogic::sm_pInstance) {}

void YqPreviewLogic::InitLogic() {
    YQ_LOG_INFO("初始化预览逻辑开始...");
    {
        std::lock_guard<std::mutex> views(m_viewMutex);
        m_mapViews.clear();
    }
    Cache *cache = Cache::GetInstance();
    const bool roundTableOff = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0;
    auto manager = std::make_shared<YqSceneManager>(YqCommonDef::SHARED_SCENE, roundTableOff);
    std::shared_ptr<YqSceneManager> previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_strSharedSceneName = SharedScene();
        m_roomSharedState = YqCommonDef::_ROOM_SHARED_CACHE();
        m_nSharedLayoutMode = YqCommonDef::GRID_VIEW;
        previous.swap(m_pSceneManager);
        m_pSceneManager = std::move(manager);
    }
    // The previous manager goes here, outside the lock, unless a queued task still holds it.
    previous.reset();
    YQ_LOG_INFO("初始化预览逻辑结束...");
}

std::shared_ptr<YqSceneManager> YqPreviewLogic::GetSceneManager() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_pSceneManager;
}

void YqPreviewLogic::Attach(IYqPreview *view, const YqCommonDef::_PREVIEW_OBJECT &key) {
    YQ_LOG_INFO("添加预览区子控件开始...");
    if (view != nullptr && key != YqCommonDef::PREVIEW_NONE) {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        view->m_eViewObject = key;
        m_mapViews[key] = view;
    }
    YQ_LOG_INFO("添加预览区子控件结束...");
}

void YqPreviewLogic::Detach(IYqPreview *view) {
    YQ_LOG_INFO("移除预览区子控件开始...");
    if (view != nullptr) {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        m_mapViews.erase(view->m_eViewObject);
        YQ_LOG_INFO("已移除预览区子控件 viewObject【%d】", view->m_eViewObject);
    }
    YQ_LOG_INFO("移除预览区子控件结束...");
}

template <typename Call> void YqPreviewLogic::WithView(YqCommonDef::_PREVIEW_OBJECT key, Call call) {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    const auto it = m_mapViews.find(key);
    if (it != m_mapViews.end() && it->second != nullptr) {
        call(it->second);
    }
}

YqCommonDef::_LAYOUT_MODE YqPreviewLogic::GetSharedLayoutMode() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return static_cast<YqCommonDef::_LAYOUT_MODE>(m_nSharedLayoutMode);
}

YqCommonDef::_ROOM_SHARED_CACHE YqPreviewLogic::GetRoomSharedState() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_roomSharedState;
}

void YqPreviewLogic::SetRoomSharedState(const YqCommonDef::_ROOM_SHARED_CACHE &state) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_roomSharedState = state;
}

QSize YqPreviewLogic::GetCourseSize() {
    QSize size(0, 0);
    WithView(YqCommonDef::PREVIEW_COURSE_PANNEL, [&](IYqPreview *view) { size = view->GetCourseSize(); });
    return size;
}

bool YqPreviewLogic::ConfirmSwitchCourseFirstPage() {
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    const bool presenting = state.sharedState == 1 && state.sharedType == YqCommonDef::MATERIAL_COURSEWARE;
    if (presenting) {
        YQ_LOG_INFO("确认切换到课件首页进行演示...");
    }
    return presenting;
}

bool YqPreviewLogic::CourseOrBoardShared() {
    const int type = GetRoomSharedState().sharedType;
    return type == YqCommonDef::MATERIAL_COURSEWARE || type == YqCommonDef::MATERIAL_BOARD;
}

void YqPreviewLogic::NotifyUpdateCourseBoardRenderRect() {
    if (CourseOrBoardShared()) {
        WithView(YqCommonDef::PREVIEW_COURSE_PANNEL, [](IYqPreview *view) { view->UpdateCourseBoardRenderRect(); });
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) {
    YQ_LOG_INFO("<<< [Shared] display type =  %d, enable = %d", static_cast<int>(type), enable ? 1 : 0);
    WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->UpdateDisplayOperateEnable(type, enable); });
    YQ_LOG_INFO("end...");
}

int YqPreviewLogic::AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) {
    YQ_LOG_INFO("<<< [Shared] [Preview] Add camera to scene, userId = %s, isLocalCamera = %d", strUserId.c_str(),
                isLocalCamera ? 1 : 0);
    YqObsHelperImpl *helper = Helper();
    // Without a started engine there is no scene to add to.
    if (strUserId.empty() || helper == nullptr || !obs_initialized()) {
        YQ_LOG_WARN("<<< [Shared] [Preview] strUserId, m_pSharedManager or m_pRoomLogic is null");
        return -1;
    }
    const std::string name = isLocalCamera ? kLocalCameraSource : strUserId;
    if (helper->GetSceneItemBySourceName(SharedScene(), name)) {
        YQ_LOG_WARN("该用户已在连麦列表");
        return 2;
    }
    OBSSource source = TakeSource(helper, "yqrtc_stream_source", name);
    if (!source) {
        YQ_LOG_WARN("创建RtcStream源失败");
        YQ_LOG_INFO("end...");
        return 0;
    }
    if (!helper->GetFitlerFromSource("tessel_overlay", name)) {
        helper->AddFilterToSource("tessel_overlay", name, OBSData());
    }
    helper->AddSourceToScene(SharedScene(), name);
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_data_set_int(settings, "rtc_source_type", isLocalCamera ? 11 : 12);
    YQ_LOG_INFO("end...");
    return 0;
}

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
