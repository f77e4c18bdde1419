/*
 * Declares the room page as both the IYqRoom the core talks to and a HostCallRecord that keeps its
 * lines. Besides the overrides, it holds the camera and microphone flags that the host sets and
 * the core reads, plus the last message box. Those three members are its only state, and one mutex
 * guards all of them.
 */
#pragma once

#include "HostCallRecord.h"
#include "IYqRoom.h"

#include <mutex>
#include <string>
#include <vector>

// The host's room page: records every call the core makes on it, with its
// arguments, as one line "Name(arg, arg)". The core calls the view from many
// threads; the record is guarded, and every argument is copied at once.
class HostRoomView : public IYqRoom, public HostCallRecord {
public:
    // Host-side setters that choose what IsCameraOn and IsMicMuted answer. They record no line.
    void SetCameraOn(bool on);
    void SetMicMuted(bool muted);
    // The last message box shown, callbacks included (a default record before any).
    YqMessageboxModel::YqCommonMessageBoxParams LastMessageBoxParams() const;

    // Every void override records one line with its arguments. The Reserved slots take no
    // arguments and record just their name.
    void Show() override;
    void Reserved3() override;
    void ShowStopLiveView(bool bShow) override;
    void ShowStopAliveByAdmin() override;
    void ShowToast(YqToastType type, const std::string &text, bool bStrong) override;
    void ShowMessageBox(const YqMessageboxModel::YqCommonMessageBoxParams &params) override;
    void ShowToastStrongMsg(int level, const std::string &text, bool bClose, int durationMs, const QString &tag,
                            void *pData) override;
    void SetParfaitScene(const std::string &scene) override;
    void Reserved10() override;
    void ShowTickedByTeacher(const std::string &teacherName) override;
    void ShowSameAccountKicked(const YqPermission &permission) override;
    void Reserved13() override;
    void ShowConnectMicInvite(const YqIMCustomMsgData_t &data) override;
    void CancelConnectMicInvite(const YqIMCustomMsgData_t &data) override;
    void ShowConnectMicRequest(const YqIMCustomMsgData_t &data, int source) override;
    void CancelConnectMicRequest(const YqIMCustomMsgData_t &data) override;
    void RemoveConnectMicRequest(const YqIMCustomMsgData_t &data) override;
    void UpdateUserOnStage(const std::string &userId, const std::string &userName) override;
    void UpdateUserOffStage(const std::string &userId, const std::string &userName) override;
    void SendBoardImMsgToWeb(const std::string &boardData) override;
    void UpdateCoursewareBoardList(bool board) override;
    void UpdateRoomValueSwitch(int heatOn, int value, bool likeOn) override;
    void UpdateViewCount(int pv) override;
    void AddViewCount(int n) override;
    void UpdateHotValue(int heat) override;
    void UpdateLikeValue(int likes) override;
    void UpdateNoRoundTableTeacherLiving(const std::string &teacherName, bool living) override;
    void UpdatePermission(const YqPermission &permission) override;
    void NotifyDeviceAdded(tagDeviceType type, const char *id, const char *name) override;
    void NotifyDeviceRemoved(tagDeviceType type, const char *id, const char *name) override;
    void UpdateDeviceList(tagDeviceType type, tagDeviceState state) override;
    void UpdateCurrentDevice(tagDeviceType type, const std::string &id, const std::string &name) override;
    void NotifyStartLiveSuccess() override;
    void NotifyRemoteStartLive() override;
    void ShowStartLiveError(const std::string &text, YqErrorCode code) override;
    void UpdateLocalDeviceSwitch(int device, bool on) override;
    void Reserved38() override;
    void ShowOpenDeviceRequest(int device) override;
    void Reserved40() override;
    void Reserved41() override;
    void NotifyImMessage(const std::string &msgJson) override;
    void NotifyApplyConnectState(const std::string &json) override;
    void UpdateConnectMicRequestCountdown(int remainingSeconds, int elapsedSeconds) override;
    void ShowSelfLeaveRoom(const std::string &title, const std::string &desc) override;
    void ShowEnterRoomFailed(const std::string &title, const std::string &text, bool bShow) override;
    void ShowDeviceErrorTip(const std::string &title, const std::string &text, int tipId) override;
    void Reserved48() override;
    // The only overrides that return a value. They read the flags set by the host and record
    // nothing.
    bool IsCameraOn() override;
    bool IsMicMuted() override;
    void UpdateImConnectState(bool connected) override;
    void NotifyStartLiveBegin(bool bBegin) override;
    void CloseRegionalScreenWidget() override;
    void ShowTeacherWarning(const std::string &contentZh, const std::string &contentEn) override;

private:
    // Mutable so that the const LastMessageBoxParams can lock it.
    mutable std::mutex m_mutex;
    // The camera reads as on and the microphone as unmuted until the host sets them.
    bool m_bCameraOn = true;
    bool m_bMicMuted = false;
    // Default-constructed until the first ShowMessageBox replaces it.
    YqMessageboxModel::YqCommonMessageBoxParams m_lastMessageBox;
};
