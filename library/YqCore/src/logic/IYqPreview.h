#pragma once

#include "IYqView.h"
#include "YqCommonDef.h"

#include <QSize>

#include <string>
#include <vector>

class YqPreviewLogic;
struct obs_scene_item;
struct obs_source;

// A preview widget of the user-interface program as the preview logic sees
// it: attached under one key, it receives the notifications of that key.
// Every operation but Show has an empty default body. The order of the
// virtual operations is part of the interface the user-interface program is
// built against: append, never reorder.
class YQCORE_API IYqPreview : public IYqView {
public:
    IYqPreview();
    IYqPreview(const IYqPreview &) = default;
    IYqPreview &operator=(const IYqPreview &) = default;
    ~IYqPreview() override = default;

    virtual void UpdateViewState() {}
    // View-side: the core library never calls it.
    virtual void AddCustomSceneItem(obs_scene_item *) {}
    virtual void UpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE) {}

    // ---- View-side operations: the core library never calls these ----
    virtual void RemoveSceneItem(obs_scene_item *) {}
    virtual void ShowBoardPropertiesView(obs_source *) {}
    virtual void ShowCameraPropertiesView(obs_source *) {}
    virtual void ShowCapturePropertiesView(YqCommonDef::_MATERIAL_SOURCE_TYPE, obs_source *) {}
    virtual void ShowFileDiskView(YqCommonDef::_FileDiskType) {}
    virtual void ShowNetWorkPropertiesView(obs_source *) {}
    virtual void ShowTextPropertiesView(obs_source *) {}
    virtual void SwitchSceneMode(YqCommonDef::_SCENES_TYPE) {}
    virtual void UpdateBoardControlPannel(bool) {}
    virtual void UpdateBoardCurrentColor() {}
    virtual void UpdateCameraControlPannel(const std::string &, bool) {}
    virtual void UpdateCaptureControlPannel(bool) {}
    virtual void UpdateCoursewareControlPannel(bool) {}
    virtual void UpdateCustomControlPannel(bool) {}

    // ---- Operations the core library calls ----
    virtual void UpdateRoomStopPannelState(bool /*shared*/, bool /*mainRole*/, const std::string & /*sharedUserId*/,
                                           YqCommonDef::_MATERIAL_SOURCE_TYPE) {}
    // The courseware panel's drawing rectangle must follow the layout.
    virtual void UpdateCourseBoardRenderRect() {}
    virtual void UpdateCourseBoardCurrentPage(int /*page*/, bool /*board*/) {}
    virtual void UpdateUsingBoardAndCourseUser(const std::string & /*userId*/, const std::string & /*userName*/) {}
    virtual void KeyBoardChangeCourseBoardPage(bool /*next*/, bool /*board*/) {}
    virtual void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE, bool) {}
    virtual void UpdateIntractBoardList(const std::vector<std::string> &, bool /*add*/) {}
    virtual void UpdateLayoutMode(YqCommonDef::_LAYOUT_MODE) {}
    virtual void ShowKickMessageBoxByOtherTeacher(const std::string & /*teacherName*/) {}
    virtual void UpdatePenToolView(const std::string & /*type*/, const YqCommonDef::_PenOption &) {}
    virtual void ShowSwitchCourseFirstPagePop() {}
    virtual void NotifyUseFile(const YqCommonDef::tagSharedFileInfo &) {}
    virtual void NotifyVisibleToolPannel(bool) {}
    virtual void NotifyStopShared() {}
    virtual void EnableDesktopAudioShared(bool) {}
    virtual bool StartHookThread() { return false; }
    virtual bool StopHookThread() { return false; }
    // The size of the courseware page the panel shows; (0, 0) without one.
    virtual QSize GetCourseSize() { return QSize(0, 0); }
    virtual void UpdateCourseRenderRect(QSize) {}

    int m_eViewObject = YqCommonDef::PREVIEW_NONE; // key while attached
    YqPreviewLogic *m_pPreviewLogic = nullptr;
};
