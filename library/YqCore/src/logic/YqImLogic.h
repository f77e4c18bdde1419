#pragma once

#include "YqCoreExport.h"
#include "YqImListLookup.h"
#include "YqImMessage.h"
#include "YqImMsgDef.h"
#include "YqImRefusalLog.h"
#include "YqLiveRoomCache.h"
#include "YqSingleton.h"

#include <Poco/AutoPtr.h>
#include <YqIm.h>
#include <json11.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IYqRoom;
class YqRoomLogic;

namespace Poco {
namespace Util {
class Timer;
class TimerTask;
} // namespace Util
} // namespace Poco

// The room's IM session: starts the IM SDK for a room, logs in with a
// bounded retry, joins the room's two groups when conversations start and
// hands every received message, in order, to its own message thread, which
// handles it while the room is entered and passes it on to the room view.
// One object for the process, created when the library loads.
class YQCORE_API YqImLogic : public YqSingleton<YqImLogic> {
    friend class YqSingleton<YqImLogic>;

public:
    static YqImLogic *sm_pInstance;
    static YqImLogic *GetInstance() { return sm_pInstance; }

    // 0, or the wrapper's initialisation code; -1 while a session runs.
    int InitIm();
    void UninitIm();
    void Attach(IYqRoom *view, YqRoomLogic *roomLogic);
    void SetImLoginResultCallback(std::function<void(IMLoginStatus)> fn);
    int GetImLoginStatus() const { return m_nImLoginStatus.load(); }
    void SetImLoginStatus(int status) { m_nImLoginStatus = status; }
    bool GetIsOnline() const { return m_bIsOnline.load(); }
    void StopUpdateConnectList();
    void HandleMsgThread();
    // Handles one received message (classification and reactions).
    void ParseImMsg(const json11::Json &message);

    // ---- Room messages: sending, handling and the stage lists ----
    // Each builds one message, hands it to the SDK and reports whether the
    // SDK took it; nothing is queued or retried.
    bool SendSyncOperationImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType);
    bool SendTextImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType);
    // False without sending while no room logic is attached or its network is bad.
    bool TranspondImMsgFromWeb(const std::string &convId, IMConvType convType, const std::string &elements);
    static void SendImCallback(int code, const char *desc, const char *json, const void *userData);
    // The message the online-list timer queues in place of a received one.
    static const char *const kSimulatedOnlineListMsg;
    static constexpr int kDefaultOnlineListFirstMs = 60000;
    static constexpr int kDefaultOnlineListPeriodMs = 10000;

    // How long the message thread waits before it looks at the enter flag again.
    static constexpr int kEnterFlagRecheckMs = 100;
    static constexpr int kLoginRetries = 3;

    // SDK callbacks; user data is the instance.
    static void ReceiveImMessage(const char *json, const void *userData);
    static void NetworkStatusCallback(YqIMNetworkStatus status, int code, const char *desc, const void *userData);
    static void ConvEventCallback(YqIMConvEvent event, const char *json, const void *userData);
    static void KickedOfflineCallback(const void *userData);
    static void UserSigExpiredCallback(const void *userData);
    static void OnImLoginResult(int code, const char *desc, const char *json, const void *userData);
    static void GroupTipsEventCallback(const char *json, const void *userData);
    static void OnGroupJoinResult(int code, const char *desc, const char *json, const void *userData);

protected:
    YqImLogic();
    ~YqImLogic() override;

private:
    void StopMessageThread();
    bool IsMessageThread() const;
    void StartOnlineListTimer();
    void DeleteOnlineListTimer();
    void UpdateOnlineListTimeOut(Poco::Util::TimerTask &task);
    void ReportLoginResult(IMLoginStatus status);
    // ---- Room messages: handling and the stage lists ----
    using Clock = std::chrono::steady_clock;
    // A received message's text (empty for the SDK's null text) and when it
    // arrived; local ones were made by this client (the online-list timer).
    struct QueuedMsg {
        std::string text;
        bool bLocal = false;
        Clock::time_point received;
    };
    // What of a received value goes on to the view.
    enum class ViewPart { Whole, Trimmed, Nothing };
    // Parses and handles the batch oldest first, emptying it; what is left
    // when the session ends is dropped.
    void HandleBatch(std::deque<QueuedMsg> &batch, std::string &text);
    // Waits for a message or the session's end, writing refusal counts as they come due.
    void WaitForMessages(std::unique_lock<std::mutex> &lock);
    // Judges every element of a received value, handles its first element
    // and says what the view gets (trimmed: the value without the elements
    // whose senders may not send them).
    ViewPart HandleReceived(const json11::Json &value, bool local, Clock::time_point received, json11::Json &trimmed);
    std::vector<YqImMessage::Place> RefusedElements(const json11::Json &value, int firstType,
                                                    const YqIMCustomMsgData_t &firstData, Clock::time_point received);
    bool MaySend(int type, const std::string &sender, const YqIMCustomMsgData_t &data, Clock::time_point received);
    void HandleImMsg(IM_RECV_MSG_TYPE type, const YqIMCustomMsgData_t &data);
    bool IsRoomTeacher(const std::string &userId, Clock::time_point received);
    // The sender's entry of the stage list fetched again when the lookup allows.
    std::shared_ptr<const YqConnectMicUser> LookUpInFreshList(const std::string &userId, Clock::time_point received);
    // False when the session ended while waiting.
    bool WaitWhileRunning(Clock::time_point until);
    void HandleTickTeacher(const YqIMCustomMsgData_t &data);
    void HandleNickname(const YqIMCustomMsgData_t &data);
    void AnnounceBackground(IYqRoom *view, const YqIMCustomMsgData_t &data);
    void AnnounceCamera(IYqRoom *view, const YqIMCustomMsgData_t &data);
    void HandleSwitchOthers(IYqRoom *view, const YqIMCustomMsgData_t &data, bool mic);
    bool UpdateOnlineList();
    bool IsSelfDisconnected(const YqConnectMicUserMap &users, std::vector<YqConnectMicUser> &changes);
    void UpdateConnectMicList(std::vector<YqConnectMicUser> &changes);
    void ApplyOnStage(const YqConnectMicUser &user, IYqRoom *view);
    void ApplyOffStage(const YqConnectMicUser &user, IYqRoom *view);
    void ApplySelfDisconnect(IYqRoom *view);
    void NotifyUserEnterOrLeaveRoom(const YqConnectMicUserMap &oldOnStage, const YqConnectMicUserMap &newOnStage);
    void UpdateConnectMicLayout();
    void UpdateNoRoundTableTeacherLiving(int living);
    void CancelOnlineListTasks();
    void QueueMessage(std::string text, bool local = false);
    static void Report(const char *key, const std::vector<std::pair<std::string, std::string>> &params = {});

    std::atomic<IYqRoom *> m_pRoomView{nullptr};      // not owned
    std::atomic<YqRoomLogic *> m_pRoomLogic{nullptr}; // not owned
    std::atomic<int> m_nImLoginStatus{IM_LOGIN_STATUS_NOT_LOGGED_IN};
    std::atomic<bool> m_bRunning{false};
    std::condition_variable m_cvMsg;
    std::deque<QueuedMsg> m_msgQueue;
    std::thread m_msgThread;
    std::atomic<std::thread::id> m_msgThreadId{std::thread::id()};
    std::mutex m_mtxMsg;
    std::atomic<bool> m_bStopAliveShown{false};
    std::unique_ptr<Poco::Util::Timer> m_pOnlineListTimer;
    // Held until the timer is destroyed, so that the task's last release is
    // ours, after the timer's thread was joined.
    Poco::AutoPtr<Poco::Util::TimerTask> m_pOnlineListTask;
    std::mutex m_mtxTimer;                         // the two group-join results race to start the timer
    std::atomic<bool> m_bOnlineListStopped{false}; // a stop holds for the session
    std::atomic<bool> m_bUpdateOnlineList{false};
    std::atomic<int> m_nJoinGroupResults{0};
    std::atomic<int> m_nJoinGroupSuccess{0};
    std::atomic<bool> m_bIsOnline{false};
    // Start and end of a session come from different threads (IM queue, room release).
    std::mutex m_mtxSession;
    std::mutex m_mtxLoginResult;
    std::function<void(IMLoginStatus)> m_fnLoginResult;
    std::atomic<int> m_nLoginRetry{kLoginRetries};
    std::string m_strSender; // the message being handled; message thread only
    // Message thread only (and the session's start, before the thread runs).
    YqImListLookup m_listLookup;
    YqImRefusalLog m_refusalLog;
};
