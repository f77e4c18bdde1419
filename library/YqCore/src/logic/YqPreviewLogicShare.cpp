// Local shared material: image, video, audio, courseware, board and screen
// or window, each put into the shared scene under its fixed source name,
// then the room's sharing state, the views, the desktop audio and the mix
// template follow.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

namespace {

// Puts local materials into the shared scene and then brings the room's shared state into line
// with them. Each adder checks its input and plugin and gets the source under its fixed name
// through FindOrCreate. It then writes the file settings and hands the source to
// AddSourceToRoomSharedScene. That method adds the scene item once and registers it with the scene
// manager. It then stores the shared state, layout, mix scene and capture info under m_stateMutex
// and sends the view notifications. Board and courseware share one browser source and keep their
// info under m_boardInfoMutex. AutoSwitchWindowCaptureMethod changes the window capture method
// after a black frame.
constexpr const char *kImageSource = "RoomSharedImageSource";
constexpr const char *kVideoSource = "RoomSharedVideoSource";
constexpr const char *kAudioSource = "RoomSharedAudioSource";
constexpr const char *kBoardSource = "RoomSharedBoardSource";
constexpr const char *kScreenSource = "RoomSharedScreenSource";
constexpr const char *kWindowSource = "RoomSharedWindowSource";

// Looked up again on every call and may be null, so callers check it, as FindOrCreate does.
YqObsHelperImpl *Helper() {
    return YqObsLogic::GetInstance()->GetObsHelper();
}

std::string SharedScene() {
    return YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE);
}

bool PluginValid(YqCommonDef::_PLUGINS_TYPE type) {
    return YqObsLogic::GetInstance()->GetPulginValid(type);
}

void PluginReport(const std::string &text) {
    YqUtils::ALiveLinkReport("init:obs", "plugin_load_failure", {{"report_content", text}}, "");
}

// The source of that name, created without settings on first use.
OBSSource FindOrCreate(YqObsHelperImpl *helper, const char *pluginId, const std::string &name) {
    // A null helper yields an empty handle, which every caller treats the same way as a failed
    // lookup.
    if (helper == nullptr) {
        return OBSSource();
    }
    OBSSource source = helper->GetSourceByName(name);
    // Creation passes empty settings; each caller then applies its own settings through
    // UpdateSource.
    return source ? source : helper->CreateSource(pluginId, name, OBSData());
}

// Any value other than 1, including 0 and 2, is labelled Win10; within this file it only feeds the
// switch log line.
const char *WindowMethodName(long long method) {
    return method == 1 ? "Win7" : "Win10";
}

} // namespace

void YqPreviewLogic::AddLocalRoomSharedSource(const YqCommonDef::tagSharedFileInfo &info) {
    YQ_LOG_INFO("[Course] addLocalSharedSourceStart fileUrl = %s .添加本地共享源开始...", info.fileUrl.c_str());
    // An empty fileUrl returns before the dispatch, even for courseware, whose own adder checks
    // result_url instead.
    if (info.fileUrl.empty()) {
        YQ_LOG_ERROR("[Course] fileUrl is empty!");
        return;
    }
    // Any other type, board and capture included, falls through and adds nothing.
    switch (info.nMaterialType) {
    case YqCommonDef::MATERIAL_COURSEWARE:
        // Courseware is added as a local share and gets the whole info, while the media types
        // receive only the name and the URL.
        AddRoomSharedCourseSource(info, false);
        YQ_LOG_INFO("[Course] addLocalSharedSourceFinish. fileName = %s", info.file_name.c_str());
        break;
    case YqCommonDef::MATERIAL_VIDEO:
        AddRoomSharedVideoSource(info.file_name, info.fileUrl);
        YQ_LOG_INFO("Add My Video Shared : %s", info.file_name.c_str());
        break;
    case YqCommonDef::MATERIAL_AUDIO:
        AddRoomSharedAudioSource(info.file_name, info.fileUrl);
        YQ_LOG_INFO("Add My Audio Shared : %s", info.file_name.c_str());
        break;
    case YqCommonDef::MATERIAL_IMAGE:
        AddRoomSharedImageSource(info.file_name, info.fileUrl);
        YQ_LOG_INFO("Add My Image Shared : %s", info.file_name.c_str());
        break;
    default:
        break;
    }
    YQ_LOG_INFO("添加本地共享源结束...");
}

void YqPreviewLogic::AddRoomSharedImageSource(const std::string &name, const std::string &path) {
    YQ_LOG_INFO("<<< [Shared] [ImageSource] filename = [%s], filepath = [%s]", name.c_str(), path.c_str());
    if (name.empty() || path.empty()) {
        YQ_LOG_WARN("<<< [Shared] [ImageSource] 图片名称或路径为空，无法继续添加...");
        return;
    }
    if (!PluginValid(YqCommonDef::PLUGINS_IMAGE)) {
        PluginReport("plugin image load failed");
        YQ_LOG_WARN("<<< [Shared] [ImageSource] 图片插件异常，无法继续添加...");
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = FindOrCreate(helper, "image_source", kImageSource);
    if (!source) {
        HandleObsSourceErrorReport("image_source");
        YQ_LOG_WARN("<<< [Shared] [ImageSource] 获取图片源失败，无法继续添加...");
        return;
    }
    OBSDataAutoRelease settings = obs_data_create();
    if (settings) {
        // The image path goes under the file key; the video and audio sources use local_file and
        // file_name instead.
        obs_data_set_string(settings, "file", path.c_str());
        // The mirror_turn filter is attached once; a repeat share finds it already on the source.
        if (!helper->GetFitlerFromSource("mirror_turn", kImageSource)) {
            helper->AddFilterToSource("mirror_turn", kImageSource, OBSData());
        }
        helper->UpdateSource(source, settings.Get());
    }
    AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_IMAGE, source, false, true);
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::AddRoomSharedVideoSource(const std::string &name, const std::string &path) {
    YQ_LOG_INFO("<<< [Shared] [VideoSource] 添加视频源开始...");
    if (name.empty() || path.empty()) {
        YQ_LOG_WARN("<<< [Shared] [VideoSource] 视频文件或地址为空，无法继续添加...");
        return;
    }
    if (!PluginValid(YqCommonDef::PLUGINS_MEDIA)) {
        PluginReport("plugin media load failed");
        YQ_LOG_WARN("<<< [Shared] [VideoSource] 媒体插件异常，无法继续添加...");
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = FindOrCreate(helper, "ffmpeg_source", kVideoSource);
    if (!source) {
        HandleObsSourceErrorReport(kVideoSource);
        YQ_LOG_WARN("<<< [Shared] [VideoSource] 获取视频源失败，无法继续添加...");
        return;
    }
    YQ_LOG_INFO("<<< [Shared] [VideoSource] FileName[%s], FilePath[%s]", name.c_str(), path.c_str());
    OBSDataAutoRelease settings = obs_data_create();
    if (settings) {
        obs_data_set_string(settings, "local_file", path.c_str());
        obs_data_set_string(settings, "file_name", name.c_str());
        // Monitoring is turned off on every video share, whereas audio turns it off only on the
        // first one.
        obs_source_set_monitoring_type(source, OBS_MONITORING_TYPE_NONE);
        helper->UpdateSource(source, settings.Get());
    }
    AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_VIDEO, source, false, true);
    YQ_LOG_INFO("添加视频源结束...");
}

void YqPreviewLogic::AddRoomSharedAudioSource(const std::string &name, const std::string &path) {
    YQ_LOG_INFO("<<< [Shared] [AudioSource] 添加音频源开始...");
    if (name.empty() || path.empty()) {
        YQ_LOG_WARN("音频文件名或路径为空，无法继续添加...");
        return;
    }
    if (!PluginValid(YqCommonDef::PLUGINS_MEDIA)) {
        PluginReport("plugin media load failed");
        YQ_LOG_WARN("<<< [Shared] [AudioSource] 媒体插件异常，无法继续添加...");
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = FindOrCreate(helper, "ffmpeg_source", kAudioSource);
    if (!source) {
        HandleObsSourceErrorReport(kAudioSource);
        YQ_LOG_WARN("<<< [Shared] [AudioSource] 获取音频源失败，无法继续添加...");
        return;
    }
    YQ_LOG_INFO("<<< [Shared] [AudioSource] FileName[%s], FilePath[%s]", name.c_str(), path.c_str());
    // The current settings are read first so that the init_monitoring_type flag from an earlier
    // share can be seen; if they cannot be read, the source still goes to the scene but gets no
    // new file settings.
    OBSDataAutoRelease current = obs_source_get_settings(source);
    if (current) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "local_file", path.c_str());
        obs_data_set_string(settings, "file_name", name.c_str());
        // Only the first share silences the monitor: a later choice of the user stays.
        if (!obs_data_get_bool(current, "init_monitoring_type")) {
            obs_source_set_monitoring_type(source, OBS_MONITORING_TYPE_NONE);
            obs_data_set_bool(settings, "init_monitoring_type", true);
        }
        helper->UpdateSource(source, settings.Get());
    }
    AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_AUDIO, source, false, true);
    YQ_LOG_INFO("添加音频源结束...");
}

void YqPreviewLogic::AddRoomSharedBoardSource(YqCommonDef::SharedFileInfo boardInfo, bool bRemoteBoard) {
    YQ_LOG_INFO("<<< [Board] addBoardSourceStart bRemoteBoard = %d", bRemoteBoard ? 1 : 0);
    if (!PluginValid(YqCommonDef::PLUGINS_BOARD_COURSE)) {
        PluginReport("plugin board course load failed");
        YQ_LOG_WARN("<<< [Board] 浏览器插件异常，无法继续添加...");
        return;
    }
    OBSSource source = FindOrCreate(Helper(), "board_course_source", kBoardSource);
    if (!source) {
        HandleObsSourceErrorReport(kBoardSource);
        YQ_LOG_WARN("<<< [Board] 获取浏览器源失败，无法继续添加...");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_boardInfoMutex);
        // The board info is stored before the scene add, so it stays stored even if that add
        // fails.
        m_boardInfo = boardInfo;
    }
    NotifyUpdateCourseBoardCurrentPage(boardInfo.active_page, boardInfo.nMaterialType == YqCommonDef::MATERIAL_BOARD);
    YqRoomLogic *room = RoomLogic();
    // Control is enabled only when a room logic exists and its permission is a main role; the same
    // flag decides the control panel in the add and the board interaction state.
    const bool enable = room != nullptr && IsMainPermissionRole(room->GetPermission());
    AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_BOARD, source, bRemoteBoard, enable);
    UpdateInteractBoardOperateState(enable);
    YQ_LOG_INFO("[Board] addBoardSourceFinish 添加白板源结束...");
}

void YqPreviewLogic::AddRoomSharedCourseSource(const YqCommonDef::tagSharedFileInfo &info, bool bRemote) {
    if (info.result_url.empty()) {
        YQ_LOG_WARN("<<< [Course] 课件URL地址为空，无法添加课件源...");
        return;
    }
    if (!PluginValid(YqCommonDef::PLUGINS_BOARD_COURSE)) {
        PluginReport("plugin board course capture load failed");
        YQ_LOG_WARN("<<< [Course] 浏览器插件异常，无法添加课件源...");
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = helper != nullptr ? helper->GetSourceByName(kBoardSource) : OBSSource();
    // An existing board source means a board or course is already loaded; a local share tells the
    // main view to use the new file, while a remote share sends no view notice.
    if (source) {
        if (!bRemote) {
            WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->NotifyUseFile(info); });
        }
    } else {
        source = FindOrCreate(helper, "board_course_source", kBoardSource);
        // The failure toast appears only when creation fails, and only for a local share.
        if (!source) {
            HandleObsSourceErrorReport(kBoardSource);
            YQ_LOG_WARN("<<< [Course] 获取课件白板浏览器源失败，无法添加课件...");
            YqRoomLogic *room = RoomLogic();
            if (!bRemote && room != nullptr) {
                room->ShowToastMessage(TOAST_TYPE_FAILURE,
                                       YqTextLookup::GetInstance()->Str("YqToast.ShareCoursewareFailure"), true);
            }
            return;
        }
    }
    YQ_LOG_INFO("<<< [Course] addCourseSourceStart file_id = %s, file_name = %s, result_url = %s, resolution = %s, "
                "page_count = %d, active_page = %d",
                info.file_id.c_str(), info.file_name.c_str(), info.result_url.c_str(), info.resolution.c_str(),
                info.page_count, info.active_page);
    {
        std::lock_guard<std::mutex> lock(m_boardInfoMutex);
        m_boardInfo = info;
    }
    NotifyUpdateCourseBoardCurrentPage(info.active_page, info.nMaterialType == YqCommonDef::MATERIAL_BOARD);
    YqRoomLogic *room = RoomLogic();
    const bool enable = room != nullptr && IsMainPermissionRole(room->GetPermission());
    AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_COURSEWARE, source, bRemote, enable);
    UpdateInteractBoardOperateState(enable);
    // A local course that opens past its first page prompts a return to it: active_page 2 or more
    // shows the prompt, while 0 or 1 does not.
    if (!bRemote && info.active_page > 1) {
        NotifyShowSwitchCourseFirstPagePop();
    }
    YQ_LOG_INFO("[Course] addCourseSourceFinish");
}

void YqPreviewLogic::AddRoomSharedCaptureSource(const YqCommonDef::tagCaptureInfo &capture) {
    YQ_LOG_INFO("添加本地捕获源开始...");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Stored before the type check, so any call replaces the capture info;
        // AddSourceToRoomSharedScene later resets it unless the room state is a local capture
        // share.
        m_captureInfo = capture;
    }
    if (capture.fileType != YqCommonDef::MATERIAL_CAPTURE) {
        YQ_LOG_INFO("添加本地捕获源结束...");
        return;
    }
    if (!PluginValid(YqCommonDef::PLUGINS_YQRTC_STREAM)) {
        // Returns with only the plugin report, and the capture info stored above is kept.
        PluginReport("plugin PLUGIN_YqRTC_STREAM load failed");
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = FindOrCreate(helper, "yqrtc_stream_source", kScreenSource);
    if (!source) {
        HandleObsSourceErrorReport(kScreenSource);
        YQ_LOG_WARN("获取窗口源失败，无法继续添加...");
        return;
    }
    OBSDataAutoRelease settings = obs_data_create();
    if (settings) {
        obs_data_set_int(settings, "rtc_source_type", YqCommonDef::MATERIAL_CAPTURE);
        helper->UpdateSource(source, settings.Get());
        // The scene add is skipped when the settings object cannot be created.
        AddSourceToRoomSharedScene(YqCommonDef::MATERIAL_CAPTURE, source, false, true);
        YQ_LOG_INFO("Add Local Screen Shared, window_name:%s", capture.strWindowName.c_str());
    }
    YQ_LOG_INFO("添加本地捕获源结束...");
}

void YqPreviewLogic::AutoSwitchWindowCaptureMethod(bool bIsBlack) {
    YQ_LOG_INFO("<<< [Shared] [Capture] bIsBlack = %d", bIsBlack ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Cleared for both outcomes, before the black check returns.
        m_captureInfo.bFlag = false;
    }
    if (!bIsBlack) {
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSource source = helper != nullptr ? helper->GetSourceByName(kWindowSource) : OBSSource();
    OBSDataAutoRelease current = source ? obs_source_get_settings(source) : nullptr;
    if (current) {
        // Computed from the view's choice every time, never from an earlier switch.
        const long long chosen = obs_data_get_int(current, "choose_method");
        // Maps choose_method 2 to 1, 1 to 2 and anything else to 0; for example, a view choice of
        // 1, logged as Win7, becomes method 2, logged as Win10, while 0 stays 0.
        const long long method = chosen == 2 ? 1 : (chosen == 1 ? 2 : 0);
        OBSDataAutoRelease settings = obs_data_create();
        // Only the method key is written here, and choose_method is left as the view set it.
        obs_data_set_int(settings, "method", method);
        helper->UpdateSource(source, settings.Get());
        YQ_LOG_INFO("当前窗口黑屏，自动切换窗口捕获方式 : %s -> %s", WindowMethodName(chosen),
                    WindowMethodName(method));
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::AddSourceToRoomSharedScene(YqCommonDef::_MATERIAL_SOURCE_TYPE type, OBSSource source, bool bRemote,
                                                bool bShowControlPannel) {
    YQ_LOG_INFO("<<< [Shared] [Scene] sourceType = [%d], bRemote = %d, bShowControlPannel = %d", int(type),
                bRemote ? 1 : 0, bShowControlPannel ? 1 : 0);
    YqObsHelperImpl *helper = Helper();
    OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName(SharedScene());
    std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    // A null source, scene, manager or helper returns before any room state changes.
    if (!source || !scene || manager == nullptr || helper == nullptr) {
        YQ_LOG_WARN("<<< [Shared] [Scene] 源、场景或共享管理对象为空，无法继续添加...");
        return;
    }
    if (YqRoomLogic *room = RoomLogic()) {
        // Runs for every add, remote or local, before the item is looked up.
        room->ResetParfaitScene("ShareCourse");
    }
    // A local share's state and layout are worked out here but kept only
    // once its item exists, so a failed add leaves the room as it was.
    int shareLayout = YqCommonDef::UNSET_VIEW;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        shareLayout = m_nShareLayoutMode;
    }
    // With more than one camera, a local share leaves picture-in-picture. For example, two
    // cameras, PIP_VIEW and nAliveMode 1 give PORTRAIT_STACK_VIEW, and any other mode gives
    // TOP_STRIP_VIEW; the result is stored only for local shares.
    if (!bRemote && manager->GetCamerasList().size() > 1 && shareLayout == YqCommonDef::PIP_VIEW) {
        shareLayout = Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1
                          ? YqCommonDef::PORTRAIT_STACK_VIEW
                          : YqCommonDef::TOP_STRIP_VIEW;
    }
    const std::string name = obs_source_get_name(source);
    OBSSceneItem item = helper->GetSceneItemBySourceName(SharedScene(), name);
    // An existing item is reused as it is; the release, registration, private settings, voice,
    // lock and selection below run only on the first add.
    if (!item) {
        item = helper->AddSourceToScene(SharedScene(), name);
        if (!item) {
            YQ_LOG_WARN("<<< [Shared] [Scene] 添加源到场景失败...");
            return;
        }
        // Audio gets a zero-size item at the origin and is neither registered with the scene
        // manager nor made to release the current shared source, so the material already shown
        // stays.
        if (type == YqCommonDef::MATERIAL_AUDIO) {
            YQ_LOG_WARN("<<< [Shared] [Scene] 初始化音频源位置为原点...");
            helper->SetSceneItemPos(item, YqObsIntPair{0, 0});
            helper->SetSceneItemSize(item, YqObsIntPair{0, 0});
        } else {
            ReleaseSharedSource();
            manager->AddSharedSourceToScene(name);
            OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(item);
            // Both values live on the item's private settings, beside the source itself.
            obs_data_set_int(priv, "MixStreamItemType", YqCommonDef::GetMixStreamItemType(type));
            obs_data_set_int(priv, "SourceType", int(type));
        }
        helper->SetSourceVoiceState(source, true);
        helper->SetSceneItemLocked(item, true);
        helper->SetSceneItemSelected(item, true);
    }
    int sharedLayout = YqCommonDef::UNSET_VIEW;
    if (!bRemote) {
        const std::string self = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Both layout fields take the adjusted mode, and the room state names this client as the
        // sharer with state 1.
        m_nShareLayoutMode = shareLayout;
        m_nSharedLayoutMode = shareLayout;
        sharedLayout = shareLayout;
        m_roomSharedState.sharedState = 1;
        m_roomSharedState.sharedType = type;
        m_roomSharedState.strSharedUserId = self;
    }
    if (bRemote) {
        // Remote board or course: the panel shows the type only when the caller enabled it, and
        // the state becomes 2, while the sharer id set by AddRemoteBoardCourseSource stays.
        NotifyUpdateSharedControlPannel(bShowControlPannel ? type : YqCommonDef::MATERIAL_NONE);
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_roomSharedState.sharedType = type;
            m_roomSharedState.sharedState = 2;
        }
        if (type != YqCommonDef::MATERIAL_AUDIO) {
            NotifyUpdateRoomStopSharedPannel();
        }
    } else {
        // Only video and image stop the local capture; courseware, audio and capture shares keep
        // it.
        if (type == YqCommonDef::MATERIAL_VIDEO || type == YqCommonDef::MATERIAL_IMAGE) {
            StopLocalCapture();
        }
        if (type != YqCommonDef::MATERIAL_AUDIO) {
            KickRemoteSharedSubStream(); // the state is the new share's by now: sends nothing
        }
        NotifyUpdateSharedControlPannel(type);
        if (type != YqCommonDef::MATERIAL_AUDIO) {
            NotifyUpdateRoomStopSharedPannel();
        }
        // sharedLayout holds the adjusted mode here, because only the local branch reaches this
        // line.
        NotifyUpdateLayoutMode(YqCommonDef::_LAYOUT_MODE(sharedLayout));
        UpdateNoRoundTableLocalCameraVisible();
        UpdateDesktopSourceOutput();
        const int mixScene = YqCommonDef::GetMixStreamSceneValue(type);
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            // The mix scene is stored before the template update reads or uses it.
            m_nMixStreamScene = mixScene;
        }
        UpdateCustomMixStreamTemplate(YqBackendModel::_MixStreamSceneType(mixScene));
    }
    YqCommonDef::tagCaptureInfo capture;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Capture info survives only while a local capture share is current; otherwise it is reset
        // to defaults before being cached, so an earlier window's details do not stay after
        // another share.
        if (!(m_roomSharedState.sharedState == 1 && m_roomSharedState.sharedType == YqCommonDef::MATERIAL_CAPTURE)) {
            m_captureInfo = YqCommonDef::tagCaptureInfo();
        }
        capture = m_captureInfo;
    }
    SetCaptureInfoToCahce(capture);
    YQ_LOG_INFO("<<< [Shared] [Scene] Add %s Source To Room Shared Scene, Source Type = %d",
                bRemote ? "Remote" : "Local", int(type));
    // 1 marks a remote change and 2 a local one.
    SetLastSceneChange(bRemote ? 1 : 2);
    UpdateCameraQuality();
}
