#pragma once

#include "IYqRtc.h"
#include "IYqView.h"
#include "YqImMsgDef.h"
#include "YqMessageboxModel.h"
#include "YqRoomDef.h"

#include <QString>

#include <string>

// The room page's view as the core library sees it. The user-interface
// program implements every operation; the order of the operations is part of
// the interface between the two and never changes. The Reserved positions
// are not called by the core. Calls come from any thread (queues, IM, SDK
// callbacks, timers, main thread): an implementation moves them to its own
// thread and copies what it keeps, as arguments live only during the call.
class YQCORE_API IYqRoom : public IYqView {
public:
    virtual void Reserved3() = 0;
    virtual void ShowStopLiveView(bool bShow) = 0;
    virtual void ShowStopAliveByAdmin() = 0;
    virtual void ShowToast(YqToastType type, const std::string &text, bool bStrong) = 0;
    virtual void ShowMessageBox(const YqMessageboxModel::YqCommonMessageBoxParams &params) = 0;
    virtual void ShowToastStrongMsg(int level, const std::string &text, bool bClose, int durationMs, const QString &tag,
                                    void *pData) = 0;
    virtual void SetParfaitScene(const std::string &scene) = 0;
    virtual void Reserved10() = 0;
    virtual void ShowTickedByTeacher(const std::string &teacherName) = 0;
    virtual void ShowSameAccountKicked(const YqPermission &permission) = 0;
    virtual void Reserved13() = 0;
    virtual void ShowConnectMicInvite(const YqIMCustomMsgData_t &data) = 0;
    virtual void CancelConnectMicInvite(const YqIMCustomMsgData_t &data) = 0;
    virtual void ShowConnectMicRequest(const YqIMCustomMsgData_t &data, int source) = 0;
    virtual void CancelConnectMicRequest(const YqIMCustomMsgData_t &data) = 0;
    virtual void RemoveConnectMicRequest(const YqIMCustomMsgData_t &data) = 0;
    virtual void UpdateUserOnStage(const std::string &userId, const std::string &userName) = 0;
    virtual void UpdateUserOffStage(const std::string &userId, const std::string &userName) = 0;
    virtual void SendBoardImMsgToWeb(const std::string &boardData) = 0;
    virtual void UpdateCoursewareBoardList(bool board) = 0;
    virtual void UpdateRoomValueSwitch(int heatOn, int value, bool likeOn) = 0;
    virtual void UpdateViewCount(int pv) = 0;
    virtual void AddViewCount(int n) = 0;
    virtual void UpdateHotValue(int heat) = 0;
    virtual void UpdateLikeValue(int likes) = 0;
    virtual void UpdateNoRoundTableTeacherLiving(const std::string &teacherName, bool living) = 0;
    virtual void UpdatePermission(const YqPermission &permission) = 0;
    virtual void NotifyDeviceAdded(tagDeviceType type, const char *id, const char *name) = 0;
    virtual void NotifyDeviceRemoved(tagDeviceType type, const char *id, const char *name) = 0;
    virtual void UpdateDeviceList(tagDeviceType type, tagDeviceState state) = 0;
    virtual void UpdateCurrentDevice(tagDeviceType type, const std::string &id, const std::string &name) = 0;
    virtual void NotifyStartLiveSuccess() = 0;
    virtual void NotifyRemoteStartLive() = 0;
    virtual void ShowStartLiveError(const std::string &text, YqErrorCode code) = 0;
    virtual void UpdateLocalDeviceSwitch(int device, bool on) = 0;
    virtual void Reserved38() = 0;
    virtual void ShowOpenDeviceRequest(int device) = 0;
    virtual void Reserved40() = 0;
    virtual void Reserved41() = 0;
    virtual void NotifyImMessage(const std::string &msgJson) = 0;
    virtual void NotifyApplyConnectState(const std::string &json) = 0;
    virtual void UpdateConnectMicRequestCountdown(int remainingSeconds, int elapsedSeconds) = 0;
    virtual void ShowSelfLeaveRoom(const std::string &title, const std::string &desc) = 0;
    virtual void ShowEnterRoomFailed(const std::string &title, const std::string &text, bool bShow) = 0;
    virtual void ShowDeviceErrorTip(const std::string &title, const std::string &text, int tipId) = 0;
    virtual void Reserved48() = 0;
    virtual bool IsCameraOn() = 0;
    // True when the local microphone switch is off: microphone on = !IsMicMuted().
    virtual bool IsMicMuted() = 0;
    virtual void UpdateImConnectState(bool connected) = 0;
    virtual void NotifyStartLiveBegin(bool bBegin) = 0;
    virtual void CloseRegionalScreenWidget() = 0;
    virtual void ShowTeacherWarning(const std::string &contentZh, const std::string &contentEn) = 0;
};
