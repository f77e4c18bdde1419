// The connect-mic camera items of the shared scene and the choice of its
// layout mode.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqRtcFrameSizes.h"
#include "YqSceneManager.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <obs.hpp>

#include <memory>

namespace {

// The own camera always uses this fixed source name, while each remote camera's source is named
// after its user id; that is why user ids equal to fixed names are refused.
constexpr const char *kLocalCameraSource = "RoomSharedCameraSource";
constexpr const char *kRtcStreamPlugin = "yqrtc_stream_source";
constexpr const char *kOverlayFilter = "tessel_overlay";
// Adding stops once the manager's camera list holds this many items.
constexpr size_t kMaxCameraItems = 6;

int CacheInt(const char *key) {
    return Cache::GetInstance()->GetInt(key);
}

} // namespace

// Returns -1 for an empty id, no manager or room logic, a refused name or a failed source; 1 when
// six cameras are listed; 2 when the user is already listed; and 0 once added. The camera mutex is
// held for the whole call, so two adds cannot both pass the size and duplicate checks.
int YqPreviewLogic::AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) {
    YQ_LOG_INFO("<<< [Shared] [Preview] Add camera to scene, userId = %s, isLocalCamera = %d", strUserId.c_str(),
                isLocalCamera ? 1 : 0);
    std::lock_guard<std::mutex> cameraLock(m_cameraLayoutMutex);
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (strUserId.empty() || !manager || RoomLogic() == nullptr) {
        YQ_LOG_WARN("<<< [Shared] [Preview] strUserId, m_pSharedManager or m_pRoomLogic is null");
        return -1;
    }
    if (!isLocalCamera && YqCommonDef::IsReservedSourceName(strUserId)) {
        YQ_LOG_WARN("<<< [Shared] [Preview] user id names a fixed source, refused: %s", strUserId.c_str());
        return -1;
    }
    const YqConnectingMicUserList cameras = manager->GetCamerasList();
    if (cameras.size() >= kMaxCameraItems) {
        YQ_LOG_WARN("<<< [Shared] [Preview] listMicItems over size 6");
        return 1;
    }
    // Duplicates are matched by user id, the list key, not by source name.
    for (const auto &entry : cameras) {
        if (entry.first == strUserId) {
            YQ_LOG_WARN("该用户已在连麦列表");
            return 2;
        }
    }
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    const std::string name = isLocalCamera ? kLocalCameraSource : strUserId;
    OBSSource source;
    // A missing helper leaves the source empty and takes the failure branch below, so the later
    // helper calls only run with a helper.
    if (helper != nullptr) {
        source = helper->GetSourceByName(name);
        if (!source) {
            // A new source starts from its default size, whatever an earlier one of that name showed.
            YqRtcFrameSizes::Instance().Forget(name);
            source = helper->CreateSource(kRtcStreamPlugin, name, OBSData());
        }
    }
    if (!source) {
        // Reported as a failure so that room entry marks the camera missing.
        HandleObsSourceErrorReport(name);
        YQ_LOG_WARN("创建RtcStream源失败");
        YQ_LOG_INFO("end...");
        return -1;
    }
    // The overlay filter is added only when absent, so re-adding a camera whose source survived
    // keeps one filter. SwitchRemoteMicState later mutes through this filter.
    if (!helper->GetFitlerFromSource(kOverlayFilter, name)) {
        helper->AddFilterToSource(kOverlayFilter, name, OBSData());
    }
    YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(strUserId, isLocalCamera, true);
    manager->AddCameraSourceToScene(strUserId, isLocalCamera);
    {
        // Through the engine's update: frames and the graphics thread use the source already.
        OBSDataAutoRelease settings = obs_data_create();
        // The source type is 11 for the own camera and 12 for a remote one; the item is already in
        // the scene when this is set.
        obs_data_set_int(settings, "rtc_source_type", isLocalCamera ? 11 : 12);
        helper->UpdateSource(source, settings.Get());
    }
    // A second camera cannot share the picture-in-picture layout, which shows one.
    if (CacheInt("YqRoomConfigCache.nIsRoundTableOn") == 0 && GetSharedLayoutMode() == YqCommonDef::PIP_VIEW &&
        manager->GetCamerasList().size() == 2) {
        // Example: without the round table and in picture-in-picture, the add that makes the list
        // size exactly 2 switches to the portrait stack when nAliveMode is 1 and to the top strip
        // otherwise. A third add sees size 3 and leaves the layout alone.
        SetSharedLayoutMode(CacheInt("YqRoomConfigCache.nAliveMode") == 1 ? YqCommonDef::PORTRAIT_STACK_VIEW
                                                                          : YqCommonDef::TOP_STRIP_VIEW);
        UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    }
    YQ_LOG_INFO("end...");
    return 0;
}

// The layout is chosen while the leaving camera still counts in the list; only then does the
// manager remove the camera.
void YqPreviewLogic::RemoveCameraSourceFromSharedScene(const std::string &strUserId, bool isLocalCamera) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Call] Remove camera from scene, userId = %s, isLocalCamera = %d",
                strUserId.c_str(), isLocalCamera ? 1 : 0);
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (strUserId.empty() || !manager) {
        YQ_LOG_WARN("<<< [Shared] [Preview] [Call] strUserId or m_pSharedManager is null");
        return;
    }
    if (!isLocalCamera && YqCommonDef::IsReservedSourceName(strUserId)) {
        YQ_LOG_WARN("<<< [Shared] [Preview] [Call] user id names a fixed source, refused: %s", strUserId.c_str());
        return;
    }
    YQ_LOG_INFO("Remove %s Camera Source. user id: %s", isLocalCamera ? "Local" : "Remoto", strUserId.c_str());
    // The layout is settled before the camera leaves.
    const int aliveMode = CacheInt("YqRoomConfigCache.nAliveMode");
    // In portrait (nAliveMode 1), a size of 1 means the last camera is leaving, and the mode that
    // SetSharedLayoutMode saved for a single camera comes back. With any other count the layout
    // stays.
    if (aliveMode == 1 && manager->GetCamerasList().size() == 1) {
        int single = 0;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            single = m_nSingleCameraLayoutMode;
        }
        SetSharedLayoutMode(static_cast<YqCommonDef::_LAYOUT_MODE>(single));
        UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    } else if (aliveMode == 0) {
        // Re-applying the current mode reruns the scene layout, the mix template and the
        // own-camera visibility for the list as it stands before removal.
        SetSharedLayoutMode(GetSharedLayoutMode());
    }
    manager->RemoveSceneCameraSource(strUserId, isLocalCamera);
    YQ_LOG_INFO("end...");
}

// Removes every listed camera from a copied list, so the removals do not disturb the loop; the
// layout mode is not changed here.
void YqPreviewLogic::ReleaseLinkMicCameraSource() {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Destroy]");
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (!manager) {
        return;
    }
    const YqConnectingMicUserList cameras = manager->GetCamerasList();
    for (const auto &entry : cameras) {
        manager->RemoveSceneCameraSource(entry.first, entry.second.bIsSelf);
    }
}

void YqPreviewLogic::ReorderLinkMicItem(const YqConnectingMicUserList &items) {
    YQ_LOG_INFO("start...");
    // An empty list is ignored before it reaches the manager.
    if (items.empty()) {
        YQ_LOG_INFO("end...(items == 0)");
        return;
    }
    if (const std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        manager->ReorderLinkMicItem(items);
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users) {
    YQ_LOG_INFO("start...");
    std::string order;
    // The ids are logged joined by commas, for example "a,b"; only a non-empty list goes on to the
    // manager.
    for (const YqConnectMicUser &user : users) {
        order += (order.empty() ? "" : ",") + user.strUserId;
    }
    YQ_LOG_INFO("<<< [Shared] [Preview] ReorderLinkMicItem(users %s)", order.c_str());
    if (users.empty()) {
        return;
    }
    if (const std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        manager->ReorderLinkMicItem(users);
    }
    YQ_LOG_INFO("end...");
}

YqConnectingMicUserList YqPreviewLogic::GetLinkMicLayoutList() {
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    // Empty when there is no scene manager.
    return manager ? manager->GetCamerasList() : YqConnectingMicUserList();
}

void YqPreviewLogic::SwapLinkMicItemOrder(const std::string &srcUserId, const std::string &dstUserId) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Call] Swap Link Mic Item Order src = %s, dst = %s", srcUserId.c_str(),
                dstUserId.c_str());
    YqRoomLogic *room = RoomLogic();
    // Only role 2 may swap, and both ids must be given. The swap is applied locally first, and the
    // whole new order is sent together with the pair; a failed answer undoes it in onUpdateSort.
    if (room == nullptr || room->GetPermission().eRole != 2 || srcUserId.empty() || dstUserId.empty()) {
        return;
    }
    if (const std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        manager->SwapLinkMicItemOrder(srcUserId, dstUserId);
        std::vector<std::string> ids;
        for (const auto &entry : manager->GetCamerasList()) {
            ids.push_back(entry.first);
        }
        YqNetworkManager::GetInstance()->UpdateSort(ids, srcUserId, dstUserId);
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::onUpdateSort(int nRet, std::string strSrcUserId, std::string strDestUserId) {
    YQ_LOG_INFO("<<< [Shared] UpdateSort nRet = %d, strSrcUserId = %s, strDestUserId = %s", nRet, strSrcUserId.c_str(),
                strDestUserId.c_str());
    // A failed answer swaps the two ids back, as a task that runs once the room is entered, and
    // shows a failure toast.
    if (nRet == 0) {
        return;
    }
    // The swap-back holds the manager weakly: a new room's manager is not touched.
    const std::weak_ptr<YqSceneManager> weak = GetSceneManager();
    if (YqBusinessManager *business = YqBusinessManager::GetInstance()) {
        business->AddOBSExecuteTask(
            [weak, strSrcUserId, strDestUserId]() {
                if (const std::shared_ptr<YqSceneManager> manager = weak.lock()) {
                    manager->SwapLinkMicItemOrder(strDestUserId, strSrcUserId);
                }
            },
            "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
    if (YqRoomLogic *room = RoomLogic()) {
        room->ShowToastMessage(TOAST_TYPE_FAILURE, YqTextLookup::GetInstance()->Str("YqToast.OperationFailedTryAgain"),
                               true);
    }
}

// Grid view is ignored. With no manager or at most one camera, the mode is also kept as the
// single-camera mode, which a portrait room restores when its last camera leaves. The mode is then
// pushed to the scenes, the scenes are laid out, and the mix template and the own camera's
// visibility are refreshed.
void YqPreviewLogic::SetSharedLayoutMode(YqCommonDef::_LAYOUT_MODE layoutMode) {
    YQ_LOG_INFO("<<< [Shared] layoutMode = %d", static_cast<int>(layoutMode));
    if (layoutMode == YqCommonDef::GRID_VIEW) {
        YQ_LOG_INFO("<<< [Shared] layoutMode = GRID_VIEW, ignore...");
        return;
    }
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    const bool singleCamera = !manager || manager->GetCamerasList().size() <= 1;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (singleCamera) {
            m_nSingleCameraLayoutMode = layoutMode;
        }
        m_nSharedLayoutMode = layoutMode;
        m_nLastSceneChange = 3;
    }
    UpdateScenesSharedLayoutMode(layoutMode);
    UpdateScenesLayout();
    UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    UpdateNoRoundTableLocalCameraVisible();
    YQ_LOG_INFO("end...");
}

YqCommonDef::_LAYOUT_MODE YqPreviewLogic::GetSharedLayoutMode() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Read under the state mutex, because SetSharedLayoutMode writes it under the same lock.
    return static_cast<YqCommonDef::_LAYOUT_MODE>(m_nSharedLayoutMode);
}

void YqPreviewLogic::UpdateScenesSharedLayoutMode(YqCommonDef::_LAYOUT_MODE mode) {
    if (mode == YqCommonDef::GRID_VIEW) {
        YQ_LOG_INFO("<<< [Shared] 恢复到宫格视图，不更新共享模式布局...");
        return;
    }
    // With no manager, the mode is neither recorded nor pushed.
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (!manager) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_nShareLayoutMode = mode;
    }
    manager->SetSharedLayoutMode(mode);
    YQ_LOG_INFO("<<< [Shared] Update Scenes Shared Layout Mode : %d", static_cast<int>(mode));
}

void YqPreviewLogic::UpdateScenesCameraPIPState(bool on) {
    if (const std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        manager->SetCameraPIPState(on);
        YQ_LOG_INFO("<<< [Shared] Update Scenes Camera PIP State : %s", on ? "On" : "Off");
    }
}

void YqPreviewLogic::UpdateScenesLayout() {
    YQ_LOG_INFO("<<< [Shared] [Preview] Update scenes layout");
    if (const std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
        manager->UpdateSceneItemsLayout(false);
    }
}

// True only in a portrait room on a portrait device, except when at most one user is on stage in
// the portrait stack. Example: two on stage gives true; one on stage gives false in the portrait
// stack and true in the top strip.
bool YqPreviewLogic::AllCameraAsPortraitInPortraitAlive() {
    if (CacheInt("YqRoomConfigCache.nAliveMode") != 1 ||
        !Cache::GetInstance()->GetBool("YqDeviceInfoCache.bPortraitMode")) {
        return false;
    }
    const bool lonePortraitStack = YqLiveRoomCache::GetInstance()->GetOnStageUserCount() <= 1 &&
                                   GetSharedLayoutMode() == YqCommonDef::PORTRAIT_STACK_VIEW;
    return !lonePortraitStack;
}

// Sends the same init:obs create_source_failure report that the background sources send, naming
// the source.
void YqPreviewLogic::HandleObsSourceErrorReport(const std::string &sourceName) {
    YqUtils::ALiveLinkReport("init:obs", "create_source_failure",
                             {{"report_content", "create" + sourceName + " source failed"}}, std::string());
}
