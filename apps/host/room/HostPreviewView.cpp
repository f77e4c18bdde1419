/*
 * Implements the preview interface by turning each call into one recorded line of its name and
 * arguments rather than acting on it. Pointer arguments are reduced to "ptr" or "null" and sizes
 * to "WxH". The course size is the only state kept: SetCourseSize stores it and GetCourseSize
 * answers it. Both touch it under m_mutex because the calls can come from different threads.
 */
#include "HostPreviewView.h"

#include <string>

namespace {

// Only whether a pointer is set is kept, so the recorded line holds no address and reads the same
// from run to run.
std::string P(const void *pointer) {
    return pointer != nullptr ? "ptr" : "null";
}

// For example, QSize(1280, 720) gives "1280x720". A default-constructed QSize is invalid and gives
// "-1x-1".
std::string Size(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

// Locked because GetCourseSize may read the size from another thread at the same time.
void HostPreviewView::SetCourseSize(QSize size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_courseSize = size;
}

void HostPreviewView::Show() {
    Record(Line("Show", {}));
}
// Every override below records its method name and its arguments in declaration order and does
// nothing else, unless it notes otherwise.
void HostPreviewView::UpdateViewState() {
    Record(Line("UpdateViewState", {}));
}
void HostPreviewView::AddCustomSceneItem(obs_scene_item *item) {
    Record(Line("AddCustomSceneItem", {P(item)}));
}
void HostPreviewView::UpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE type) {
    Record(Line("UpdateSharedControlPannel", {N(type)}));
}
void HostPreviewView::RemoveSceneItem(obs_scene_item *item) {
    Record(Line("RemoveSceneItem", {P(item)}));
}
void HostPreviewView::ShowBoardPropertiesView(obs_source *source) {
    Record(Line("ShowBoardPropertiesView", {P(source)}));
}
void HostPreviewView::ShowCameraPropertiesView(obs_source *source) {
    Record(Line("ShowCameraPropertiesView", {P(source)}));
}
void HostPreviewView::ShowCapturePropertiesView(YqCommonDef::_MATERIAL_SOURCE_TYPE type, obs_source *source) {
    Record(Line("ShowCapturePropertiesView", {N(type), P(source)}));
}
void HostPreviewView::ShowFileDiskView(YqCommonDef::_FileDiskType type) {
    Record(Line("ShowFileDiskView", {N(type)}));
}
void HostPreviewView::ShowNetWorkPropertiesView(obs_source *source) {
    Record(Line("ShowNetWorkPropertiesView", {P(source)}));
}
void HostPreviewView::ShowTextPropertiesView(obs_source *source) {
    Record(Line("ShowTextPropertiesView", {P(source)}));
}
void HostPreviewView::SwitchSceneMode(YqCommonDef::_SCENES_TYPE type) {
    Record(Line("SwitchSceneMode", {N(type)}));
}
void HostPreviewView::UpdateBoardControlPannel(bool on) {
    Record(Line("UpdateBoardControlPannel", {B(on)}));
}
void HostPreviewView::UpdateBoardCurrentColor() {
    Record(Line("UpdateBoardCurrentColor", {}));
}
void HostPreviewView::UpdateCameraControlPannel(const std::string &userId, bool on) {
    Record(Line("UpdateCameraControlPannel", {userId, B(on)}));
}
void HostPreviewView::UpdateCaptureControlPannel(bool on) {
    Record(Line("UpdateCaptureControlPannel", {B(on)}));
}
void HostPreviewView::UpdateCoursewareControlPannel(bool on) {
    Record(Line("UpdateCoursewareControlPannel", {B(on)}));
}
void HostPreviewView::UpdateCustomControlPannel(bool on) {
    Record(Line("UpdateCustomControlPannel", {B(on)}));
}
// All four arguments are kept in order, with the shared user id verbatim.
void HostPreviewView::UpdateRoomStopPannelState(bool shared, bool mainRole, const std::string &sharedUserId,
                                                YqCommonDef::_MATERIAL_SOURCE_TYPE type) {
    Record(Line("UpdateRoomStopPannelState", {B(shared), B(mainRole), sharedUserId, N(type)}));
}
void HostPreviewView::UpdateCourseBoardRenderRect() {
    Record(Line("UpdateCourseBoardRenderRect", {}));
}
void HostPreviewView::UpdateCourseBoardCurrentPage(int page, bool board) {
    Record(Line("UpdateCourseBoardCurrentPage", {N(page), B(board)}));
}
void HostPreviewView::UpdateUsingBoardAndCourseUser(const std::string &userId, const std::string &userName) {
    Record(Line("UpdateUsingBoardAndCourseUser", {userId, userName}));
}
void HostPreviewView::KeyBoardChangeCourseBoardPage(bool next, bool board) {
    Record(Line("KeyBoardChangeCourseBoardPage", {B(next), B(board)}));
}
void HostPreviewView::UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) {
    Record(Line("UpdateDisplayOperateEnable", {N(type), B(enable)}));
}
// Ids are joined with single spaces, with no leading space. For example, {"a", "b"} with add true
// gives "[a b]", and an empty list gives "[]".
void HostPreviewView::UpdateIntractBoardList(const std::vector<std::string> &list, bool add) {
    std::string ids;
    for (const std::string &id : list) {
        ids += (ids.empty() ? "" : " ") + id;
    }
    Record(Line("UpdateIntractBoardList", {"[" + ids + "]", B(add)}));
}
void HostPreviewView::UpdateLayoutMode(YqCommonDef::_LAYOUT_MODE mode) {
    Record(Line("UpdateLayoutMode", {N(mode)}));
}
void HostPreviewView::ShowKickMessageBoxByOtherTeacher(const std::string &teacherName) {
    Record(Line("ShowKickMessageBoxByOtherTeacher", {teacherName}));
}
// Only the option's colour and width are recorded; its other fields are dropped.
void HostPreviewView::UpdatePenToolView(const std::string &type, const YqCommonDef::_PenOption &option) {
    Record(Line("UpdatePenToolView", {type, N(option.nColor), N(option.nWidth)}));
}
void HostPreviewView::ShowSwitchCourseFirstPagePop() {
    Record(Line("ShowSwitchCourseFirstPagePop", {}));
}
// Only the material type and file id are recorded from the shared file information.
void HostPreviewView::NotifyUseFile(const YqCommonDef::tagSharedFileInfo &info) {
    Record(Line("NotifyUseFile", {N(info.nMaterialType), info.file_id}));
}
void HostPreviewView::NotifyVisibleToolPannel(bool visible) {
    Record(Line("NotifyVisibleToolPannel", {B(visible)}));
}
void HostPreviewView::NotifyStopShared() {
    Record(Line("NotifyStopShared", {}));
}
void HostPreviewView::EnableDesktopAudioShared(bool enable) {
    Record(Line("EnableDesktopAudioShared", {B(enable)}));
}
// Records the call and answers false, as does StopHookThread, so no hook thread is ever started or
// stopped here.
bool HostPreviewView::StartHookThread() {
    Record(Line("StartHookThread", {}));
    return false;
}
bool HostPreviewView::StopHookThread() {
    Record(Line("StopHookThread", {}));
    return false;
}
// The size is copied under the lock and recorded only after the lock is released, so m_mutex is
// not held while Record runs.
QSize HostPreviewView::GetCourseSize() {
    QSize size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size = m_courseSize;
    }
    Record(Line("GetCourseSize", {}));
    return size;
}
// The size is written as "WxH" through Size above.
void HostPreviewView::UpdateCourseRenderRect(QSize size) {
    Record(Line("UpdateCourseRenderRect", {Size(size)}));
}
