/*
 * Runs the live room's state and its road in and out. The constructor resets the data and creates
 * the room-state lock; the destructor clears the instance, stops the timers and only then destroys
 * the lock. InitRoomData queries the backend, enters the backend room and arms a self-check timer.
 * That timer posts CheckInitRoomFlagTask, which adds up a code from the missing init flags.
 * InitRoomData2 enters RTC and sets the backend flag. SetInitFlag marks the room entered once both
 * the backend and RTC flags hold. ReleaseRoomData walks the road back. The permission record is
 * read and changed under its own mutex, and the view is always called outside that mutex.
 */
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBusiness.h"
#include "YqBusinessManager.h"
#include "YqConfig.h"
#include "YqConnectMic.h"
#include "YqImLogic.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqRWLockManager.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <Poco/Timestamp.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTaskAdapter.h>

YqRoomLogic::YqRoomLogic() : QObject(nullptr) {
    YQ_LOG_INFO("start...");
    ResetLogicData();
    YqRWLockManager::InitYqRWLock(m_roomStateLock);
    YQ_LOG_INFO("end...");
}

YqRoomLogic::~YqRoomLogic() {
    YQ_LOG_INFO("start...");
    // Late callers (timer tasks, other threads) find no instance from here on.
    YqRoomLogic *self = this;
    // The pointer is cleared only while it still points at this object, so an instance installed
    // later is left in place.
    sm_pInstance.compare_exchange_strong(self, nullptr);
    // Timer tasks may still take the lock: stop them before it goes.
    StopTimers();
    YqRWLockManager::DestroyYqRWLock(m_roomStateLock);
    YQ_LOG_INFO("end...");
}

// Returns the flags, quality, push count and room state to their starting values and stops the
// timers. The permission record and the encoder parameters keep their values.
void YqRoomLogic::ResetLogicData() {
    YQ_LOG_INFO("重置RoomLogic数据开始...");
    m_pRtcInstance = nullptr;
    m_pRoomView = nullptr;
    m_bNetWorkBad = false;
    for (auto &flag : m_bInitFlags) {
        flag.exchange(false);
    }
    m_bEnterRoom.exchange(false);
    m_eQuality = YQ_QUALITY_DEFAULT;
    m_nPushStateCount = 0;
    m_eRoomState.exchange(ENTER_STATE_NOT_ENTERED);
    StopTimers();
    YQ_LOG_INFO("重置RoomLogic数据结束...");
}

void YqRoomLogic::StopTimers() {
    {
        // Destroying a POCO timer cancels its tasks and joins its thread; the
        // check's task never takes this lock, so a firing check cannot hold it up.
        std::lock_guard<std::mutex> lock(m_checkTimerMutex);
        m_pCheckInitRoomTimer.reset();
        m_pCheckInitRoomTask.reset();
    }
    CancelPushStatePoll(true);
}

void YqRoomLogic::SetView(IYqRoom *pView) {
    m_pRoomView = pView;
}

void YqRoomLogic::SetNetWorkQuality(bool bad) {
    m_bNetWorkBad = bad;
}

void YqRoomLogic::SetRoomState(YqEnterState state) {
    YQ_LOG_INFO("<<< [Init] Set Room Enter State [%d]", static_cast<int>(state));
    if (YqBusiness::HoldsRoomStateReadSide()) {
        // The write side would wait for the read side this thread holds.
        YQ_LOG_ERROR("<<< [Init] Set Room Enter State [%d] refused: called from a room-bound task",
                     static_cast<int>(state));
        return;
    }
    m_nPendingRoomState.store(state);
    {
        YqRWLockManager guard(m_roomStateLock, YqRWLockManager::WRITE);
        m_eRoomState.exchange(state);
    }
    ClearPendingRoomState(m_nPendingRoomState, state);
}

// Example: writer A publishes 3, then writer B publishes 2. When A finishes, the compare sees 2,
// not 3, and fails, so 2 stays pending until B clears it.
void YqRoomLogic::ClearPendingRoomState(std::atomic<int> &pending, int published) {
    // Another writer may have published its own state meanwhile: keep it.
    pending.compare_exchange_strong(published, 0);
}

bool YqRoomLogic::GetInitFlag(_YqInitRoomType type) const {
    const int index = static_cast<int>(type);
    // A type outside 0..2 gives false instead of reading past the array.
    return index >= 0 && index < 3 && m_bInitFlags[index].load();
}

YqPermission YqRoomLogic::GetPermission() const {
    std::lock_guard<std::mutex> lock(m_permissionMutex);
    return m_permission;
}

void YqRoomLogic::UpdatePermission(const YqPermission &permission, bool updateUi) {
    YQ_LOG_INFO("<<< [RoomLogic] UpdatePermission: role = %d, mic = %d, liveType = %d, stream = %d, updateUI = %d",
                permission.eRole, permission.eMic, permission.liveType, permission.eStream, updateUi ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(m_permissionMutex);
        // An equal record with updateUi false changes nothing. With updateUi true, the same record
        // is stored again and sent to the view.
        if (permission == m_permission && !updateUi) {
            return;
        }
        m_permission = permission;
    }
    // The view pointer is read once, so the null check and the call use the same value.
    IYqRoom *view = m_pRoomView;
    if (updateUi && view != nullptr) {
        // The view gets a fresh copy, which may already include a change another thread made after
        // the store above.
        view->UpdatePermission(GetPermission());
    }
}

void YqRoomLogic::ModifyPermission(const std::function<void(YqPermission &)> &change, bool updateUi) {
    YqPermission changed;
    {
        std::lock_guard<std::mutex> lock(m_permissionMutex);
        // change runs while m_permissionMutex is held. That mutex is a non-recursive std::mutex,
        // so change must not call GetPermission, UpdatePermission or ModifyPermission, or the
        // thread deadlocks.
        change(m_permission);
        changed = m_permission;
    }
    IYqRoom *view = m_pRoomView;
    if (updateUi && view != nullptr) {
        view->UpdatePermission(changed);
    }
}

void YqRoomLogic::ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params) {
    IYqRoom *view = m_pRoomView;
    // Boxes and toasts are dropped unless the room state is ENTERED.
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->ShowMessageBox(params);
    }
}

void YqRoomLogic::ShowToastMessage(YqToastType type, const std::string &text, bool bStrong) {
    IYqRoom *view = m_pRoomView;
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->ShowToast(type, text, bStrong);
    }
}

// ---- Entry road ----

void YqRoomLogic::InitRoomData() {
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取直播间附加信息开始");
    network->GetAdditionalLiveRoomInfoV3();
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取直播间附加信息结束");
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取推流状态开始");
    network->GetLiveRoomPushState(4);
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取推流状态结束");
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取分享链接开始");
    network->GetRoomShareURL(true);
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取分享链接结束");

    YQ_LOG_INFO("<<< [直播间数据初始化] 获取社群信息开始");
    // The room cache is copied before the community calls and written back after them, so the
    // stored cache ends as it was at this point.
    const YqRoomCache room = YqLiveRoomCache::GetInstance()->GetRoomCacheConst();
    std::string communityId;
    // The jump is made only when the synchronous query succeeds and has filled communityId.
    if (network->GetAliveCommunityInfoSync(communityId)) {
        network->AliveJumpCommunity(communityId);
    }
    YqLiveRoomCache::GetInstance()->SetRoomCache(room);
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取社群信息结束");

    YQ_LOG_INFO("<<< [直播间数据初始化] 获取自动连麦状态开始");
    network->GetAutoConnectMicState();
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取自动连麦状态结束");
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取邀请老师链接开始");
    network->GetInviteTeacherUrl();
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取邀请老师链接结束");
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取工具箱开始");
    ParseToolData();
    YQ_LOG_INFO("<<< [直播间数据初始化] 获取工具箱结束");

    YQ_LOG_INFO("<<< [直播间主线程初始化] 后端进房开始");
    network->EnterRoom();
    YQ_LOG_INFO("<<< [直播间主线程初始化] 后端进房结束");

    // The timer is armed last, so the delay counts from after the backend entry request.
    ArmCheckInitRoomTimer();
}

void YqRoomLogic::ArmCheckInitRoomTimer() {
    int delayMs = YqConfig::GetInstance()->GetIntValue(0, "Basic", "EnterRoomCheckMs");
    // A missing, zero or negative setting falls back to kDefaultEnterRoomCheckMs. For example, 0
    // gives 20000 ms.
    if (delayMs <= 0) {
        delayMs = kDefaultEnterRoomCheckMs;
    }
    std::lock_guard<std::mutex> lock(m_checkTimerMutex);
    if (!m_pCheckInitRoomTimer) {
        m_pCheckInitRoomTimer = std::make_unique<Poco::Util::Timer>();
    } else {
        // A pending check of an earlier entry goes; waiting makes the new task stick.
        m_pCheckInitRoomTimer->cancel(true);
    }
    Poco::Timestamp due;
    // Poco timestamps count microseconds. For example, 20000 ms becomes 20,000,000 µs past now.
    due += static_cast<Poco::Timestamp::TimeDiff>(delayMs) * 1000;
    // The adapter holds a reference to this object, so the timer must stop before the object goes;
    // the destructor's StopTimers does that. The AutoPtr takes ownership of the new task.
    m_pCheckInitRoomTask = new Poco::Util::TimerTaskAdapter<YqRoomLogic>(*this, &YqRoomLogic::onCheckInitRoomFlag);
    m_pCheckInitRoomTimer->schedule(m_pCheckInitRoomTask, due);
}

void YqRoomLogic::onCheckInitRoomFlag(Poco::Util::TimerTask &task) {
    YQ_LOG_INFO("[EnterRoom] [Init] start check room flag");
    // Runs on the timer's own thread, which holds only this task: the task
    // ends itself. The timer's pointer is not touched here, as a reset may be
    // destroying the timer right now, waiting for this task.
    task.cancel();
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    if (manager == nullptr) {
        YQ_LOG_ERROR("business manager is gone, self-check dropped");
        return;
    }
    // The check itself runs as a room task, off the timer thread.
    manager->AddRoomExecuteTask([this] { CheckInitRoomFlagTask(); }, "检测初始化进房是否成功",
                                YqCommonDef::TASK_EXEC_ALWAYS);
}

void YqRoomLogic::CheckInitRoomFlagTask() {
    struct Check {
        int weight;
        const char *topic;
        const char *key;
    };
    // Each weight fills its own decimal digit. For example, missing RTC and IM gives 10 + 100 =
    // 110, and a missing backend flag alone gives 1.
    static const Check checks[3] = {{1, "enterRoom:coreAPI", "enter_room_failure"},
                                    {10, "startLive:trtc", "trtc_enter_room_failure"},
                                    {100, "startLive:im", "tim_login_failure"}};
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (!m_bInitFlags[i].load()) {
            code += checks[i].weight;
            // Every missing flag is reported, even when the room later turns out to be entered.
            YqUtils::ALiveLinkReport(checks[i].topic, checks[i].key, {}, "");
        }
    }
    YQ_LOG_INFO("[EnterRoom] 进房状态自检 code = %d", code);
    IYqRoom *view = m_pRoomView;
    // The failure box appears only with a view set and a state other than ENTERED. The flag
    // reports above run in either case.
    if (view == nullptr || m_eRoomState.load() == ENTER_STATE_ENTERED) {
        return;
    }
    YqConfig *config = YqConfig::GetInstance();
    const int errors = config->GetIntValue(0, "Basic", "InitRoomErr");
    // The counter goes from -1 straight to 1; any other value goes up by one (0 → 1, 2 → 3).
    config->SetInt(0, "Basic", "InitRoomErr", errors == -1 ? 1 : errors + 1);
    YqTextLookup *texts = YqTextLookup::GetInstance();
    const std::string codeText = std::to_string(code);
    // The numeric code text is itself used as a lookup key, for example "110".
    const std::string text = std::string(texts->Str("YqToast.InitRoomFailedText")) + "-" + texts->Str(codeText.c_str());
    view->ShowEnterRoomFailed(texts->Str("YqToast.LiveRoomFailedTitle"), text, true);
    YqUtils::ALiveLinkReport("initLiveRoomError", "room_init_failed", {}, "");
}

void YqRoomLogic::InitRoomData2() {
    YQ_LOG_INFO("完成进直播间数据获取，继续初始化数据2开始..");
    // The backend flag is set last, after RtcEnterRoom, so SetInitFlag sees whatever RTC flag the
    // entry has left by then.
    RtcEnterRoom();
    YQ_LOG_INFO("<<< [直播间数据初始化] 设置当前老师开始");
    YQ_LOG_INFO("<<< [直播间数据初始化] 刷新预览视图");
    YQ_LOG_INFO("<<< [直播间数据初始化] 检查进房错误");
    YqNetworkManager::GetInstance()->SetCurrentTeacher(YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId(), true);
    YqPreviewLogic::GetInstance()->UpdateViewState();
    // The GPU error text is only looked up here; nothing is shown.
    CheckEnterRoomError();
    SetInitFlag(INIT_ROOM_BACKEND, true);
    YQ_LOG_INFO("完成进直播间数据获取，继续初始化数据2结束..");
}

void YqRoomLogic::CheckEnterRoomError() {
    if (YqConfig::GetInstance()->GetIntValue(0, "Video", "ResetVideoErrorCode") > 0) {
        // Only looked up: where the graphics notice appears is still open.
        YqTextLookup::GetInstance()->Str("YqRoomMessageTipLine.GPUError");
    }
}

void YqRoomLogic::StoreInitFlag(_YqInitRoomType type, bool flag) {
    YQ_LOG_INFO("<<< [Init] InitRoomType = %d, Flag = %s", static_cast<int>(type), flag ? "Yes" : "No");
    const int index = static_cast<int>(type);
    if (index >= 0 && index < 3) {
        // An out-of-range type stores nothing, but the enter flag below is still recomputed.
        m_bInitFlags[index].exchange(flag);
    }
    // The enter flag needs only the backend and RTC flags; the IM flag never changes it.
    m_bEnterRoom.exchange(m_bInitFlags[INIT_ROOM_BACKEND].load() && m_bInitFlags[INIT_ROOM_RTC].load());
}

void YqRoomLogic::SetInitFlag(_YqInitRoomType type, bool flag) {
    StoreInitFlag(type, flag);
    // Each flag stored while both hold stores ENTERED again and resends the permission, even if
    // the room was already entered.
    if (!m_bEnterRoom.load()) {
        return;
    }
    SetRoomState(ENTER_STATE_ENTERED);
    IYqRoom *view = m_pRoomView;
    // The state is checked again because SetRoomState refuses on room-bound-task threads and
    // leaves the old state.
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->UpdatePermission(GetPermission());
    }
}

int YqRoomLogic::InitTim() {
    YQ_LOG_INFO("[TIM] 初始化TIM开始");
    YqImLogic *im = YqImLogic::GetInstance();
    if (im == nullptr) {
        return -1;
    }
    // The callback and the view go in before the session starts: a login
    // result that arrived before them would be lost, and the entry with it.
    im->SetImLoginResultCallback([this](IMLoginStatus status) { OnImLoginResultCallback(status); });
    IYqRoom *view = m_pRoomView;
    if (view != nullptr) {
        // Without a view, the IM session starts without being attached.
        im->Attach(view, this);
    }
    // Returns InitIm's result, or -1 when no IM logic exists.
    const int result = im->InitIm();
    YQ_LOG_INFO("[TIM] 初始化TIM结束");
    return result;
}

void YqRoomLogic::OnImLoginResultCallback(IMLoginStatus status) {
    YQ_LOG_INFO("<<< [TIM] Im Login Result = %d", static_cast<int>(status));
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    if (manager != nullptr) {
        // The IM flag is not set here but reported through the manager's signal; it is true only
        // for IM_LOGIN_STATUS_LOGGED_IN.
        emit manager->sigInitRtcAndImState(INIT_ROOM_IM, status == IM_LOGIN_STATUS_LOGGED_IN);
    }
}

void YqRoomLogic::UninitTim() {
    YQ_LOG_INFO("[TIM] 反初始化TIM开始");
    if (YqImLogic *im = YqImLogic::GetInstance()) {
        im->UninitIm();
    }
    // Clearing the IM flag leaves the enter flag as it was. An entered room therefore stays
    // ENTERED, and the view gets the permission again.
    StoreInitFlag(INIT_ROOM_IM, false);
    if (m_bEnterRoom.load()) {
        SetRoomState(ENTER_STATE_ENTERED);
        IYqRoom *view = m_pRoomView;
        if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
            view->UpdatePermission(GetPermission());
        }
    }
    YQ_LOG_INFO("[TIM] 反初始化TIM结束");
}

void YqRoomLogic::ReleaseRoomData(bool localShared) {
    YQ_LOG_INFO("<<< [Destroy] ReleaseRoomData: %d", localShared ? 1 : 0);
    // The countdown goes first: its ticks call the view and its last tick
    // sends through IM, both of which are gone after this.
    if (YqConnectMic *connectMic = YqConnectMic::GetInstance()) {
        connectMic->StopRequestConnectMicTimer();
    }
    YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
    // The poll is stopped but its timer is kept.
    CancelPushStatePoll(false);
    {
        std::lock_guard<std::mutex> lock(m_checkTimerMutex);
        if (m_pCheckInitRoomTimer) {
            // The cancel waits for a running check but keeps the timer object, so
            // ArmCheckInitRoomTimer can reuse it on the next entry.
            m_pCheckInitRoomTimer->cancel(true);
        }
    }
    // RTC leaves before IM is shut down, and preview sources are released after both.
    RtcLeaveRoom();
    UninitTim();
    if (YqPreviewLogic *preview = YqPreviewLogic::GetInstance()) {
        preview->FinishRoomShared(localShared);
        preview->ReleaseSharedSource();
        preview->ReleaseLinkMicCameraSource();
    }
}
