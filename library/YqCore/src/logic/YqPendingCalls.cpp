// Least forms of operations that the preview and room logic get with their
// own work (connect-mic camera items, device switches, sharing hand-over,
// going live). Each logs its call; the real bodies replace this file.
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

// Logs the user id and the camera flag as 0 or 1; no scene is touched.
void YqPreviewLogic::RemoveCameraSourceFromSharedScene(const std::string &strUserId, bool isLocalCamera) {
    YQ_LOG_INFO("[pending] RemoveCameraSourceFromSharedScene(%s, %d)", strUserId.c_str(), isLocalCamera ? 1 : 0);
}

void YqPreviewLogic::ReorderLinkMicItem(const std::list<std::pair<std::string, _ConnectMicUserParam>> &items) {
    YQ_LOG_INFO("[pending] ReorderLinkMicItem(list of %d)", static_cast<int>(items.size()));
}

void YqPreviewLogic::ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users) {
    std::string ids;
    for (const YqConnectMicUser &user : users) {
        // The separator goes only before non-first ids, so users "a" and "b" log as "a,b".
        ids += (ids.empty() ? "" : ",") + user.strUserId;
    }
    YQ_LOG_INFO("[pending] ReorderLinkMicItem(users %s)", ids.c_str());
}

std::list<std::pair<std::string, _ConnectMicUserParam>> YqPreviewLogic::GetLinkMicLayoutList() {
    YQ_LOG_INFO("[pending] GetLinkMicLayoutList()");
    // An empty layout list, so callers iterating it do nothing.
    return {};
}

void YqPreviewLogic::SwitchLocalCameraState(bool on, const std::string &userId) {
    YQ_LOG_INFO("[pending] SwitchLocalCameraState(%d, %s)", on ? 1 : 0, userId.c_str());
}

void YqPreviewLogic::SwitchLocalMicState(bool on, const std::string &userId) {
    YQ_LOG_INFO("[pending] SwitchLocalMicState(%d, %s)", on ? 1 : 0, userId.c_str());
}

void YqPreviewLogic::SwitchRemoteCameraState(bool on, const std::string &userId) {
    YQ_LOG_INFO("[pending] SwitchRemoteCameraState(%d, %s)", on ? 1 : 0, userId.c_str());
}

void YqPreviewLogic::SwitchRemoteMicState(bool on, const std::string &userId) {
    YQ_LOG_INFO("[pending] SwitchRemoteMicState(%d, %s)", on ? 1 : 0, userId.c_str());
}

void YqPreviewLogic::UpdateRemoteSharedStateLayout(bool bOperateScene, bool bIsCheck) {
    YQ_LOG_INFO("[pending] UpdateRemoteSharedStateLayout(%d, %d)", bOperateScene ? 1 : 0, bIsCheck ? 1 : 0);
}

void YqPreviewLogic::FinishRoomShared(bool bStopLocalShared) {
    YQ_LOG_INFO("[pending] FinishRoomShared(%d)", bStopLocalShared ? 1 : 0);
}

void YqPreviewLogic::KickRoomSharedSubStream(double timeStamp, const std::string &fromUserId) {
    // %.0f logs the time stamp without a fractional part.
    YQ_LOG_INFO("[pending] KickRoomSharedSubStream(%.0f, %s)", timeStamp, fromUserId.c_str());
}

bool YqPreviewLogic::NoRoundTableTeacherQuiltLive() {
    YQ_LOG_INFO("[pending] NoRoundTableTeacherQuiltLive()");
    // Always reports success.
    return true;
}

void YqPreviewLogic::UpdateBackgroundSource() {
    YQ_LOG_INFO("[pending] UpdateBackgroundSource()");
}

bool YqRoomLogic::TakeTeacherJoinLive(int callSource) {
    YQ_LOG_INFO("[pending] TakeTeacherJoinLive(%d)", callSource);
    // The join request goes to the backend client with the same callSource, and true is returned
    // regardless of how that request is later answered.
    YqNetworkManager::GetInstance()->JoinLiveV2(callSource);
    return true;
}

void YqRoomLogic::UpdateNoRoundTableTeacherLiving() {
    YQ_LOG_INFO("[pending] UpdateNoRoundTableTeacherLiving()");
}

bool YqRoomLogic::CheckNetWork() {
    YQ_LOG_INFO("[pending] CheckNetWork()");
    // Only reflects the m_bNetWorkBad flag; no network probe is made.
    return !m_bNetWorkBad;
}
