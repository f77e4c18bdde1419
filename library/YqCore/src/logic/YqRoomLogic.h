#pragma once

#include "IYqRtc.h"
#include "YqCoreExport.h"
#include "YqImMsgDef.h"
#include "YqMessageboxModel.h"
#include "YqRoomDef.h"

#include <Poco/AutoPtr.h>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

class IYqRoom;

namespace Poco {
namespace Util {
class Timer;
class TimerTask;
} // namespace Util
} // namespace Poco

// Why a teacher takes the stage; passed to the backend unchanged.
enum YqRequestJionLiveType : int { REQUEST_JOIN_LIVE_DEFAULT = 0 };

// What leaving the live means for this teacher (GetExitLiveRoomType): 1 the
// main teacher streams, 2 an on-stage teacher of a round table, 3 the main
// teacher of a round table while another user is connected, 4 anything else.
enum YqExitLiveRoomType : int {
    EXIT_LIVE_ROOM_END_LIVE = 1,
    EXIT_LIVE_ROOM_LEAVE_STAGE = 2,
    EXIT_LIVE_ROOM_OTHER_CONNECTED = 3,
    EXIT_LIVE_ROOM_LEAVE = 4
};

// Orientation of the camera picture sent to the RTC room.
enum YqVideoResolutionMode : int { VIDEO_RESOLUTION_MODE_LANDSCAPE = 0, VIDEO_RESOLUTION_MODE_PORTRAIT = 1 };

// The live room's controller: room state, the three init flags and the
// enter flag, the road into a room (backend, RTC, IM) and out of it, the
// room information and the backend answers of the room page. One object for
// the process, created on the heap when the library loads; from
// YqBusinessManager::Init the business manager owns it and deletes it at
// release, after which GetInstance returns null.
class YQCORE_API YqRoomLogic : public QObject {
    Q_OBJECT

public:
    YqRoomLogic();
    ~YqRoomLogic() override;

    static std::atomic<YqRoomLogic *> sm_pInstance;
    static YqRoomLogic *GetInstance() { return sm_pInstance.load(); }

    // ---- State ----
    void SetView(IYqRoom *pView);
    IYqRoom *GetView() const { return m_pRoomView; }
    void SetNetWorkQuality(bool bad);
    bool GetNetWorkBad() const { return m_bNetWorkBad; }
    // Stores any state under the write side of the room-state lock, so it
    // waits for every running room-bound task. Refused (error line, nothing
    // stored) on a thread that runs a room-bound task: it would wait for itself.
    void SetRoomState(YqEnterState state);
    // The state a SetRoomState is waiting to store, 0 when none. Long
    // room-bound tasks check it between their blocking steps and give up
    // early, so that a waiting writer is not held for long.
    int PendingRoomState() const { return m_nPendingRoomState.load(); }
    // A finished writer withdraws the state it published, and only that one:
    // a state another writer published meanwhile stays pending.
    static void ClearPendingRoomState(std::atomic<int> &pending, int published);
    YqEnterState GetRoomState() const { return static_cast<YqEnterState>(m_eRoomState.load()); }
    bool GetEnterRoomFlag() const { return m_bEnterRoom.load(); }
    bool GetInitFlag(_YqInitRoomType type) const;
    pthread_rwlock_t *&GetRoomStateRWLock() { return m_roomStateLock; }
    // The record itself, for the thread that owns the room (the UI thread).
    // Other threads read it with GetPermission and change it with
    // ModifyPermission.
    YqPermission &Permission() { return m_permission; }
    YqPermission GetPermission() const;
    void UpdatePermission(const YqPermission &permission, bool updateUi);
    // Changes the record under the permission lock, so that changes from the
    // UI thread, the Logic queue and the IM thread are never lost between a
    // copy and a store. The view hears of the result after the lock is let go.
    void ModifyPermission(const std::function<void(YqPermission &)> &change, bool updateUi);
    RtcVideoEncoderParam GetVideoEncoderParam() const {
        std::lock_guard<std::mutex> lock(m_encoderMutex);
        return m_encParam;
    }
    void ResetLogicData();

    // ---- Entry road ----
    void InitRoomData();
    int InitTim();
    void UninitTim();
    void SetInitFlag(_YqInitRoomType type, bool flag);
    void ReleaseRoomData(bool localShared);
    // Timer task of the enter-room self-check: posts the check once.
    void onCheckInitRoomFlag(Poco::Util::TimerTask &task);
    // Settings key that shortens the self-check delay (tests).
    static constexpr int kDefaultEnterRoomCheckMs = 20000;

    // Turns the sent camera picture upright (1) or landscape (any other
    // value): encoder orientation and capture size; a repeated mode changes
    // nothing.
    void SwitchCameraModel(YqVideoResolutionMode mode);

    // ---- View forwarders ----
    void ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params);
    void ShowToastMessage(YqToastType type, const std::string &text, bool bStrong);

    // ---- RTC ----
    int SetRemoteVideoRenderCallback(const std::string &userId, int pixelFormat, int bufferType);
    void StartRemoteView(const std::string &userId, YqVideoStreamType type, void *view);
    void StopRemoteView(const std::string &userId, YqVideoStreamType type);
    void StopScreenCapture();
    void MuteRemoteAudio(const std::string &userId, bool mute);
    void RoomError(int code, const std::string &text);
    void RoomWarning(int code, const std::string &text);
    void LocalDeviceChange(const std::string &deviceId, int deviceType, int deviceState);

    // ---- Connect-mic display and the stage hand-over ----
    void InitConnectMicDisplay();
    bool CheckIsRequestingConnectMic();
    bool NoRoundTableTickTeacher();
    bool CheckSideBarInitialization();

    // ---- Room information and tools ----
    void GetAdditionalLiveRoomInfoV3(int ret, const std::string &data);
    void ConnectSignals();
    bool ParseToolData();
    void LocalFilesToCacheData();
    bool GetCertainTypeFilesFromDir(const std::string &dir, const std::string &ext, std::vector<std::string> &out);
    std::string GetDefaultBgPath(const std::string &fileName);
    int GetVirtualBackgroundType(const std::string &name);
    void InitLiveHotAndLikeValue();
    int GetCurrentFrameRate();
    YqQuality GetLastQuality();

    // ---- Going live, quality, devices and room errors ----
    // Posts the start-live task (Logic queue, room-bound); always true.
    bool StartLive();
    void StartLiveThread();
    void StartLiveError(const std::string &text, YqErrorCode code);
    bool CheckNetWork();
    // Asks the push state up to maxTries times in a row; the last state.
    int OnGetPushState(int maxTries);
    void OnGetPushState(Poco::Util::TimerTask &task);
    void PauseLive();
    void EndLive();
    YqExitLiveRoomType GetExitLiveRoomType();
    bool SwitchQuality(YqQuality quality, bool updateBackend);
    void SwitchCameraHighState(bool high, bool onlyRecord);
    void SwitchCustomSubVideoCapture(bool enable);
    void SetUserVoiceMute(bool mute);
    bool TakeTeacherJoinLive(YqRequestJionLiveType callSource);
    void UpdateNoRoundTableTeacherLiving();
    void UpdateMixStreamTemplate(int type);
    void ResetParfaitScene(const std::string &scene);
    void ReportStartLiveFail(const std::string &key);
    void ReportTRTCExceptions(const std::string &key, const std::string &customParams);
    static constexpr int kPushStatePollMs = 500;
    static constexpr int kPushStateMaxPolls = 10;

    // ---- Toolbox icons, permissions, devices and the room's task bodies ----
    // A tool tag names the icon file in the cache folder: false for names
    // that could leave it (empty, ".", "..", separators, NUL, over 200 bytes).
    static bool IsSafeToolTag(const std::string &tag);
    // The icon download task: the icon and its disabled form ("_disable"),
    // each kept only when a picture arrived. Runs on the Logic queue.
    static void DownloadToolIcon(const std::string &iconUrl, const std::string &path, const std::string &disabledUrl);
    // Derives the record from the room caches and stores it without a view call.
    void InitPermission(YqPermission &permission);
    // The room page's main button: start or stop the live, request, cancel or leave the stage.
    void OnPermissionBtnClick();
    void EnableSystemAudioLoopback(bool enable);
    // -1 without an RTC instance.
    int GetMicrophoneCount();
    void NotifyCloseRegionalScreenWidget();

signals:
    void sigUpdateToolInfo();
    void sigStartLiveFailed(int code);

public slots:
    void onGetToolsInfoRequest(int ret, std::string strToolsInfo);
    void onStartLiveRequest(int nRet, int nCode);
    void onUpdateQualityRequest(int nRet);
    void onGetLiveRoomLikeValue(int ret, int nLikeValue, bool bSwitch);
    void onGetLiveRoomHotValue(int ret, const int &nHeat);
    void onGetRoomShareURL(int ret, const std::string &strPageUrl, const std::string &strShortUrl,
                           const std::string &strLittleProgramQRcodeUrl, const std::string &strShortPageUrl,
                           bool bInit);
    void onSetCurrentTeacher(int ret, bool bInit);
    void onGetAutoConnectMicState(int ret, std::string strResponseData);
    void onAliveJumpCommunity(int ret, std::string strCommunityURL);
    void onStopLive(int ret);
    void onLeaveLiveRoom(int ret);
    void onManualStop(int ret);

private slots:
    // Access prompts of the camera and the microphone (boxes 20 and 25).
    void CameraOpenAccess();
    void MicOpenAccess();

protected:
    void RtcEnterRoom();
    void OnImLoginResultCallback(IMLoginStatus status);
    void RtcLeaveRoom();

private:
    // ---- Going live, quality, devices and room errors ----
    void StartLiveTask();
    bool BackendStartLive();
    void StartPushStatePoll();
    // Stops the poll and waits for a running poll; release drops the timer.
    void CancelPushStatePoll(bool release);
    void PushStateConfirmed(int pushState, bool withView);
    void PushStateFailed(int rc, int pushState);
    void StartOBSStreamOutput();
    void UpdateBackendDeviceState();
    void SaveQualityTask(int bitrate, int fps);
    void HandleRtcError(int code, const std::string &msg);
    void HandleRtcWarning(int code, const std::string &msg);
    void HandleYqCodeError(const std::string &msg, YqErrorCode code);
    void ShowDeviceBox(int boxId, const char *knowKey);
    bool m_bCameraHigh = false;   // under m_encoderMutex, with the encoder
    std::mutex m_pushTimerMutex;  // the poll timer's pointer
    std::mutex m_checkTimerMutex; // the self-check timer's pointer

    // Cancels the room's timers and waits for a running timer task; their
    // tasks may take the room-state lock.
    void StopTimers();
    void InitRoomData2();
    void CheckEnterRoomError();
    void CheckInitRoomFlagTask();
    void ArmCheckInitRoomTimer();
    void StoreInitFlag(_YqInitRoomType type, bool flag);
    void OnInviteTeacherUrl(int ret, const std::string &strInviteUrl, const std::string &strwxCodeUrl);

    std::atomic<bool> m_bNetWorkBad{false};
    std::atomic<bool> m_bInitFlags[3] = {{false}, {false}, {false}};
    std::atomic<bool> m_bEnterRoom{false};
    std::atomic<int> m_nPushStateCount{0};
    std::atomic<int> m_eRoomState{ENTER_STATE_NOT_ENTERED};
    std::atomic<int> m_nPendingRoomState{0};
    pthread_rwlock_t *m_roomStateLock = nullptr;
    std::unique_ptr<Poco::Util::Timer> m_pCheckInitRoomTimer; // under m_checkTimerMutex
    // The armed check, held until its timer has let go of it (cancelled with
    // a wait or destroyed), so that its last release is ours.
    Poco::AutoPtr<Poco::Util::TimerTask> m_pCheckInitRoomTask;
    std::atomic<IYqRtc *> m_pRtcInstance{nullptr}; // kept at room entry
    std::atomic<IYqRoom *> m_pRoomView{nullptr};   // not owned
    std::unique_ptr<Poco::Util::Timer> m_pPushStateTimer;
    std::atomic<int> m_eQuality{YQ_QUALITY_DEFAULT};
    // The layout pass, the room entry and the UI thread all change the encoder.
    mutable std::mutex m_encoderMutex;
    RtcVideoEncoderParam m_encParam;
    mutable std::mutex m_permissionMutex;
    YqPermission m_permission;

    // The invite-address answer is taken once per arming.
    QMetaObject::Connection m_inviteConnection;
};
