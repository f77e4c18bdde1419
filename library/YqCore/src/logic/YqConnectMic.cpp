/*
 * Carries out the connect-mic steps between teachers. Each protocol step builds a message whose
 * sender fields come from the cache and sends it to the room group through the IM logic, and some
 * steps also change the room logic's mic permission. Leaving the stage goes through the network
 * manager's QuitLiveV2, and the quit callbacks tell others by IM and take stage cameras out of the
 * shared scene, either directly or as tasks queued on the business manager. Attach must come
 * first: it stores the view and room logic that the other methods read, and it connects the
 * join-live answer to onJoinLiveV2. Detach clears them and stops the request countdown.
 */
#include "YqConnectMic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBusinessManager.h"
#include "YqImLogic.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqTextLookup.h"

#include <IYqRtc.h>
#include <Poco/Util/Timer.h>

namespace {

using Role = YqCommonDef::USER_ROLE_TPYE;

// Every cached value this file uses is read by key from the process-wide Cache singleton.
std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

std::string OwnUserId() {
    return CacheText("YqRoomConfigCache.strUserId");
}

std::string MainTeacherId() {
    return CacheText("YqRoomConfigCache.strMainTeacherUserId");
}

// The sender's part of every message of the flow.
YqIMCustomMsgData_t SenderData() {
    YqIMCustomMsgData_t data;
    // The fields are read from the cache at each call, so every message carries the values current
    // when it is sent.
    data.nUserType = Cache::GetInstance()->GetInt("YqRoomConfigCache.nUserType");
    data.strFromUserId = OwnUserId();
    data.strFromUserName = CacheText("YqRoomConfigCache.strWxNickname");
    data.strFromUserAvatar = CacheText("YqRoomConfigCache.strWxAvatar");
    return data;
}

bool SendData(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data) {
    YqImLogic *im = YqImLogic::GetInstance();
    // Returns false when there is no IM logic instance as well as when the send fails; every step
    // goes to the group conversation.
    return im != nullptr && im->SendSyncOperationImMsg(type, data, IM_CONV_TYPE_GROUP);
}

std::string Text(const char *key) {
    return YqTextLookup::GetInstance()->Str(key);
}

void AddObsTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    // Without a business manager the task is dropped; it is never run inline instead.
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask(std::move(task), name, type);
    }
}

} // namespace

// A parentless QObject; all other members keep their in-class defaults.
YqConnectMic::YqConnectMic() : QObject(nullptr) {}

YqConnectMic::~YqConnectMic() = default;

bool YqConnectMic::Send(IM_SEND_MSG_TYPE type, const std::string &targetUserId) {
    YqIMCustomMsgData_t data = SenderData();
    // Only the target differs between the steps that go through here; the rest of the message is
    // the sender's own data.
    data.strTargetUserId = targetUserId;
    return SendData(type, data);
}

void YqConnectMic::Attach(IYqRoom *view, YqRoomLogic *roomLogic) {
    YQ_LOG_INFO("<<<[ConnectMic] Attach");
    // Qt::UniqueConnection keeps repeated Attach calls from connecting the slot twice, so each
    // join-live answer reaches onJoinLiveV2 once.
    connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigJoinLiveV2, this, &YqConnectMic::onJoinLiveV2,
            Qt::UniqueConnection);
    // Both pointers are atomics because countdown ticks read them from the timer's thread.
    m_pRoomView = view;
    m_pRoomLogic = roomLogic;
}

void YqConnectMic::Detach() {
    YQ_LOG_INFO("<<<[ConnectMic] Detach");
    m_pRoomView = nullptr;
    m_pRoomLogic = nullptr;
    // Stopping the countdown here means no later tick sends a cancel or updates the view of a room
    // that has gone.
    StopRequestConnectMicTimer();
}

// ---- Messages ----

bool YqConnectMic::RequestConnectMic(const std::string &userId) {
    YQ_LOG_INFO("<<<[ConnectMic] RequestConnectMic dest_user_id = %s", userId.c_str());
    // On a successful send the own mic permission is set to 2. CancelRequestConnectMic later
    // replaces it with 1, and onJoinLiveV2 replaces it with 1 or 3.
    const bool sent = Send(IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE, userId);
    YqRoomLogic *room = m_pRoomLogic;
    if (sent && room != nullptr) {
        room->ModifyPermission([](YqPermission &p) { p.eMic = 2; }, true);
    }
    // The countdown starts whether or not the send succeeded; after kRequestTicks ticks it calls
    // CancelRequestConnectMic(false).
    StartRequestConnectMicTimer();
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::CancelRequestConnectMic(bool stopTimer) {
    YQ_LOG_INFO("<<<[ConnectMic] CancelRequestConnectMic stop_timer = %d", stopTimer ? 1 : 0);
    // The cancel always goes to the main teacher, whatever user the request was sent to.
    const bool sent = Send(IM_SEND_MSG_TYPE_APPLY_CANCELED, MainTeacherId());
    YqRoomLogic *room = m_pRoomLogic;
    if (sent && room != nullptr) {
        room->ModifyPermission([](YqPermission &p) { p.eMic = 1; }, true);
    }
    // The countdown's timeout passes false: it cancels from its own tick, and that countdown has
    // already marked itself over.
    if (stopTimer) {
        StopRequestConnectMicTimer();
    }
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::AgreeConnectMicInvite(const std::string &userId) {
    YQ_LOG_INFO("<<<[ConnectMic] AgreeConnectMicInvite dest_user_id = %s", userId.c_str());
    // More than five users on stage refuses before anything is sent: with 6 on stage it returns
    // false, with 5 it goes on.
    if (YqLiveRoomCache::GetInstance()->GetOnStageUserCount() > 5) {
        YQ_LOG_INFO("<<<[ConnectMic] the stage is full");
        return false;
    }
    // With the own id, StartConnectMic only asks the room logic to join live, so addTask has no
    // effect here. Its return value is ignored, so the agreement is sent whether or not a view and
    // room logic are attached.
    StartConnectMic(OwnUserId(), true);
    const bool sent = Send(IM_SEND_MSG_TYPE_AGREE_JOIN_LIVE, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::RefuseConnectMicInvite(const std::string &userId) {
    YQ_LOG_INFO("<<<[ConnectMic] RefuseConnectMicInvite dest_user_id = %s", userId.c_str());
    const bool sent = Send(IM_SEND_MSG_TYPE_REFUSE_JOIN_LIVE, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::AgreeConnectMicRequest(const std::string &userId, Role role) {
    YQ_LOG_INFO("<<<[ConnectMic] AgreeConnectMicRequest dest_user_id = %s, dest_user_type = %d", userId.c_str(),
                static_cast<int>(role));
    // These steps are sent only for a teacher target; any other role returns false with nothing
    // sent.
    if (role != YqCommonDef::USER_ROLE_TEACHER) {
        return false;
    }
    const bool sent = Send(IM_SEND_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::MainTeacherRefuseConnectMic(const std::string &userId, Role role) {
    YQ_LOG_INFO("<<<[ConnectMic] MainTeacherRefuseConnectMic dest_user_id = %s, dest_user_type = %d", userId.c_str(),
                static_cast<int>(role));
    if (role != YqCommonDef::USER_ROLE_TEACHER) {
        return false;
    }
    const bool sent = Send(IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::InviteConnectMic(const YqIMCustomMsgData_t &data, Role role) {
    YQ_LOG_INFO("<<<[ConnectMic] InviteConnectMic from_user_id = %s, from_user_name = %s, dest_user_id = %s, "
                "dest_user_name = %s, dest_user_type = %d",
                data.strFromUserId.c_str(), data.strFromUserName.c_str(), data.strTargetUserId.c_str(),
                data.strTargetUserName.c_str(), static_cast<int>(role));
    if (role != YqCommonDef::USER_ROLE_TEACHER) {
        return false;
    }
    // The caller's message goes out as given, sender and target fields included; only the type is
    // chosen here.
    const bool sent = SendData(IM_SEND_MSG_TYPE_INVITE_JOIN_LIVE, data);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::CancelInviteConnectMic(const std::string &userId, Role role) {
    YQ_LOG_INFO("<<<[ConnectMic] CancelInviteConnectMic dest_user_id = %s, dest_user_type = %d", userId.c_str(),
                static_cast<int>(role));
    if (role != YqCommonDef::USER_ROLE_TEACHER) {
        return false;
    }
    const bool sent = Send(IM_SEND_MSG_TYPE_CANCEL_INVITE, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::StopOtherConnectMic(const std::string &userId, Role role) {
    YQ_LOG_INFO("[ConnectMic] StopOtherConnectMic dest_user_id = %s, dest_user_type = %d", userId.c_str(),
                static_cast<int>(role));
    IM_SEND_MSG_TYPE type;
    // A teacher target gets one message type and a student target another; any other role sends
    // nothing and returns false.
    if (role == YqCommonDef::USER_ROLE_TEACHER) {
        type = IM_SEND_MSG_TYPE_INVITE_QUIT_LIVE;
    } else if (role == YqCommonDef::USER_ROLE_STUDENT) {
        type = IM_SEND_MSG_TYPE_CLOSE_CONN;
    } else {
        return false;
    }
    const bool sent = Send(type, userId);
    YQ_LOG_INFO("end");
    return sent;
}

bool YqConnectMic::TeacherQuitConnectMic() {
    YQ_LOG_INFO("<<<[ConnectMic] TeacherQuitConnectMic");
    // Addressed to the main teacher, with this teacher as the sender.
    const bool sent = Send(IM_SEND_MSG_TYPE_TEACHER_QUIT_LIVE, MainTeacherId());
    YQ_LOG_INFO("end");
    return sent;
}

// ---- Backend stage and cameras ----

bool YqConnectMic::EndConnectMic(const std::string &userId, Role role, bool kickOthers, std::string event) {
    YQ_LOG_INFO("<<<[ConnectMic] EndConnectMic dest_user_id = %s, dest_user_type = %d, kick_others = %d",
                userId.c_str(), static_cast<int>(role), kickOthers ? 1 : 0);
    // Leaving one's own stage always calls QuitLiveV2, while another user is taken off only when
    // kickOthers is set. Either way the method returns true.
    const std::string own = OwnUserId();
    if (userId == own) {
        // The own quit passes the own id as both of the first two arguments; a kick passes the
        // target id in both places.
        YqNetworkManager::GetInstance()->QuitLiveV2(own, userId, role, event);
    } else if (kickOthers) {
        YqNetworkManager::GetInstance()->QuitLiveV2(userId, userId, role, event);
    }
    YQ_LOG_INFO("end");
    return true;
}

void YqConnectMic::SelfQuitLiveSuccessCallback(const std::string &userId) {
    YQ_LOG_INFO("<<<[ConnectMic] SelfQuitLiveSuccessCallback dest_user_id = %s", userId.c_str());
    // The main teacher is told first. The camera removal runs only when the cached round-table
    // flag is exactly 1.
    TeacherQuitConnectMic();
    if (Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 1) {
        RemoveConnectMicCamera(userId, true);
    }
    // FinishRoomShared is queued with TASK_EXEC_ALWAYS rather than run on the calling thread.
    AddObsTask([] { YqPreviewLogic::GetInstance()->FinishRoomShared(true); }, "SelfQuitLiveSuccessCallback",
               YqCommonDef::TASK_EXEC_ALWAYS);
    YQ_LOG_INFO("end");
}

void YqConnectMic::OthersQuitLiveSuccessCallback(const std::string &userId, Role role) {
    YQ_LOG_INFO("<<<[ConnectMic] OthersQuitLiveSuccessCallback dest_user_id = %s, dest_user_type = %d", userId.c_str(),
                static_cast<int>(role));
    // The removal runs after the message, whatever the send returned.
    StopOtherConnectMic(userId, role);
    RemoveConnectMicCamera(userId, true);
    YQ_LOG_INFO("end");
}

bool YqConnectMic::StartConnectMic(const std::string &userId, bool addTask) {
    YQ_LOG_INFO("<<<[ConnectMic] StartConnectMic dest_user_id = %s, add_task = %d", userId.c_str(), addTask ? 1 : 0);
    YqRoomLogic *room = m_pRoomLogic;
    // Needs both an attached view and a room logic; with either one missing, nothing is done and
    // false is returned.
    if (m_pRoomView.load() == nullptr || room == nullptr) {
        return false;
    }
    // The own id only asks the room logic to join live and returns before the speaker check; the
    // steps below are for another user's stream.
    if (userId == OwnUserId()) {
        room->TakeTeacherJoinLive(REQUEST_JOIN_LIVE_DEFAULT);
        YQ_LOG_INFO("end");
        return true;
    }
    // The remote big stream is shown and unmuted, and its render callback is set, before its
    // camera goes into the shared scene.
    room->StartRemoteView(userId, YQ_VIDEO_STREAM_BIG, nullptr);
    room->MuteRemoteAudio(userId, false);
    room->SetRemoteVideoRenderCallback(userId, 3, 1);
    // With addTask set, the scene change is queued on the business manager; with false, it runs on
    // the calling thread.
    if (addTask) {
        AddObsTask([userId] { YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(userId, false); },
                   "添加连麦摄像头源", YqCommonDef::TASK_EXEC_ALWAYS);
    } else {
        YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(userId, false);
    }
    // Every other user put on stage triggers the speaker volume check.
    SpeakerCheck();
    YQ_LOG_INFO("end");
    return true;
}

void YqConnectMic::SpeakerCheck() {
    // Without an RTC instance the check is skipped and the tip flag stays set, so a later call can
    // still show the tip.
    IYqRtc *rtc = PeekRtcInstance();
    if (rtc == nullptr) {
        YQ_LOG_INFO("<<<[ConnectMic] no RTC instance, speaker volume not checked");
        return;
    }
    const unsigned volume = rtc->GetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER);
    IYqRoom *view = m_pRoomView;
    // A nonzero volume or a missing view leaves the flag untouched.
    if (view == nullptr || volume != 0) {
        return;
    }
    // Once per process: the first remote camera put on stage while the speaker is silent.
    bool expected = true;
    // The compare-exchange lets only the first caller that finds the flag true show the toast,
    // even when two threads race.
    if (m_bSpeakerVolumeTip.compare_exchange_strong(expected, false)) {
        view->ShowToastStrongMsg(1, Text("YqToast.SpeakerVolumeTooLow"), false, 3000, QString(), nullptr);
    }
}

void YqConnectMic::RemoveConnectMicCamera(const std::string &userId, bool addTask) {
    YQ_LOG_INFO("<<<[ConnectMic] RemoveConnectMicCamera dest_user_id = %s, add_task = %d", userId.c_str(),
                addTask ? 1 : 0);
    YqRoomLogic *room = m_pRoomLogic;
    // Without a room logic nothing is removed and the mic permission stays as it was.
    if (room == nullptr) {
        YQ_LOG_INFO("m_pRoomLogic is nullptr...");
        return;
    }
    // Every scene-source removal below goes through this helper: it is queued with
    // TASK_EXEC_ROOM_ENTERED when addTask is set, otherwise it runs now.
    const auto remove = [addTask](const char *name, std::function<void()> body) {
        if (addTask) {
            AddObsTask(std::move(body), name, YqCommonDef::TASK_EXEC_ROOM_ENTERED);
        } else {
            body();
        }
    };
    // The own role picks the branch. Role 2 removes the user's source, stops and mutes its stream,
    // and sets idle. Role 1 with the own id removes only the own source and sets idle. Role 1 with
    // another id stops that user's stream but leaves idle false. Any other role reaches only the
    // permission call.
    const int role = room->GetPermission().eRole;
    bool idle = false;
    if (role == 2) {
        remove("删除连麦摄像头源",
               [userId] { YqPreviewLogic::GetInstance()->RemoveCameraSourceFromSharedScene(userId, false); });
        room->StopRemoteView(userId, YQ_VIDEO_STREAM_BIG);
        room->MuteRemoteAudio(userId, true);
        idle = true;
    } else if (role == 1 && userId == OwnUserId()) {
        // The own id is read when the task runs.
        remove("删除自己的连麦摄像头源",
               [] { YqPreviewLogic::GetInstance()->RemoveCameraSourceFromSharedScene(OwnUserId(), true); });
        idle = true;
    } else if (role == 1) {
        remove("删除其他人的连麦摄像头源",
               [userId] { YqPreviewLogic::GetInstance()->RemoveCameraSourceFromSharedScene(userId, false); });
        room->StopRemoteView(userId, YQ_VIDEO_STREAM_BIG);
        room->MuteRemoteAudio(userId, true);
    }
    // ModifyPermission is called in every branch, but it sets eMic to 1 only when idle was set;
    // otherwise the lambda leaves the permission unchanged.
    room->ModifyPermission(
        [idle](YqPermission &p) {
            if (idle) {
                p.eMic = 1;
            }
        },
        true);
    YQ_LOG_INFO("end");
}

// ---- Join-live answer ----

void YqConnectMic::onJoinLiveV2(int ret, int callSource) {
    YQ_LOG_INFO("<<<[ConnectMic] onJoinLiveV2 ret = %d, call_source = %d", ret, callSource);
    // Only answers with call source 0 are handled; any other source returns before the permission
    // or the view is touched.
    if (callSource != 0) {
        return;
    }
    YqRoomLogic *room = m_pRoomLogic;
    IYqRoom *view = m_pRoomView;
    // For example, ret = 30 sets eMic to 1 and shows the full-stage tip, while ret = 1 or any
    // other nonzero code sets it to 1 and shows the generic retry text.
    if (ret != 0) {
        // Only an accepted entry puts this teacher on stage: 1 is a transfer
        // error, 30 a full stage, every other code a refusal.
        if (room != nullptr) {
            room->ModifyPermission([](YqPermission &p) { p.eMic = 1; }, true);
        }
        if (view != nullptr) {
            view->ShowToast(TOAST_TYPE_FAILURE,
                            Text(ret == 30 ? "YqCommon.ConnectMicUserFullTips" : "YqToast.OperationFailedTryAgain"),
                            false);
        }
        if (ret == 30) {
            YQ_LOG_INFO("连麦人数已满，不处理...");
        }
        return;
    }
    if (room != nullptr) {
        // Success sets eMic to 3 and queues the own camera plus a relayout with
        // TASK_EXEC_ROOM_ENTERED; the toast is shown at once, before that task runs.
        room->ModifyPermission([](YqPermission &p) { p.eMic = 3; }, true);
    }
    AddObsTask(
        [] {
            YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
            // The own id is read when the task runs, not when it is queued.
            preview->AddCameraSourceToSharedScene(OwnUserId(), true);
            preview->UpdateRemoteSharedStateLayout(false, false);
        },
        "添加连麦摄像头源", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    if (view != nullptr) {
        view->ShowToast(TOAST_TYPE_INFO, Text("YqConnectMic.YouAreOnConnectMic"), false);
    }
}
