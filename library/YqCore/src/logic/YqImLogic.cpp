/*
 * Runs the room's IM session. InitIm initializes the SDK, registers static callbacks with this
 * object as user data, starts the message thread and logs in; UninitIm logs out, uninitializes the
 * SDK and stops the thread. The SDK's thread only queues received text under m_mtxMsg; the single
 * message thread parses, filters and hands it to the view, and it also flushes the refusal log
 * when due. The results of joining the group and the room are counted, and when both succeed a
 * Poco timer starts the online-list updates. m_mtxSession keeps InitIm and UninitIm from
 * overlapping.
 */
#include "YqImLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqConfig.h"
#include "YqDecimal.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqRoomLogic.h"
#include "YqUtils.h"

#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTaskAdapter.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The user data of every SDK callback is this object, registered in InitIm; the const is cast away
// only to call its members.
YqImLogic *Self(const void *userData) {
    return static_cast<YqImLogic *>(const_cast<void *>(userData));
}

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// If os_get_config_path fails, the folder is empty; backslashes are turned into forward slashes
// either way.
std::string ImLogFolder() {
    char buffer[512] = {0};
    if (os_get_config_path(buffer, sizeof(buffer), "Mivora/imsdk_log") <= 0) {
        buffer[0] = '\0';
    }
    std::string folder = buffer;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

} // namespace

YqImLogic::YqImLogic() = default;

YqImLogic::~YqImLogic() {
    // The IM wrapper may already be gone at exit: only the thread and the timer are stopped here.
    StopMessageThread();
    DeleteOnlineListTimer();
}

// Every IM report goes under the same KPI topic, with only the key and parameters changing.
void YqImLogic::Report(const char *key, const std::vector<std::pair<std::string, std::string>> &params) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:im";
    info.strKpiKey = key;
    YqNetworkManager::GetInstance()->AliveLinkReport(info, params);
}

int YqImLogic::InitIm() {
    std::lock_guard<std::mutex> session(m_mtxSession);
    // A joinable thread means a session is running: a second InitIm before UninitIm returns -1 and
    // changes nothing.
    if (m_msgThread.joinable()) {
        YQ_LOG_ERROR("[TIM] a session is running, InitIm refused");
        return -1;
    }
    YqIm *im = YqIm::GetInstance();
    YQ_LOG_INFO("[TIM] [SDK] init start");
    YQ_LOG_INFO("[TIM] [SDK] SDK version = %s.", im->GetSDKVersion());
    uint32_t sdkAppId = 0;
    // An app id that is not a decimal number still goes to Init, as 0.
    if (!YqDecimal::ToUInt32(CacheText("YqRoomConfigCache.strTrtcPcSdkAppId"), sdkAppId)) {
        YQ_LOG_ERROR("[TIM] [SDK] the application id is not a decimal number, using 0");
    }
    const std::string folder = ImLogFolder();
    const int code = im->Init(sdkAppId, folder.c_str());
    YQ_LOG_INFO("[EnterRoom] [TIM] TIM初始化 code = %d", code);
    // A failed Init returns its code before callbacks are registered or the thread starts, so
    // UninitIm then finds no thread to join.
    if (code != 0) {
        Report("tim_init_failure");
        return code;
    }
    // Every room gets its own login retries and notices.
    m_nLoginRetry = kLoginRetries;
    m_bStopAliveShown = false;
    m_bUpdateOnlineList = false;
    m_bOnlineListStopped = false;
    // No message thread runs here.
    m_listLookup.Clear();
    m_refusalLog.Clear();
    // Every callback gets this object as user data, which Self turns back into it.
    im->AddRecvNewMsgCallback(&YqImLogic::ReceiveImMessage, this);
    im->SetNetworkStatusListenerCallback(&YqImLogic::NetworkStatusCallback, this);
    im->SetConvEventCallback(&YqImLogic::ConvEventCallback, this);
    im->SetKickedOfflineCallback(&YqImLogic::KickedOfflineCallback, this);
    im->SetUserSigExpiredCallback(&YqImLogic::UserSigExpiredCallback, this);
    // Set before the thread starts, so that a quick UninitIm cannot be overwritten.
    m_bRunning = true;
    m_msgThread = std::thread(&YqImLogic::HandleMsgThread, this);
    // A failed login call is only logged and reported: InitIm still returns 0, the thread keeps
    // running, and retries come only from OnImLoginResult.
    const int result =
        im->Login(CacheText("YqRoomConfigCache.strUserId").c_str(),
                  CacheText("YqRoomConfigCache.strTrtcPcSign").c_str(), this, &YqImLogic::OnImLoginResult);
    if (result != 0) {
        YQ_LOG_INFO(">>> IM登录接口调用失败, result = %d", result);
        Report("tim_login_failure");
    } else {
        YQ_LOG_INFO(">>> IM登录接口调用成功");
    }
    YQ_LOG_INFO("end");
    return 0;
}

// m_bRunning is cleared under m_mtxMsg so the thread cannot miss the change between its check and
// its wait; the notify then wakes it and join waits for it to end.
void YqImLogic::StopMessageThread() {
    {
        std::lock_guard<std::mutex> lock(m_mtxMsg);
        m_bRunning = false;
    }
    if (m_msgThread.joinable()) {
        m_cvMsg.notify_all();
        m_msgThread.join();
    }
}

void YqImLogic::UninitIm() {
    // On the message thread, StopMessageThread would have that thread join itself, so the call
    // returns before anything is torn down.
    if (IsMessageThread()) {
        YQ_LOG_ERROR("[TIM] UninitIm called on the message thread, refused");
        return;
    }
    std::lock_guard<std::mutex> session(m_mtxSession);
    YqIm *im = YqIm::GetInstance();
    YQ_LOG_INFO("[TIM] TIM反初始化开始");
    YQ_LOG_INFO("[TIM] TIM登出");
    const std::string userId = CacheText("YqRoomConfigCache.strUserId");
    int result = im->Logout(userId.c_str(), nullptr);
    if (result != 0) {
        YQ_LOG_INFO("[TIM] TIM登出失败. result: %d", result);
    } else {
        YQ_LOG_INFO("[TIM] TIM登出成功");
    }
    YQ_LOG_INFO("[TIM] TIM移除监听");
    // Only the receive callback is removed explicitly.
    im->RemoveRecvNewMsgCallback(&YqImLogic::ReceiveImMessage);
    YQ_LOG_INFO("[TIM] TIM SDK卸载");
    result = im->Uninit();
    if (result != 0) {
        YQ_LOG_INFO("[TIM] SDK卸载失败. result: %d", result);
    } else {
        YQ_LOG_INFO("[TIM] SDK卸载成功");
    }
    // The thread is stopped after Uninit; any messages still queued are dropped as it leaves.
    StopMessageThread();
    DeleteOnlineListTimer();
    m_nImLoginStatus = IM_LOGIN_STATUS_NOT_LOGGED_IN;
    m_bIsOnline = false;
    m_pRoomView = nullptr;
    m_pRoomLogic = nullptr;
    // The join counters go back to 0 so that the next session's two join results are counted
    // afresh.
    m_nJoinGroupResults.exchange(0);
    m_nJoinGroupSuccess.exchange(0);
    YQ_LOG_INFO("[TIM] TIM反初始化结束");
}

bool YqImLogic::IsMessageThread() const {
    // Compares with the id that the message thread stores when it starts and clears when it exits.
    return m_msgThreadId.load() == std::this_thread::get_id();
}

void YqImLogic::Attach(IYqRoom *view, YqRoomLogic *roomLogic) {
    m_pRoomView = view;
    m_pRoomLogic = roomLogic;
}

void YqImLogic::SetImLoginResultCallback(std::function<void(IMLoginStatus)> fn) {
    // The callback is replaced under its own mutex; ReportLoginResult copies it under the same
    // mutex before calling.
    std::lock_guard<std::mutex> lock(m_mtxLoginResult);
    m_fnLoginResult = std::move(fn);
}

void YqImLogic::StopUpdateConnectList() {
    // The timer stays and its ticks do nothing from now on: no new timer is
    // made for the rest of the session. (Cancelling through the timer's queue
    // would race with its deletion: a cancel clears the queue, stop included.)
    m_bOnlineListStopped = true;
}

void YqImLogic::DeleteOnlineListTimer() {
    // The timer and the task are taken out under m_mtxTimer and destroyed after it is released, so
    // the join never holds that lock.
    std::unique_ptr<Poco::Util::Timer> timer;
    Poco::AutoPtr<Poco::Util::TimerTask> task;
    {
        std::lock_guard<std::mutex> lock(m_mtxTimer);
        timer = std::move(m_pOnlineListTimer);
        task = std::move(m_pOnlineListTask);
    }
    // Joins the timer's thread after a running tick, which only queues a message.
    timer.reset();
    task.reset();
}

void YqImLogic::StartOnlineListTimer() {
    std::lock_guard<std::mutex> lock(m_mtxTimer);
    // At most one timer runs per session: an existing timer or an earlier stop makes a later start
    // do nothing.
    if (m_pOnlineListTimer || m_bOnlineListStopped) {
        return;
    }
    YqConfig *config = YqConfig::GetInstance();
    int firstMs = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "OnlineListFirstMs");
    int periodMs = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "OnlineListPeriodMs");
    // Config values of 0 or less fall back to the defaults.
    firstMs = firstMs > 0 ? firstMs : kDefaultOnlineListFirstMs;
    periodMs = periodMs > 0 ? periodMs : kDefaultOnlineListPeriodMs;
    m_pOnlineListTimer = std::make_unique<Poco::Util::Timer>();
    m_pOnlineListTask = new Poco::Util::TimerTaskAdapter<YqImLogic>(*this, &YqImLogic::UpdateOnlineListTimeOut);
    // The first tick comes after firstMs, then one follows every periodMs.
    m_pOnlineListTimer->schedule(m_pOnlineListTask, firstMs, periodMs);
}

// ---- Message thread ----

void YqImLogic::HandleMsgThread() {
    YQ_LOG_INFO("start");
    // Stored so that IsMessageThread can recognize this thread.
    m_msgThreadId = std::this_thread::get_id();
    // Kept across batches: the two swap their storage, and the view's text
    // keeps its capacity, so a steady stream allocates neither again.
    std::deque<QueuedMsg> batch;
    std::string text;
    std::unique_lock<std::mutex> lock(m_mtxMsg);
    while (m_bRunning) {
        WaitForMessages(lock);
        if (!m_bRunning) {
            break;
        }
        // Messages wait until the room is entered; the flag has no signal, so it is looked at again.
        YqRoomLogic *room = YqRoomLogic::GetInstance();
        // While the room is not entered, the flag is checked again every kEnterFlagRecheckMs;
        // messages stay queued meanwhile, and a stop ends the wait early.
        while (m_bRunning && room != nullptr && !room->GetEnterRoomFlag()) {
            m_cvMsg.wait_for(lock, std::chrono::milliseconds(kEnterFlagRecheckMs));
            room = YqRoomLogic::GetInstance();
        }
        // A released room logic ends the wait as if the session ended.
        if (!m_bRunning || room == nullptr || room->GetRoomState() == ENTER_STATE_LEAVING) {
            break;
        }
        // The swap hands the whole queue over at once and gives the queue the batch's emptied
        // storage; the lock is released while the batch is handled so the SDK thread can keep
        // queueing.
        batch.swap(m_msgQueue);
        lock.unlock();
        HandleBatch(batch, text);
        lock.lock();
    }
    // On exit any queued messages are dropped, and the refusal log is flushed one last time
    // outside the lock.
    m_msgQueue.clear();
    lock.unlock();
    m_refusalLog.Flush(Clock::now(), true);
    m_msgThreadId = std::thread::id();
    YQ_LOG_INFO("end");
}

void YqImLogic::WaitForMessages(std::unique_lock<std::mutex> &lock) {
    // Sleeps until a message arrives or the session stops, waking at each due time of the refusal
    // log to flush it outside the lock; with nothing due, it waits without a deadline.
    const auto ready = [this] { return !m_bRunning || !m_msgQueue.empty(); };
    while (!ready()) {
        const Clock::time_point due = m_refusalLog.NextDue();
        if (due == Clock::time_point::max()) {
            m_cvMsg.wait(lock, ready);
            return;
        }
        if (m_cvMsg.wait_until(lock, due, ready)) {
            return;
        }
        lock.unlock();
        m_refusalLog.Flush(Clock::now());
        lock.lock();
    }
}

bool YqImLogic::WaitWhileRunning(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_mtxMsg);
    // Returns early once running stops, giving false then, or true when the time passed with the
    // session still running.
    m_cvMsg.wait_until(lock, until, [this] { return !m_bRunning; });
    return m_bRunning;
}

// Each message is parsed, handled and released here, on the one thread:
// its memory goes back to where it came from, and the receiving thread
// never waits for a batch being freed.
void YqImLogic::HandleBatch(std::deque<QueuedMsg> &batch, std::string &text) {
    std::string err;
    while (!batch.empty()) {
        // A stop in the middle of a batch drops the rest without handing it to the view.
        if (!m_bRunning) {
            batch.clear();
            return;
        }
        const QueuedMsg queued = std::move(batch.front());
        batch.pop_front();
        // Text that does not parse gives the JSON null, as the SDK's null text does.
        const json11::Json message = json11::Json::parse(queued.text, err);
        // Commands from senders who may not give them go no further.
        json11::Json trimmed;
        // HandleReceived decides how much reaches the view: nothing, the whole message, or the
        // trimmed copy it filled in.
        const ViewPart part = HandleReceived(message, queued.bLocal, queued.received, trimmed);
        if (part == ViewPart::Nothing) {
            continue;
        }
        if (IYqRoom *view = m_pRoomView) {
            // The same string is reused for every message, keeping its capacity.
            text.clear();
            (part == ViewPart::Whole ? message : trimmed).dump(text);
            view->NotifyImMessage(text);
        }
    }
}

// ---- SDK callbacks ----

void YqImLogic::ReceiveImMessage(const char *json, const void *userData) {
    if (userData == nullptr) {
        return;
    }
    // Only the text is taken here; the message thread parses it. The SDK's
    // thread is back at once, and the parsed message lives and dies on one
    // thread.
    Self(userData)->QueueMessage(json != nullptr ? std::string(json) : std::string());
}

void YqImLogic::QueueMessage(std::string text, bool local) {
    {
        std::lock_guard<std::mutex> lock(m_mtxMsg);
        // Each message keeps its arrival time, which HandleReceived later gets as received.
        m_msgQueue.push_back(QueuedMsg{std::move(text), local, Clock::now()});
    }
    // The notify comes after the lock is released, so the woken thread does not block on it at
    // once.
    m_cvMsg.notify_one();
}

void YqImLogic::NetworkStatusCallback(YqIMNetworkStatus status, int code, const char *desc, const void *userData) {
    YQ_LOG_INFO("[TIM] YqIMNetwork status = %d, code = %d, desc = %s", static_cast<int>(status), code,
                desc != nullptr ? desc : "");
    // Connected and disconnected update the view only when one is attached; disconnected and
    // connect-failed are reported even without a view.
    YqImLogic *self = userData != nullptr ? Self(userData) : nullptr;
    IYqRoom *view = self != nullptr ? self->m_pRoomView.load() : nullptr;
    switch (status) {
    case YqIM_NETWORK_STATUS_CONNECTED:
        if (view != nullptr) {
            view->UpdateImConnectState(true);
        }
        break;
    case YqIM_NETWORK_STATUS_DISCONNECTED:
        YqUtils::ALiveLinkReport("startLive:im", "tim_state_disconnected", {}, "");
        if (view != nullptr) {
            view->UpdateImConnectState(false);
        }
        break;
    case YqIM_NETWORK_STATUS_CONNECT_FAILED:
        YqUtils::ALiveLinkReport("startLive:im", "tim_state_connected_failed", {}, "");
        break;
    default:
        break;
    }
}

void YqImLogic::ConvEventCallback(YqIMConvEvent event, const char *, const void *userData) {
    YQ_LOG_INFO("【直播间IM会话事件类型回调】YqIMConvEvent conv_event: %d", static_cast<int>(event));
    if (event == YqIM_CONV_EVENT_START) {
        YQ_LOG_INFO("[EnterRoom] [TIM] YqIMConvEvent start.");
        YqIm *im = YqIm::GetInstance();
        void *data = const_cast<void *>(userData);
        // Both the group id and the room id are joined, and each result comes back to
        // OnGroupJoinResult with this object.
        im->GroupJoin(CacheText("YqRoomConfigCache.strGroupId").c_str(), &YqImLogic::OnGroupJoinResult, data);
        im->GroupJoin(CacheText("YqRoomConfigCache.strRoomId").c_str(), &YqImLogic::OnGroupJoinResult, data);
    } else if (event == YqIM_CONV_EVENT_FINISH) {
        YQ_LOG_INFO("[EnterRoom] [TIM] YqIMConvEvent finish.");
    }
}

void YqImLogic::OnGroupJoinResult(int code, const char *desc, const char *, const void *userData) {
    const std::string text = desc != nullptr ? desc : "";
    YQ_LOG_INFO("[EnterRoom] [TIM] Join Group code = %d, desc = %s.", code, text.c_str());
    if (userData == nullptr) {
        return;
    }
    YqImLogic *self = Self(userData);
    if (code == 0) {
        self->m_nJoinGroupSuccess.fetch_add(1);
    }
    // Only the second result goes on; the first one to arrive returns here. For example, group ok
    // (success 1, results 1) returns; then room ok makes success 2, reports success and starts the
    // timer. If either join fails, success stays below 2 and the failure is reported with the
    // second result's code.
    if (self->m_nJoinGroupResults.fetch_add(1) == 0) {
        return;
    }
    const bool bothJoined = self->m_nJoinGroupSuccess.load() == 2;
    Report(bothJoined ? "tim_join_group_success" : "tim_join_group_failure",
           {{"code", std::to_string(code)}, {"msg", text}});
    if (bothJoined) {
        self->StartOnlineListTimer();
    }
}

void YqImLogic::KickedOfflineCallback(const void *) {
    YQ_LOG_INFO("[TIM] kicked offline.");
}

void YqImLogic::UserSigExpiredCallback(const void *) {
    YQ_LOG_INFO("[TIM] User sig expired");
}

void YqImLogic::GroupTipsEventCallback(const char *json, const void *) {
    YQ_LOG_INFO("<<< { 收到IM群组消息, msg = :%s }", json != nullptr ? json : "");
}

void YqImLogic::OnImLoginResult(int code, const char *, const char *, const void *userData) {
    YQ_LOG_INFO("[EnterRoom] [TIM] Login start");
    if (userData == nullptr) {
        YQ_LOG_INFO("[EnterRoom] [TIM] Login end");
        return;
    }
    YqImLogic *self = Self(userData);
    // A failed login retries while m_nLoginRetry is above 0, and each retry's result comes back to
    // this same callback. So the status is reported only on a success, or on a failure once no
    // retries are left.
    if (code != 0 && self->m_nLoginRetry.load() > 0) {
        // Counted before the call: the retry's result may arrive on another thread at once.
        const int left = self->m_nLoginRetry.fetch_sub(1) - 1;
        YqIm *im = YqIm::GetInstance();
        const int result =
            im->Login(CacheText("YqRoomConfigCache.strUserId").c_str(),
                      CacheText("YqRoomConfigCache.strTrtcPcSign").c_str(), userData, &YqImLogic::OnImLoginResult);
        YQ_LOG_INFO("[EnterRoom] [TIM] IM failed to login. Retry chances left (%d).", left);
        if (result != 0) {
            YQ_LOG_INFO("[EnterRoom] [TIM] Retry IM login. IM登录失败, result = %d", result);
            Report("tim_login_failure");
        } else {
            YQ_LOG_INFO("[EnterRoom] [TIM] Retry IM login. IM登录成功");
        }
        return;
    }
    YQ_LOG_INFO("[EnterRoom] [TIM] Login code = %d", code);
    self->ReportLoginResult(code == 0 ? IM_LOGIN_STATUS_LOGGED_IN : IM_LOGIN_STATUS_FAILED);
    YQ_LOG_INFO("[EnterRoom] [TIM] Login end");
}

void YqImLogic::ReportLoginResult(IMLoginStatus status) {
    // The status is stored before the callback runs, so the callback already sees the new value.
    m_nImLoginStatus = status;
    std::function<void(IMLoginStatus)> fn;
    {
        std::lock_guard<std::mutex> lock(m_mtxLoginResult);
        fn = m_fnLoginResult;
    }
    // The copy is called outside the lock, so the callback may set a new one without deadlocking.
    if (fn) {
        fn(status);
    }
}
