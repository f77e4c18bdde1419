// Ending shares and keeping the sharing state honest: the local share, a
// remote teacher's share, the audio item, everything on leaving; the last
// screen or window choice in the configuration; the desktop audio that goes
// out with a screen share.
#include "YqPreviewLogic.h"

#include "YqConfig.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"
#include "YqUtils.h"

namespace {

// Configuration section for the last screen or window choice; SetCaptureInfoToCahce and
// GetCaptureInfoFromCache must use this same section and the same keys, or a saved choice is never
// found again.
constexpr const char *kCaptureSection = "Capture";

// StopLocalCapture tears capture down only when this holds for the current shared type, that is
// when its mix-stream item type is 2.
bool SharesStream(int type) {
    return YqCommonDef::GetMixStreamItemType(type) == 2;
}

} // namespace

// Keeps the remembered capture choice only while the room shares locally (sharedState 1) with
// MATERIAL_CAPTURE, and otherwise resets it to defaults. The check, the reset and the returned
// copy all happen under m_stateMutex, so a stop running at the same time cannot slip in between
// them.
YqCommonDef::tagCaptureInfo YqPreviewLogic::UpdateCaptureSharedState() {
    YQ_LOG_INFO("start...");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!(m_roomSharedState.sharedState == 1 && m_roomSharedState.sharedType == YqCommonDef::MATERIAL_CAPTURE)) {
        m_captureInfo = YqCommonDef::tagCaptureInfo();
        YQ_LOG_INFO("无本地捕获共享源，重置...");
    }
    return m_captureInfo;
}

// The copy is taken under m_stateMutex, so a caller never sees a capture info that is only half
// written.
YqCommonDef::tagCaptureInfo YqPreviewLogic::GetCaptureSharedState() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_captureInfo;
}

// Writes all six fields to the app configuration. Passing a default-constructed info overwrites
// the saved choice, and StopLocalCapture relies on this to forget it.
void YqPreviewLogic::SetCaptureInfoToCahce(const YqCommonDef::tagCaptureInfo &info) {
    YQ_LOG_INFO("start...");
    YqConfig *config = YqConfig::GetInstance();
    config->SetInt(YqConfig::YqCONFIG_APP, kCaptureSection, "fileType", info.fileType);
    config->SetInt(YqConfig::YqCONFIG_APP, kCaptureSection, "nScreenId", info.nScreenId);
    config->SetInt(YqConfig::YqCONFIG_APP, kCaptureSection, "nWindowId", info.nWindowId);
    config->SetString(YqConfig::YqCONFIG_APP, kCaptureSection, "strOwnerName", info.strOwnerName.c_str());
    config->SetString(YqConfig::YqCONFIG_APP, kCaptureSection, "strWindowName", info.strWindowName.c_str());
    config->SetString(YqConfig::YqCONFIG_APP, kCaptureSection, "strWindowId", info.strWindowId.c_str());
    YQ_LOG_INFO("Set Capture Info: fileType[%d]，nScreenId[%d]，nWindowId[%d]，strOwnerName[%s]，strWindowName[%s]，"
                "strWindowId[%s]",
                info.fileType, info.nScreenId, info.nWindowId, info.strOwnerName.c_str(), info.strWindowName.c_str(),
                info.strWindowId.c_str());
    YQ_LOG_INFO("end...");
}

// Reads back the same six keys. A null string from GetStringValue becomes an empty std::string, so
// none of the assignments below ever receives a null pointer.
void YqPreviewLogic::GetCaptureInfoFromCache(YqCommonDef::tagCaptureInfo &info) {
    YQ_LOG_INFO("start...");
    YqConfig *config = YqConfig::GetInstance();
    const auto text = [config](const char *key) {
        const char *value = config->GetStringValue(YqConfig::YqCONFIG_APP, kCaptureSection, key);
        return std::string(value != nullptr ? value : "");
    };
    info.fileType = config->GetIntValue(YqConfig::YqCONFIG_APP, kCaptureSection, "fileType");
    info.nScreenId = config->GetIntValue(YqConfig::YqCONFIG_APP, kCaptureSection, "nScreenId");
    info.nWindowId = config->GetIntValue(YqConfig::YqCONFIG_APP, kCaptureSection, "nWindowId");
    info.strOwnerName = text("strOwnerName");
    info.strWindowName = text("strWindowName");
    info.strWindowId = text("strWindowId");
    YQ_LOG_INFO("Get Capture Info: fileType[%d]，nScreenId[%d]，nWindowId[%d]，strOwnerName[%s]，strWindowName[%s]，"
                "strWindowId[%s]",
                info.fileType, info.nScreenId, info.nWindowId, info.strOwnerName.c_str(), info.strWindowName.c_str(),
                info.strWindowId.c_str());
    YQ_LOG_INFO("end...");
}

// Returns at once unless the room shares locally (state 1) with a type for which SharesStream
// holds. Otherwise the room logic closes the region widget and stops capture, and then the capture
// choice is cleared both in memory and in the configuration.
void YqPreviewLogic::StopLocalCapture() {
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    if (state.sharedState != 1 || !SharesStream(state.sharedType)) {
        return;
    }
    if (YqRoomLogic *room = RoomLogic()) {
        room->NotifyCloseRegionalScreenWidget();
        room->StopScreenCapture();
    }
    // One default-constructed value serves as the reset for memory and for the configuration
    // alike.
    YqCommonDef::tagCaptureInfo reset;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_captureInfo = reset;
    }
    // Called outside the lock because it only touches the configuration.
    SetCaptureInfoToCahce(reset);
    YqUtils::ALiveLinkReport("alive:screenCapture", "stop_screen_capture", {}, "");
    YQ_LOG_INFO("<<< [Shared] [Preview] stop screen capture");
}

// bStopMode is only logged. Without room logic the method returns before changing any state. The
// order of steps matters: the shared type is read, the source is released and capture is stopped,
// all while sharedState is still 1. Only after that is the state cleared and the panels, layout
// and audio refreshed.
void YqPreviewLogic::StopLocalRoomShared(bool bStopMode, bool bUpdateBackend) {
    YQ_LOG_INFO("<<< [Course] [Board] stopLocalShared, bStopMode = %d, bUpdateBackend = %d", bStopMode ? 1 : 0,
                bUpdateBackend ? 1 : 0);
    YqRoomLogic *room = RoomLogic();
    if (room == nullptr) {
        YQ_LOG_WARN("<<< [Shared] [Preview] m_pRoomLogic is null...");
        return;
    }
    // Code 4 marks a local stop. HandleUpdateCustomTemplateFailed turns it into a log line only,
    // with no message box.
    SetLastSceneChange(4);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_nSharedLayoutMode = YqCommonDef::GRID_VIEW;
    }
    NotifyUpdateSharedControlPannel(YqCommonDef::MATERIAL_NONE);
    room->ResetParfaitScene("RoomPage");
    // Read before the shared state is cleared. Only courseware and board shares tell the main
    // preview view to stop.
    const int type = GetRoomSharedState().sharedType;
    if (type == YqCommonDef::MATERIAL_COURSEWARE || type == YqCommonDef::MATERIAL_BOARD) {
        WithView(YqCommonDef::PREVIEW_MAIN, [](IYqPreview *view) { view->NotifyStopShared(); });
    }
    ReleaseSharedSource();
    if (std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        YQ_LOG_INFO("<<< [Shared] [Preview] Update scenes layout");
        manager->UpdateSceneItemsLayout(false);
    }
    KickRemoteSharedSubStream();
    // Must run while sharedState is still 1, because StopLocalCapture returns early otherwise.
    StopLocalCapture();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_roomSharedState.sharedState = 0;
    }
    NotifyUpdateRoomStopSharedPannel();
    // Always true: the hand-over only queues its request, so no restore is needed.
    NoRoundTableTeacherQuiltLive();
    NotifyUpdateLayoutMode(YqCommonDef::GRID_VIEW);
    UpdateNoRoundTableLocalCameraVisible();
    // The stop-shared scene is stored under the lock first, so UpdateCustomMixStreamTemplate reads
    // it as mcu_mix_scene when it builds the body.
    if (bUpdateBackend) {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_nMixStreamScene = YqBackendModel::MIX_SCENE_STOP_SHARED;
        }
        UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_STOP_SHARED);
    }
    // Loopback is switched off whatever m_bSharedDesktopAudio holds, and the flag itself is left
    // unchanged.
    SwitchDeskTopAudioState(false);
    UpdateCameraQuality();
    YQ_LOG_INFO("end...");
}

// fromUserId is only logged. Code 5 marks a remote stop. Unlike the local stop, this path sends no
// template update, stops no local capture and resets no layout mode.
void YqPreviewLogic::StopRemoteShared(const std::string &fromUserId) {
    YQ_LOG_INFO("<<< [Shared] [Remote] FromUserId = %s", fromUserId.c_str());
    SetLastSceneChange(5);
    NotifyUpdateSharedControlPannel(YqCommonDef::MATERIAL_NONE);
    StopRemoteSubStreamView();
    ReleaseSharedSource();
    if (std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        YQ_LOG_INFO("<<< [Shared] [Preview] Update scenes layout");
        manager->UpdateSceneItemsLayout(false);
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_roomSharedState.sharedState = 0;
    }
    NotifyUpdateRoomStopSharedPannel();
    UpdateCameraQuality();
    YQ_LOG_INFO("end...");
}

// Only removes the named audio source from the shared scene and leaves the sharing state alone.
// Without an OBS helper it does nothing.
void YqPreviewLogic::StopRoomAudioShared() {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Destroy]");
    if (YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper()) {
        helper->RemoveSourceFromScene(YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE), "RoomSharedAudioSource");
    }
}

// Stops the local share only when sharedState is 1, at least one of the three permission and type
// conditions holds, and bStopLocalShared is true. A board share with liveType and eRole both other
// than 2 falls to the else branch and only resets the panels. When the first test passes but
// bStopLocalShared is false, nothing is stopped or notified. Interactive-board operation is
// switched off in every case.
void YqPreviewLogic::FinishRoomShared(bool bStopLocalShared) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Destroy] bStopLocalShared = %d", bStopLocalShared ? 1 : 0);
    YqRoomLogic *room = RoomLogic();
    // Without room logic a default-constructed permission is used for the tests below.
    const YqPermission permission = room != nullptr ? room->GetPermission() : YqPermission();
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    const bool boardOrCourse =
        state.sharedType == YqCommonDef::MATERIAL_COURSEWARE || state.sharedType == YqCommonDef::MATERIAL_BOARD;
    if (state.sharedState == 1 && (permission.liveType == 2 || permission.eRole == 2 || !boardOrCourse)) {
        if (bStopLocalShared) {
            StopLocalRoomShared(false, true);
        }
    } else {
        NotifyUpdateRoomStopSharedPannel();
        NotifyUpdateSharedControlPannel(YqCommonDef::MATERIAL_NONE);
    }
    UpdateInteractBoardOperateState(false);
    YQ_LOG_INFO("end...");
}

// Asks the scene manager to clear the shared source, passing true. Without a manager it does
// nothing.
void YqPreviewLogic::ReleaseSharedSource() {
    if (std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        YQ_LOG_INFO("<<< [Shared] [Preview] ReleaseSharedSource");
        manager->ClearSceneSharedSource(true);
    }
}

// The stored choice persists across shares because nothing in this file resets it. It takes effect
// only while a capture share is active.
void YqPreviewLogic::SetDesktopAudioShared(bool bShared) {
    YQ_LOG_INFO("<<< [Shared] bShared = %d", bShared ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_bSharedDesktopAudio = bShared;
    }
    UpdateDesktopSourceOutput();
}

// Both flags are copied under one lock, and the loopback call then runs outside it. For example,
// sharedState 1 with MATERIAL_CAPTURE and the choice true turns loopback on. Any other state or
// type forces it off.
void YqPreviewLogic::UpdateDesktopSourceOutput() {
    bool screenShared = false;
    bool desktopAudio = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        screenShared =
            m_roomSharedState.sharedState == 1 && m_roomSharedState.sharedType == YqCommonDef::MATERIAL_CAPTURE;
        desktopAudio = m_bSharedDesktopAudio;
    }
    if (screenShared) {
        SwitchDeskTopAudioState(desktopAudio);
        YQ_LOG_INFO("<<< [Shared] Update Desktop Source Output m_bSharedDesktopAudio = %s",
                    desktopAudio ? "On" : "Off");
    } else {
        SwitchDeskTopAudioState(false);
        YQ_LOG_INFO("<<< [Shared] Not Screen/Window Capture Shared，Off Desktop Source Output.");
    }
}

// Without room logic only the two log lines are written.
void YqPreviewLogic::SwitchDeskTopAudioState(bool on) {
    YQ_LOG_INFO("<<< [Audio] [ScreenCapture] Switch DeskTop Audio State = %d", on ? 1 : 0);
    if (YqRoomLogic *room = RoomLogic()) {
        room->EnableSystemAudioLoopback(on);
    }
    YQ_LOG_INFO("end...");
}
