/*
 * Declares a preview view that takes the place of the host's preview widget. It implements every
 * IYqPreview method by recording the call through HostCallRecord. Apart from the record, its only
 * state is the course size, which a caller can set and the preview logic reads back.
 */
#pragma once

#include "HostCallRecord.h"
#include "IYqPreview.h"

#include <mutex>
#include <string>
#include <vector>

// The host's preview widget: records every call the preview logic makes on
// it as one line "Name(arg, arg)". The preview logic calls from the main
// thread, the OBS queue and the IM thread; the record is guarded. The course
// size it answers can be set.
class HostPreviewView : public IYqPreview, public HostCallRecord {
public:
    // Sets what GetCourseSize answers from then on. Until it is called, the answer is 0x0.
    void SetCourseSize(QSize size);

    void Show() override;
    void UpdateViewState() override;
    // The pointer arguments of these overrides are only tested for null and are never
    // dereferenced.
    void AddCustomSceneItem(obs_scene_item *item) override;
    void UpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE type) override;
    void RemoveSceneItem(obs_scene_item *item) override;
    void ShowBoardPropertiesView(obs_source *source) override;
    void ShowCameraPropertiesView(obs_source *source) override;
    void ShowCapturePropertiesView(YqCommonDef::_MATERIAL_SOURCE_TYPE type, obs_source *source) override;
    void ShowFileDiskView(YqCommonDef::_FileDiskType type) override;
    void ShowNetWorkPropertiesView(obs_source *source) override;
    void ShowTextPropertiesView(obs_source *source) override;
    void SwitchSceneMode(YqCommonDef::_SCENES_TYPE type) override;
    void UpdateBoardControlPannel(bool on) override;
    void UpdateBoardCurrentColor() override;
    void UpdateCameraControlPannel(const std::string &userId, bool on) override;
    void UpdateCaptureControlPannel(bool on) override;
    void UpdateCoursewareControlPannel(bool on) override;
    void UpdateCustomControlPannel(bool on) override;
    void UpdateRoomStopPannelState(bool shared, bool mainRole, const std::string &sharedUserId,
                                   YqCommonDef::_MATERIAL_SOURCE_TYPE type) override;
    void UpdateCourseBoardRenderRect() override;
    void UpdateCourseBoardCurrentPage(int page, bool board) override;
    void UpdateUsingBoardAndCourseUser(const std::string &userId, const std::string &userName) override;
    void KeyBoardChangeCourseBoardPage(bool next, bool board) override;
    void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) override;
    void UpdateIntractBoardList(const std::vector<std::string> &list, bool add) override;
    void UpdateLayoutMode(YqCommonDef::_LAYOUT_MODE mode) override;
    void ShowKickMessageBoxByOtherTeacher(const std::string &teacherName) override;
    void UpdatePenToolView(const std::string &type, const YqCommonDef::_PenOption &option) override;
    void ShowSwitchCourseFirstPagePop() override;
    void NotifyUseFile(const YqCommonDef::tagSharedFileInfo &info) override;
    void NotifyVisibleToolPannel(bool visible) override;
    void NotifyStopShared() override;
    void EnableDesktopAudioShared(bool enable) override;
    // Both hook methods answer false.
    bool StartHookThread() override;
    bool StopHookThread() override;
    // Answers the stored size and also records the call as a line.
    QSize GetCourseSize() override;
    void UpdateCourseRenderRect(QSize size) override;

private:
    // Guards m_courseSize only; the call record has its own guard. Being mutable, it can be locked
    // from const members too.
    mutable std::mutex m_mutex;
    // Starts at 0x0 rather than QSize's default, which is invalid (-1x-1).
    QSize m_courseSize{0, 0};
};
