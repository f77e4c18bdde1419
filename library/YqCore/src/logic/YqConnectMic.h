#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqImMsgDef.h"
#include "YqSingleton.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class IYqRoom;
class YqRoomLogic;

namespace Poco {
namespace Util {
class Timer;
class TimerTask;
} // namespace Util
} // namespace Poco

// The connect-mic logic between teachers: the sending half of the stage
// protocol (every step an IM message into the room group), going on and off
// stage in the backend, the stage cameras of the shared scene, and the
// 30-tick countdown of a pending stage request. A parentless Qt object
// created when the library loads; its constructor only sets members.
class YQCORE_API YqConnectMic : public QObject, public YqSingleton<YqConnectMic> {
    Q_OBJECT
    friend class YqSingleton<YqConnectMic>;

public:
    static YqConnectMic *sm_pInstance;
    static YqConnectMic *GetInstance() { return sm_pInstance; }

    void Attach(IYqRoom *view, YqRoomLogic *roomLogic);
    void Detach();

    bool RequestConnectMic(const std::string &userId);
    bool CancelRequestConnectMic(bool stopTimer);
    bool AgreeConnectMicInvite(const std::string &userId);
    bool RefuseConnectMicInvite(const std::string &userId);
    bool AgreeConnectMicRequest(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role);
    bool MainTeacherRefuseConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role);
    bool InviteConnectMic(const YqIMCustomMsgData_t &data, YqCommonDef::USER_ROLE_TPYE role);
    bool CancelInviteConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role);

    bool EndConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role, bool kickOthers, std::string event);
    bool StartConnectMic(const std::string &userId, bool addTask);
    void RemoveConnectMicCamera(const std::string &userId, bool addTask);
    void SelfQuitLiveSuccessCallback(const std::string &userId);
    void OthersQuitLiveSuccessCallback(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role);

    void StartRequestConnectMicTimer();
    void StopRequestConnectMicTimer();
    // True while a request countdown runs (tests and the room release).
    bool IsRequestCountdownRunning() const;
    // Countdown timers not yet destroyed. One stopped or replaced from its
    // own tick goes once that tick has returned.
    static int LiveCountdownTimers();

    // Ticks of a request countdown before it gives up, and the tick period.
    static constexpr int kRequestTicks = 30;
    static constexpr int kDefaultTickMs = 1000;

public slots:
    void onJoinLiveV2(int ret, int callSource);

protected:
    YqConnectMic();
    ~YqConnectMic() override;

private:
    bool StopOtherConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role);
    bool TeacherQuitConnectMic();
    void OnCountdownTick(uint64_t generation, Poco::Util::TimerTask &task);
    void RequestConnectMicTimeOut(Poco::Util::TimerTask &task, int count);
    // Sends one step of the flow to the room group with this teacher as sender.
    bool Send(IM_SEND_MSG_TYPE type, const std::string &targetUserId);
    void SpeakerCheck();

    std::atomic<bool> m_bSpeakerVolumeTip{true};
    std::atomic<int> m_nRequestCount{0};
    std::atomic<IYqRoom *> m_pRoomView{nullptr};      // not owned
    std::atomic<YqRoomLogic *> m_pRoomLogic{nullptr}; // not owned
    // The countdown is started, stopped and ticked from four threads: the
    // pointer and its generation change only under the mutex; a stop takes
    // the timer out and destroys it outside the lock, never on its own thread.
    mutable std::mutex m_timerMutex;
    std::unique_ptr<Poco::Util::Timer> m_pRequestTimer;
    uint64_t m_nTimerGeneration = 0;
    bool m_bCountdownLive = false; // under m_timerMutex
};
