#pragma once

#include "IYqPreview.h"
#include "IYqScenePreview.h"
#include "YqBackendModel.h"
#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqLiveRoomCache.h"
#include "YqMixStreamItemInfo.h"
#include "YqSingleton.h"
#include "YqViewCalls.h"

#include <obs.hpp>

#include <QMetaType>
#include <QObject>
#include <QSize>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YqRoomLogic;
enum YqRequestJionLiveType : int; // why the stage is taken (room logic)
class YqSceneManager;
struct YqPermission;

Q_DECLARE_METATYPE(YqCommonDef::SharedFileInfo)
Q_DECLARE_METATYPE(YqCommonDef::PenOption)
Q_DECLARE_METATYPE(MixStreamSceneType)

// The preview and compositing logic of the shared scene: its scene manager,
// the shared material, the room's sharing state, the connect-mic camera
// items, the custom mix-stream template, and the fan-out to the preview views
// of the user-interface program. One object, created when the library loads;
// its Qt slots run on the thread that loaded the library.
//
// Locks, always in this order and never the reverse: camera-and-layout, then
// template, then state or views. The state and view locks are innermost and
// never held while calling out: views are called outside the view lock.
class YQCORE_API YqPreviewLogic : public QObject, public YqSingleton<YqPreviewLogic>, public IYqScenePreview {
    Q_OBJECT
    friend class YqSingleton<YqPreviewLogic>;

public:
    static YqPreviewLogic *sm_pInstance;
    static YqPreviewLogic *GetInstance() { return sm_pInstance; }

    // ---- Life cycle and views ----
    // Prepares the object for a room: a new scene manager (the old one goes
    // once no queued task holds it), no views, nothing shared, grid mode.
    void InitLogic();
    // The backend client's five answers this object takes; a second call adds nothing.
    void ConnectSignals();
    // Views by key: a second view under a key replaces the first; Detach
    // removes the entry under the detached view's own key and returns only
    // after the calls of that key's view running on other threads ended.
    void Attach(IYqPreview *view, const YqCommonDef::_PREVIEW_OBJECT &key);
    void Detach(IYqPreview *view);
    void UpdateViewState();
    // The shared scene's manager; null before InitLogic.
    std::shared_ptr<YqSceneManager> GetSceneManager();

    // ---- Queries ----
    bool GetCameraPIPState();
    bool GetDesktopAudioShared();
    YqCommonDef::_ROOM_SHARED_CACHE GetRoomSharedState();
    void SetRoomSharedState(const YqCommonDef::_ROOM_SHARED_CACHE &state);
    // The courseware panel's page size, (0, 0) without that view.
    QSize GetCourseSize();
    // True while this client presents courseware.
    bool ConfirmSwitchCourseFirstPage();
    void GetBoardCourseInfo(YqCommonDef::tagSharedFileInfo &out);
    void SetBoardCourseInfo(const YqCommonDef::tagSharedFileInfo &info);

    // ---- Notifications ----
    void NotifyTurnCourseBoardPage(bool bNext);
    void NotifyUpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable);
    void NotifyShowSwitchCourseFirstPagePop();
    void NotifyEnableDesktopAudioShared(bool bEnable);
    void UpdateCourseRenderRect(QSize size);
    // Tells the teacher that the screen share stopped (room view, entered room only).
    void ShowInfoMsgBox();
    void UpdateBoardCurrentColor();

    // ---- Connect-mic camera items ----
    // 0 done, 1 list full, 2 already present, -1 missing argument, manager,
    // room logic or source.
    int AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) override;
    void RemoveCameraSourceFromSharedScene(const std::string &strUserId, bool isLocalCamera);
    void ReleaseLinkMicCameraSource();
    void ReorderLinkMicItem(const YqConnectingMicUserList &items);
    void ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users);
    YqConnectingMicUserList GetLinkMicLayoutList();
    void SwapLinkMicItemOrder(const std::string &srcUserId, const std::string &dstUserId);
    void SetSharedLayoutMode(YqCommonDef::_LAYOUT_MODE layoutMode);
    YqCommonDef::_LAYOUT_MODE GetSharedLayoutMode();
    bool AllCameraAsPortraitInPortraitAlive();
    void UpdateScenesLayout();

    // ---- Custom mix-stream template ----
    void UpdateCustomMixStreamTemplate(YqBackendModel::_MixStreamSceneType operatingScene);

    // ---- Sharing (remote material, hand-over) ----
    // Asks the backend for the current template; the answer restores or checks.
    void UpdateRemoteSharedStateLayout(bool bOperateScene, bool bIsCheck);
    void StopLocalRoomShared(bool bStopMode, bool bUpdateBackend);
    void SetDesktopAudioShared(bool bShared);

    // ---- Room background ----
    // The room background as an image: 0 done, 4 image plug-in unusable.
    int UpdateRoomBgImageSource(const std::string &image, bool visible) override;
    // The room background as a colour (0xRRGGBB; 0 means the default colour).
    void UpdateRoomBgColorSource(long long colour, bool visible) override;

    // ---- Sharing material, device switches, background request, hand-over ----
    void AddLocalRoomSharedSource(const YqCommonDef::tagSharedFileInfo &info);
    void AddRoomSharedCaptureSource(const YqCommonDef::tagCaptureInfo &capture);
    void AutoSwitchWindowCaptureMethod(bool bIsBlack);
    // The capture record, reset first unless a local screen share runs.
    YqCommonDef::tagCaptureInfo UpdateCaptureSharedState();
    YqCommonDef::tagCaptureInfo GetCaptureSharedState();
    void StopRoomAudioShared();
    void FinishRoomShared(bool bStopLocalShared);
    void ReleaseSharedSource();
    void SwitchDeskTopAudioState(bool on);
    // Stops this client's stream share when another teacher of the room asks;
    // fromUserId is the sender as the IM server stamped it.
    void KickRoomSharedSubStream(double timeStamp, const std::string &fromUserId);
    void SwitchLocalCameraState(bool on, const std::string &userId);
    void SwitchLocalMicState(bool on, const std::string &userId);
    void SwitchRemoteCameraState(bool on, const std::string &userId);
    void SwitchRemoteMicState(bool on, const std::string &userId);
    void UpdateBackgroundSource();
    bool NoRoundTableTakeTeacherJoinLive(YqRequestJionLiveType callSource);
    bool NoRoundTableTickTeacher();
    void SendTickRemoteTeacherIM();
    bool NoRoundTableTeacherQuiltLive();
    bool KickOhterTeacherOnStageShared(bool bRoundTable, std::string &sharedUserName);

public slots:
    void onUpdateCustomTemplate(int nRet, std::string strUpdateCustomTemplateV2Data, std::string strUserId,
                                std::string sharedUserId, int nPIPState, int nOperateScene, int nCurrentScene);
    void onUpdateSort(int nRet, std::string strSrcUserId, std::string strDestUserId);
    void onBackgroundInfoResponse(int nRet, std::string strResponseData);
    void AddRemoteBoardCourseSource(MixStreamSceneType mixStreamScene, std::string strUserId);
    void AddRoomSharedBoardSource(YqCommonDef::SharedFileInfo boardInfo, bool bRemoteBoard = false);
    void NotifyUpdateCourseBoardRenderRect();
    void NotifyUpdateCourseBoardCurrentPage(int nPage, bool bBoard);
    void NotifyUpdateIntractBoardList(std::vector<std::string> boardList, bool bAddOrRemove);
    void NotifyUpdateUsingBoardAndCourseUser(std::string strActiveUserId, std::string strActiveUserName);
    void NotifyUpdatePenToolView(std::string strType, YqCommonDef::PenOption option);

protected slots:
    void onSwitchDeviceV3(int ret, const std::string &msg, YqSwitchDeviceType type, YqSwitchDeviceParam param,
                          bool bCamera, const std::string &event);
    void onGetCurrentCustomTemplateV2(int, const std::string &, bool bOperateScene, bool bIsCheck);

protected:
    YqPreviewLogic();
    ~YqPreviewLogic() override;

private:
    // Calls the view under the key, if any, outside the view lock; the call
    // counts as running, so that Detach returns only after it ended.
    template <typename Call> void WithView(YqCommonDef::_PREVIEW_OBJECT key, Call call);
    // Calls every attached view whose key is in the set, in ascending key order.
    template <typename Call> void WithViews(std::initializer_list<YqCommonDef::_PREVIEW_OBJECT> keys, Call call);
    bool CourseOrBoardShared();
    YqRoomLogic *RoomLogic();
    int GetLastSceneChange();
    void SetLastSceneChange(int change);

    // Notifications only the preview logic sends.
    void NotifyUpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE type);
    void NotifyUpdateRoomStopSharedPannel();
    void NotifyUpdateLayoutMode(YqCommonDef::_LAYOUT_MODE mode);
    void NotifyShowKickMessageBoxByOtherTeacher(const std::string &strUserId);
    void SendStopSharedMsgToInteractBoard();
    void UpdateInteractBoardOperateState(bool bEnable);
    void UpdateBoardSourceInfo(const YqCommonDef::tagSharedFileInfo &info);
    void SynchronousStreamScene();

    // Camera items and layout.
    void UpdateScenesSharedLayoutMode(YqCommonDef::_LAYOUT_MODE mode);
    void UpdateScenesCameraPIPState(bool on);
    void HandleObsSourceErrorReport(const std::string &sourceName);
    void UpdateNoRoundTableLocalCameraVisible();

    // Template: the one retry, the failure notice, and the read-back work.
    void RetryUpdateCustomTemplate(const std::string &data, const std::string &userId, const std::string &sharedUserId,
                                   int pipState, int operateScene, int currentScene);
    void HandleUpdateCustomTemplateFailed();
    void GetCurrentCustomTemplateV2(int ret, const std::string &data, bool bOperateScene, bool bIsCheck);
    // Builds the items of the picture-in-picture layout; false (reported)
    // when there is not exactly one shared source.
    bool BuildPipItems(YqSceneManager &manager, YqCustomMixStreamCache &record);

    // Sharing operations the template restore calls.
    void AddRemoteSubStreamSource(const std::string &strFromUserId, YqBackendModel::_MixStreamSceneType operateScene);
    void StopRemoteShared(const std::string &fromUserId);

    // Sharing steps of the local and remote paths.
    void AddRoomSharedImageSource(const std::string &name, const std::string &path);
    void AddRoomSharedVideoSource(const std::string &name, const std::string &path);
    void AddRoomSharedAudioSource(const std::string &name, const std::string &path);
    void AddRoomSharedCourseSource(const YqCommonDef::tagSharedFileInfo &info, bool bRemote);
    void AddSourceToRoomSharedScene(YqCommonDef::_MATERIAL_SOURCE_TYPE type, OBSSource source, bool bRemote,
                                    bool bShowControlPannel);
    void StopLocalCapture();
    void StopRemoteSubStreamView();
    void KickRemoteSharedSubStream();
    void UpdateDesktopSourceOutput();
    void SetCaptureInfoToCahce(const YqCommonDef::tagCaptureInfo &info);
    void GetCaptureInfoFromCache(YqCommonDef::tagCaptureInfo &info);
    void UpdateCameraQuality();

    bool m_bSharedDesktopAudio = false;
    bool m_bCameraPIP = true;
    std::string m_strSharedSceneName;
    std::string m_strPrevRemoteSharer;
    YqRoomLogic *m_pRoomLogic = nullptr; // never cleared once set
    YqCommonDef::_ROOM_SHARED_CACHE m_roomSharedState;
    int m_nMixStreamScene = YqBackendModel::MIX_SCENE_NONE;
    YqCommonDef::tagCaptureInfo m_captureInfo;
    YqCommonDef::tagSharedFileInfo m_boardInfo;
    int m_nSharedLayoutMode = YqCommonDef::UNSET_VIEW;
    int m_nShareLayoutMode = YqCommonDef::UNSET_VIEW;
    int m_nSingleCameraLayoutMode = YqCommonDef::PIP_VIEW;
    int m_nLastSceneChange = 0; // 1 remote added, 2 local added, 3 layout, 4 local stopped, 5 remote stopped
    std::shared_ptr<YqSceneManager> m_pSceneManager;
    std::mutex m_cameraLayoutMutex; // camera addition, remote layout request; outermost
    std::mutex m_templateMutex;     // building and sending a template
    std::mutex m_boardInfoMutex;    // m_boardInfo
    std::mutex m_stateMutex;        // every other member above; innermost, never held while calling out
    YqViewCalls m_viewCalls;        // the view map's lock and the view calls running
    std::map<int, IYqPreview *> m_mapViews;
    // With the view lock held: waits for the running calls of a view that is
    // no longer attached under any key.
    void WaitForDetachedView(std::unique_lock<std::mutex> &held, const IYqPreview *view);
};

// In the header: the sharing files call views too.
template <typename Call> void YqPreviewLogic::WithView(YqCommonDef::_PREVIEW_OBJECT key, Call call) {
    auto lock = m_viewCalls.Lock();
    const auto it = m_mapViews.find(key);
    if (it == m_mapViews.end() || it->second == nullptr) {
        return;
    }
    IYqPreview *view = it->second;
    const YqViewCalls::Call running = m_viewCalls.Begin(lock, view);
    lock.unlock();
    call(view);
}

// True when this client may act as the main teacher of the room: no round
// table, or the main teacher, or another teacher on stage.
YQCORE_API bool IsMainPermissionRole(const YqPermission &permission);

// Parses a current-template text into the live-room cache; a text that is
// not a JSON object or array changes nothing.
YQCORE_API void ParseCurrentCustomTemplate(const std::string &data);
// Compares a current-template text with the cached template and reports the
// outcome; after one reported difference nothing more in this process.
YQCORE_API void CheckCustomTemplate(const std::string &data);
