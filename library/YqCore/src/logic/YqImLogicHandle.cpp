/*
 * Handles each message value the IM session receives. It classifies the value's first element,
 * judges every element of every message against the sender the server stamped on that message, and
 * acts on the first element only when that element is not refused. It also tells the caller which
 * part of the value may go on to the view. Sender rules come from YqImLogicSenderTable through a
 * roster of callbacks. A teacher check may fetch the stage list again, paced by m_listLookup, and
 * each refusal is counted in m_refusalLog. HandleImMsg dispatches by class to the view, the
 * connect-mic, preview and OBS singletons and the Cache. m_strSender holds the sender only while
 * one dispatch runs.
 */
#include "YqImLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBusinessManager.h"
#include "YqConfig.h"
#include "YqConnectMic.h"
#include "YqImLogicSenderTable.h"
#include "YqImMessage.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <QString>

#include <algorithm>

namespace {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// Read from the cache on every call, so a changed account id is seen by the next message.
std::string OwnUserId() {
    return CacheText("YqRoomConfigCache.strUserId");
}

std::string Text(const char *key) {
    return YqTextLookup::GetInstance()->Str(key);
}

// The sender as the IM server stamped it on the (first) message.
std::string SenderOf(const json11::Json &message) {
    // For an array only the first message's sender counts; an empty array yields an empty sender.
    if (message.is_array()) {
        return message.array_items().empty() ? std::string()
                                             : message.array_items().front()["message_sender"].string_value();
    }
    // json11 gives an empty string when the field is missing or not a string.
    return message["message_sender"].string_value();
}

// The platform's accounts from [Basic] "ImPlatformSenders" (comma list);
// an empty list trusts no one.
bool IsPlatformSender(const std::string &sender) {
    // Read and parsed on every call; a null config value is treated as an empty list.
    const char *text = YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "ImPlatformSenders");
    const std::vector<std::string> accounts = YqImLogicSenderTable::ParseAccounts(text != nullptr ? text : "");
    // An empty sender is rejected before the lookup, whatever the parsed list holds.
    return !sender.empty() && std::find(accounts.begin(), accounts.end(), sender) != accounts.end();
}

// Listed on the connect-mic list as main speaker (0) or teacher (1, assistants included).
bool IsListedTeacher(const YqConnectMicUser &user) {
    return user.nRoleType == 0 || user.nRoleType == 1;
}

void AddObsTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    // Without a business manager the task is dropped and nothing reports it.
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask(std::move(task), name, type);
    }
}

} // namespace

// Runs the full judging and handling with the current time as arrival; the view part and trimmed
// value are discarded, so only the room's own reactions take effect.
void YqImLogic::ParseImMsg(const json11::Json &message) {
    json11::Json trimmed;
    HandleReceived(message, false, Clock::now(), trimmed);
}

// Each message of a value carries the sender the IM server stamped on it,
// and each element is judged by its own class against that sender, all
// before anything is handled. The room acts on the first element; the view
// gets the value without the elements their senders may not send.
YqImLogic::ViewPart YqImLogic::HandleReceived(const json11::Json &value, bool local, Clock::time_point received,
                                              json11::Json &trimmed) {
    YqIMCustomMsgData_t data;
    bool updateOnlineList = false;
    // Fills data for the value's first element only, and may set updateOnlineList.
    const int type = YqImMessage::ClassifyImMsg(YqImMessage::ElementsOf(value), data, &updateOnlineList);
    // What this client queued itself needs no sender.
    const std::vector<YqImMessage::Place> refused =
        local ? std::vector<YqImMessage::Place>() : RefusedElements(value, type, data, received);
    // RefusedElements appends places in message order, then element order, so Place{0,0} can only
    // ever be at the front.
    const bool firstRefused = !refused.empty() && refused.front() == YqImMessage::Place{0, 0};
    // An unknown or refused first element gets no room reaction, but the value is still trimmed
    // for the view below.
    if (type != IM_RECV_MSG_TYPE_UNKNOWN && !firstRefused) {
        // Only set, never cleared here; the flag survives until its reader resets it.
        if (updateOnlineList) {
            m_bUpdateOnlineList = true;
        }
        // Set just around the dispatch so KICK_SUB_STREAM can capture it, and cleared after so a
        // later local message never inherits a sender.
        m_strSender = local ? std::string() : SenderOf(value);
        HandleImMsg(static_cast<IM_RECV_MSG_TYPE>(type), data);
        m_strSender.clear();
    }
    // Local values always land here, since nothing of theirs is judged.
    if (refused.empty()) {
        return ViewPart::Whole;
    }
    // Example: two messages where the second's only element is refused gives refused {{1,0}}, so
    // trimmed keeps the first message and the result is Trimmed; if every element was refused,
    // Without yields null and the view gets Nothing.
    trimmed = YqImMessage::Without(value, refused);
    return trimmed.is_null() ? ViewPart::Nothing : ViewPart::Trimmed;
}

// The places of the elements whose senders may not send them, in order.
std::vector<YqImMessage::Place> YqImLogic::RefusedElements(const json11::Json &value, int firstType,
                                                           const YqIMCustomMsgData_t &firstData,
                                                           Clock::time_point received) {
    std::vector<YqImMessage::Place> refused;
    YqImMessage::ForEachMessage(value, [&](size_t index, const json11::Json &message) {
        // Each message is judged against its own stamped sender, not the first message's sender.
        const std::string &sender = message["message_sender"].string_value();
        const auto judge = [&](size_t place, int type, const YqIMCustomMsgData_t &data) {
            // Unknown classes are never refused, so they reach the view untouched.
            if (type != IM_RECV_MSG_TYPE_UNKNOWN && !MaySend(type, sender, data, received)) {
                refused.push_back(YqImMessage::Place{index, place});
            }
        };
        const json11::Json::array &elements = YqImMessage::ElementArrayOf(message).array_items();
        for (size_t place = 0; place < elements.size(); ++place) {
            // The first element is classified already.
            if (index == 0 && place == 0) {
                judge(place, firstType, firstData);
                continue;
            }
            YqIMCustomMsgData_t data;
            judge(place, YqImMessage::ClassifyElement(elements[place], data), data);
        }
    });
    return refused;
}

bool YqImLogic::MaySend(int type, const std::string &sender, const YqIMCustomMsgData_t &data,
                        Clock::time_point received) {
    // Built per call; the teacher callback captures the message's arrival time so a stage-list
    // lookup is measured from when the message came in, not from when it is judged.
    YqImSenderRoster roster;
    roster.fnIsPlatform = IsPlatformSender;
    roster.fnIsRoomTeacher = [this, received](const std::string &id) { return IsRoomTeacher(id, received); };
    roster.fnMainTeacherId = [] { return CacheText("YqRoomConfigCache.strMainTeacherUserId"); };
    roster.fnOwnUserId = OwnUserId;
    if (YqImLogicSenderTable::IsAllowed(type, sender, data, roster)) {
        return true;
    }
    // Refusals are stamped with the judging time and written out later by WaitForMessages as their
    // counts come due.
    m_refusalLog.Refused(YqImLogicSenderTable::NameOf(type), sender, Clock::now());
    return false;
}

// The room's teachers: this client's own account and the main teacher of the
// room information, and the teachers and assistants of the stage list. A
// sender the cached list does not name (a teacher who just came in) is looked
// up in a list fetched after its message arrived, as an "updateOnlineList"
// would fetch and apply it.
bool YqImLogic::IsRoomTeacher(const std::string &userId, Clock::time_point received) {
    // An empty sender is never a teacher, and is rejected before any cached id is compared.
    if (userId.empty()) {
        return false;
    }
    if (userId == OwnUserId() || userId == CacheText("YqRoomConfigCache.strMainTeacherUserId")) {
        return true;
    }
    // The cached list is tried first; only a miss can lead to a blocking fetch.
    std::shared_ptr<const YqConnectMicUser> user = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(userId);
    if (user == nullptr) {
        user = LookUpInFreshList(userId, received);
    }
    // A user found on the list with any other role is not a teacher.
    return user != nullptr && IsListedTeacher(*user);
}

std::shared_ptr<const YqConnectMicUser> YqImLogic::LookUpInFreshList(const std::string &userId,
                                                                     Clock::time_point received) {
    YqLiveRoomCache *cache = YqLiveRoomCache::GetInstance();
    // The pacing interval is re-read from the config on every lookup.
    m_listLookup.SetIntervalMs(
        YqConfig::GetInstance()->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "ImListFetchIntervalMs"));
    // Loops only through Wait steps; Answered and Fetch both return.
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point until;
        switch (m_listLookup.Next(userId, received, now, until)) {
        case YqImListLookup::Step::Answered:
            // Answered reads whatever the cache holds now, without fetching.
            return cache->GetConnectMicUserFromList(userId);
        case YqImListLookup::Step::Fetch: {
            // UpdateOnlineList refreshes the cached list synchronously on this thread before the
            // cache is read again.
            UpdateOnlineList();
            std::shared_ptr<const YqConnectMicUser> user = cache->GetConnectMicUserFromList(userId);
            if (user == nullptr) {
                // The miss is reported with this step's time, so the lookup can pace later
                // requests for the same id.
                m_listLookup.Missed(userId, now);
            }
            return user;
        }
        case YqImListLookup::Step::Wait:
            // A session end during the wait counts as not found, so the sender is judged not a
            // teacher.
            if (!WaitWhileRunning(until)) {
                return nullptr;
            }
            break;
        }
    }
}

void YqImLogic::HandleImMsg(IM_RECV_MSG_TYPE type, const YqIMCustomMsgData_t &data) {
    // Loaded once so the whole dispatch uses one pointer; with no view attached every class is
    // dropped, including the cache-only ones.
    IYqRoom *view = m_pRoomView;
    if (view == nullptr) {
        return;
    }
    Cache *cache = Cache::GetInstance();
    YqConnectMic *connectMic = YqConnectMic::GetInstance();
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    // Looked up only by the classes aimed at one teacher: most messages are not.
    const auto targetSelf = [&data] { return data.strTargetUserId == OwnUserId(); };
    switch (type) {
    case IM_RECV_MSG_TYPE_REQUEST_JOIN_LIVE:
        // Only the main teacher sees join requests and their cancellation.
        if (cache->GetBool("YqRoomConfigCache.bIsMainTeacher")) {
            view->ShowConnectMicRequest(data, 1);
        }
        break;
    case IM_RECV_MSG_TYPE_APPLY_CANCELED:
        if (cache->GetBool("YqRoomConfigCache.bIsMainTeacher")) {
            view->CancelConnectMicRequest(data);
        }
        break;
    case IM_RECV_MSG_TYPE_INVITE_JOIN_LIVE:
        if (targetSelf()) {
            connectMic->StopRequestConnectMicTimer();
            view->ShowConnectMicInvite(data);
        }
        break;
    case IM_RECV_MSG_TYPE_CANCEL_INVITE:
        if (targetSelf()) {
            view->CancelConnectMicInvite(data);
        }
        break;
    case IM_RECV_MSG_TYPE_INVITE_QUIT_LIVE:
        if (targetSelf()) {
            // Ends this client's own connect-mic, because the target was just checked to be our
            // id.
            connectMic->EndConnectMic(data.strTargetUserId, YqCommonDef::USER_ROLE_TEACHER, false, "");
            view->ShowToastStrongMsg(1, Text("YqConnectMic.MainTeacherStopConnectMic"), true, 3000, QString(), nullptr);
            view->SetParfaitScene("RoomPage");
            view->CloseRegionalScreenWidget();
        }
        break;
    case IM_RECV_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE:
        if (targetSelf()) {
            connectMic->StopRequestConnectMicTimer();
            connectMic->StartConnectMic(data.strTargetUserId, true);
            view->SetParfaitScene("ConnectMic");
        }
        break;
    case IM_RECV_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE:
        if (targetSelf()) {
            connectMic->StopRequestConnectMicTimer();
            // Without attached room logic the permission is left unchanged.
            if (YqRoomLogic *room = m_pRoomLogic) {
                room->ModifyPermission([](YqPermission &p) { p.eMic = 1; }, true);
            }
        }
        break;
    case IM_RECV_MSG_TYPE_REMOVE_USER:
        // The same account signed in elsewhere: the sender is our id, but the request's union id
        // differs from this live room's.
        if (data.strFromUserId == OwnUserId() &&
            data.strRequestUnionId != YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId()) {
            YqRoomLogic *room = m_pRoomLogic;
            view->ShowSameAccountKicked(room != nullptr ? room->GetPermission() : YqPermission());
        }
        break;
    case IM_RECV_MSG_TYPE_AUTO_CONNECT_MIC_STATE_CHANGE:
        cache->Set("YqRoomConfigCache.bAutoConnectMicState", data.bAutoConnectMicState);
        break;
    case IM_RECV_MSG_TYPE_SWITCH_OTHERS_MIC:
        HandleSwitchOthers(view, data, true);
        break;
    case IM_RECV_MSG_TYPE_SWITCH_OTHERS_CAMERA:
        HandleSwitchOthers(view, data, false);
        break;
    case IM_RECV_MSG_TYPE_CONNECT_SUCCESS:
        UpdateOnlineList();
        view->UpdateUserOnStage(data.strFromUserId, data.strFromUserName);
        break;
    case IM_RECV_MSG_TYPE_APPLY_CONNECT: {
        const int roundTable = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn");
        // Example: nIsRoundTableOn 1 shows the request to everyone, 0 only to the main teacher,
        // and any other value to no one.
        if (roundTable == 1 || (roundTable == 0 && cache->GetBool("YqRoomConfigCache.bIsMainTeacher"))) {
            view->ShowConnectMicRequest(data, 2);
        }
        break;
    }
    case IM_RECV_MSG_TYPE_CANCEL_APPLY:
        view->CancelConnectMicRequest(data);
        break;
    case IM_RECV_MSG_TYPE_START_LIVE:
        YQ_LOG_INFO("[push_state] 收到IM并修改混流状态 %d", 1);
        UpdateNoRoundTableTeacherLiving(1);
        view->NotifyRemoteStartLive();
        break;
    case IM_RECV_MSG_TYPE_PAUSE_LIVE:
    case IM_RECV_MSG_TYPE_PAUSE_LIVE_TEXT:
        UpdateNoRoundTableTeacherLiving(0);
        break;
    case IM_RECV_MSG_TYPE_BACKGROUND_CHANGE:
        AnnounceBackground(view, data);
        preview->UpdateBackgroundSource();
        break;
    case IM_RECV_MSG_TYPE_SWITCH_TO_CAMERA:
        AnnounceCamera(view, data);
        break;
    case IM_RECV_MSG_TYPE_UPDATE_ONLINE_LIST:
        // Refreshes the stage list before relaying out the shared state, so the layout sees the
        // new list.
        UpdateOnlineList();
        preview->UpdateRemoteSharedStateLayout(false, true);
        break;
    case IM_RECV_MSG_TYPE_STOP_TRY_ALIVE:
        YQ_LOG_INFO("收到停止直播试用消息，暂不处理");
        break;
    case IM_RECV_MSG_TYPE_ALIVE_HEAT:
        view->UpdateHotValue(data.nHeat);
        break;
    case IM_RECV_MSG_TYPE_SHOW_GIVE_LIKE:
        view->UpdateLikeValue(data.nLikeNum);
        break;
    case IM_RECV_MSG_TYPE_VIEW_ADD:
        view->AddViewCount(1);
        break;
    case IM_RECV_MSG_TYPE_GROUP_REPORT:
        view->UpdateViewCount(data.nPv);
        break;
    case IM_RECV_MSG_TYPE_TICK_TEACHER:
        HandleTickTeacher(data);
        break;
    case IM_RECV_MSG_TYPE_LIVE_NICKNAME:
        HandleNickname(data);
        break;
    case IM_RECV_MSG_TYPE_UPDATE_CUSTOM_TEMPLATE:
        preview->UpdateRemoteSharedStateLayout(true, false);
        break;
    case IM_RECV_MSG_TYPE_BOARD:
        view->SendBoardImMsgToWeb(data.strBoardData);
        break;
    case IM_RECV_MSG_TYPE_KICK_SUB_STREAM: {
        // The sharing side checks that the sender may take the sub-stream over.
        const double timeStamp = data.dTimeStamp;
        // Copied because m_strSender is cleared as soon as HandleImMsg returns, while the task
        // runs later on the OBS queue once the room is entered.
        const std::string sender = m_strSender;
        AddObsTask([timeStamp, sender] { YqPreviewLogic::GetInstance()->KickRoomSharedSubStream(timeStamp, sender); },
                   "IM_RECV_MSG_TYPE_KICK_SUB_STREAM", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
        break;
    }
    case IM_RECV_MSG_TYPE_UPDATE_COURSEWARE_LIST:
        view->UpdateCoursewareBoardList(false);
        break;
    case IM_RECV_MSG_TYPE_UPDATE_WHITEBOARD:
        view->UpdateCoursewareBoardList(true);
        break;
    case IM_RECV_MSG_TYPE_STOP_ALIVE: {
        // Once per IM session.
        bool shown = false;
        // Only the first STOP_ALIVE flips the flag and shows the notice; later ones are dropped
        // while the flag stays set.
        if (m_bStopAliveShown.compare_exchange_strong(shown, true)) {
            view->ShowStopAliveByAdmin();
        }
        break;
    }
    case IM_RECV_MSG_TYPE_LIVE_STREAM_STOPPED: {
        YQ_LOG_INFO("live_stream_stopped %d", 46);
        YqBackendModel::YqLinkReportInfoParam info;
        info.strKpiTopic = "startLive:mixstream";
        info.strKpiKey = "live_stream_stopped";
        YqNetworkManager::GetInstance()->AliveLinkReport(info, {});
        break;
    }
    case IM_RECV_MSG_TYPE_TEACHER_WARNING:
        YQ_LOG_INFO("Get teacher warning: %d", 47);
        view->ShowTeacherWarning(data.strWarningZh, data.strWarningEn);
        YqUtils::ALiveLinkReport("alive:common", "tim_teacher_warning",
                                 {{"report_content", data.strWarningZh + "\n" + data.strWarningEn}}, "");
        break;
    default:
        break;
    }
}

void YqImLogic::HandleSwitchOthers(IYqRoom *view, const YqIMCustomMsgData_t &data, bool mic) {
    // Only switches aimed at this client act; an on value other than 0 or 1 does nothing.
    const std::string own = OwnUserId();
    if (data.strTargetUserId != own) {
        return;
    }
    const int on = mic ? data.nMicOn : data.nCameraOn;
    // Off is applied locally at once and the view is then synced; on only asks the user to open
    // the device.
    if (on == 0) {
        if (mic) {
            YqPreviewLogic::GetInstance()->SwitchLocalMicState(false, own);
        } else {
            YqPreviewLogic::GetInstance()->SwitchLocalCameraState(false, own);
        }
        view->UpdateLocalDeviceSwitch(mic ? 1 : 0, false);
    } else if (on == 1) {
        view->ShowOpenDeviceRequest(mic ? 1 : 0);
        if (mic) {
            YQ_LOG_INFO("主讲人邀请你开启麦克风");
        } else {
            YQ_LOG_INFO("主讲人邀请你开启摄像头");
        }
    }
}

void YqImLogic::AnnounceBackground(IYqRoom *view, const YqIMCustomMsgData_t &data) {
    // Nothing is shown for operation type 2 or for our own change; in training the other teacher's
    // name is replaced by a fixed label, and source type 1 shows the manager label.
    if (data.nOperationType == 2 || data.strFromUserId == OwnUserId()) {
        return;
    }
    std::string name;
    if (Cache::GetInstance()->GetBool("YqLoginCache.bIsTraining")) {
        name = Text("YqRoom.LiveOtherTeacher");
    } else if (data.nSourceType == 1) {
        name = Text("YqBackgroundSettingView.Manager");
    } else {
        name = data.strFromUserName;
    }
    view->ShowToast(TOAST_TYPE_FAILURE, name + Text("YqBackgroundSettingView.ChangeBackground"), true);
}

void YqImLogic::AnnounceCamera(IYqRoom *view, const YqIMCustomMsgData_t &data) {
    if (data.strFromUserId == OwnUserId()) {
        return;
    }
    const std::string name = Cache::GetInstance()->GetBool("YqLoginCache.bIsTraining") ? Text("YqRoom.LiveOtherTeacher")
                                                                                       : data.strFromUserName;
    std::string shortName;
    // The name is shortened before it is quoted in the toast.
    YqUtils::SubString(name, 18, true, shortName);
    const std::string text = Text("YqRoomShared.Teacher") + "\"" + shortName + "\"" + Text("YqToast.ChangeToCamera");
    view->ShowToast(TOAST_TYPE_FAILURE, text, true);
    view->CloseRegionalScreenWidget();
}

void YqImLogic::HandleTickTeacher(const YqIMCustomMsgData_t &data) {
    Cache *cache = Cache::GetInstance();
    // With the round table on, the message is ignored entirely and the main-teacher cache is left
    // as it was.
    if (cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 1) {
        return;
    }
    const std::string own = OwnUserId();
    if (data.strFromUserId != own) {
        const YqCommonDef::_ROOM_SHARED_CACHE shared = YqPreviewLogic::GetInstance()->GetRoomSharedState();
        // We are ticked only when we are the main teacher, or when we share (state 1) with any
        // type other than 6.
        if (own == CacheText("YqRoomConfigCache.strMainTeacherUserId") ||
            (shared.sharedState == 1 && shared.sharedType != 6)) {
            const std::shared_ptr<const YqConnectMicUser> user =
                YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(data.strFromUserId);
            // A new main teacher missing from the stage list aborts the whole handling, so the
            // cached main teacher is not updated either.
            if (user == nullptr) {
                return;
            }
            if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
                emit manager->sigTickedByTeacher();
            }
            YqPreviewLogic::GetInstance()->NoRoundTableTeacherQuiltLive();
            if (IYqRoom *view = m_pRoomView) {
                view->ShowTickedByTeacher(user->strUserName);
            }
        }
    }
    // The sender becomes the main teacher; bIsMainTeacher is true only when we sent it ourselves.
    cache->Set("YqRoomConfigCache.strMainTeacherUserId", data.strFromUserId);
    cache->Set("YqRoomConfigCache.strMainTeacherName", data.strFromUserName);
    cache->Set("YqRoomConfigCache.bIsMainTeacher", own == data.strFromUserId);
}

void YqImLogic::HandleNickname(const YqIMCustomMsgData_t &data) {
    Cache *cache = Cache::GetInstance();
    if (data.strTargetUserId == OwnUserId()) {
        const std::string name = data.strTargetUserName;
        // Compared before the cache is overwritten below, so the toast shows only for a real
        // change; an empty name is still stored, but without a toast.
        if (!name.empty() && name != CacheText("YqRoomConfigCache.strWxNickname")) {
            if (IYqRoom *view = m_pRoomView) {
                const std::string text = QString::fromUtf8(Text("YqToast.ChangeNickName").c_str())
                                             .arg(QString::fromStdString(name))
                                             .toStdString();
                view->ShowToast(TOAST_TYPE_INFO, text, true);
            }
        }
        cache->Set("YqRoomConfigCache.strWxNickname", name);
        cache->Set("YqUserBaseInfo.strUserName", name);
    }
    // Runs for any target, not only our own: the round table refreshes the stage list, and
    // otherwise the target's camera watermark is updated on the OBS queue once the room is
    // entered.
    if (cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") != 0) {
        UpdateOnlineList();
    } else {
        const std::string userId = data.strTargetUserId;
        AddObsTask([userId] { YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, true, true); }, "",
                   YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}
