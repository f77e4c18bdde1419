#pragma once

#include "YqCoreExport.h"
#include "YqImMsgDef.h"
#include "YqSingleton.h"

#include <YqIm.h>
#include <json11.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

    // ---- Sharing placeholders: least forms of the senders (YqRoomLogicSharePending.cpp) ----
    bool SendSyncOperationImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType);
    bool SendTextImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType);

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
    void UpdateOnlineListTimeOut(Poco::Util::TimerTask &task);
    void ReportLoginResult(IMLoginStatus status);
    static void Report(const char *key, const std::vector<std::pair<std::string, std::string>> &params = {});

    std::atomic<IYqRoom *> m_pRoomView{nullptr};      // not owned
    std::atomic<YqRoomLogic *> m_pRoomLogic{nullptr}; // not owned
    std::atomic<int> m_nImLoginStatus{IM_LOGIN_STATUS_NOT_LOGGED_IN};
    std::atomic<bool> m_bRunning{false};
    std::condition_variable m_cvMsg;
    std::deque<json11::Json> m_msgQueue;
    std::thread m_msgThread;
    std::atomic<std::thread::id> m_msgThreadId{std::thread::id()};
    std::mutex m_mtxMsg;
    std::atomic<bool> m_bStopAliveShown{false};
    std::unique_ptr<Poco::Util::Timer> m_pOnlineListTimer;
    std::mutex m_mtxTimer; // the two group-join results race to start the timer
    std::atomic<bool> m_bUpdateOnlineList{false};
    std::atomic<int> m_nJoinGroupResults{0};
    std::atomic<int> m_nJoinGroupSuccess{0};
    std::atomic<bool> m_bIsOnline{false};
    // Start and end of a session come from different threads (IM queue, room release).
    std::mutex m_mtxSession;
    std::mutex m_mtxLoginResult;
    std::function<void(IMLoginStatus)> m_fnLoginResult;
    std::atomic<int> m_nLoginRetry{kLoginRetries};
};
