/*
 * Runs the preview logic's life cycle, its registry of preview views keyed by _PREVIEW_OBJECT,
 * access to the shared state, and the notifications fanned out to the views. State members are
 * read or written under m_stateMutex and copied out before any other object is called. Views are
 * looked up under the view lock and called through WithView or WithViews outside it, with each
 * call recorded in m_viewCalls so Detach can wait for it. InitLogic must run first: it resets the
 * state, installs a new scene manager and room logic pointer, and connects the backend client's
 * signals. Most notifications check the shared state first, then reach only the views under one or
 * two keys.
 */
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqHandOff.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqMessageboxModel.h"
#include "YqNetworkManager.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"

#include <utility>

// Binds to whatever sm_pInstance holds at construction, so a view built before the instance exists
// holds null.
IYqPreview::IYqPreview() : m_pPreviewLogic(YqPreviewLogic::sm_pInstance) {}

IYqScenePreview *IYqScenePreview::Get() {
    return YqPreviewLogic::GetInstance();
}

YqPreviewLogic::YqPreviewLogic() {
    // Queued meta calls from other threads carry these.
    yqhandoff::RegisterMetaType<YqCommonDef::SharedFileInfo>("YqCommonDef::SharedFileInfo");
    yqhandoff::RegisterMetaType<YqCommonDef::PenOption>("YqCommonDef::PenOption");
    yqhandoff::RegisterMetaType<MixStreamSceneType>("MixStreamSceneType");
    yqhandoff::RegisterMetaType<std::string>("std::string");
    yqhandoff::RegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
}

YqPreviewLogic::~YqPreviewLogic() = default;

bool IsMainPermissionRole(const YqPermission &permission) {
    // Example: liveType 2 is main whatever the role. liveType 1 needs eRole 2, or eRole 1 with
    // eMic 3, so liveType 1, eRole 1, eMic 2 gives "No". Any other liveType gives "No".
    const bool main =
        permission.liveType == 2 ||
        (permission.liveType == 1 && (permission.eRole == 2 || (permission.eRole == 1 && permission.eMic == 3)));
    YQ_LOG_INFO("IsMainPermissionRole : %s, liveType = %d, eRole = %d, eMic = %d", main ? "Yes" : "No",
                permission.liveType, permission.eRole, permission.eMic);
    return main;
}

// ---- Life cycle and views ----

void YqPreviewLogic::InitLogic() {
    YQ_LOG_INFO("初始化预览逻辑开始...");
    {
        // Every view is forgotten: none is called once this returns.
        auto views = m_viewCalls.Lock();
        // With the map emptied, WithView finds nothing and no new view call can start; the wait
        // then covers only calls already running.
        m_mapViews.clear();
        m_viewCalls.WaitForAllCalls(views);
    }
    Cache *cache = Cache::GetInstance();
    // The config cache is read before the state lock is taken, since that lock is never held while
    // calling out.
    const int roundTable = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn");
    const int aliveMode = cache->GetInt("YqRoomConfigCache.nAliveMode");
    // Example: round table off gives PIP_VIEW; round table on with nAliveMode 1 gives
    // PORTRAIT_STACK_VIEW; round table on otherwise keeps TOP_STRIP_VIEW.
    int shareLayout = YqCommonDef::TOP_STRIP_VIEW;
    if (roundTable == 0) {
        shareLayout = YqCommonDef::PIP_VIEW;
    } else if (aliveMode == 1) {
        shareLayout = YqCommonDef::PORTRAIT_STACK_VIEW;
    }
    // Constructed before locking, for the same reason as the cache reads.
    auto manager = std::make_shared<YqSceneManager>(YqCommonDef::SHARED_SCENE, roundTable == 0);
    std::shared_ptr<YqSceneManager> previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_strSharedSceneName = YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE);
        m_pRoomLogic = YqRoomLogic::GetInstance();
        m_strPrevRemoteSharer.clear();
        m_nMixStreamScene = YqBackendModel::MIX_SCENE_STOP_SHARED;
        m_roomSharedState = YqCommonDef::_ROOM_SHARED_CACHE();
        m_nSharedLayoutMode = YqCommonDef::GRID_VIEW;
        m_bSharedDesktopAudio = true;
        m_nShareLayoutMode = shareLayout;
        // The old manager is moved out rather than overwritten, so its destructor cannot run while
        // m_stateMutex is held.
        previous.swap(m_pSceneManager);
        m_pSceneManager = std::move(manager);
    }
    // The previous manager goes here, outside the lock, unless a queued task still holds it.
    previous.reset();
    ConnectSignals();
    YQ_LOG_INFO("初始化预览逻辑结束...");
}

void YqPreviewLogic::ConnectSignals() {
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    if (network == nullptr) {
        return;
    }
    // UniqueConnection keeps repeated InitLogic calls from connecting a signal twice.
    // AutoConnection delivers directly on the same thread and queued across threads.
    const auto type = static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection);
    connect(network, &YqNetworkManager::sigGetCurrentCustomTemplateV2, this,
            &YqPreviewLogic::onGetCurrentCustomTemplateV2, type);
    connect(network, &YqNetworkManager::sigSwitchDeviceV3, this, &YqPreviewLogic::onSwitchDeviceV3, type);
    connect(network, &YqNetworkManager::sigUpdateCustomTemplateV2, this, &YqPreviewLogic::onUpdateCustomTemplate, type);
    connect(network, &YqNetworkManager::sigUpdateSort, this, &YqPreviewLogic::onUpdateSort, type);
    connect(network, &YqNetworkManager::sigBackgroundInfo, this, &YqPreviewLogic::onBackgroundInfoResponse, type);
}

std::shared_ptr<YqSceneManager> YqPreviewLogic::GetSceneManager() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A shared copy keeps the manager alive for the caller even if InitLogic replaces it
    // meanwhile.
    return m_pSceneManager;
}

YqRoomLogic *YqPreviewLogic::RoomLogic() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_pRoomLogic;
}

int YqPreviewLogic::GetLastSceneChange() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_nLastSceneChange;
}

void YqPreviewLogic::SetLastSceneChange(int change) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_nLastSceneChange = change;
}

void YqPreviewLogic::Attach(IYqPreview *view, const YqCommonDef::_PREVIEW_OBJECT &key) {
    YQ_LOG_INFO("添加预览区子控件开始...");
    // Null views and PREVIEW_NONE are ignored. An existing view under the same key is overwritten
    // without waiting for its running calls.
    if (view != nullptr && key != YqCommonDef::PREVIEW_NONE) {
        const auto lock = m_viewCalls.Lock();
        // Stored in the view because Detach finds the entry by the view's own key, not by pointer.
        view->m_eViewObject = key;
        m_mapViews[key] = view;
    }
    YQ_LOG_INFO("添加预览区子控件结束...");
}

void YqPreviewLogic::Detach(IYqPreview *view) {
    YQ_LOG_INFO("移除预览区子控件开始...");
    if (view != nullptr) {
        auto lock = m_viewCalls.Lock();
        const int key = view->m_eViewObject;
        const auto it = m_mapViews.find(key);
        IYqPreview *const stored = it != m_mapViews.end() ? it->second : nullptr;
        m_mapViews.erase(key);
        YQ_LOG_INFO("已移除预览区子控件 viewObject【%d】", key);
        // Both the stored view and the passed view are waited for, since they differ when the key
        // was reassigned; each wait is skipped while that view is still attached under another
        // key.
        WaitForDetachedView(lock, stored);
        WaitForDetachedView(lock, view);
    }
    YQ_LOG_INFO("移除预览区子控件结束...");
}

void YqPreviewLogic::WaitForDetachedView(std::unique_lock<std::mutex> &held, const IYqPreview *view) {
    if (view == nullptr) {
        return;
    }
    for (const auto &entry : m_mapViews) {
        if (entry.second == view) {
            return; // still attached under another key: it may be called anyway
        }
    }
    m_viewCalls.WaitForCalls(held, view);
}

template <typename Call>
void YqPreviewLogic::WithViews(std::initializer_list<YqCommonDef::_PREVIEW_OBJECT> keys, Call call) {
    // Only keys are collected under the lock. Each view is fetched again by WithView, so a view
    // detached in between is skipped.
    std::vector<int> matching;
    {
        const auto lock = m_viewCalls.Lock();
        for (const auto &entry : m_mapViews) {
            for (const YqCommonDef::_PREVIEW_OBJECT key : keys) {
                if (entry.first == key && entry.second != nullptr) {
                    matching.push_back(entry.first);
                }
            }
        }
    }
    // Ascending keys; each view as attached when its turn comes.
    for (const int key : matching) {
        WithView(static_cast<YqCommonDef::_PREVIEW_OBJECT>(key), call);
    }
}

void YqPreviewLogic::UpdateViewState() {
    YQ_LOG_INFO("更新控件状态开始...");
    // The main view is refreshed before the picture-in-picture decision.
    WithView(YqCommonDef::PREVIEW_MAIN, [](IYqPreview *view) { view->UpdateViewState(); });
    bool pip = Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0;
    std::shared_ptr<YqSceneManager> manager;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Example: round table off gives picture-in-picture, but it turns off while something is
        // shared (sharedState 1) under any layout other than PIP_VIEW. With round table on it is
        // always off.
        if (pip && m_roomSharedState.sharedState == 1 && m_nSharedLayoutMode != YqCommonDef::PIP_VIEW) {
            pip = false;
        }
        m_bCameraPIP = pip;
        manager = m_pSceneManager;
    }
    // Null before InitLogic; then only the flag is recorded.
    if (manager) {
        manager->SetCameraPIPState(pip);
        YQ_LOG_INFO("<<< [Shared] Update Scenes Camera PIP State : %s", pip ? "On" : "Off");
    }
    NotifyUpdateRoomStopSharedPannel();
    YQ_LOG_INFO("更新控件状态结束...");
}

// ---- Queries ----

bool YqPreviewLogic::GetCameraPIPState() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_bCameraPIP;
}

bool YqPreviewLogic::GetDesktopAudioShared() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_bSharedDesktopAudio;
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
    // Stays (0, 0) when no course panel is attached, because the lambda never runs.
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

void YqPreviewLogic::GetBoardCourseInfo(YqCommonDef::tagSharedFileInfo &out) {
    // Board info has its own mutex, independent of m_stateMutex, so it can be read while other
    // state is locked.
    std::lock_guard<std::mutex> lock(m_boardInfoMutex);
    out = m_boardInfo;
}

void YqPreviewLogic::SetBoardCourseInfo(const YqCommonDef::tagSharedFileInfo &info) {
    std::lock_guard<std::mutex> lock(m_boardInfoMutex);
    m_boardInfo = info;
}

void YqPreviewLogic::UpdateBoardSourceInfo(const YqCommonDef::tagSharedFileInfo &info) {
    // The share operations keep the record under the same mutex as the view's
    // accessors: they run on other threads than the view.
    SetBoardCourseInfo(info);
}

bool YqPreviewLogic::CourseOrBoardShared() {
    // Works on a copy of the state, which may be outdated by the time a view acts on the answer.
    const int type = GetRoomSharedState().sharedType;
    return type == YqCommonDef::MATERIAL_COURSEWARE || type == YqCommonDef::MATERIAL_BOARD;
}

// ---- Notifications ----

void YqPreviewLogic::NotifyUpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE type) {
    YQ_LOG_INFO("<<< [Shared] sourceType = %d", static_cast<int>(type));
    WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->UpdateSharedControlPannel(type); });
}

void YqPreviewLogic::NotifyUpdateRoomStopSharedPannel() {
    YQ_LOG_INFO("start...");
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    YqRoomLogic *room = RoomLogic();
    // Without room logic (before InitLogic) the role counts as not main; the permission is read
    // outside the state lock.
    const bool mainRole = room != nullptr && IsMainPermissionRole(room->GetPermission());
    const auto type = static_cast<YqCommonDef::_MATERIAL_SOURCE_TYPE>(state.sharedType);
    // Both panels receive the same arguments; any nonzero sharedState counts as sharing.
    WithViews({YqCommonDef::PREVIEW_COURSE_PANNEL, YqCommonDef::PREVIEW_STOP_SHARED_PANNEL}, [&](IYqPreview *view) {
        view->UpdateRoomStopPannelState(state.sharedState != 0, mainRole, state.strSharedUserId, type);
    });
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateCourseBoardRenderRect() {
    if (CourseOrBoardShared()) {
        WithView(YqCommonDef::PREVIEW_COURSE_PANNEL, [](IYqPreview *view) { view->UpdateCourseBoardRenderRect(); });
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateCourseBoardCurrentPage(int nPage, bool bBoard) {
    if (CourseOrBoardShared()) {
        YQ_LOG_INFO("<<< [Shared] type =  %s, page = %d", bBoard ? "BoardPannelView" : "CoursePannelView", nPage);
        WithView(bBoard ? YqCommonDef::PREVIEW_BOARD_PANNEL : YqCommonDef::PREVIEW_COURSE_PANNEL,
                 [&](IYqPreview *view) { view->UpdateCourseBoardCurrentPage(nPage, bBoard); });
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyTurnCourseBoardPage(bool bNext) {
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    const bool board = state.sharedType == YqCommonDef::MATERIAL_BOARD;
    // Returns when nothing is shared or the material is neither board nor courseware. Board turns
    // go to the board panel, courseware turns to the course-turn view.
    if (state.sharedState == 0 || (!board && state.sharedType != YqCommonDef::MATERIAL_COURSEWARE)) {
        return;
    }
    WithView(board ? YqCommonDef::PREVIEW_BOARD_PANNEL : YqCommonDef::PREVIEW_COURSE_TURN, [&](IYqPreview *view) {
        YQ_LOG_INFO("<<< [Shared] [Preview Key Turn Step] turn page, type =  %s, next or pre = %s",
                    board ? "Board" : "Course", bNext ? "next" : "pre");
        view->KeyBoardChangeCourseBoardPage(bNext, board);
    });
}

void YqPreviewLogic::NotifyUpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) {
    YQ_LOG_INFO("<<< [Shared] display type =  %d, enable = %d", static_cast<int>(type), enable ? 1 : 0);
    WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->UpdateDisplayOperateEnable(type, enable); });
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateIntractBoardList(std::vector<std::string> boardList, bool bAddOrRemove) {
    std::string text;
    for (const std::string &id : boardList) {
        // Each id is followed by a comma, the last one included, so "a" and "b" log as "a,b,".
        text += id + ",";
    }
    YQ_LOG_INFO("<<< [Shared] boardList =  %s, addOrRemove = %s", text.c_str(), bAddOrRemove ? "add" : "remove");
    WithView(YqCommonDef::PREVIEW_BOARD_PANNEL,
             [&](IYqPreview *view) { view->UpdateIntractBoardList(boardList, bAddOrRemove); });
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateLayoutMode(YqCommonDef::_LAYOUT_MODE mode) {
    YQ_LOG_INFO("<<< [Shared] start layoutMode = %d", static_cast<int>(mode));
    WithView(YqCommonDef::PREVIEW_LAYOUT, [&](IYqPreview *view) { view->UpdateLayoutMode(mode); });
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdatePenToolView(std::string strType, YqCommonDef::PenOption option) {
    WithView(YqCommonDef::PREVIEW_PEN_TOOL, [&](IYqPreview *view) { view->UpdatePenToolView(strType, option); });
}

void YqPreviewLogic::NotifyShowKickMessageBoxByOtherTeacher(const std::string &strUserId) {
    YQ_LOG_INFO("<<< [Shared] [Kick] teacher UserId = %s", strUserId.c_str());
    // The name is copied out of the cached record before the view is called. An unknown user id
    // shows no box.
    const std::shared_ptr<const YqConnectMicUser> user =
        YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(strUserId);
    if (user) {
        const std::string name = user->strUserName;
        WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->ShowKickMessageBoxByOtherTeacher(name); });
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyShowSwitchCourseFirstPagePop() {
    YQ_LOG_INFO("start...");
    WithView(YqCommonDef::PREVIEW_MAIN, [](IYqPreview *view) { view->ShowSwitchCourseFirstPagePop(); });
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::NotifyUpdateUsingBoardAndCourseUser(std::string strActiveUserId, std::string strActiveUserName) {
    YQ_LOG_INFO("<<< [Shared] strActiveUserId = %s, strActiveUserName = %s", strActiveUserId.c_str(),
                strActiveUserName.c_str());
    WithViews({YqCommonDef::PREVIEW_COURSE_PANNEL, YqCommonDef::PREVIEW_BOARD_COURSE_USER},
              [&](IYqPreview *view) { view->UpdateUsingBoardAndCourseUser(strActiveUserId, strActiveUserName); });
}

void YqPreviewLogic::NotifyEnableDesktopAudioShared(bool bEnable) {
    YQ_LOG_INFO("<<< [Audio] [ScreenCapture] desktopAudio bEnable = %d", bEnable ? 1 : 0);
    WithView(YqCommonDef::PREVIEW_DESKTOP_AUDIO, [&](IYqPreview *view) { view->EnableDesktopAudioShared(bEnable); });
    // The view is told first; only then is the flag stored under the state lock.
    SetDesktopAudioShared(bEnable);
}

void YqPreviewLogic::SendStopSharedMsgToInteractBoard() {
    if (CourseOrBoardShared()) {
        WithView(YqCommonDef::PREVIEW_MAIN, [](IYqPreview *view) { view->NotifyStopShared(); });
    }
}

void YqPreviewLogic::UpdateInteractBoardOperateState(bool bEnable) {
    YQ_LOG_INFO("<<< [Shared] bEnable = %d", bEnable ? 1 : 0);
    if (CourseOrBoardShared()) {
        // Toggles the board and course display operations, then the main view's tool panel
        // visibility with the same flag.
        NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_BOARD_COURSE, bEnable);
        WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->NotifyVisibleToolPannel(bEnable); });
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::UpdateCourseRenderRect(QSize size) {
    WithView(YqCommonDef::PREVIEW_MAIN, [&](IYqPreview *view) { view->UpdateCourseRenderRect(size); });
}

void YqPreviewLogic::ShowInfoMsgBox() {
    YQ_LOG_INFO("<<< [Shared] [Preview] ShowInfoMsgBox");
    YqRoomLogic *room = RoomLogic();
    // Before InitLogic there is no room logic, so no box is shown.
    if (room == nullptr) {
        return;
    }
    room->ShowMessageBoxInfoView(GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_STOP_SHARED_WIN));
}

void YqPreviewLogic::UpdateBoardCurrentColor() {
    YQ_LOG_INFO("start...");
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::SynchronousStreamScene() {
    YQ_LOG_INFO("start...");
    YQ_LOG_INFO("end...");
}
