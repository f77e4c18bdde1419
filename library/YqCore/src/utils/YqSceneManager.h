#pragma once

#include "YqBackendModel.h"
#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqLiveRoomCache.h"

#include <obs.hpp>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YqObsHelperImpl;

// The bookkeeping of one engine scene: which connect-mic cameras, shared
// material and backgrounds it holds, in which order, and how they are laid
// out on the W x 1080 canvas. Every change of the camera or shared list ends
// in one layout pass. Layout passes run on the OBS queue while item changes
// come from the caller's thread, so every operation takes the manager's one
// lock: a pass never sees a list or an item half changed. The lock is
// recursive (the operations lay out through each other) and it is held
// while the pass calls the preview logic's views, never while waiting on a
// queue. Every operation then takes its scene's lock (YqSceneLock), which the
// engine helper's item additions and removals take too: a removal from
// another thread never lands inside a pass. A manager that defers work to
// the OBS queue must be held by a std::shared_ptr; a queued task holds it
// weakly.
class YQCORE_API YqSceneManager : public std::enable_shared_from_this<YqSceneManager> {
public:
    // Where a deferred scene task goes: the business manager's OBS queue by
    // default (dropped with a log line while there is no business manager).
    // A test may record the posts instead.
    using TaskPoster =
        std::function<void(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type)>;
    // Null restores the OBS queue.
    static void SetTaskPoster(TaskPoster poster);

    YqSceneManager(YqCommonDef::_SCENES_TYPE sceneType, bool roundTableOff);
    YqSceneManager(const YqSceneManager &other);
    YqSceneManager &operator=(const YqSceneManager &other);
    virtual ~YqSceneManager();

    void AddCameraSourceToScene(const std::string &strUserId, bool bLocal);
    void RemoveSceneCameraSource(const std::string &strUserId, bool bLocal);
    void ReorderLinkMicItem(const YqConnectingMicUserList &list);
    void ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users);
    void SwapLinkMicItemOrder(const std::string &strSrcUserId, const std::string &strDestUserId);
    void AddSharedSourceToScene(const std::string &strSourceName);
    void CopySharedSourceToScene(const std::list<std::string> &sourceNames, const std::string &strFromSceneName);
    void ClearSceneSharedSource(bool bFlag);
    void AddBackgroundSourceToScene(const std::string &strSourceName, bool bVisible);
    void SetLocalCameraLocked(bool bLocked);
    void SetLocalCameraVisible(bool bVisible);
    // Copies: the lists change under the lock while a caller reads them.
    YqConnectingMicUserList GetCamerasList() const;
    std::list<std::string> GetSharedList() const;

    // Layout: one pass over every item; the setters below never lay out.
    void UpdateSceneItemsLayout(bool bMinimalCrop);
    void SetSharedLayoutMode(YqCommonDef::_LAYOUT_MODE mode);
    void SetCameraPIPState(bool bCamreaPIP);
    bool GetCameraPIPState() const;
    void SetCameraPIPRect(const YqBackendModel::tagItemRect &rect);

    const std::string &GetSceneName() const { return m_strSceneName; }

private:
    void CalculateLinkMicItemRect(int index, YqCommonDef::_Yq_POS &pos, YqCommonDef::_Yq_SIZE &size);
    void CalculateMainItemRect(YqCommonDef::_Yq_POS &pos, YqCommonDef::_Yq_SIZE &size);
    void CalculateLandscapeLinkMicItemRect(int count, int index, float &width, float &height, float &x, float &y);
    void CalculatePortraitLinkMicItemRect(int count, int index, float &width, float &height, float &x, float &y);
    void CalculateLinkMicItemCrop(const YqCommonDef::_Yq_SIZE &destination, unsigned srcWidth, unsigned srcHeight,
                                  YqCommonDef::_Yq_RECT &crop, float &scaleA, float &scaleB, bool smallCell);

    // Steps of one pass.
    // False when the item could be neither found nor made: it uses no grid index.
    bool LayoutCameraItem(const std::pair<std::string, _ConnectMicUserParam> &entry, int index, int count,
                          bool portraitLive, bool minimalCrop);
    OBSSceneItem FindOrAddCameraItem(const std::string &sourceName);
    void LayoutSharedItems();
    // Sets one flag of the own camera's item while the camera list holds the
    // own entry; false when the item already has that value.
    bool SetLocalCameraFlag(bool value, bool (YqObsHelperImpl::*get)(OBSSceneItem),
                            void (YqObsHelperImpl::*set)(OBSSceneItem, bool));
    YqConnectingMicUserList::iterator FindCamera(const std::string &userId);
    void KeepBackgroundsAtBottom();
    // Runs a copy task if this manager still exists when the queue gets to it.
    static void RunCopyTask(const std::weak_ptr<YqSceneManager> &weak, const std::list<std::string> &names,
                            const std::string &fromScene);
    void CopySharedSources(const std::list<std::string> &names, const std::string &fromScene);

    mutable std::recursive_mutex m_mutex; // every member below
    bool m_bCameraPIP = false;
    bool m_bRoundTableOff = false;
    std::string m_strSceneName;
    int m_nSharedLayoutMode = YqCommonDef::TOP_STRIP_VIEW;
    YqBackendModel::tagItemRect m_landscapePIPRect;
    YqBackendModel::tagItemRect m_portraitPIPRect;
    YqConnectingMicUserList m_listCameras;
    std::list<std::string> m_listShared;
    std::list<std::string> m_listBackground;
};

// The special places of a lone camera (and of the material beside it) in a
// room without the round table; reads the canvas width from the cache.
YQCORE_API void AdjustSingleCameraRect(bool roundTableOff, bool cameraItem, int mode, int count, float &width,
                                       float &height, float &x, float &y);
