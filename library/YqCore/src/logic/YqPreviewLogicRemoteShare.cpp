// Another teacher's material in this client's shared scene: a stream share
// pulled as the teacher's RTC sub-stream, a board or courseware painted by
// the view; and the two-message hand-over that asks a stream sharer to stop.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqImLogic.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"
#include "YqUtils.h"

namespace {

// Puts another teacher's shared material into this client's shared scene, and runs the two-message
// exchange that asks a stream sharer to stop. AddRemoteSubStreamSource finds or creates one fixed
// RTC stream source and places it in the shared scene. It then starts pulling the sender's
// sub-stream and sets the room shared state to 2. AddRemoteBoardCourseSource records the sharer
// and passes the board or courseware info to the local board and course adders with their remote
// flag set. KickRemoteSharedSubStream sends the stop request while a remote stream share is shown,
// and KickRoomSharedSubStream, on the sharing client, stops its share and replies with the done
// message, copying state out under m_stateMutex.
constexpr const char *kSubStreamSource = "RoomSharedSubStreamSource";
constexpr double kKickTimeStamp = 123456.0;
constexpr int kPixelFormatBgra = 3;
constexpr int kBufferTypeBuffer = 1;

// True when the material type maps to mix-stream item type 2, the value AddRemoteSubStreamSource
// writes into its item's private settings; StopRemoteSubStreamView and both kick methods act only
// on such shares.
bool SharesStream(int type) {
    return YqCommonDef::GetMixStreamItemType(type) == 2;
}

// Turns the scene the sharer reports into the material type stored as the room's shared type; any
// scene not listed here, courseware included, gives MATERIAL_NONE.
int SharedTypeOfScene(YqBackendModel::_MixStreamSceneType scene) {
    switch (scene) {
    case YqBackendModel::MIX_SCENE_SCREEN_SHARE:
        return YqCommonDef::MATERIAL_CAPTURE;
    case YqBackendModel::MIX_SCENE_VIDEO:
        return YqCommonDef::MATERIAL_VIDEO;
    case YqBackendModel::MIX_SCENE_IMAGE:
        return YqCommonDef::MATERIAL_IMAGE;
    default:
        return YqCommonDef::MATERIAL_NONE;
    }
}

// A teacher of the room as the live-room cache knows it: the main teacher,
// or a user of role 0 or 1.
bool IsRoomTeacher(const std::string &userId) {
    // An empty id is refused before any comparison, so it can never match an unset main-teacher id
    // in the cache.
    if (userId.empty()) {
        return false;
    }
    if (userId == Cache::GetInstance()->GetString("YqRoomConfigCache.strMainTeacherUserId")) {
        return true;
    }
    // A user missing from the connect-mic list is a teacher only if they are the main teacher
    // checked above.
    const auto user = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(userId);
    return user != nullptr && (user->nRoleType == 0 || user->nRoleType == 1);
}

} // namespace

void YqPreviewLogic::AddRemoteSubStreamSource(const std::string &strFromUserId,
                                              YqBackendModel::_MixStreamSceneType operateScene) {
    YQ_LOG_INFO("<<< [Shared] [Scene] Add Remote Sub Stream Source, strFromUserId = %s, operateScene = %d",
                strFromUserId.c_str(), int(operateScene));
    YqRoomLogic *room = RoomLogic();
    std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    // A missing plugin, an empty sender and a missing scene manager all end here, and each of them
    // is reported as a plugin load failure.
    if (!YqObsLogic::GetInstance()->GetPulginValid(YqCommonDef::PLUGINS_YQRTC_STREAM) || strFromUserId.empty() ||
        manager == nullptr) {
        YqUtils::ALiveLinkReport("init:obs", "plugin_load_failure",
                                 {{"report_content", "plugin yqrtc stream load failed"}}, "");
        YQ_LOG_WARN("<<< [Shared] [Scene] 拉流插件异常，或用户ID、共享管理对象为空，无法继续添加...");
        return;
    }
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    // One source of this name serves every remote sharer; it is created only when no source of
    // that name exists yet.
    OBSSource source = helper != nullptr ? helper->GetSourceByName(kSubStreamSource) : OBSSource();
    if (!source && helper != nullptr) {
        source = helper->CreateSource("yqrtc_stream_source", kSubStreamSource, OBSData());
    }
    if (!source) {
        HandleObsSourceErrorReport(kSubStreamSource);
        YQ_LOG_WARN("<<< [Shared] [Scene] 获取远端辅流源失败，无法继续添加...");
        return;
    }
    {
        // The settings are written on every call, whether the source was just created or reused,
        // and the scope frees them right after the update.
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "rtc_source_type", 14);
        helper->UpdateSource(source, settings.Get());
    }
    const std::string scene = YqCommonDef::GetSceneName(YqCommonDef::SHARED_SCENE);
    OBSSceneItem item = helper->GetSceneItemBySourceName(scene, kSubStreamSource);
    // Only a newly added item replaces the current shared source and is registered with the scene
    // manager; an existing item is kept as it is when a second sharer arrives.
    if (!item) {
        item = helper->AddSourceToScene(scene, kSubStreamSource);
        if (!item) {
            YQ_LOG_WARN("<<< [Shared] [Scene] 添加远端辅流源到场景失败...");
            return;
        }
        ReleaseSharedSource();
        manager->AddSharedSourceToScene(kSubStreamSource);
        OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(item);
        obs_data_set_int(priv, "MixStreamItemType", 2);
        helper->SetSourceVoiceState(source, true);
    }
    // Stops the previous sharer's pull before starting the new one; it reads the shared state,
    // which still describes the old share until the block below overwrites it.
    StopRemoteSubStreamView();
    if (room != nullptr) {
        room->StartRemoteView(strFromUserId, YQ_VIDEO_STREAM_SUB, nullptr);
    }
    // Without a stream to feed it the item would claim a share nobody shows.
    if (room == nullptr ||
        room->SetRemoteVideoRenderCallback(strFromUserId, kPixelFormatBgra, kBufferTypeBuffer) != 0) {
        YQ_LOG_ERROR("<<< [Shared] [Scene] remote sub-stream of %s cannot be rendered, item removed",
                     strFromUserId.c_str());
        // The state block below is never reached on this path, so the room shared state keeps its
        // earlier values.
        ReleaseSharedSource();
        manager->UpdateSceneItemsLayout(false);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // State 2 marks a share shown from another client, while AddSourceToRoomSharedScene sets 1
        // for a local share; the sharer id is not written here.
        m_roomSharedState.sharedState = 2;
        m_roomSharedState.sharedType = SharedTypeOfScene(operateScene);
    }
    // A remote stream gets no control panel (MATERIAL_NONE), but the stop-share panel is still
    // refreshed.
    NotifyUpdateSharedControlPannel(YqCommonDef::MATERIAL_NONE);
    NotifyUpdateRoomStopSharedPannel();
    UpdateCameraQuality();
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::AddRemoteBoardCourseSource(MixStreamSceneType mixStreamScene, std::string strUserId) {
    YQ_LOG_INFO("<<< [Shared] Add Remote Board Course Source, strUserId = %s, mixStreamScene = %d", strUserId.c_str(),
                int(mixStreamScene));
    Cache *cache = Cache::GetInstance();
    // Without a round table, only a board or course whose user id is this client's own is taken;
    // with one, any sender's is taken.
    if (cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0 &&
        strUserId != cache->GetString("YqRoomConfigCache.strUserId")) {
        YQ_LOG_WARN("<<< [Shared] 其他端非圆桌，不处理...");
        return;
    }
    StopRemoteSubStreamView();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The sharer id is stored before the add, so the state names the sender even when the add
        // below returns early.
        m_roomSharedState.strSharedUserId = strUserId;
    }
    YqCommonDef::tagSharedFileInfo info;
    GetBoardCourseInfo(info);
    // Any scene other than courseware, not only the board scene, goes to the board adder.
    if (mixStreamScene == YqBackendModel::MIX_SCENE_COURSEWARE) {
        AddRoomSharedCourseSource(info, true);
    } else {
        AddRoomSharedBoardSource(info, true);
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::StopRemoteSubStreamView() {
    // Works on a copy of the state, so no lock is held during the RTC call.
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    if (state.sharedState != 2) {
        return;
    }
    YQ_LOG_INFO("start...");
    std::string previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        previous = m_strPrevRemoteSharer;
    }
    YqRoomLogic *room = RoomLogic();
    // Nothing is stopped for a remote board, course or other non-stream share, or when no previous
    // sharer has been recorded.
    if (SharesStream(state.sharedType) && !previous.empty() && room != nullptr) {
        room->StopRemoteView(previous, YQ_VIDEO_STREAM_SUB);
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::KickRemoteSharedSubStream() {
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    // Sent only while a remote stream share is shown (state 2); the sharing client handles it in
    // KickRoomSharedSubStream.
    if (state.sharedState != 2 || !SharesStream(state.sharedType)) {
        return;
    }
    YQ_LOG_INFO("start...");
    YqIMCustomMsgData_t data;
    // The receiving side copies this timestamp into its done reply.
    data.dTimeStamp = kKickTimeStamp;
    YqImLogic::GetInstance()->SendSyncOperationImMsg(IM_SEND_MSG_TYPE_KICK_SUB_STREAM, data, IM_CONV_TYPE_GROUP);
    YQ_LOG_INFO("Kick Remote(现网客户端) Room Shared SubStream...");
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::KickRoomSharedSubStream(double timeStamp, const std::string &fromUserId) {
    YQ_LOG_INFO("<<< [Shared] KickRoomSharedSubStream(%.0f, %s)", timeStamp, fromUserId.c_str());
    const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
    // This is the counterpart of the check in KickRemoteSharedSubStream: this side acts only while
    // it is itself sharing a stream (state 1).
    if (state.sharedState != 1 || !SharesStream(state.sharedType)) {
        return;
    }
    // Only another teacher of the room may stop this client's share.
    if (fromUserId == Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId") || !IsRoomTeacher(fromUserId)) {
        YQ_LOG_WARN("<<< [Shared] kickSubStream from %s refused: not another teacher of the room", fromUserId.c_str());
        return;
    }
    YQ_LOG_INFO("start...");
    // Stops with stopRtc set and notify cleared; the done message that follows carries the
    // request's own timestamp back to the group.
    StopLocalRoomShared(true, false);
    YqIMCustomMsgData_t data;
    data.dTimeStamp = timeStamp;
    YqImLogic::GetInstance()->SendSyncOperationImMsg(IM_SEND_MSG_TYPE_KICK_SUB_STREAM_DONE, data, IM_CONV_TYPE_GROUP);
    YQ_LOG_INFO("On Kick Local Room Shared SubStream. TimeStamp【%f】", timeStamp);
    YQ_LOG_INFO("end...");
}
