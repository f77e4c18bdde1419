// ---- Placeholders: operations of the sharing, background, device-switch and
// hand-over work that the camera items and the template restore call. Each
// only logs; the full operations replace this file. ----
#include "YqPreviewLogic.h"

#include "YqLogDef.h"

void YqPreviewLogic::StopLocalRoomShared(bool bStopMode, bool bUpdateBackend) {
    YQ_LOG_INFO("placeholder: StopLocalRoomShared(%d, %d)", bStopMode ? 1 : 0, bUpdateBackend ? 1 : 0);
}

void YqPreviewLogic::SetDesktopAudioShared(bool bShared) {
    YQ_LOG_INFO("<<< [Shared] bShared = %d", bShared ? 1 : 0);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_bSharedDesktopAudio = bShared;
}

void YqPreviewLogic::AddRemoteSubStreamSource(const std::string &strFromUserId,
                                              YqBackendModel::_MixStreamSceneType operateScene) {
    YQ_LOG_INFO("placeholder: AddRemoteSubStreamSource(%s, %d)", strFromUserId.c_str(), static_cast<int>(operateScene));
}

void YqPreviewLogic::AddRemoteBoardCourseSource(MixStreamSceneType mixStreamScene, std::string strUserId) {
    YQ_LOG_INFO("placeholder: AddRemoteBoardCourseSource(%d, %s)", static_cast<int>(mixStreamScene), strUserId.c_str());
}

void YqPreviewLogic::StopRemoteShared(const std::string &fromUserId) {
    YQ_LOG_INFO("placeholder: StopRemoteShared(%s)", fromUserId.c_str());
}

void YqPreviewLogic::AddRoomSharedBoardSource(YqCommonDef::SharedFileInfo boardInfo, bool bRemoteBoard) {
    YQ_LOG_INFO("placeholder: AddRoomSharedBoardSource(%d, %d)", boardInfo.nMaterialType, bRemoteBoard ? 1 : 0);
}

void YqPreviewLogic::UpdateNoRoundTableLocalCameraVisible() {
    YQ_LOG_INFO("placeholder: UpdateNoRoundTableLocalCameraVisible");
}

void YqPreviewLogic::onBackgroundInfoResponse(int nRet, std::string strResponseData) {
    YQ_LOG_INFO("placeholder: onBackgroundInfoResponse(%d, %zu bytes)", nRet, strResponseData.size());
}

void YqPreviewLogic::onSwitchDeviceV3(int ret, const std::string &msg, YqSwitchDeviceType type,
                                      YqSwitchDeviceParam param, bool bCamera, const std::string &event) {
    YQ_LOG_INFO("placeholder: onSwitchDeviceV3(%d, %s, %d, %d, %d, %s)", ret, msg.c_str(), static_cast<int>(type),
                param.nMicOn, bCamera ? 1 : 0, event.c_str());
}
