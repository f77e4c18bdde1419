#pragma once

#include "IYqPreview.h"
#include "IYqScenePreview.h"
#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqLiveRoomCache.h"
#include "YqSingleton.h"

#include <QSize>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class YqSceneManager;

// The preview and compositing logic of the shared scene. Created when the
// library loads; its constructor starts nothing and touches no file.
class YQCORE_API YqPreviewLogic : public YqSingleton<YqPreviewLogic>, public IYqScenePreview {
    friend class YqSingleton<YqPreviewLogic>;

public:
    // Puts a camera (the own one as "RoomSharedCameraSource", another user's
    // under the user id) with its overlay filter into the shared scene:
    // 0 done, 2 already there, -1 missing user id or engine.
    int AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) override;
    // The room background as an image: 0 done, 4 image plug-in unusable.
    int UpdateRoomBgImageSource(const std::string &image, bool visible) override;
    // The room background as a colour (0xRRGGBB; 0 means the default colour).
    void UpdateRoomBgColorSource(long long colour, bool visible) override;

    // Prepares the shared scene for a room: a new scene manager (the old one
    // goes once no queued task holds it), no views, nothing shared, grid mode.
    void InitLogic();
    // The shared scene's manager; null before InitLogic.
    std::shared_ptr<YqSceneManager> GetSceneManager();

    // Views by key: a second view under a key replaces the first; Detach
    // removes the entry under the detached view's own key.
    void Attach(IYqPreview *view, const YqCommonDef::_PREVIEW_OBJECT &key);
    void Detach(IYqPreview *view);

    YqCommonDef::_LAYOUT_MODE GetSharedLayoutMode();
    YqCommonDef::_ROOM_SHARED_CACHE GetRoomSharedState();
    void SetRoomSharedState(const YqCommonDef::_ROOM_SHARED_CACHE &state);
    // The courseware panel's page size, (0, 0) without that view.
    QSize GetCourseSize();
    // True while this client presents courseware.
    bool ConfirmSwitchCourseFirstPage();
    void NotifyUpdateCourseBoardRenderRect();
    void NotifyUpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable);

    static YqPreviewLogic *sm_pInstance;

    // ---- Connect-mic cameras, device switches and sharing hand-over used by the stage flow ----
    void RemoveCameraSourceFromSharedScene(const std::string &strUserId, bool isLocalCamera);
    void ReorderLinkMicItem(const std::list<std::pair<std::string, _ConnectMicUserParam>> &items);
    void ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users);
    std::list<std::pair<std::string, _ConnectMicUserParam>> GetLinkMicLayoutList();
    void SwitchLocalCameraState(bool on, const std::string &userId);
    void SwitchLocalMicState(bool on, const std::string &userId);
    void SwitchRemoteCameraState(bool on, const std::string &userId);
    void SwitchRemoteMicState(bool on, const std::string &userId);
    void UpdateRemoteSharedStateLayout(bool bOperateScene, bool bIsCheck);
    void FinishRoomShared(bool bStopLocalShared);
    void KickRoomSharedSubStream(double timeStamp, const std::string &fromUserId);
    bool NoRoundTableTeacherQuiltLive();
    void UpdateBackgroundSource();

protected:
    YqPreviewLogic();
    ~YqPreviewLogic() override;

private:
    // Calls the view under the key, if any, with the view map held, so that
    // Detach returns only after a running call to that view ended.
    template <typename Call> void WithView(YqCommonDef::_PREVIEW_OBJECT key, Call call);
    bool CourseOrBoardShared();

    std::string m_strSharedSceneName;
    YqCommonDef::_ROOM_SHARED_CACHE m_roomSharedState;
    int m_nSharedLayoutMode = YqCommonDef::UNSET_VIEW;
    std::shared_ptr<YqSceneManager> m_pSceneManager;
    std::mutex m_stateMutex; // shared state, layout mode, manager pointer; never held while calling out
    std::mutex m_viewMutex;  // the view map, held across lookup and call
    std::map<int, IYqPreview *> m_mapViews;
};
