// The hand-over of rooms without the round table: one teacher live at a
// time, the stage taken, handed on and left, and the own camera item shown
// only where the layout and the capture allow it.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "IYqRtc.h"
#include "YqImLogic.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"

namespace {

bool RoundTableOn() {
    return Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 1;
}

std::string OwnUserId() {
    return Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
}

} // namespace

// With the round table on, it reports success and does nothing. Otherwise an own entry already on
// stage counts as success. Failing that, room logic's TakeTeacherJoinLive decides, and with no
// room logic the answer is false.
bool YqPreviewLogic::NoRoundTableTakeTeacherJoinLive(YqRequestJionLiveType callSource) {
    YQ_LOG_INFO("<<< [Course] teacherJoinLiveStart. callSource = %d", int(callSource));
    if (RoundTableOn()) {
        YQ_LOG_INFO("[Course] teacherJoinLiveFinish. bRet = true");
        return true;
    }
    bool result = false;
    // Null when the own id is missing from the connect-mic list; the call then falls through to
    // room logic.
    const auto self = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(OwnUserId());
    if (self != nullptr && self->nOnStage == 1) {
        result = true;
    } else if (YqRoomLogic *room = RoomLogic()) {
        result = room->TakeTeacherJoinLive(callSource);
    }
    YQ_LOG_INFO("[Course] teacherJoinLiveFinish. bRet = %s", result ? "true" : "false");
    return result;
}

// Always true: it only sends the tick message and does not wait for any answer.
bool YqPreviewLogic::NoRoundTableTickTeacher() {
    YQ_LOG_INFO("start...");
    SendTickRemoteTeacherIM();
    YQ_LOG_INFO("end...");
    return true;
}

// Sent to the group conversation, carrying the sender's id, nickname and avatar from the room
// config cache.
void YqPreviewLogic::SendTickRemoteTeacherIM() {
    YQ_LOG_INFO("start...");
    Cache *cache = Cache::GetInstance();
    YqIMCustomMsgData_t data;
    data.strFromUserId = OwnUserId();
    data.strFromUserName = cache->GetString("YqRoomConfigCache.strWxNickname");
    data.strFromUserAvatar = cache->GetString("YqRoomConfigCache.strWxAvatar");
    YqImLogic::GetInstance()->SendTextImMsg(IM_SEND_MSG_TYPE_TICK_TEACHER, data, IM_CONV_TYPE_GROUP);
    YQ_LOG_INFO("end...");
}

// Always returns true, whatever the request does. With the round table on, nothing is sent;
// otherwise the quit request, with the own id as user and target, goes out only when nPushState is
// not 1.
bool YqPreviewLogic::NoRoundTableTeacherQuiltLive() {
    if (RoundTableOn()) {
        return true;
    }
    YQ_LOG_INFO("start...");
    if (Cache::GetInstance()->GetInt("YqRoomConfigCache.nPushState") != 1) {
        const std::string self = OwnUserId();
        YqNetworkManager::GetInstance()->QuitLiveV2(self, self, YqCommonDef::USER_ROLE_TEACHER, std::string());
    }
    YQ_LOG_INFO("end...");
    return true;
}

// Answers whether another teacher holds the stage and, if so, writes that teacher's name into
// sharedUserName. When none is found, or that teacher is missing from the connect-mic list, the
// name stays as passed in.
bool YqPreviewLogic::KickOhterTeacherOnStageShared(bool bRoundTable, std::string &sharedUserName) {
    YQ_LOG_INFO("<<< [Shared] RoundTable = %d, SharedUserName = %s", bRoundTable ? 1 : 0, sharedUserName.c_str());
    const std::string me = OwnUserId();
    YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
    bool answer = false;
    std::string other;
    if (bRoundTable) {
        const YqCommonDef::_ROOM_SHARED_CACHE state = GetRoomSharedState();
        // Example: shared state 2 held by "B" while the own id is "A" gives true, with B as the
        // other teacher; state 2 held by A gives false.
        answer = state.sharedState == 2 && state.strSharedUserId != me;
        other = state.strSharedUserId;
    } else {
        // The map's own order decides which teacher is named.
        const YqConnectMicUserMap users = roomCache->GetConnectMicUserListCache();
        for (const auto &entry : users) {
            const YqConnectMicUser &user = entry.second;
            // The own entry and users of role type 2 are skipped.
            if (entry.first != me && user.nOnStage == 1 && user.nRoleType != 2) {
                answer = true;
                other = entry.first;
                break;
            }
        }
    }
    if (answer) {
        const auto user = roomCache->GetConnectMicUserFromList(other);
        if (user != nullptr) {
            sharedUserName = user->strUserName;
        } else {
            YQ_LOG_WARN("<<< [Shared] micUserInfo is null");
        }
    }
    YQ_LOG_INFO("end...");
    return answer;
}

void YqPreviewLogic::UpdateNoRoundTableLocalCameraVisible() {
    YQ_LOG_INFO("start...");
    // Acts only when the flag reads exactly 0. Outside picture-in-picture the own camera item is
    // always shown; inside it, the item follows the local capture. A hidden item is also locked
    // and a shown one unlocked.
    if (Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0) {
        bool visible = true;
        if (GetSharedLayoutMode() == YqCommonDef::PIP_VIEW) {
            IYqRtc *rtc = PeekRtcInstance();
            if (rtc == nullptr) {
                YQ_LOG_WARN("No Round Table, no RTC instance, the local camera counts as stopped");
            }
            // Without RTC the item is hidden.
            visible = rtc != nullptr && rtc->IsLocalPreviewStarted();
        }
        if (std::shared_ptr<YqSceneManager> manager = GetSceneManager()) {
            manager->SetLocalCameraVisible(visible);
            manager->SetLocalCameraLocked(!visible);
            YQ_LOG_INFO("No Round Table, Set Local Camera = %s",
                        visible ? "Visible And UnLocked" : "Invisible And Locked");
        }
    }
    YQ_LOG_INFO("end...");
}
