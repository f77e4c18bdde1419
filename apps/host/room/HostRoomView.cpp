/*
 * Implements the room page by turning each IYqRoom call into one recorded line made of the method
 * name and its arguments as text. Local helpers put C strings, permission records and custom IM
 * messages into text. Reserved slots record only their name, so a call to them still shows. Only
 * ShowMessageBox and the camera and microphone flags keep state beyond the record, and each of
 * these takes m_mutex itself.
 */
#include "HostRoomView.h"

#include <string>

namespace {

// A null C string becomes the word null, so a device notice without an id or name still records
// instead of building a std::string from a null pointer. For example, T(nullptr) gives "null" and
// T("mic") gives "mic".
std::string T(const char *text) {
    return text != nullptr ? text : "null";
}

// Puts a permission into one argument with each field as its number, for example "role=1 live=0
// mic=2 stream=1 stage=0". ShowSameAccountKicked and UpdatePermission both use it, so their lines
// can be compared.
std::string Perm(const YqPermission &p) {
    return "role=" + std::to_string(p.eRole) + " live=" + std::to_string(p.liveType) +
           " mic=" + std::to_string(p.eMic) + " stream=" + std::to_string(p.eStream) +
           " stage=" + std::to_string(p.eStage);
}

// Only the sender and target ids are kept, as in "u1->u2". Two different messages between the same
// users therefore record the same line.
std::string Msg(const YqIMCustomMsgData_t &d) {
    return d.strFromUserId + "->" + d.strTargetUserId;
}

} // namespace

void HostRoomView::Show() {
    Record(Line("Show", {}));
}
void HostRoomView::Reserved3() {
    Record(Line("Reserved3", {}));
}
void HostRoomView::ShowStopLiveView(bool bShow) {
    Record(Line("ShowStopLiveView", {B(bShow)}));
}
void HostRoomView::ShowStopAliveByAdmin() {
    Record(Line("ShowStopAliveByAdmin", {}));
}
void HostRoomView::ShowToast(YqToastType type, const std::string &text, bool bStrong) {
    Record(Line("ShowToast", {N(type), text, B(bStrong)}));
}
void HostRoomView::ShowMessageBox(const YqMessageboxModel::YqCommonMessageBoxParams &params) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastMessageBox = params;
    }
    Record(Line("ShowMessageBox", {params.strTitle}));
}
void HostRoomView::ShowToastStrongMsg(int level, const std::string &text, bool bClose, int durationMs,
                                      const QString &tag, void *pData) {
    // The tag is copied into a std::string at once. pData is recorded only as whether it is null
    // and its address is never written, so lines stay the same from run to run.
    Record(Line("ShowToastStrongMsg",
                {N(level), text, B(bClose), N(durationMs), tag.toStdString(), pData ? "ptr" : "null"}));
}
void HostRoomView::SetParfaitScene(const std::string &scene) {
    Record(Line("SetParfaitScene", {scene}));
}
void HostRoomView::Reserved10() {
    Record(Line("Reserved10", {}));
}
void HostRoomView::ShowTickedByTeacher(const std::string &teacherName) {
    Record(Line("ShowTickedByTeacher", {teacherName}));
}
void HostRoomView::ShowSameAccountKicked(const YqPermission &permission) {
    Record(Line("ShowSameAccountKicked", {Perm(permission)}));
}
void HostRoomView::Reserved13() {
    Record(Line("Reserved13", {}));
}
void HostRoomView::ShowConnectMicInvite(const YqIMCustomMsgData_t &data) {
    Record(Line("ShowConnectMicInvite", {Msg(data)}));
}
void HostRoomView::CancelConnectMicInvite(const YqIMCustomMsgData_t &data) {
    Record(Line("CancelConnectMicInvite", {Msg(data)}));
}
void HostRoomView::ShowConnectMicRequest(const YqIMCustomMsgData_t &data, int source) {
    Record(Line("ShowConnectMicRequest", {Msg(data), N(source)}));
}
void HostRoomView::CancelConnectMicRequest(const YqIMCustomMsgData_t &data) {
    Record(Line("CancelConnectMicRequest", {Msg(data)}));
}
void HostRoomView::RemoveConnectMicRequest(const YqIMCustomMsgData_t &data) {
    Record(Line("RemoveConnectMicRequest", {Msg(data)}));
}
void HostRoomView::UpdateUserOnStage(const std::string &userId, const std::string &userName) {
    Record(Line("UpdateUserOnStage", {userId, userName}));
}
void HostRoomView::UpdateUserOffStage(const std::string &userId, const std::string &userName) {
    Record(Line("UpdateUserOffStage", {userId, userName}));
}
void HostRoomView::SendBoardImMsgToWeb(const std::string &boardData) {
    Record(Line("SendBoardImMsgToWeb", {boardData}));
}
void HostRoomView::UpdateCoursewareBoardList(bool board) {
    Record(Line("UpdateCoursewareBoardList", {B(board)}));
}
void HostRoomView::UpdateRoomValueSwitch(int heatOn, int value, bool likeOn) {
    Record(Line("UpdateRoomValueSwitch", {N(heatOn), N(value), B(likeOn)}));
}
void HostRoomView::UpdateViewCount(int pv) {
    Record(Line("UpdateViewCount", {N(pv)}));
}
void HostRoomView::AddViewCount(int n) {
    Record(Line("AddViewCount", {N(n)}));
}
void HostRoomView::UpdateHotValue(int heat) {
    Record(Line("UpdateHotValue", {N(heat)}));
}
void HostRoomView::UpdateLikeValue(int likes) {
    Record(Line("UpdateLikeValue", {N(likes)}));
}
void HostRoomView::UpdateNoRoundTableTeacherLiving(const std::string &teacherName, bool living) {
    Record(Line("UpdateNoRoundTableTeacherLiving", {teacherName, B(living)}));
}
void HostRoomView::UpdatePermission(const YqPermission &permission) {
    Record(Line("UpdatePermission", {Perm(permission)}));
}
// The id and name may be null and go through T, so a missing one records as null.
void HostRoomView::NotifyDeviceAdded(tagDeviceType type, const char *id, const char *name) {
    Record(Line("NotifyDeviceAdded", {N(type), T(id), T(name)}));
}
void HostRoomView::NotifyDeviceRemoved(tagDeviceType type, const char *id, const char *name) {
    Record(Line("NotifyDeviceRemoved", {N(type), T(id), T(name)}));
}
void HostRoomView::UpdateDeviceList(tagDeviceType type, tagDeviceState state) {
    Record(Line("UpdateDeviceList", {N(type), N(state)}));
}
void HostRoomView::UpdateCurrentDevice(tagDeviceType type, const std::string &id, const std::string &name) {
    Record(Line("UpdateCurrentDevice", {N(type), id, name}));
}
void HostRoomView::NotifyStartLiveSuccess() {
    Record(Line("NotifyStartLiveSuccess", {}));
}
void HostRoomView::NotifyRemoteStartLive() {
    Record(Line("NotifyRemoteStartLive", {}));
}
void HostRoomView::ShowStartLiveError(const std::string &text, YqErrorCode code) {
    Record(Line("ShowStartLiveError", {text, N(code)}));
}
void HostRoomView::UpdateLocalDeviceSwitch(int device, bool on) {
    Record(Line("UpdateLocalDeviceSwitch", {N(device), B(on)}));
}
void HostRoomView::Reserved38() {
    Record(Line("Reserved38", {}));
}
void HostRoomView::ShowOpenDeviceRequest(int device) {
    Record(Line("ShowOpenDeviceRequest", {N(device)}));
}
void HostRoomView::Reserved40() {
    Record(Line("Reserved40", {}));
}
void HostRoomView::Reserved41() {
    Record(Line("Reserved41", {}));
}
void HostRoomView::NotifyImMessage(const std::string &msgJson) {
    Record(Line("NotifyImMessage", {msgJson}));
}
void HostRoomView::NotifyApplyConnectState(const std::string &json) {
    Record(Line("NotifyApplyConnectState", {json}));
}
void HostRoomView::UpdateConnectMicRequestCountdown(int remainingSeconds, int elapsedSeconds) {
    Record(Line("UpdateConnectMicRequestCountdown", {N(remainingSeconds), N(elapsedSeconds)}));
}
void HostRoomView::ShowSelfLeaveRoom(const std::string &title, const std::string &desc) {
    Record(Line("ShowSelfLeaveRoom", {title, desc}));
}
void HostRoomView::ShowEnterRoomFailed(const std::string &title, const std::string &text, bool bShow) {
    Record(Line("ShowEnterRoomFailed", {title, text, B(bShow)}));
}
void HostRoomView::ShowDeviceErrorTip(const std::string &title, const std::string &text, int tipId) {
    Record(Line("ShowDeviceErrorTip", {title, text, N(tipId)}));
}
void HostRoomView::Reserved48() {
    Record(Line("Reserved48", {}));
}
// Set by the host, not by the core. The value is what IsCameraOn later answers, and no line is
// recorded for it.
void HostRoomView::SetCameraOn(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCameraOn = on;
}
void HostRoomView::SetMicMuted(bool muted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bMicMuted = muted;
}
// A query only: it answers the core from the flag under the lock and records nothing, unlike the
// void overrides.
bool HostRoomView::IsCameraOn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCameraOn;
}
bool HostRoomView::IsMicMuted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bMicMuted;
}
void HostRoomView::UpdateImConnectState(bool connected) {
    Record(Line("UpdateImConnectState", {B(connected)}));
}
void HostRoomView::NotifyStartLiveBegin(bool bBegin) {
    Record(Line("NotifyStartLiveBegin", {B(bBegin)}));
}
void HostRoomView::CloseRegionalScreenWidget() {
    Record(Line("CloseRegionalScreenWidget", {}));
}
void HostRoomView::ShowTeacherWarning(const std::string &contentZh, const std::string &contentEn) {
    Record(Line("ShowTeacherWarning", {contentZh, contentEn}));
}

// Returns a copy made under the lock, so the caller gets a whole record even while the core writes
// a new one from another thread.
YqMessageboxModel::YqCommonMessageBoxParams HostRoomView::LastMessageBoxParams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastMessageBox;
}
