/*
 * Keeps one engine scene's camera, shared and background items in step with three name lists the
 * manager holds, and lays them out on the canvas. Each public operation takes the manager mutex
 * and then the scene lock through Guard, changes a list or the engine items, and most then call
 * UpdateSceneItemsLayout. That pass places and crops every camera cell, places each shared item at
 * the main rect, and pushes backgrounds to the bottom. Orientation comes from cache flags read on
 * each call. Copying shared sources from another scene runs later as a posted task holding only a
 * weak reference, so it needs the manager to be owned by a shared_ptr.
 */
#include "YqSceneManager.h"

#include "Cache.h"
#include "YqBusinessManager.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqRtcFrameSizes.h"
#include "YqSceneGeometry.h"
#include "YqSceneLock.h"
#include "YqTesselSet.h"

#include <algorithm>
#include <mutex>
#include <utility>

// Lines name the class with the operation, as the rest of the room's log does.
#define SCENE_LOG(format, ...)                                                                                         \
    blog(LOG_INFO, "[%s:%d][YqSceneManager::%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, __func__,            \
         ##__VA_ARGS__)
// Same line shape as SCENE_LOG, but with a chosen level and still naming the calling function.
#define SCENE_LOG_AT(level, format, ...) SCENE_LOG_FOR(__func__, level, format, ##__VA_ARGS__)
// A line of a step shared by several operations names the operation it serves.
#define SCENE_LOG_FOR(func, level, format, ...)                                                                        \
    blog(level, "[%s:%d][YqSceneManager::%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, func, ##__VA_ARGS__)

namespace {

// The local camera always uses this fixed source name; a remote camera's source is named by its
// user id (see CameraSourceName).
constexpr const char *kLocalCameraSource = "RoomSharedCameraSource";
// Source type that FindOrAddCameraItem creates when a remote camera's source does not exist yet.
constexpr const char *kRtcStreamId = "yqrtc_stream_source";
// Filter id looked up on each camera source to receive the overlay values.
constexpr const char *kOverlayFilterId = "tessel_overlay";
// Used only when no frame size is recorded and the user's camera is off, so the crop still has a
// 16:9 source to work from.
constexpr unsigned kCameraOffWidth = 1280;
constexpr unsigned kCameraOffHeight = 720;

// The manager's lock, then its scene's: an item removal through the engine
// helper (on the caller's thread) waits for the whole operation instead of
// unlinking an item that the operation is still placing or cropping.
class Guard {
public:
    // The members are declared, and so locked, in this order: the manager mutex first, then the
    // scene lock; they are released in reverse when the guard leaves scope.
    Guard(std::recursive_mutex &members, const std::string &sceneName) : m_members(members), m_scene(sceneName) {}

private:
    std::lock_guard<std::recursive_mutex> m_members;
    YqSceneLock m_scene;
};

// Guards g_poster, which SetTaskPoster writes and PostObsTask reads.
std::mutex g_posterMutex;
YqSceneManager::TaskPoster g_poster;

// May return null; callers check it before touching the engine.
YqObsHelperImpl *Helper() {
    return YqObsLogic::GetInstance()->GetObsHelper();
}

// Portrait live only when nAliveMode is exactly 1; any other value counts as landscape.
bool PortraitLive() {
    return Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode") == 1;
}

bool PortraitCamera() {
    return Cache::GetInstance()->GetBool("YqDeviceInfoCache.bPortraitMode");
}

// Width follows the live orientation; the height is always YqSceneGeometry::kCanvasHeight.
int CanvasWidth() {
    return YqSceneGeometry::CanvasWidth(PortraitLive());
}

std::string CameraSourceName(const std::string &userId, bool local) {
    return local ? kLocalCameraSource : userId;
}

std::string CameraSourceName(const std::pair<std::string, _ConnectMicUserParam> &entry) {
    return CameraSourceName(entry.first, entry.second.bIsSelf);
}

// A camera operation takes a user id that is given and, for a remote camera,
// names no fixed source of the scene.
bool CameraUserAccepted(const char *operation, const std::string &userId, bool local) {
    // An empty id is refused for local and remote cameras alike.
    if (userId.empty()) {
        SCENE_LOG_FOR(operation, LOG_INFO, "UserId 为空...");
        return false;
    }
    // Only remote ids are checked, because a local camera never uses its id as the source name.
    if (!local && YqCommonDef::IsReservedSourceName(userId)) {
        SCENE_LOG_FOR(operation, LOG_WARNING, "UserId names a fixed source, refused: %s", userId.c_str());
        return false;
    }
    return true;
}

YqSceneGeometry::Rect ToRect(const YqBackendModel::tagItemRect &r) {
    return YqSceneGeometry::Rect{float(r.x), float(r.y), float(r.width), float(r.height)};
}

// static_cast truncates toward zero, so a cell width of 213.7 becomes 213.
void ToPosSize(const YqSceneGeometry::Rect &r, YqCommonDef::_Yq_POS &pos, YqCommonDef::_Yq_SIZE &size) {
    pos.x = static_cast<int>(r.x);
    pos.y = static_cast<int>(r.y);
    size.width = static_cast<int>(r.width);
    size.height = static_cast<int>(r.height);
}

void PlaceItem(YqObsHelperImpl *helper, OBSSceneItem item, const YqCommonDef::_Yq_POS &pos,
               const YqCommonDef::_Yq_SIZE &size) {
    // Position is set before size for every item placed through this helper.
    helper->SetSceneItemPos(item, YqObsIntPair{pos.x, pos.y});
    helper->SetSceneItemSize(item, YqObsIntPair{size.width, size.height});
}

// Places an item over the whole canvas.
void FillCanvas(YqObsHelperImpl *helper, OBSSceneItem item) {
    YqCommonDef::_Yq_SIZE size;
    size.width = CanvasWidth();
    size.height = YqSceneGeometry::kCanvasHeight;
    PlaceItem(helper, std::move(item), YqCommonDef::_Yq_POS(), size);
}

// The source's last frame size as the RTC router recorded it, or the
// camera-off fallback.
void SourceFrameSize(OBSSource source, const std::string &userId, unsigned &width, unsigned &height) {
    // Looked up by the source's engine name; negative recorded sizes are clamped to zero.
    const YqRtcFrameSizes::Size size = YqRtcFrameSizes::Instance().Get(obs_source_get_name(source));
    width = static_cast<unsigned>(std::max<int64_t>(size.width, 0));
    height = static_cast<unsigned>(std::max<int64_t>(size.height, 0));
    // A size counts only when both sides are non-zero.
    if (width != 0 && height != 0) {
        return;
    }
    const std::shared_ptr<const YqConnectMicUser> user =
        YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(userId);
    // With no recorded size and a camera that is on (or a user not in the list), width and height
    // stay zero, which LayoutCameraItem treats as not measurable. A user with nCameraOff 0 and a
    // 0x0 record gets 1280x720.
    if (user && user->nCameraOn == 0) {
        width = kCameraOffWidth;
        height = kCameraOffHeight;
    }
}

// The overlay of one camera follows its cell: the crop shifts the name, the
// badge and the voice icons back into the visible part, the zoom scales them
// with the cell, and the name box takes the font width of the layout (210,
// the overlay's own, in landscape). Sent in one emission when the set goes.
void SendOverlayValues(OBSSource filter, const YqSceneGeometry::OverlayScale &scale, const YqCommonDef::_Yq_RECT &crop,
                       float zoomA, float zoomB) {
    YqTesselSet set(std::move(filter));
    // A zero or negative font width is not sent, so the filter keeps its own.
    if (scale.fontSizeW > 0) {
        set.SetFontSizeW(scale.fontSizeW);
    }
    set.CropX(crop.left, crop.right);
    set.CropY(crop.top, crop.bottom);
    set.Zoom(zoomA, zoomB);
}

// Tries the installed poster, then the business manager's OBS queue, and otherwise drops the task
// with a warning; the task is never run inline.
void PostObsTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    YqSceneManager::TaskPoster poster;
    {
        std::lock_guard<std::mutex> lock(g_posterMutex);
        // The poster is copied under the mutex and called outside it, so a poster that posts again
        // or calls SetTaskPoster does not block on g_posterMutex.
        poster = g_poster;
    }
    if (poster) {
        poster(std::move(task), name, type);
        return;
    }
    if (YqBusinessManager *business = YqBusinessManager::GetInstance()) {
        business->AddOBSExecuteTask(std::move(task), name, type);
        return;
    }
    SCENE_LOG_AT(LOG_WARNING, "OBS queue not available, task [%s] dropped...", name);
}

} // namespace

// Free wrapper that reads the live orientation from the cache and passes its canvas width on to
// the geometry.
void AdjustSingleCameraRect(bool roundTableOff, bool cameraItem, int mode, int count, float &width, float &height,
                            float &x, float &y) {
    const bool portrait = PortraitLive();
    YqSceneGeometry::AdjustSingleCamera(roundTableOff, cameraItem, mode, count, YqSceneGeometry::CanvasWidth(portrait),
                                        portrait, width, height, x, y);
}

// An empty poster makes PostObsTask fall back to the business manager queue.
void YqSceneManager::SetTaskPoster(TaskPoster poster) {
    std::lock_guard<std::mutex> lock(g_posterMutex);
    g_poster = std::move(poster);
}

YqSceneManager::YqSceneManager(YqCommonDef::_SCENES_TYPE sceneType, bool roundTableOff)
    : m_bRoundTableOff(roundTableOff), m_strSceneName(YqCommonDef::GetSceneName(sceneType)) {
    const bool portrait = PortraitLive();
    const int w = YqSceneGeometry::CanvasWidth(portrait);
    // Portrait live puts the landscape-camera PIP at 318x180 from (26,209); landscape live puts it
    // at 480x270 in the bottom-right corner, so on a canvas of width w its x is w-480 and its y is
    // kCanvasHeight-270.
    m_landscapePIPRect = portrait
                             ? YqBackendModel::tagItemRect{26, 209, 318, 180}
                             : YqBackendModel::tagItemRect{w - 480, YqSceneGeometry::kCanvasHeight - 270, 480, 270};
    // Portrait-camera PIP is always 180x318 at (26,66), whatever the live orientation.
    m_portraitPIPRect = YqBackendModel::tagItemRect{26, 66, 180, 318};
    // Portrait live starts in the stack view; landscape keeps the member's default mode.
    if (portrait) {
        m_nSharedLayoutMode = YqCommonDef::PORTRAIT_STACK_VIEW;
    }
}

// The copied enable_shared_from_this base does not share ownership with the source, and m_mutex is
// a fresh mutex; the fields come over through operator=, under both locks.
YqSceneManager::YqSceneManager(const YqSceneManager &other) : std::enable_shared_from_this<YqSceneManager>(other) {
    *this = other;
}

YqSceneManager &YqSceneManager::operator=(const YqSceneManager &other) {
    // The self check is needed because scoped_lock must not be given the same mutex twice.
    if (this == &other) {
        return *this;
    }
    // Only the two manager mutexes are taken here, not the scene lock, since no engine item is
    // touched.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_bCameraPIP = other.m_bCameraPIP;
    m_bRoundTableOff = other.m_bRoundTableOff;
    m_strSceneName = other.m_strSceneName;
    m_nSharedLayoutMode = other.m_nSharedLayoutMode;
    m_landscapePIPRect = other.m_landscapePIPRect;
    m_portraitPIPRect = other.m_portraitPIPRect;
    m_listCameras = other.m_listCameras;
    m_listShared = other.m_listShared;
    m_listBackground = other.m_listBackground;
    return *this;
}

YqSceneManager::~YqSceneManager() = default;

// Returns a copy under the lock, so the caller holds a snapshot that later operations do not
// change.
YqConnectingMicUserList YqSceneManager::GetCamerasList() const {
    const Guard lock(m_mutex, m_strSceneName);
    return m_listCameras;
}

std::list<std::string> YqSceneManager::GetSharedList() const {
    const Guard lock(m_mutex, m_strSceneName);
    return m_listShared;
}

bool YqSceneManager::GetCameraPIPState() const {
    const Guard lock(m_mutex, m_strSceneName);
    return m_bCameraPIP;
}

void YqSceneManager::AddCameraSourceToScene(const std::string &strUserId, bool bLocal) {
    const Guard lock(m_mutex, m_strSceneName);
    if (!CameraUserAccepted(__func__, strUserId, bLocal)) {
        return;
    }
    SCENE_LOG("start, strUserId=%s, bLocal=%d", strUserId.c_str(), bLocal ? 1 : 0);
    YqObsHelperImpl *helper = Helper();
    const std::string sourceName = CameraSourceName(strUserId, bLocal);
    // The list entry is appended only when the engine returned an item, so a failed add leaves the
    // lists unchanged.
    OBSSceneItem item = helper != nullptr ? helper->AddSourceToScene(m_strSceneName, sourceName) : OBSSceneItem();
    if (!item) {
        return;
    }
    helper->SetSceneItemBoundsType(item, OBS_BOUNDS_SCALE_INNER);
    // The private settings mark the item as a link-mic item and record which user it shows.
    OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(item);
    obs_data_set_bool(priv, "link_mic_item", true);
    obs_data_set_string(priv, "link_mic_user", strUserId.c_str());
    m_listCameras.emplace_back(strUserId, _ConnectMicUserParam{strUserId, bLocal, false, false});
    // Adding the local camera asks for minimal crop; LayoutCameraItem applies it only in portrait
    // live with measurable sizes.
    UpdateSceneItemsLayout(bLocal);
    SCENE_LOG("end");
}

void YqSceneManager::RemoveSceneCameraSource(const std::string &strUserId, bool bLocal) {
    const Guard lock(m_mutex, m_strSceneName);
    if (!CameraUserAccepted(__func__, strUserId, bLocal)) {
        return;
    }
    SCENE_LOG("start, strUserId=%s, bLocal=%d", strUserId.c_str(), bLocal ? 1 : 0);
    if (YqObsHelperImpl *helper = Helper()) {
        // The engine item is removed even when no list entry names this user.
        helper->RemoveSourceFromScene(m_strSceneName, CameraSourceName(strUserId, bLocal));
    }
    const auto found = FindCamera(strUserId);
    if (found != m_listCameras.end()) {
        // A copy is passed to remove, which erases every entry equal to it, because a reference
        // into the element being erased would dangle.
        const auto match = *found;
        m_listCameras.remove(match);
    }
    UpdateSceneItemsLayout(false);
    SCENE_LOG("end");
}

void YqSceneManager::ReorderLinkMicItem(const YqConnectingMicUserList &list) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start");
    // Assignment is skipped when the caller passes the manager's own list.
    if (&list != &m_listCameras) {
        m_listCameras = list;
    }
    UpdateSceneItemsLayout(false);
    SCENE_LOG("end");
}

void YqSceneManager::ReorderLinkMicItem(const std::vector<YqConnectMicUser> &users) {
    const Guard lock(m_mutex, m_strSceneName);
    if (users.empty()) {
        SCENE_LOG("连麦列表为空...");
        return;
    }
    SCENE_LOG("start");
    // Sorted by ascending nSort; std::sort is not stable, so users with equal nSort may come out
    // in either order.
    std::vector<YqConnectMicUser> sorted = users;
    std::sort(sorted.begin(), sorted.end(),
              [](const YqConnectMicUser &a, const YqConnectMicUser &b) { return a.nSort < b.nSort; });
    YqConnectingMicUserList ordered;
    // Only cameras named by users survive, in the users' order; a listed camera missing from users
    // is dropped from the list though its engine item stays. Example: list [A,B] with nSort A=2,
    // B=1 becomes [B,A].
    for (const YqConnectMicUser &user : sorted) {
        for (const auto &entry : m_listCameras) {
            if (entry.first == user.strUserId) {
                ordered.push_back(entry);
            }
        }
    }
    m_listCameras.swap(ordered);
    UpdateSceneItemsLayout(false);
    SCENE_LOG("end");
}

void YqSceneManager::SwapLinkMicItemOrder(const std::string &strSrcUserId, const std::string &strDestUserId) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start, strSrcUserId=%s, strDestUserId=%s", strSrcUserId.c_str(), strDestUserId.c_str());
    if (strSrcUserId.empty() || strDestUserId.empty()) {
        return;
    }
    const auto src = FindCamera(strSrcUserId);
    const auto dest = FindCamera(strDestUserId);
    // Swaps only when both users are found and differ; the layout still runs when nothing was
    // swapped, but not on an empty id.
    if (src != m_listCameras.end() && dest != m_listCameras.end() && src != dest) {
        std::swap(*src, *dest);
    }
    UpdateSceneItemsLayout(false);
    SCENE_LOG("end");
}

void YqSceneManager::AddSharedSourceToScene(const std::string &strSourceName) {
    const Guard lock(m_mutex, m_strSceneName);
    if (strSourceName.empty()) {
        SCENE_LOG("共享源名称为空...");
        return;
    }
    SCENE_LOG("start, strSourceName=%s", strSourceName.c_str());
    // Only the name is listed; no item is added here, and LayoutSharedItems places it only if the
    // scene already holds it. A repeated name is listed twice.
    m_listShared.push_back(strSourceName);
    UpdateSceneItemsLayout(false);
    SCENE_LOG("end...");
}

void YqSceneManager::CopySharedSourceToScene(const std::list<std::string> &sourceNames,
                                             const std::string &strFromSceneName) {
    // Nothing is posted for an empty list, no source scene, or a copy of the scene into itself.
    if (sourceNames.empty() || strFromSceneName.empty() || strFromSceneName == m_strSceneName) {
        return;
    }
    std::weak_ptr<YqSceneManager> weak = weak_from_this();
    if (weak.expired()) {
        // Nothing could keep the task from outliving a manager nobody shares.
        SCENE_LOG_AT(LOG_ERROR, "scene manager not shared, copy from [%s] refused...", strFromSceneName.c_str());
        return;
    }
    // The task captures copies of the names and only a weak reference, so it neither keeps the
    // manager alive nor reads caller storage later.
    PostObsTask([weak, sourceNames, strFromSceneName] { RunCopyTask(weak, sourceNames, strFromSceneName); },
                "CopySharedSourceToScene", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
}

void YqSceneManager::RunCopyTask(const std::weak_ptr<YqSceneManager> &weak, const std::list<std::string> &names,
                                 const std::string &fromScene) {
    // If the manager was released before the queue ran the task, the copy is dropped.
    const std::shared_ptr<YqSceneManager> self = weak.lock();
    if (!self) {
        SCENE_LOG_AT(LOG_WARNING, "scene manager released, copy from [%s] dropped...", fromScene.c_str());
        return;
    }
    self->CopySharedSources(names, fromScene);
}

void YqSceneManager::CopySharedSources(const std::list<std::string> &names, const std::string &fromScene) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start, strFromSceneName=%s", fromScene.c_str());
    // Existing shared items are removed from the scene before the new ones are added.
    ClearSceneSharedSource(false);
    if (YqObsHelperImpl *helper = Helper()) {
        for (const std::string &name : names) {
            OBSSceneItem item = helper->AddSourceToScene(m_strSceneName, name);
            if (item) {
                FillCanvas(helper, item);
                SCENE_LOG("添加[%s]到场景[%s]，并默认铺满全屏...", name.c_str(), m_strSceneName.c_str());
            }
        }
    }
    // The list takes every requested name, including any whose add failed; no layout pass follows,
    // so each item keeps the full-canvas placement.
    m_listShared = names;
    SCENE_LOG("end");
}

// The flag argument is unused; every listed source is removed from the scene and the list emptied,
// even when no helper is available.
void YqSceneManager::ClearSceneSharedSource(bool) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start...");
    if (YqObsHelperImpl *helper = Helper()) {
        for (const std::string &name : m_listShared) {
            helper->RemoveSourceFromScene(m_strSceneName, name);
        }
    }
    m_listShared.clear();
    SCENE_LOG("end");
}

void YqSceneManager::AddBackgroundSourceToScene(const std::string &strSourceName, bool bVisible) {
    const Guard lock(m_mutex, m_strSceneName);
    if (strSourceName.empty()) {
        SCENE_LOG("SourceName 为空...");
        return;
    }
    SCENE_LOG("start, strSourceName=%s, bVisible=%d", strSourceName.c_str(), bVisible ? 1 : 0);
    // A name already listed is ignored, so a background is added once.
    if (std::find(m_listBackground.begin(), m_listBackground.end(), strSourceName) != m_listBackground.end()) {
        return;
    }
    YqObsHelperImpl *helper = Helper();
    OBSSceneItem item = helper != nullptr ? helper->AddSourceToScene(m_strSceneName, strSourceName) : OBSSceneItem();
    if (item) {
        FillCanvas(helper, item);
        helper->SetSceneItemLocked(item, true);
        helper->SetSceneItemVisible(item, bVisible);
        // The background fills the canvas, cannot be moved, gets the requested visibility and sits
        // under every other item.
        helper->MoveSceneItemLevel(item, OBS_ORDER_MOVE_BOTTOM);
    }
    // The name is listed even if the item could not be added, so a later add of the same name is
    // then ignored.
    m_listBackground.push_back(strSourceName);
}

void YqSceneManager::SetLocalCameraLocked(bool bLocked) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("%s  start...", bLocked ? "Locked" : "UnLocked");
    // SetLocalCameraFlag returns false only when the flag already holds the value; with no local
    // camera or item it returns true and only logs the end.
    if (!SetLocalCameraFlag(bLocked, &YqObsHelperImpl::GetSceneItemLocked, &YqObsHelperImpl::SetSceneItemLocked)) {
        SCENE_LOG("状态相同，不处理...");
        return;
    }
    SCENE_LOG("end...");
}

void YqSceneManager::SetLocalCameraVisible(bool bVisible) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("%s  start...", bVisible ? "Visible" : "Invisible");
    if (!SetLocalCameraFlag(bVisible, &YqObsHelperImpl::GetSceneItemVisible, &YqObsHelperImpl::SetSceneItemVisible)) {
        SCENE_LOG("状态相同，不处理...");
        return;
    }
    SCENE_LOG("end...");
}

// The getter and setter are passed as member pointers so one routine serves both the locked and
// the visible flag. Callers hold the Guard.
bool YqSceneManager::SetLocalCameraFlag(bool value, bool (YqObsHelperImpl::*get)(OBSSceneItem),
                                        void (YqObsHelperImpl::*set)(OBSSceneItem, bool)) {
    // The local camera is the first entry marked bIsSelf, not looked up by id.
    const auto local = std::find_if(m_listCameras.begin(), m_listCameras.end(),
                                    [](const auto &entry) { return entry.second.bIsSelf; });
    YqObsHelperImpl *helper = Helper();
    if (local == m_listCameras.end() || helper == nullptr) {
        return true;
    }
    OBSSceneItem item = helper->GetSceneItemBySourceName(m_strSceneName, kLocalCameraSource);
    if (!item) {
        return true;
    }
    if ((helper->*get)(item) == value) {
        return false;
    }
    (helper->*set)(item, value);
    return true;
}

// First entry with this id, or end(); callers must hold the manager mutex while using the
// iterator.
YqConnectingMicUserList::iterator YqSceneManager::FindCamera(const std::string &userId) {
    return std::find_if(m_listCameras.begin(), m_listCameras.end(),
                        [&](const auto &entry) { return entry.first == userId; });
}

void YqSceneManager::SetSharedLayoutMode(YqCommonDef::_LAYOUT_MODE mode) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start, layoutMode=%d", static_cast<int>(mode));
    m_nSharedLayoutMode = mode;
    // PIP follows the mode: any mode other than PIP_VIEW turns it off. No layout runs until the
    // next operation that calls one.
    m_bCameraPIP = mode == YqCommonDef::PIP_VIEW;
    SCENE_LOG("end");
}

void YqSceneManager::SetCameraPIPState(bool bCamreaPIP) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start, bCamreaPIP=%d", bCamreaPIP ? 1 : 0);
    m_bCameraPIP = bCamreaPIP;
    SCENE_LOG("end");
}

void YqSceneManager::SetCameraPIPRect(const YqBackendModel::tagItemRect &rect) {
    const Guard lock(m_mutex, m_strSceneName);
    SCENE_LOG("start");
    // The flags are read at call time: portrait live with a portrait camera stores the portrait
    // rect, any other case the landscape rect.
    if (PortraitLive() && PortraitCamera()) {
        m_portraitPIPRect = rect;
    } else {
        m_landscapePIPRect = rect;
    }
    SCENE_LOG("end");
}

void YqSceneManager::CalculateLandscapeLinkMicItemRect(int count, int index, float &width, float &height, float &x,
                                                       float &y) {
    YqSceneGeometry::LandscapeGridCell(count, index, CanvasWidth(), width, height, x, y);
}

void YqSceneManager::CalculatePortraitLinkMicItemRect(int count, int index, float &width, float &height, float &x,
                                                      float &y) {
    YqSceneGeometry::PortraitGridCell(count, index, CanvasWidth(), width, height, x, y);
}

void YqSceneManager::CalculateLinkMicItemRect(int index, YqCommonDef::_Yq_POS &pos, YqCommonDef::_Yq_SIZE &size) {
    YqSceneGeometry::CameraCellInput in;
    // count is the full list size, including entries LayoutCameraItem may skip, while index is the
    // number of cells already placed.
    in.count = static_cast<int>(m_listCameras.size());
    in.index = index;
    in.sharedCount = static_cast<int>(m_listShared.size());
    in.portraitLive = PortraitLive();
    in.canvasWidth = YqSceneGeometry::CanvasWidth(in.portraitLive);
    in.pip = m_bCameraPIP;
    in.portraitCamera = PortraitCamera();
    in.mode = m_nSharedLayoutMode;
    in.roundTableOff = m_bRoundTableOff;
    in.landscapePip = ToRect(m_landscapePIPRect);
    in.portraitPip = ToRect(m_portraitPIPRect);
    ToPosSize(YqSceneGeometry::CameraItemRect(in), pos, size);
}

void YqSceneManager::CalculateMainItemRect(YqCommonDef::_Yq_POS &pos, YqCommonDef::_Yq_SIZE &size) {
    SCENE_LOG("start");
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    YqSceneGeometry::MainItemInput in;
    in.count = static_cast<int>(m_listCameras.size());
    in.portraitLive = PortraitLive();
    in.canvasWidth = YqSceneGeometry::CanvasWidth(in.portraitLive);
    in.pip = m_bCameraPIP;
    in.mode = m_nSharedLayoutMode;
    in.roundTableOff = m_bRoundTableOff;
    // Only the portrait canvas without a camera strip and the portrait stack follow the courseware.
    const bool canvasItem = in.count == 0 || (in.pip && in.count == 1);
    // The course size is asked for only when the main item stands alone on a portrait canvas.
    if (preview != nullptr && canvasItem && in.portraitLive) {
        const QSize course = preview->GetCourseSize();
        in.courseWidth = course.width();
        in.courseHeight = course.height();
    }
    // Whether the course's first page is presented is asked for on a portrait canvas item, or for
    // a camera strip in the portrait stack view.
    if (preview != nullptr &&
        ((canvasItem && in.portraitLive) || (!canvasItem && in.mode == YqCommonDef::PORTRAIT_STACK_VIEW))) {
        in.presentingCourse = preview->ConfirmSwitchCourseFirstPage();
    }
    const YqSceneGeometry::MainItemResult result = YqSceneGeometry::MainItemRect(in);
    ToPosSize(result.rect, pos, size);
    // The course board is told to redraw only when the geometry asks for it.
    if (result.notifyCourseRect && preview != nullptr) {
        preview->NotifyUpdateCourseBoardRenderRect();
    }
    SCENE_LOG("end");
}

void YqSceneManager::CalculateLinkMicItemCrop(const YqCommonDef::_Yq_SIZE &destination, unsigned srcWidth,
                                              unsigned srcHeight, YqCommonDef::_Yq_RECT &crop, float &scaleA,
                                              float &scaleB, bool smallCell) {
    // The raw alive mode is passed, not the portrait flag.
    const int aliveMode = Cache::GetInstance()->GetInt("YqRoomConfigCache.nAliveMode");
    const YqSceneGeometry::CropResult result =
        YqSceneGeometry::ItemCrop(destination.width, destination.height, srcWidth, srcHeight, aliveMode, smallCell);
    crop = result.crop;
    scaleA = result.scaleA;
    scaleB = result.scaleB;
    // When the geometry reports the crop as unusable, the values are still copied out and only a
    // different line is logged.
    if (result.uncropped) {
        SCENE_LOG("empty size, not cropped: destSize=%dx%d, src=%ux%u", destination.width, destination.height, srcWidth,
                  srcHeight);
        return;
    }
    SCENE_LOG("destSize=%dx%d, src=%dx%d, crop=w(%d, %d)-h(%d, %d), scale(%f, %f), cropwidth=%d", destination.width,
              destination.height, int(srcWidth), int(srcHeight), crop.left, crop.right, crop.top, crop.bottom, scaleA,
              scaleB, result.cropWidth);
}

void YqSceneManager::UpdateSceneItemsLayout(bool bMinimalCrop) {
    const Guard lock(m_mutex, m_strSceneName);
    const int count = static_cast<int>(m_listCameras.size());
    SCENE_LOG("=============开始更新连麦窗口布局[size:%d]=============", count);
    const bool portraitLive = PortraitLive();
    // index advances only for cameras actually laid out, so a skipped entry leaves no empty cell,
    // while count keeps the full size.
    int index = 0;
    for (const auto &entry : m_listCameras) {
        SCENE_LOG("-----[%d] start-----", index);
        if (LayoutCameraItem(entry, index, count, portraitLive, bMinimalCrop)) {
            SCENE_LOG("-----[%d]  end------", index);
            ++index;
        }
    }
    // Order matters: cameras may be raised to the top in PIP, then shared items are placed, then
    // backgrounds are pushed back under everything.
    LayoutSharedItems();
    KeepBackgroundsAtBottom();
    Cache *cache = Cache::GetInstance();
    // Only the main teacher, or any user with round table off, updates the PIP switch; it is
    // enabled with PIP on, exactly one camera and exactly one shared source.
    if (cache->GetBool("YqRoomConfigCache.bIsMainTeacher") || cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 0) {
        if (YqPreviewLogic *preview = YqPreviewLogic::GetInstance()) {
            preview->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_CAMERA_PIP,
                                                      m_bCameraPIP && count == 1 && m_listShared.size() == 1);
        }
    }
    SCENE_LOG("=============更新布局完成===============");
}

OBSSceneItem YqSceneManager::FindOrAddCameraItem(const std::string &sourceName) {
    YqObsHelperImpl *helper = Helper();
    if (helper == nullptr) {
        return OBSSceneItem();
    }
    // An item already in the scene is reused as is.
    OBSSceneItem item = helper->GetSceneItemBySourceName(m_strSceneName, sourceName);
    if (item) {
        return item;
    }
    OBSSource source = helper->GetSourceByName(sourceName);
    if (!source) {
        // A missing source is created with the RTC stream type and empty settings.
        source = helper->CreateSource(kRtcStreamId, sourceName, OBSData());
    }
    if (!source) {
        return OBSSceneItem();
    }
    // The returned item is not used; the item is looked up again by name after the add.
    helper->AddSourceToScene(m_strSceneName, sourceName);
    return helper->GetSceneItemBySourceName(m_strSceneName, sourceName);
}

bool YqSceneManager::LayoutCameraItem(const std::pair<std::string, _ConnectMicUserParam> &entry, int index, int count,
                                      bool portraitLive, bool minimalCrop) {
    // Checked again here because ReorderLinkMicItem can install entries that never passed
    // CameraUserAccepted.
    if (!entry.second.bIsSelf && YqCommonDef::IsReservedSourceName(entry.first)) {
        SCENE_LOG_AT(LOG_WARNING, "UserId names a fixed source, skipped: %s", entry.first.c_str());
        return false;
    }
    const std::string name = CameraSourceName(entry);
    // Null when no helper exists, so the helper used below is present whenever an item was found.
    OBSSceneItem item = FindOrAddCameraItem(name);
    if (!item) {
        SCENE_LOG("获取的场景Item为空，continue");
        return false;
    }
    YqObsHelperImpl *helper = Helper();
    if (m_bCameraPIP) {
        // In PIP the camera is raised above the shared item it overlays.
        helper->MoveSceneItemLevel(item, OBS_ORDER_MOVE_TOP);
    }
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    if (entry.second.bIsSelf && portraitLive && PortraitCamera()) {
        // The local portrait camera switches to portrait resolution when more than one user is on
        // stage or the preview is not in stack view, and to landscape otherwise.
        const bool upright = YqLiveRoomCache::GetInstance()->GetOnStageUserCount() > 1 ||
                             (preview != nullptr && preview->GetSharedLayoutMode() != YqCommonDef::PORTRAIT_STACK_VIEW);
        if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
            room->SwitchCameraModel(upright ? VIDEO_RESOLUTION_MODE_PORTRAIT : VIDEO_RESOLUTION_MODE_LANDSCAPE);
        }
    }
    YqCommonDef::_Yq_POS pos;
    YqCommonDef::_Yq_SIZE size;
    CalculateLinkMicItemRect(index, pos, size);
    PlaceItem(helper, item, pos, size);

    OBSSource source = helper->GetSourceByName(name);
    if (!source) {
        // With no source the item keeps its placement but no crop or overlay, and still counts as
        // laid out.
        return true;
    }
    unsigned srcWidth = 0;
    unsigned srcHeight = 0;
    SourceFrameSize(source, entry.first, srcWidth, srcHeight);
    // Small cells are all six of six cameras, or indices 2 to 4 of five; the flag is passed to the
    // crop only in portrait live.
    const bool smallCell = count == 6 || (count == 5 && index >= 2);
    YqCommonDef::_Yq_RECT crop;
    float scaleA = 1;
    float scaleB = 1;
    CalculateLinkMicItemCrop(size, srcWidth, srcHeight, crop, scaleA, scaleB, portraitLive && smallCell);
    const bool measurable = size.width > 0 && size.height > 0 && srcWidth != 0 && srcHeight != 0;
    // Minimal crop is applied only when asked for, in portrait live, and when both the cell and
    // the frame sizes are non-zero.
    if (minimalCrop && portraitLive && measurable) {
        crop = YqSceneGeometry::MinimalCrop(crop);
    }
    // The engine crop struct takes the sides in left, top, right, bottom order.
    helper->SetSceneItemCrop(item, obs_sceneitem_crop{crop.left, crop.top, crop.right, crop.bottom});

    if (OBSSource filter = helper->GetFitlerFromSource(kOverlayFilterId, name)) {
        const int layoutMode = preview != nullptr ? preview->GetSharedLayoutMode() : YqCommonDef::UNSET_VIEW;
        const YqSceneGeometry::OverlayScale scale =
            YqSceneGeometry::CameraOverlayScale(portraitLive, count, smallCell, layoutMode, PortraitCamera());
        // The first zoom value combines the layout's overlay factor with the crop's first scale.
        SendOverlayValues(filter, scale, crop, scale.factor * scaleA, scaleB);
    }
    return true;
}

void YqSceneManager::LayoutSharedItems() {
    // Each listed shared item gets the same main rect, computed again on each pass; items not
    // found in the scene, or all items with no helper, are skipped.
    SCENE_LOG("=============开始更新共享源布局[size:%d]=============", static_cast<int>(m_listShared.size()));
    YqObsHelperImpl *helper = Helper();
    int counter = 0;
    for (const std::string &name : m_listShared) {
        SCENE_LOG("-----[%d] start------", counter);
        YqCommonDef::_Yq_POS pos;
        YqCommonDef::_Yq_SIZE size;
        CalculateMainItemRect(pos, size);
        OBSSceneItem item = helper != nullptr ? helper->GetSceneItemBySourceName(m_strSceneName, name) : OBSSceneItem();
        if (item) {
            PlaceItem(helper, item, pos, size);
        }
        SCENE_LOG("-----[%d]  end------", counter);
        ++counter;
    }
}

// Runs after camera items may have been raised to the top, so backgrounds stay under every item on
// each layout pass.
void YqSceneManager::KeepBackgroundsAtBottom() {
    YqObsHelperImpl *helper = Helper();
    if (helper == nullptr) {
        return;
    }
    for (const std::string &name : m_listBackground) {
        OBSSceneItem item = helper->GetSceneItemBySourceName(m_strSceneName, name);
        if (item) {
            helper->MoveSceneItemLevel(item, OBS_ORDER_MOVE_BOTTOM);
        }
    }
}
