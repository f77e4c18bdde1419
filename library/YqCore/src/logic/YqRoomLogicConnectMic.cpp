/*
 * Builds the connect-mic picture when the room opens. It reads the cached connect-mic users and
 * the room settings, then decides whose camera source goes into the shared scene (OBS queue) and
 * whose remote stream is started and unmuted (RTC queue). The shown users are collected by sort
 * key, and a reorder task is posted to the OBS queue after their camera tasks. The other methods
 * answer stage questions: whether a connect-mic request is pending, and whether a non-round-table
 * take-over may go ahead.
 */
#include "YqRoomLogic.h"

#include "Cache.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqPreviewLogic.h"

#include <map>

namespace {

// The task keeps copies of userId and local, since it runs later on the OBS queue.
void AddCameraTask(const std::string &userId, bool local, const char *name) {
    YqBusinessManager::GetInstance()->AddOBSExecuteTask(
        [userId, local] { YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(userId, local); }, name,
        YqCommonDef::TASK_EXEC_ALWAYS);
}

void AddRemoteStreamTask(const std::string &userId) {
    YqBusinessManager::GetInstance()->AddRtcExecuteTask(
        [userId] {
            // The instance is looked up when the task runs, so the task does nothing if the room
            // logic has been destroyed meanwhile.
            if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                room->StartRemoteView(userId, YQ_VIDEO_STREAM_BIG, nullptr);
                room->MuteRemoteAudio(userId, false);
                room->SetRemoteVideoRenderCallback(userId, 3, 1);
            }
        },
        "RoomInitConnectMicDisplay", YqCommonDef::TASK_EXEC_ALWAYS);
}

} // namespace

void YqRoomLogic::InitConnectMicDisplay() {
    YQ_LOG_INFO("<<< [直播间业务] 初始化连麦布局开始");
    const YqConnectMicUserMap users = YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache();
    // An empty list posts no tasks at all, not even the reorder.
    if (users.empty()) {
        YQ_LOG_ERROR("<<< [直播间业务] 用户列表为0，直接返回");
        return;
    }
    Cache *cache = Cache::GetInstance();
    const int roundTable = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn");
    const std::string own = cache->GetString("YqRoomConfigCache.strUserId");
    const auto self = users.find(own);
    // Without a round table, nothing is laid out when the own user is listed but not on stage. If
    // the own user is missing from the list, layout goes on.
    if (roundTable == 0 && self != users.end() && self->second.nOnStage != 1) {
        return;
    }
    std::map<int, YqConnectMicUser> ordered;
    if (roundTable == 1 && !cache->GetBool("YqRoomConfigCache.bIsMainTeacher")) {
        const std::string mainId = cache->GetString("YqRoomConfigCache.strMainTeacherUserId");
        const auto main = users.find(mainId);
        // A round-table teacher other than the main one shows on-stage users only while the main
        // teacher is on stage.
        if (main != users.end() && main->second.nOnStage == 1) {
            YQ_LOG_INFO("Round Tab Main Teacher Onstage");
            for (const auto &entry : users) {
                const YqConnectMicUser &user = entry.second;
                if (user.nOnStage != 1) {
                    continue;
                }
                if (entry.first == own) {
                    AddCameraTask(entry.first, true, "添加本地摄像头");
                } else {
                    AddCameraTask(entry.first, false, "添加远端摄像头源");
                    AddRemoteStreamTask(entry.first);
                }
                // Entries are keyed by nSort, so of two users with the same nSort, only the one
                // visited later stays in the reorder list, though both got camera tasks.
                ordered[user.nSort] = user;
            }
        } else {
            YQ_LOG_INFO("Round Tab Main Teacher Is Not Onstage...");
            // Only the main teacher's audio is unmuted here; with no users collected, the reorder
            // task gets an empty list.
            YqBusinessManager::GetInstance()->AddRtcExecuteTask(
                [mainId] {
                    if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                        room->MuteRemoteAudio(mainId, false);
                    }
                },
                "RoomInitConnectMicDisplay", YqCommonDef::TASK_EXEC_ALWAYS);
        }
    } else {
        for (const auto &entry : users) {
            const YqConnectMicUser &user = entry.second;
            if (entry.first == own) {
                // In this branch, the own camera is added whatever the own user's nOnStage value.
                AddCameraTask(entry.first, true, "添加本地摄像头");
            } else if (user.nOnStage == 1) {
                AddCameraTask(entry.first, false, "添加其他人摄像头源");
                AddRemoteStreamTask(entry.first);
            } else {
                continue;
            }
            ordered[user.nSort] = user;
        }
    }
    std::vector<YqConnectMicUser> inOrder;
    // The map yields sort keys in ascending order; for example, sorts 3, 1, 2 become 1, 2, 3.
    for (const auto &entry : ordered) {
        inOrder.push_back(entry.second);
    }
    YqBusinessManager::GetInstance()->AddOBSExecuteTask(
        [inOrder] { YqPreviewLogic::GetInstance()->ReorderLinkMicItem(inOrder); }, "按台上连麦顺序重排序",
        YqCommonDef::TASK_EXEC_ALWAYS);
    YQ_LOG_INFO("<<< [直播间业务] 初始化连麦布局结束");
}

bool YqRoomLogic::CheckIsRequestingConnectMic() {
    // An eMic value of 2 means a request is pending.
    const bool requesting = GetPermission().eMic == 2;
    if (requesting) {
        YQ_LOG_INFO("<<< [直播间业务] 检测正在申请连麦[状态: 是]");
    } else {
        YQ_LOG_INFO("<<< [直播间业务] 检测正在申请连麦[状态: 否]");
    }
    return requesting;
}

bool YqRoomLogic::NoRoundTableTickTeacher() {
    YQ_LOG_INFO("<<< [直播间业务] 非圆桌顶播开始");
    // With a round table on, the take-over is allowed without asking the backend.
    if (Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn") != 0) {
        return true;
    }
    // The take-over goes ahead only when the backend allows it.
    bool canRush = false;
    // The result is false when the backend call fails or when the backend refuses.
    const bool ok = YqBackend::GetInstance()->GetCanRushStartLive(canRush) && canRush;
    YQ_LOG_INFO("<<< [直播间业务] 非圆桌顶播结束[%s]", ok ? "成功" : "失败");
    return ok;
}

bool YqRoomLogic::CheckSideBarInitialization() {
    return true;
}
