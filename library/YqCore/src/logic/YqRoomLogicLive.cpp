// The room logic's road to a pushed live stream and back: the start-live
// task, the backend start with its result table, the push-state poll, and
// pausing or ending the live.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqConnectMicUserList.h"
#include "YqHttp.h"
#include "YqLiveRoomCache.h"
#include "YqLiveRtc.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTaskAdapter.h>
#include <json11.hpp>

#include <QString>

namespace {

// Topic shared by every start report in this file.
constexpr const char *kStartTopic = "startLive:coreAPI";

// Prefix of the start error texts; the numeric error code is appended to it.
std::string Tips() {
    return YqTextLookup::GetInstance()->Str("YqStartLiveErrTip.StartLiveErrTips");
}

std::string LeftRoomInfo() {
    // Detail sent with each report of a start dropped because the room was left.
    return json11::Json(json11::Json::object{{"errorInfo", "the user has left the livestream room"}}).dump();
}

void ReportLeftRoom() {
    YqUtils::ALiveLinkReport(kStartTopic, "start_live_button_clicked_failure", {}, LeftRoomInfo());
}

void Report(const std::string &topic, const std::string &key,
            const std::vector<std::pair<std::string, std::string>> &params = {}) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = topic;
    info.strKpiKey = key;
    YqNetworkManager::GetInstance()->AliveLinkReport(info, params);
}

// Sends the outcome flag and the body as a standard API report under the start topic.
void StandardReport(bool ok, const json11::Json &body, const char *key) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = kStartTopic;
    info.strKpiKey = key;
    YqNetworkManager::GetInstance()->StandardApiReport(ok, body, info);
}

// The backend's start codes with their box and report.
struct StartResultRow {
    // Start result code from the backend.
    int result;
    // Message box id shown for this code.
    int box;
    // Key of the link report sent for this code.
    const char *key;
};
// Codes are unique, so BackendStartLive finds at most one row. Codes not listed fall to the
// generic HV request error.
const StartResultRow kStartResults[] = {
    {10, YqMessageboxModel::MSGBOX_START_LIVE_ERR, "start_live_params_error"},
    {26100, YqMessageboxModel::MSGBOX_LIVE_END, "start_live_alive_end"},
    {26101, YqMessageboxModel::MSGBOX_LIVE_UNSTART, "start_live_revert_live_un_start"},
    {26403, YqMessageboxModel::MSGBOX_ACCESS_DENIED, "start_live_access_denied"},
    {27100, YqMessageboxModel::MSGBOX_START_LIVE_ERR_RETRY, "start_live_mixstream_failed"},
    {27103, YqMessageboxModel::MSGBOX_START_LIVE_ERR_AGAIN, "start_live_user_un_enter_room"},
    {27111, YqMessageboxModel::MSGBOX_LIVE_DELETED, "start_live_alive_delete"},
    {27115, YqMessageboxModel::MSGBOX_UNMAIN_TEACHER, "start_live_un_main_teacher"},
};

} // namespace

// ---- Start ----

bool YqRoomLogic::StartLive() {
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    if (manager != nullptr) {
        // The task captures this and runs only under the room-entered condition. Without a manager
        // nothing is queued, yet true is still returned.
        manager->AddRoomExecuteTask([this] { StartLiveTask(); }, "RoomStartLive", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
    return true;
}

void YqRoomLogic::StartLiveTask() {
    // The room state is checked again when the task runs, since a leave may come between queuing
    // and running.
    if (m_eRoomState.load() == ENTER_STATE_ENTERED) {
        StartLiveThread();
        YQ_LOG_INFO("<<< [直播间业务] 开始直播线程启动成功");
        return;
    }
    ReportLeftRoom();
    YQ_LOG_INFO("已离房，不再处理开始直播业务...");
}

namespace {
// A writer waiting to store another room state (leaving) holds up the
// start: it waits for this room-bound task.
bool LeavePending(const YqRoomLogic &room) {
    const int pending = room.PendingRoomState();
    // A pending value of 0 counts as none, and a pending ENTER_STATE_ENTERED is not a leave.
    return pending != 0 && pending != ENTER_STATE_ENTERED;
}

// The start gives up before each of its requests and after each failed one
// while a leave waits, so that the leave never waits for a whole start.
bool LeavingRequested(const YqRoomLogic &room) {
    if (!LeavePending(room)) {
        return false;
    }
    // Every true result sends its own left-room report.
    ReportLeftRoom();
    YQ_LOG_INFO("已离房，不再处理开始直播业务...");
    return true;
}
} // namespace

// The order is fixed: start notice, network check, entry flag, set the current teacher, change the
// lecturer, store self as main teacher, backend start, stream permission, success notice, mix
// template. Each failure goes through StartLiveError with the tip plus a code; for example, a
// lecturer change returning 5 yields the tip, the change-lecturer code and "(5)".
void YqRoomLogic::StartLiveThread() {
    YQ_LOG_INFO("<<<[StartLive] [Logic] [直播间业务] 开始直播线程逻辑开始");
    // A leave that comes meanwhile ends the start's running request too.
    const YqHttp::AbortScope abortOnLeave([this] { return LeavePending(*this); });
    Cache *cache = Cache::GetInstance();
    IYqRoom *view = m_pRoomView;
    // Round-table rooms get no start notice.
    if (cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0 && view != nullptr) {
        view->NotifyStartLiveBegin(true);
    }
    if (!CheckNetWork()) {
        YQ_LOG_INFO("<<<[StartLive] [Logic] 开播失败处理：类型【2】网络异常，开播失败...");
        StartLiveError(Tips() + std::to_string(YQ_ERR_NETWORK), YQ_ERR_NETWORK);
        return;
    }
    if (!m_bEnterRoom.load()) {
        YQ_LOG_INFO("<<<[StartLive] [Logic] 开播失败处理：类型【3】直播间初始化失败，开播失败...");
        StartLiveError(Tips() + std::to_string(YQ_ERR_BUTTON_CLICKED), YQ_ERR_BUTTON_CLICKED);
        return;
    }
    if (LeavingRequested(*this)) {
        return;
    }
    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    // A failed HV call falls back to the backend client. The start fails only when that also fails
    // or no backend exists, and the text then ends in "(0)".
    if (YqNetworkManager::GetInstance()->SetCurrentTeacherSync(unionId) != 0) {
        if (LeavingRequested(*this)) {
            return;
        }
        YQ_LOG_ERROR("<<<[StartLive] [Logic] HV 调用设置当前讲师接口失败.");
        std::string msg;
        YqBackend *backend = YqBackend::GetInstance();
        if (backend == nullptr || !backend->SetCurrentTeacher(unionId, msg)) {
            if (LeavingRequested(*this)) {
                return;
            }
            YQ_LOG_INFO("<<<[StartLive] [Logic] 开播失败处理：类型【7】SetCurrentTeacherSync...");
            StartLiveError(Tips() + std::to_string(YQ_ERR_SET_CURRENT_LECTURER) + "(0)", YQ_ERR_SET_CURRENT_LECTURER);
            YQ_LOG_INFO("<<<[StartLive] [Logic] 设置当前讲师失败，开播失败...");
            return;
        }
    }
    if (LeavingRequested(*this)) {
        return;
    }
    std::string msg;
    const int lecturer = YqNetworkManager::GetInstance()->ChangeLecturerSync(msg);
    if (lecturer != 0) {
        if (LeavingRequested(*this)) {
            return;
        }
        StartLiveError(Tips() + std::to_string(YQ_ERR_CHANGE_LECTURER) + "(" + std::to_string(lecturer) + ")",
                       YQ_ERR_CHANGE_LECTURER);
        YQ_LOG_INFO("<<<[StartLive] [Logic] ChangeLecturer失败，开播失败...");
        return;
    }
    // These keys are set before the backend start and stay set if that start then fails.
    cache->Set("YqRoomConfigCache.strMainTeacherUserId", cache->GetString("YqRoomConfigCache.strUserId"));
    cache->Set("YqRoomConfigCache.strMainTeacherName", cache->GetString("YqRoomConfigCache.strWxNickname"));
    cache->Set("YqRoomConfigCache.bIsMainTeacher", true);
    if (LeavingRequested(*this)) {
        return;
    }
    // BackendStartLive shows and reports its own failures, so this method only returns.
    if (!BackendStartLive()) {
        return;
    }
    // The stream permission is set right after the backend start, before the push poll confirms
    // it; PushStateConfirmed sets it again.
    ModifyPermission([](YqPermission &permission) { permission.eStream = 1; }, false);
    // The view is read again because the synchronous requests above may have taken long.
    view = m_pRoomView;
    if (view != nullptr) {
        view->NotifyStartLiveSuccess();
    }
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask(
            [] {
                if (YqPreviewLogic *preview = YqPreviewLogic::GetInstance()) {
                    preview->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
                }
            },
            "YqRoomLogic::StartLiveThread::UpdateCustomMixStreamTemplate", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
    // The success report is sent only if the room is still entered.
    if (m_eRoomState.load() == ENTER_STATE_ENTERED) {
        YqUtils::ALiveLinkReport(kStartTopic, "start_live_button_clicked_third", {},
                                 json11::Json(json11::Json::object{{"info", "start live thread successful"}}).dump());
    }
}

void YqRoomLogic::StartLiveError(const std::string &text, YqErrorCode code) {
    YQ_LOG_INFO("<<< [直播间业务] 开播失败处理开始[%s]", text.c_str());
    // Every start failure clears the stream permission before anything is shown.
    ModifyPermission([](YqPermission &permission) { permission.eStream = 0; }, false);
    const std::string shown = text.empty() ? YqTextLookup::GetInstance()->Str("YqStartLiveErrTip.StartLiveErr") : text;
    // The report gets the caller's text, so an empty text is reported as the numeric code, while
    // the dialog uses the default text.
    HandleYqCodeError(text, code);
    IYqRoom *view = m_pRoomView;
    // The dialog appears only while a view exists and the room is entered.
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->ShowStartLiveError(shown, code);
    } else {
        YQ_LOG_INFO("当前已不在直播间，不处理...");
    }
}

void YqRoomLogic::onSetCurrentTeacher(int ret, bool bInit) {
    // The call of the room entry has its own report; only the program's own
    // calls end a start here.
    if (bInit) {
        return;
    }
    YQ_LOG_INFO("设置当前讲师槽函数 %d", ret);
    if (ret != 0) {
        YQ_LOG_INFO("开播失败处理：类型【6】onSetCurrentTeacher...");
        // Unlike the synchronous path, this text carries no "(0)" suffix.
        StartLiveError(Tips() + std::to_string(YQ_ERR_SET_CURRENT_LECTURER), YQ_ERR_SET_CURRENT_LECTURER);
    }
}

void YqRoomLogic::StartOBSStreamOutput() {
    YQ_LOG_INFO("<<< [StartLive] StartOBSStreamOutput start");
    // Without an RTC only the two log lines are written.
    if (IYqRtc *rtc = YqLiveRtc(m_pRtcInstance)) {
        rtc->StartStreamOutput();
    }
    YQ_LOG_INFO("<<< [StartLive] StartOBSStreamOutput end");
}

bool YqRoomLogic::CheckNetWork() {
    YQ_LOG_INFO("<<< [直播间业务] 网络检测开始");
    // The answer is just the inverse of the bad-network flag; no request is made.
    const bool good = !m_bNetWorkBad.load();
    YQ_LOG_INFO("<<< [直播间业务] 网络检测结束[%s]", good ? "好" : "坏");
    return good;
}

bool YqRoomLogic::BackendStartLive() {
    // Leaving before this point reports and returns false, without any request.
    if (m_eRoomState.load() != ENTER_STATE_ENTERED) {
        ReportLeftRoom();
        YQ_LOG_INFO("当前不在房间，不处理开始直播流程...");
        return false;
    }
    YQ_LOG_INFO("<<< [StartLive] [Streaming] [直播间业务] 后端推流开始");
    Cache *cache = Cache::GetInstance();
    // The parameters are used only by the backend-client fallback.
    YqBackendModel::YqStreamParam param;
    param.strRoomId = cache->GetString("YqRoomConfigCache.strRoomId");
    param.strUserId = cache->GetString("YqRoomConfigCache.strUserId");
    std::string msg;
    int result = YqNetworkManager::GetInstance()->StartLiveSync(msg);
    if (result != 0) {
        if (LeavingRequested(*this)) {
            return false;
        }
        YQ_LOG_ERROR("<<< [StartLive] [Streaming] HV 调用开始直播接口失败.");
        YqUtils::ALiveLinkReport(kStartTopic, "start_live_hv_request_failure", {}, "");
        YqBackend *backend = YqBackend::GetInstance();
        // A missing backend counts as a timeout, so the weak-network toast follows.
        result = backend != nullptr ? backend->StartLive(param, msg) : YqBackend::kTimeoutCode;
        // The leave check runs only after a failure, so a successful start goes on even while a
        // leave waits.
        if (result != 0 && LeavingRequested(*this)) {
            return false;
        }
        if (result != 0) {
            YQ_LOG_INFO("<<< CURL 调用开始直播接口失败.");
            YqUtils::ALiveLinkReport(kStartTopic, "start_live_curl_request_failure", {}, "");
            IYqRoom *view = m_pRoomView;
            // A timeout shows the toast and sends a network report; other negative codes show the
            // API-abnormal box; positive codes show neither here.
            if (result == YqBackend::kTimeoutCode && view != nullptr) {
                view->ShowToastStrongMsg(1, YqTextLookup::GetInstance()->Str("YqToast.IMNetWeak"), true, 5000,
                                         QString("General business interface"), nullptr);
                Report("mivora:network", "network_backend_timeout", {{"scene", "start_live"}});
            } else if (result < 0 && view != nullptr) {
                view->ShowMessageBox(GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_BUSINESS_API_ABNORMAL));
            }
            ModifyPermission([](YqPermission &permission) { permission.eStream = 0; }, false);
            // The failure signal and permission reset happen before the table lookup below, so a
            // listed code such as 26403 gets both these and its own box and report.
            emit sigStartLiveFailed(result);
        }
    }
    // Read once after all requests, so the lookup below uses one consistent answer.
    const bool shownHere = m_pRoomView.load() != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED;
    bool started = false;
    if (result == 0) {
        StartPushStatePoll();
        started = true;
    } else {
        const StartResultRow *row = nullptr;
        for (const StartResultRow &candidate : kStartResults) {
            if (candidate.result == result) {
                row = &candidate;
            }
        }
        if (row != nullptr) {
            // 26101 is shown through ShowMessageBoxInfoView even with no view or a room already
            // left.
            if (row->result == 26101) {
                ShowMessageBoxInfoView(GetYqMessageBoxParams(row->box));
            } else if (shownHere) {
                m_pRoomView.load()->ShowMessageBox(GetYqMessageBoxParams(row->box));
            }
            YqUtils::ALiveLinkReport(kStartTopic, row->key, {}, "");
        } else if (shownHere) {
            YQ_LOG_ERROR("<<< [StartLive] [Streaming] 开始直播失败, result = %d", result);
            YqUtils::ALiveLinkReport(kStartTopic, "start_live_hv_request_failure", {}, "");
            StartLiveError(Tips() + std::to_string(YQ_ERR_HV_REQUEST) + "(" + std::to_string(result) + ")",
                           YQ_ERR_HV_REQUEST);
        }
    }
    YQ_LOG_INFO("<<< [直播间业务] 后端推流结束");
    return started;
}

// ---- Push-state poll ----

void YqRoomLogic::StartPushStatePoll() {
    // The mutex serialises this with CancelPushStatePoll. The timer is created once and reused for
    // later starts.
    std::lock_guard<std::mutex> lock(m_pushTimerMutex);
    if (!m_pPushStateTimer) {
        m_pPushStateTimer = std::make_unique<Poco::Util::Timer>();
    } else {
        // A poll of an earlier start goes; waiting makes the new task stick.
        m_pPushStateTimer->cancel(true);
    }
    // The count restarts for each new poll.
    m_nPushStateCount = 0;
    // The task runs at once, then every kPushStatePollMs milliseconds. It holds a reference to
    // this object, so the timer must be cancelled or released before the object goes.
    m_pPushStateTimer->schedule(new Poco::Util::TimerTaskAdapter<YqRoomLogic>(*this, &YqRoomLogic::OnGetPushState), 0,
                                kPushStatePollMs);
}

void YqRoomLogic::CancelPushStatePoll(bool release) {
    std::lock_guard<std::mutex> lock(m_pushTimerMutex);
    // Release destroys the timer, while a plain cancel waits for a running task and keeps the
    // timer for the next start.
    if (release) {
        // Destroying a POCO timer cancels its tasks and joins its thread.
        m_pPushStateTimer.reset();
    } else if (m_pPushStateTimer) {
        m_pPushStateTimer->cancel(true);
    }
}

void YqRoomLogic::OnGetPushState(Poco::Util::TimerTask &task) {
    // The task ends itself; the timer's own cancel would have to wait for it.
    if (m_eRoomState.load() != ENTER_STATE_ENTERED) {
        YQ_LOG_INFO("<<< [StartLive] [Streaming] 已不在直播间，停止查询推流状态");
        task.cancel();
        return;
    }
    // The count rises on every tick. A failure is declared on tick kPushStateMaxPolls plus one, so
    // that many polls plus one are made.
    const int count = ++m_nPushStateCount;
    int pushState = 0;
    const int rc = YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(pushState);
    if (m_eRoomState.load() != ENTER_STATE_ENTERED) {
        YQ_LOG_INFO("<<< [StartLive] [Streaming] 已不在直播间，停止查询推流状态");
        task.cancel();
        return;
    }
    const bool withView = m_pRoomView.load() != nullptr;
    if (rc == 0 && pushState == 1) {
        // Without a view the push still counts once the limit is reached,
        // so that the poll never runs on until the room is released.
        if (withView || count > kPushStateMaxPolls) {
            // The count is reset before the handlers, so a later poll starts from zero.
            task.cancel();
            m_nPushStateCount = 0;
            PushStateConfirmed(pushState, withView);
        }
        return;
    }
    // Any answer other than a state of 1, including a failed request, counts toward the limit.
    if (count > kPushStateMaxPolls) {
        task.cancel();
        m_nPushStateCount = 0;
        PushStateFailed(rc, pushState);
    }
}

void YqRoomLogic::PushStateConfirmed(int pushState, bool withView) {
    const json11::Json state = json11::Json::object{{"push_state", pushState}};
    YqPermission permission;
    // The permission is copied inside the modify callback, so the page gets exactly the state just
    // stored.
    ModifyPermission(
        [&permission](YqPermission &stored) {
            stored.eStream = 1;
            permission = stored;
        },
        false);
    const YqQuality quality = static_cast<YqQuality>(m_eQuality.load());
    // The stored quality is applied again now that the push is confirmed.
    SwitchQuality(quality, true);
    IYqRoom *view = m_pRoomView;
    // Both the view seen at the last poll and the current one must exist.
    if (withView && view != nullptr) {
        view->UpdatePermission(permission);
    }
    UpdateBackendDeviceState();
    StandardReport(true, state, "stream_push_success");
    const RtcVideoEncoderParam encoder = GetVideoEncoderParam();
    YqUtils::ALiveLinkReport("alive:common", "start_live_definition",
                             {{"definition", std::to_string(static_cast<int>(quality))},
                              {"bitrate", std::to_string(encoder.bitrate)},
                              {"use_camera_1080p", encoder.resolution == 114 ? "1" : "0"}},
                             "");
    // The portrait report is extra, sent only when the mode is 1.
    if (Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1) {
        YqUtils::ALiveLinkReport("mivora:portrait", "start_live_portrait", {}, "");
    }
}

void YqRoomLogic::PushStateFailed(int rc, int pushState) {
    // Either way the backend's live started by the start request must not
    // run on while the teacher is told the start failed.
    YqNetworkManager::GetInstance()->StopLive(YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId());
    // rc 0 means the requests worked but the state never became 1, which gives the push-state
    // error and a standard report. Any other rc gives the timeout error with rc appended; for
    // example, -3 adds "(-3)".
    if (rc == 0) {
        YQ_LOG_ERROR("<<< [StartLive] [Streaming] 开播失败处理：类型【4】超过10次查询推流异常，开播失败...");
        StartLiveError(Tips() + std::to_string(YQ_ERR_STREAM_PUSH_STATE), YQ_ERR_STREAM_PUSH_STATE);
        StandardReport(true, json11::Json::object{{"push_state", pushState}}, "stream_push_failure");
        return;
    }
    StartLiveError(Tips() + std::to_string(YQ_ERR_STREAM_PUSH_TIMEOUT) + "(" + std::to_string(rc) + ")",
                   YQ_ERR_STREAM_PUSH_TIMEOUT);
}

// Up to maxTries synchronous queries, stopping at the first positive state; rc and the state are
// those of the last query. With maxTries 0, no query is made, 0 is cached and returned, and
// nothing is reported.
int YqRoomLogic::OnGetPushState(int maxTries) {
    int pushState = 0;
    int rc = 0;
    for (int i = 0; i < maxTries; ++i) {
        rc = YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(pushState);
        if (pushState > 0) {
            break;
        }
    }
    if (pushState <= 0) {
        // Only a state of zero or below is cached.
        Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", pushState);
    }
    // Reported like the timer poll: a pushed stream confirms the live, none
    // after the tries is a failed push.
    if (maxTries > 0 && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        // A positive state other than 1, such as 2, ends the loop early but still counts as a
        // failed push here.
        if (rc == 0 && pushState == 1) {
            PushStateConfirmed(pushState, m_pRoomView.load() != nullptr);
        } else {
            PushStateFailed(rc, pushState);
        }
    }
    return pushState;
}

// ---- Pause and end ----

void YqRoomLogic::PauseLive() {
    // Stops the live and leaves the room, but unlike EndLive sends no manual stop.
    YQ_LOG_INFO("<<< [Destroy] PauseLive");
    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    network->StopLive(unionId);
    network->LeaveLiveRoom(unionId);
    YQ_LOG_INFO("<<< [Destroy] PauseLive end");
}

void YqRoomLogic::EndLive() {
    YQ_LOG_INFO("<<< [Destroy] EndLive");
    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    network->StopLive(unionId);
    network->LeaveLiveRoom(unionId);
    Cache *cache = Cache::GetInstance();
    // app_id and user_id come from the request parameter cache, while room_id comes from the
    // stored group id.
    const json11::Json body = json11::Json::object{
        {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
        {"buz_data", json11::Json::object{{"action", "stopAlive"},
                                          {"alive_id", cache->GetString("YqRoomConfigCache.strAliveId")},
                                          {"room_id", cache->GetString("YqRoomConfigCache.strGroupId")}}},
        {"user_id", cache->GetString("YqRequestParamCache.strUserId")}};
    network->ManualStop(body.dump());
    YQ_LOG_INFO("<<< [Destroy] EndLive end");
}

YqExitLiveRoomType YqRoomLogic::GetExitLiveRoomType() {
    const YqPermission permission = GetPermission();
    const std::string ownId = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
    YqExitLiveRoomType type = EXIT_LIVE_ROOM_LEAVE;
    // With liveType 1 and role 2: a running stream ends the live; otherwise, any other user in the
    // connect-mic list with a non-zero user type or connect state 3 gives the other-connected
    // type.
    if (permission.liveType == 1 && permission.eRole == 2) {
        if (permission.eStream == 1) {
            type = EXIT_LIVE_ROOM_END_LIVE;
        } else {
            for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache()) {
                const YqConnectMicUser &user = entry.second;
                if (user.strUserId != ownId && (user.nUserType != 0 || user.nConnectState == 3)) {
                    type = EXIT_LIVE_ROOM_OTHER_CONNECTED;
                    break;
                }
            }
        }
    } else if (permission.liveType == 1 && permission.eRole == 1) {
        // With liveType 1 and role 1, only mic state 3 gives leave-stage.
        type = permission.eMic == 3 ? EXIT_LIVE_ROOM_LEAVE_STAGE : EXIT_LIVE_ROOM_LEAVE;
    } else if (permission.eStream == 1 &&
               ownId == Cache::GetInstance()->GetString("YqRoomConfigCache.strMainTeacherUserId")) {
        type = EXIT_LIVE_ROOM_END_LIVE;
    }
    YQ_LOG_INFO("<<< [Destroy] return type = %d", static_cast<int>(type));
    return type;
}

// ---- Answers of the end requests ----

namespace {
void ReportEndLiveFailure(const char *text, int ret) {
    // A successful answer sends nothing.
    if (ret == 0) {
        return;
    }
    YqUtils::ALiveLinkReport("startLive:crash", "end_live_failure",
                             {{"report_content", QString(text).arg(ret).toStdString()}}, "");
}
} // namespace

void YqRoomLogic::onStopLive(int ret) {
    // Answer of the StopLive request sent by PauseLive, EndLive or PushStateFailed.
    ReportEndLiveFailure("stopLive error: %1", ret);
}

void YqRoomLogic::onLeaveLiveRoom(int ret) {
    ReportEndLiveFailure("leave live room error: %1", ret);
}

void YqRoomLogic::onManualStop(int ret) {
    // Answer of the manual stop sent only by EndLive.
    ReportEndLiveFailure("manual stop error: %1", ret);
}
