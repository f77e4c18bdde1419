#pragma once

#include "IYqRtc.h"
#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqRoomLogic.h"

#include <QMetaType>
#include <QObject>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class YqBusiness;
class YqObsLogic;
class YqRtcCallback;

// The outgoing streams whose push health is watched.
enum _PUSH_STREAM_ERROR_TYPE : int {
    PUSH_STREAM_ERROR_AUDIO = 0,
    PUSH_STREAM_ERROR_CAMERA = 1,
    PUSH_STREAM_ERROR_SCREEN = 2
};
typedef _PUSH_STREAM_ERROR_TYPE PUSH_STREAM_ERROR_TYPE;
// The same stream kinds, as the recovery signal carries them.
enum _PUSH_STREAM_TYPE : int { PUSH_STREAM_AUDIO = 0, PUSH_STREAM_CAMERA = 1, PUSH_STREAM_SCREEN = 2 };
typedef _PUSH_STREAM_TYPE PUSH_STREAM_TYPE;
// Device kinds and device events as they travel in sigDeviceChange.
typedef tagDeviceType YqDeviceType;
typedef tagDeviceState YqDeviceState;
// Level of a strong toast; its values belong to the user-interface program.
enum YqToastLevel : int {};

Q_DECLARE_METATYPE(YqRtcNetworkStatistics)
Q_DECLARE_METATYPE(YqTRTCSpeedTestResult)
Q_DECLARE_METATYPE(YqLocalStatistics)
Q_DECLARE_METATYPE(YqRemoteStatistics)

// Owner of the four business task queues and the RTC callback router, and the
// carrier of the signals through which RTC-side events reach the
// user-interface program. One object, created when the library loads; Init
// starts the queues, ReleaseInstance ends everything.
class YQCORE_API YqBusinessManager : public QObject {
    Q_OBJECT

public:
    explicit YqBusinessManager(QObject *parent = nullptr);

    static std::atomic<YqBusinessManager *> sm_pInstance;
    // Null after ReleaseInstance.
    static YqBusinessManager *GetInstance() { return sm_pInstance.load(); }
    // Destroys the instance; refused on a business queue's own worker thread.
    static void ReleaseInstance();

    // Takes over the room logic and the compositing logic, registers the RTC
    // callback router and starts the queues Logic, OBS, RTC and IM. Once.
    void Init(uint64_t reserved = 0);

    // Post a task to the Logic, OBS, RTC or IM queue. Before Init (or after
    // release) the callable is destroyed unrun.
    void AddRoomExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type);
    void AddOBSExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type);
    void AddRtcExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type);
    void AddImExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type);

    // Switches the push-stream health watch of one stream on the RTC queue:
    // state 1 sets its muted flag, state 2 its check-enabled flag.
    void UpdateStreamStatisticsState(_PUSH_STREAM_ERROR_TYPE type, int state, bool flag);

    // The router, null before Init; used by the router's own queue tasks.
    YqRtcCallback *GetRtcCallback() const { return m_pRtcCallback.get(); }

signals:
    void sigTestResult();
    void sigRoomUpdateInteractiveTool();
    void sigRtcUpdateMicVolume(uint);
    void sigRtcUpdateConnectionRecovery();
    void sigRtcUpdateConnectionLost();
    void sigRtcUpdateNetworkQuality(int);
    void sigRtcNetworkQualityNotGood(int);
    void sigShowMacDesktopAudioErrorView(int);
    void sigUpdateStatistics(uint nAppCpu, uint nCpu, const YqRtcNetworkStatistics &stNetwork);
    void sigUpdateMediaStatistics(const QVector<YqLocalStatistics> &vecStatistics,
                                  const QVector<YqRemoteStatistics> &vecRemoteStatistics);
    void sigSpeedTest(const YqTRTCSpeedTestResult &result);
    void sigLocalMicVolumeChanged(uint32_t volume, bool muted);
    void sigLocaSpeakerVolumeChanged(uint32_t volume, bool muted);
    void sigDeviceChange(const std::string &strDeviceId, YqDeviceType type, YqDeviceState state);
    void sigTestMicVolume(uint);
    void sigTestSpeakerVolume(uint);
    void sigBringWindowToFront();
    void sigToastStrongMsg(YqToastLevel, const std::string &, bool, int);
    void sigInitRtcAndImState(YqInitRoomType, bool);
    void sigShowPushStreamErrorView(PUSH_STREAM_ERROR_TYPE);
    void sigPushStreamRecovery(PUSH_STREAM_TYPE);
    void sigShowRoomMessageTipLine(const std::string &, int, bool);
    void sigUpdateAppQss();
    void sigTickedByTeacher();
    void sigScreenCapturePaused(int reason);
    void sigScreenCaptureResumed(int reason);
    void sigScreenCaptureStopped(int);
    void sigMicInitedVolume(int, bool);
    void sigMicMuted(bool);
    void sigUserVolume(int);

private:
    // Only ReleaseInstance destroys the manager.
    ~YqBusinessManager() override;

    void Post(const std::atomic<YqBusiness *> &queue, std::function<void()> task, const char *name,
              YqCommonDef::TaskExecType type);
    static void RegisterMetaTypes();
    // Takes the queues away from posting, waits for posts under way, then
    // stops and deletes them IM, RTC, OBS, Logic.
    void StopQueues();

    std::mutex m_initMutex;
    // Owned from Init; the queues are atomics because posting reads them
    // without a lock while release clears them.
    std::unique_ptr<YqRtcCallback> m_pRtcCallback;
    std::unique_ptr<YqObsLogic> m_pObsLogic;
    std::unique_ptr<YqRoomLogic> m_pRoomLogic;
    std::atomic<YqBusiness *> m_pLogicBusiness{nullptr};
    std::atomic<YqBusiness *> m_pObsBusiness{nullptr};
    std::atomic<YqBusiness *> m_pRtcBusiness{nullptr};
    std::atomic<YqBusiness *> m_pImBusiness{nullptr};
    // Posts that may still hold a queue they read; release waits for zero.
    std::atomic<int> m_nPostsInFlight{0};
};
