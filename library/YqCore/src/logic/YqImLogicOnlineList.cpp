/*
 * Keeps this client's connect-mic and stage state in step with the server's user list.
 * UpdateOnlineList snapshots the cached list, fetches a new one, and then takes one of three
 * paths. If this client has dropped, it handles the disconnect. If the users are unchanged, it
 * queues a layout check. Otherwise it turns the on-stage differences into change records, which
 * UpdateConnectMicList hands by type to the stage, device, name and disconnect handlers. A timer
 * callback queues a fixed list-update message unless a real update has claimed that tick.
 * Round-table mode, the main-teacher flag and the own user id are read from Cache on every call,
 * so they are never stale.
 */
#include "YqImLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqConnectMic.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsLogic.h"
#include "YqOnlineList.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <Poco/Util/TimerTask.h>

// The fixed message is one custom element with empty data, desc "updateOnlineListCycle" and ext
// "sync-operation". The timer queues it in place of a real list update.
const char *const YqImLogic::kSimulatedOnlineListMsg =
    R"([{"message_elem_array":[{"custom_elem_data":"[]","custom_elem_desc":"updateOnlineListCycle","custom_elem_ext":"sync-operation"}]}])";

namespace {

std::string OwnUserId() {
    return Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
}

int RoundTable() {
    return Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsRoundTableOn");
}

bool IsMainTeacher() {
    return Cache::GetInstance()->GetBool("YqRoomConfigCache.bIsMainTeacher");
}

// When YqBusinessManager has no instance, the task is dropped without running or being logged.
void AddObsTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask(std::move(task), name, type);
    }
}

// The camera name of a user's overlay follows the stage list.
void RefreshCameraName(const std::string &userId, bool local) {
    // The ids and flag are captured by value because the task runs later on the OBS queue, after
    // the caller's strings may be gone.
    AddObsTask([userId, local] { YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, local, true); },
               "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
}

} // namespace

void YqImLogic::UpdateOnlineListTimeOut(Poco::Util::TimerTask &task) {
    // Once the list is stopped, the timer task is cancelled from inside its own callback, so no
    // later tick fires.
    if (m_bOnlineListStopped) {
        task.cancel();
        return;
    }
    bool real = true;
    // A true flag means a real update already covered this period. The exchange clears the flag in
    // the same atomic step, so only this one tick is skipped. The next tick sends again unless the
    // flag is set once more.
    if (m_bUpdateOnlineList.compare_exchange_strong(real, false)) {
        YQ_LOG_INFO(">>> 阻拦 - 模拟发送IM");
        return;
    }
    YQ_LOG_INFO(">>> 模拟发送IM");
    QueueMessage(kSimulatedOnlineListMsg, true);
}

void YqImLogic::CancelOnlineListTasks() {
    StopUpdateConnectList();
}

bool YqImLogic::UpdateOnlineList() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    // Returns false both when there is no room and when the room is not entered, so callers cannot
    // tell these two cases apart.
    if (room == nullptr || !room->GetEnterRoomFlag()) {
        YQ_LOG_WARN("当前不在直播间，不处理...");
        return false;
    }
    YQ_LOG_INFO(">>> 刷新列表开始");
    YqLiveRoomCache *cache = YqLiveRoomCache::GetInstance();
    // The old list must be copied before the fetch, because the fetch overwrites the same cache
    // that supplies the new list.
    const YqConnectMicUserMap oldUsers = cache->GetConnectMicUserListCache();
    m_listLookup.FetchStarted(std::chrono::steady_clock::now());
    // When the synchronous request fails, the backend request is used as a fallback, and the cache
    // is then read regardless of which call filled it.
    if (!YqNetworkManager::GetInstance()->GetConnectMicUserListSync()) {
        YQ_LOG_ERROR(">>> HV 请求连麦用户列表接口失败.");
        YqBackend::GetInstance()->GetConnectMicUserList();
    }
    const YqConnectMicUserMap newUsers = cache->GetConnectMicUserListCache();
    std::vector<YqConnectMicUser> changes;
    // A self-disconnect ends the refresh with false after its change is applied, so no stage diff
    // or enter/leave notice is made.
    if (IsSelfDisconnected(newUsers, changes)) {
        UpdateConnectMicList(changes);
        return false;
    }
    // Even when the users are unchanged, the preview may differ from the cache, so
    // UpdateConnectMicLayout is queued to reconcile the UI.
    if (YqOnlineList::SameUsers(oldUsers, newUsers)) {
        AddObsTask([this] { UpdateConnectMicLayout(); }, "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
        return true;
    }
    const YqConnectMicUserMap oldOnStage = YqOnlineList::OnStage(oldUsers);
    const YqConnectMicUserMap newOnStage = YqOnlineList::OnStage(newUsers);
    YqOnlineList::GetOnStageUserChangeList(oldOnStage, newOnStage, OwnUserId(), changes);
    if (changes.empty()) {
        YQ_LOG_INFO(">>> 用户变更列表为空，不更新");
        return true;
    }
    YQ_LOG_INFO(">>> 变更用户数据开始");
    for (const YqConnectMicUser &user : changes) {
        YQ_LOG_INFO(">>> 变更用户昵称=%s, userid=%s，onStage=%d，nUserChangeType=%d.", user.strUserName.c_str(),
                    user.strUserId.c_str(), user.nOnStage, user.nType);
    }
    YQ_LOG_INFO(">>> 变更用户数据结束");
    UpdateConnectMicList(changes);
    NotifyUserEnterOrLeaveRoom(oldOnStage, newOnStage);
    YQ_LOG_INFO(">>> 刷新列表结束");
    return true;
}

bool YqImLogic::IsSelfDisconnected(const YqConnectMicUserMap &users, std::vector<YqConnectMicUser> &changes) {
    // m_bIsOnline goes through a local copy, so the helper can update the online state and it is
    // written back whether or not a drop is reported.
    bool online = m_bIsOnline;
    const std::string own = OwnUserId();
    const bool dropped = YqOnlineList::IsSelfDisconnected(users, own, changes, online);
    m_bIsOnline = online;
    if (dropped) {
        // This log reads changes.back(), so a true result depends on the helper having appended
        // the disconnect entry.
        YQ_LOG_ERROR("===>>> Self disconnected strUserId: %s, state: %d", own.c_str(), changes.back().nState);
    }
    return dropped;
}

void YqImLogic::UpdateConnectMicList(std::vector<YqConnectMicUser> &changes) {
    const std::string own = OwnUserId();
    for (const YqConnectMicUser &user : changes) {
        IYqRoom *view = m_pRoomView;
        switch (user.nType) {
        case USER_CHANGE_TYPE_ON_STAGE:
            ApplyOnStage(user, view);
            break;
        case USER_CHANGE_TYPE_OFF_STAGE:
            ApplyOffStage(user, view);
            break;
        case USER_CHANGE_TYPE_USERS_SORT:
            if (RoundTable() == 1 && !IsMainTeacher()) {
                // The task gets a copy of the whole change list, not just this entry, and only
                // round-table clients that are not the main teacher reorder the preview.
                const std::vector<YqConnectMicUser> list = changes;
                AddObsTask([list] { YqPreviewLogic::GetInstance()->ReorderLinkMicItem(list); },
                           "USER_CHANGE_TYPE_USERS_SORT", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
            }
            break;
        case USER_CHANGE_TYPE_CAMERA_SWITCH:
            // Camera and mic switches for this client's own id are skipped. Only remote users'
            // preview states are switched.
            if (user.strUserId != own) {
                const bool on = user.nCameraOn != 0;
                const std::string id = user.strUserId;
                AddObsTask([on, id] { YqPreviewLogic::GetInstance()->SwitchRemoteCameraState(on, id); },
                           "USER_CHANGE_TYPE_CAMERA_SWITCH", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
            }
            break;
        case USER_CHANGE_TYPE_MIC_SWITCH:
            if (user.strUserId != own) {
                const bool on = user.nMicOn != 0;
                const std::string id = user.strUserId;
                AddObsTask([on, id] { YqPreviewLogic::GetInstance()->SwitchRemoteMicState(on, id); },
                           "USER_CHANGE_TYPE_MIC_SWITCH", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
            }
            break;
        case USER_CHANGE_TYPE_SELF_DISCONNECT:
            ApplySelfDisconnect(view);
            break;
        case USER_CHANGE_TYPE_NAME_CHANGE:
            RefreshCameraName(user.strUserId, user.strUserId == own);
            break;
        default:
            break;
        }
    }
}

void YqImLogic::ApplyOnStage(const YqConnectMicUser &user, IYqRoom *view) {
    YqConnectMic *connectMic = YqConnectMic::GetInstance();
    // When round table is on, every on-stage user is connected and shown. When it is off, only a
    // user with nUserType 0 and nRoleType 2 is connected, and only on the main teacher's client.
    if (RoundTable() != 0) {
        YQ_LOG_INFO(">>> 用户 %s 上台（连麦）, userid = %s", user.strUserName.c_str(), user.strUserId.c_str());
        YqRoomLogic *room = m_pRoomLogic;
        // A user with nRoleType 0 coming on stage sets eStage to 2 before the connection starts.
        if (user.nRoleType == 0 && room != nullptr) {
            room->ModifyPermission([](YqPermission &p) { p.eStage = 2; }, false);
        }
        connectMic->StartConnectMic(user.strUserId, true);
        if (view != nullptr) {
            view->UpdateUserOnStage(user.strUserId, user.strUserName);
        }
    } else if (user.nUserType == 0 && user.nRoleType == 2 && IsMainTeacher()) {
        YQ_LOG_INFO(">>> 用户 %s 上台（连麦）, userid = %s", user.strUserName.c_str(), user.strUserId.c_str());
        connectMic->StartConnectMic(user.strUserId, true);
    } else {
        YQ_LOG_INFO(">>> 非圆桌其他用户 %s 上台, userid = %s", user.strUserName.c_str(), user.strUserId.c_str());
    }
}

void YqImLogic::ApplyOffStage(const YqConnectMicUser &user, IYqRoom *view) {
    YqRoomLogic *room = m_pRoomLogic;
    const int roundTable = RoundTable();
    // Without a round table, a user with nUserType 0 whose role is not 2 keeps its camera. The
    // no-op edit only reapplies permissions, and only when both the view and the room exist.
    if (roundTable == 0 && user.nUserType == 0 && user.nRoleType != 2) {
        YQ_LOG_INFO(">>> 非圆桌其他用户 %s 下台, userid = %s", user.strUserName.c_str(), user.strUserId.c_str());
        if (view != nullptr && room != nullptr) {
            room->ModifyPermission([](YqPermission &) {}, true);
        }
        return;
    }
    YQ_LOG_INFO(">>> 用户 %s 下台（结束连麦）, userid = %s", user.strUserName.c_str(), user.strUserId.c_str());
    // Example: with round table 1 and a leaving user of role 0, eStage becomes 3. Any other leaver
    // still triggers the permission call, but the edit does nothing.
    const bool mainLeft = roundTable != 0 && user.nRoleType == 0;
    if (mainLeft) {
        YQ_LOG_INFO("Round Table Main Teacher Down Stage.");
    }
    if (room != nullptr) {
        room->ModifyPermission(
            [mainLeft](YqPermission &p) {
                if (mainLeft) {
                    p.eStage = 3;
                }
            },
            true);
    }
    YqConnectMic::GetInstance()->RemoveConnectMicCamera(user.strUserId, true);
    if (view != nullptr) {
        view->UpdateUserOffStage(user.strUserId, user.strUserName);
    }
}

void YqImLogic::ApplySelfDisconnect(IYqRoom *view) {
    // List updates are stopped before the view check, so a drop always ends the refreshes even
    // when there is no view to show the message.
    CancelOnlineListTasks();
    if (view == nullptr) {
        return;
    }
    YQ_LOG_INFO("自己掉线处理开始");
    YqTextLookup *text = YqTextLookup::GetInstance();
    view->ShowSelfLeaveRoom(text->Str("YqHttpMsg.SelfLeaveRoom.Title"), text->Str("YqHttpMsg.SelfLeaveRoom.Desc"));
    YqUtils::ALiveLinkReport("startLive:messagebox", "message_box_net_failure",
                             {{"error", "Network connection failed."}}, "");
    YQ_LOG_INFO("自己掉线处理结束");
}

void YqImLogic::NotifyUserEnterOrLeaveRoom(const YqConnectMicUserMap &oldOnStage,
                                           const YqConnectMicUserMap &newOnStage) {
    const int roundTable = RoundTable();
    // Round table 0 only refreshes the live display. Values other than 0 and 1 return with no
    // notice.
    if (roundTable == 0) {
        // Without a round table the view shows whether the other teacher is live.
        if (YqRoomLogic *room = m_pRoomLogic) {
            room->UpdateNoRoundTableTeacherLiving();
        }
        return;
    }
    if (roundTable != 1) {
        return;
    }
    const std::string mainId = Cache::GetInstance()->GetString("YqRoomConfigCache.strMainTeacherUserId");
    YqRoomLogic *room = m_pRoomLogic;
    // Only ids present in the new map and absent from the old one count as entering. The second
    // loop finds leavers the same way in reverse.
    for (const auto &entry : newOnStage) {
        if (oldOnStage.count(entry.first) != 0) {
            continue;
        }
        // The main teacher's client only logs arrivals. On other clients, only the main teacher's
        // arrival changes state: the camera name, eStage 2 and unmuting that teacher's remote
        // audio.
        if (IsMainTeacher()) {
            YQ_LOG_INFO("[%s] Enter Room.", entry.first.c_str());
        } else if (entry.first == mainId) {
            YQ_LOG_INFO("Round Tabel Main Teacher Enter Room.");
            RefreshCameraName(mainId, false);
            if (room != nullptr) {
                room->ModifyPermission([](YqPermission &p) { p.eStage = 2; }, true);
                room->MuteRemoteAudio(mainId, false);
            }
        }
    }
    for (const auto &entry : oldOnStage) {
        if (newOnStage.count(entry.first) != 0) {
            continue;
        }
        if (IsMainTeacher()) {
            YQ_LOG_INFO("[%s] Leave Room.", entry.first.c_str());
        } else if (entry.first == mainId) {
            YQ_LOG_INFO("Round Tabel Main Teacher Leave Room.");
            RefreshCameraName(mainId, false);
            if (room != nullptr) {
                room->ModifyPermission([](YqPermission &p) { p.eStage = 3; }, true);
            }
            YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
            YqCommonDef::_ROOM_SHARED_CACHE shared = preview->GetRoomSharedState();
            // A shared state of 2 is reset to 0 before the share is finished. The finish task uses
            // TASK_EXEC_ALWAYS, unlike the room-entered tasks elsewhere.
            if (shared.sharedState == 2) {
                shared.sharedState = 0;
                preview->SetRoomSharedState(shared);
            }
            AddObsTask([] { YqPreviewLogic::GetInstance()->FinishRoomShared(true); }, "主讲人退房，结束直播间共享",
                       YqCommonDef::TASK_EXEC_ALWAYS);
        }
    }
}

void YqImLogic::UpdateConnectMicLayout() {
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    const auto layout = preview->GetLinkMicLayoutList();
    const YqConnectingMicUserList connecting = YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache();
    // The comparison is element by element, so the same users in a different order still count as
    // changed and go on to the reorder below.
    if (layout.size() == connecting.size() && std::equal(layout.begin(), layout.end(), connecting.begin())) {
        YQ_LOG_INFO(">>> 用户数据列表没有变更，不更新");
        return;
    }
    if (RoundTable() == 0) {
        const auto own = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(OwnUserId());
        // If the own user is not in the list, the pointer is null and the update goes ahead.
        if (own != nullptr && own->nOnStage == 0) {
            YQ_LOG_INFO(">>> 非圆桌且本地未上台，不更新");
            return;
        }
    }
    YQ_LOG_INFO(">>> 用户数据列表没有变更，但UI不一致，更新UI");
    YqConnectMic *connectMic = YqConnectMic::GetInstance();
    const auto has = [](const auto &list, const std::string &id) {
        return std::any_of(list.begin(), list.end(), [&](const auto &item) { return item.first == id; });
    };
    // Example: layout [A,B] and connecting [B,C]. A is removed, C is started, the names of B and C
    // are refreshed, and the preview is reordered to [B,C].
    for (const auto &item : layout) {
        if (!has(connecting, item.first)) {
            YQ_LOG_INFO("新列表不存在[%s]，把该用户移除连麦下台", item.first.c_str());
            connectMic->RemoveConnectMicCamera(item.first, false);
        }
    }
    for (const auto &item : connecting) {
        if (!has(layout, item.first)) {
            YQ_LOG_INFO("旧连麦列表不存在[%s]，把该用户连麦上台", item.first.c_str());
            connectMic->StartConnectMic(item.first, false);
        }
        YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(item.first, item.second.bIsSelf, true);
    }
    preview->ReorderLinkMicItem(connecting);
}

void YqImLogic::UpdateNoRoundTableTeacherLiving(int living) {
    Cache *cache = Cache::GetInstance();
    // Example: a stored push state of 1 and a living value of 1 return at once. Only a different
    // value is stored and triggers the room refresh.
    if (living == cache->GetInt("YqRoomConfigCache.nPushState")) {
        return;
    }
    cache->Set("YqRoomConfigCache.nPushState", living);
    if (YqRoomLogic *room = m_pRoomLogic) {
        room->UpdateNoRoundTableTeacherLiving();
    }
}
