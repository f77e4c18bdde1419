// The custom mix-stream template: build and send, the one retry of a failed
// update, the failure notice, and the read-back that checks the template or
// restores the shared scene from it.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqMessageboxModel.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"
#include "YqUtils.h"

#include <QTimer>

#include <json11.hpp>
#include <obs.hpp>

#include <atomic>

namespace {

// Name of the local user's camera source in the shared scene. Remote cameras are looked up under
// their user id instead.
constexpr const char *kLocalCameraSource = "RoomSharedCameraSource";
// Used only in failure reports; the request itself goes through YqNetworkManager.
constexpr const char *kUpdateTemplateApi = "_live_client/v2/update_custom_template";
// Delay before the single retry of a failed template update.
constexpr int kRetryDelayMs = 1000;
// Shared by both canvases; only the width differs, 608 in portrait and 1920 in landscape, as
// chosen in ReadItemRect.
constexpr int kCanvasHeight = 1080;
// Applied after clamping and truncated, so a portrait x of 100 becomes 177.
constexpr float kPortraitScale = 1.7777778f; // 608 x 1080 canvas to 1080 x 1920

// Advanced under the template mutex only; never reset.
int g_nTemplateRequestIndex = 1000;
// Set once a check found the backend's template different; never cleared.
std::atomic<bool> g_bMismatchReported{false};

// Reads a text value from the shared Cache by a dotted key such as YqRoomConfigCache.strUserId.
std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

int CacheInt(const char *key) {
    return Cache::GetInstance()->GetInt(key);
}

// The request tag tells the two failure points apart: "hv" for a failed reply and "curl" for a
// failed retry.
void ReportFailure(const char *request) {
    const std::string text =
        json11::Json(json11::Json::object{{"api", kUpdateTemplateApi}, {"request", request}}).dump();
    YqUtils::ALiveLinkReport("startLive:coreAPI", "update_template_failure", {{"report_content", text}}, std::string());
}

// One item's rectangle in template pixels: the position moved into the
// canvas, the size kept, and the portrait canvas scaled to 1080 x 1920.
struct ItemRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Returns false for a null item so that callers skip it. Only the right and bottom edges are
// clamped, by moving the item while its size is kept. For example, landscape x 1800 with w 200
// becomes x 1720.
bool ReadItemRect(YqObsHelperImpl *helper, const OBSSceneItem &item, bool portrait, ItemRect &rect,
                  YqBackendModel::tagItemRect *canvasRect) {
    if (!item) {
        return false;
    }
    const vec2 pos = helper->GetSceneItemPos(item);
    const vec2 size = helper->GetSceneItemSize(item);
    rect = ItemRect{int(pos.x), int(pos.y), int(size.x), int(size.y)};
    const int canvasWidth = portrait ? 608 : 1920;
    if (rect.x + rect.w > canvasWidth) {
        rect.x = canvasWidth - rect.w;
    }
    if (rect.y + rect.h > kCanvasHeight) {
        rect.y = kCanvasHeight - rect.h;
    }
    // Filled before portrait scaling, so SetCameraPIPRect receives canvas pixels while rect
    // carries template pixels.
    if (canvasRect != nullptr) {
        canvasRect->x = rect.x;
        canvasRect->y = rect.y;
        canvasRect->width = rect.w;
        canvasRect->height = rect.h;
    }
    if (portrait) {
        rect.x = static_cast<int>(static_cast<float>(rect.x) * kPortraitScale);
        rect.y = static_cast<int>(static_cast<float>(rect.y) * kPortraitScale);
        rect.w = static_cast<int>(static_cast<float>(rect.w) * kPortraitScale);
        rect.h = static_cast<int>(static_cast<float>(rect.h) * kPortraitScale);
    }
    return true;
}

// Sets only user, position, size and z-order; the append stream type and render mode keep the
// struct defaults.
YqBackendModel::_MixStreamItemInfo MakeItem(const std::string &userId, const ItemRect &rect, int zOrder) {
    YqBackendModel::_MixStreamItemInfo item;
    item.strUserId = userId;
    item.nLocationX = rect.x;
    item.nLocationY = rect.y;
    item.nImageWidth = rect.w;
    item.nImageHeight = rect.h;
    item.nZOrder = zOrder;
    return item;
}

// These keys match those ParseTemplateRecord reads, so a template that is sent and then read back
// maps field for field.
json11::Json ItemJson(const YqBackendModel::_MixStreamItemInfo &item) {
    return json11::Json::object{{"user_id", item.strUserId},
                                {"location_x", item.nLocationX},
                                {"location_y", item.nLocationY},
                                {"image_width", item.nImageWidth},
                                {"image_height", item.nImageHeight},
                                {"z_order", item.nZOrder},
                                {"append_stream_type", item.nAppendStreamType},
                                {"render_mode", item.nRenderMode}};
}

// Leaves the field untouched when the key is missing or has the wrong type, so the defaults set
// beforehand survive.
void TakeInt(const json11::Json &from, const char *key, int &field) {
    if (from[key].is_number()) {
        field = from[key].int_value();
    }
}

void TakeText(const json11::Json &from, const char *key, std::string &field) {
    if (from[key].is_string()) {
        field = from[key].string_value();
    }
}

// A current-template text as an object or array; false for anything else.
bool ParseTemplateValue(const std::string &data, json11::Json &value) {
    std::string error;
    value = json11::Json::parse(data, error);
    // The parse error text is discarded; only CheckJsonIsValid decides the result.
    return YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT);
}

// On failure the record is left untouched. On success it is reset first, so absent keys end with
// default values rather than older ones. Layout elements that are not objects are skipped.
bool ParseTemplateRecord(const std::string &data, YqCustomMixStreamCache &record) {
    json11::Json value;
    if (!ParseTemplateValue(data, value)) {
        return false;
    }
    record = YqCustomMixStreamCache();
    TakeInt(value, "layout_type", record.nLayoutType);
    TakeInt(value, "mcu_mix_scene", record.nMcuMixScene);
    TakeInt(value, "operating_scene", record.nOperatingScene);
    TakeInt(value, "pip_state", record.nPipState);
    TakeText(value, "shared_user_id", record.strSharedUserId);
    if (value["custom_layout_arr"].is_array()) {
        for (const json11::Json &element : value["custom_layout_arr"].array_items()) {
            if (!element.is_object()) {
                continue;
            }
            YqBackendModel::_MixStreamItemInfo item;
            TakeText(element, "user_id", item.strUserId);
            TakeInt(element, "location_x", item.nLocationX);
            TakeInt(element, "location_y", item.nLocationY);
            TakeInt(element, "image_width", item.nImageWidth);
            TakeInt(element, "image_height", item.nImageHeight);
            TakeInt(element, "z_order", item.nZOrder);
            TakeInt(element, "append_stream_type", item.nAppendStreamType);
            TakeInt(element, "render_mode", item.nRenderMode);
            record.vecItems.push_back(item);
        }
    }
    return true;
}

} // namespace

// ---- Build and send ----

bool YqPreviewLogic::BuildPipItems(YqSceneManager &manager, YqCustomMixStreamCache &record) {
    // The PIP layout needs exactly one shared source. With zero or several, a KPI failure carrying
    // the layout, list size and PIP state is reported, and false stops the send.
    const std::list<std::string> shared = manager.GetSharedList();
    if (shared.size() != 1) {
        const std::string text = "layout_type : " + std::to_string(record.nLayoutType) +
                                 ", sharedList_size : " + std::to_string(shared.size()) +
                                 ", CameraPIP_State : " + std::to_string(record.nPipState);
        YqBackendModel::YqLinkReportInfoParam info;
        info.strKpiTopic = "startLive:mixstream";
        info.strKpiKey = "mix_stream_pip_view_failuere";
        YqNetworkManager::GetInstance()->StandardApiReport(false, json11::Json::object{{"code", -1}, {"msg", text}},
                                                           info);
        YQ_LOG_ERROR("更新画中画混流模板失败...");
        return false;
    }
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    // Without an OBS helper it returns true, so the template is sent with no PIP items.
    if (helper == nullptr) {
        return true;
    }
    // nAliveMode 1 selects the 608-wide portrait canvas in ReadItemRect.
    const bool portrait = CacheInt("YqRoomConfigCache.nAliveMode") == 1;
    std::string sceneName;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The scene name is copied under the lock so that the OBS lookups below run without
        // holding it.
        sceneName = m_strSharedSceneName;
    }
    YQ_LOG_INFO("更新连麦摄像头信息...");
    const YqConnectingMicUserList cameras = manager.GetCamerasList();
    for (const auto &entry : cameras) {
        // Cameras get z-order 1, above the shared items at 0. The scene lookup uses the local
        // source name for this client, but the item always carries the user id.
        const std::string name = entry.second.bIsSelf ? kLocalCameraSource : entry.first;
        ItemRect rect;
        YqBackendModel::tagItemRect canvasRect;
        if (!ReadItemRect(helper, helper->GetSceneItemBySourceName(sceneName, name), portrait, rect, &canvasRect)) {
            continue;
        }
        // Each camera found overwrites the PIP rect, so with several cameras the last one found
        // wins.
        manager.SetCameraPIPRect(canvasRect);
        record.vecItems.push_back(MakeItem(entry.first, rect, 1));
    }
    YQ_LOG_INFO("更新共享源信息...");
    for (const std::string &name : shared) {
        const OBSSceneItem sceneItem = helper->GetSceneItemBySourceName(sceneName, name);
        ItemRect rect;
        if (!ReadItemRect(helper, sceneItem, portrait, rect, nullptr)) {
            continue;
        }
        YqBackendModel::_MixStreamItemInfo item = MakeItem(std::string(), rect, 0);
        // Without private settings the item goes out with an empty user id and the default append
        // type and render mode.
        OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(sceneItem);
        if (priv) {
            const int cls = static_cast<int>(obs_data_get_int(priv, "MixStreamItemType"));
            item.strUserId = CacheText("YqRoomConfigCache.strUserId");
            item.nAppendStreamType = cls;
            // Type 1 replaces the user id with one built from the SDK app id and room id. Type 2
            // keeps the own user id and sets render mode 1.
            if (cls == 1) {
                item.strUserId = "tic_record_user_" + CacheText("YqRoomConfigCache.strTrtcPcSdkAppId") + "_" +
                                 CacheText("YqRoomConfigCache.strRoomId");
            } else if (cls == 2) {
                item.nRenderMode = 1;
            }
        }
        record.vecItems.push_back(item);
    }
    return true;
}

void YqPreviewLogic::UpdateCustomMixStreamTemplate(YqBackendModel::_MixStreamSceneType operatingScene) {
    YQ_LOG_INFO("整理自定义混流数据开始...");
    // Held for the whole build, which also serialises the increments of g_nTemplateRequestIndex.
    std::lock_guard<std::mutex> templateLock(m_templateMutex);
    if (operatingScene == YqBackendModel::MIX_SCENE_NONE) {
        YQ_LOG_WARN("混流场景类型不符合要求...");
        return;
    }
    const std::shared_ptr<YqSceneManager> manager = GetSceneManager();
    if (!manager) {
        YQ_LOG_WARN("共享场景管理对象为空...");
        return;
    }
    YqCustomMixStreamCache record;
    YqCommonDef::_ROOM_SHARED_CACHE shared;
    YqRoomLogic *room = nullptr;
    record.nPipState = manager->GetCameraPIPState() ? 1 : 0;
    record.nOperatingScene = operatingScene;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        record.nLayoutType = m_nSharedLayoutMode;
        record.nMcuMixScene = m_nMixStreamScene;
        shared = m_roomSharedState;
        room = m_pRoomLogic;
    }
    // Only the PIP layout fills items; every other layout sends an empty custom_layout_arr.
    if (record.nLayoutType == YqCommonDef::PIP_VIEW && !BuildPipItems(*manager, record)) {
        return;
    }
    // State 1 (local share) names this client, state 2 names the stored remote sharer, and any
    // other state leaves shared_user_id empty.
    if (shared.sharedState == 1) {
        record.strSharedUserId = CacheText("YqRoomConfigCache.strUserId");
    } else if (shared.sharedState == 2) {
        record.strSharedUserId = shared.strSharedUserId;
    }
    json11::Json::array items;
    for (const auto &item : record.vecItems) {
        items.push_back(ItemJson(item));
    }
    // request_index advances on every build that gets this far, including builds that are then not
    // sent below.
    json11::Json::object body{{"app_id", CacheText("YqRequestParamCache.strAppId")},
                              {"alive_id", CacheText("YqRequestParamCache.strAliveId")},
                              {"layout_type", record.nLayoutType},
                              {"mcu_mix_scene", record.nMcuMixScene},
                              {"operating_scene", record.nOperatingScene},
                              {"is_need_notified_others", true},
                              {"shared_user_id", record.strSharedUserId},
                              {"request_index", g_nTemplateRequestIndex++},
                              {"custom_layout_arr", items}};
    if (record.nPipState != -1) {
        body["pip_state"] = record.nPipState;
    }
    const std::string text = json11::Json(body).dump();
    YQ_LOG_INFO("UpdateCustomTemplate Param: %s", text.c_str());
    // Without room logic, or when leaving or not yet entered, the body is built and logged but not
    // sent.
    if (room == nullptr) {
        return;
    }
    const YqEnterState state = room->GetRoomState();
    YQ_LOG_INFO("[leave room]  GetRoomState. %d", static_cast<int>(state));
    if (state == ENTER_STATE_LEAVING || state == ENTER_STATE_NOT_ENTERED) {
        YQ_LOG_WARN("不在直播间，不再更新混流模板...");
        return;
    }
    // The reply comes back through onUpdateCustomTemplate with these same values, and a retry
    // resends them unchanged.
    YqNetworkManager::GetInstance()->UpdateCustomTemplateV2(text, CacheText("YqRoomConfigCache.strUserId"),
                                                            record.strSharedUserId, record.nPipState,
                                                            record.nOperatingScene, record.nMcuMixScene);
}

// ---- Reply, retry and notice ----

void YqPreviewLogic::onUpdateCustomTemplate(int nRet, std::string strUpdateCustomTemplateV2Data, std::string strUserId,
                                            std::string sharedUserId, int nPIPState, int nOperateScene,
                                            int nCurrentScene) {
    YQ_LOG_INFO("<<< [Template] updateCustomTemplate, nRet = %d, strUpdateCustomTemplateV2Data = %s, strUserId = %s, "
                "sharedUserId = %s, nPIPState = %d, nOperateScene = %d, nCurrentScene = %d",
                nRet, strUpdateCustomTemplateV2Data.c_str(), strUserId.c_str(), sharedUserId.c_str(), nPIPState,
                nOperateScene, nCurrentScene);
    // Code 0 counts as success and is only reported. Any other code reports "hv" and schedules one
    // retry after kRetryDelayMs. Both lambdas capture this along with copies of the strings, so
    // the object must outlive the timer and the queued task.
    if (nRet == 0) {
        YqUtils::ALiveLinkReport("startLive:coreAPI", "update_template_success", {}, std::string());
        return;
    }
    ReportFailure("hv");
    // The timer runs on this thread; the blocking retry itself goes to the
    // OBS queue so that a slow backend never stalls this thread's events.
    QTimer::singleShot(
        kRetryDelayMs, Qt::PreciseTimer,
        [this, strUpdateCustomTemplateV2Data, strUserId, sharedUserId, nPIPState, nOperateScene, nCurrentScene]() {
            YqBusinessManager *business = YqBusinessManager::GetInstance();
            // Without a business manager the retry is dropped without notice.
            if (business == nullptr) {
                return;
            }
            business->AddOBSExecuteTask(
                [this, strUpdateCustomTemplateV2Data, strUserId, sharedUserId, nPIPState, nOperateScene,
                 nCurrentScene]() {
                    RetryUpdateCustomTemplate(strUpdateCustomTemplateV2Data, strUserId, sharedUserId, nPIPState,
                                              nOperateScene, nCurrentScene);
                },
                "", YqCommonDef::TASK_EXEC_ALWAYS);
        });
}

// Calls the backend synchronously. If there is no backend or the call fails, it reports "curl" and
// runs the failure notice and never schedules another attempt, so each update is tried at most
// twice.
void YqPreviewLogic::RetryUpdateCustomTemplate(const std::string &data, const std::string &userId,
                                               const std::string &sharedUserId, int pipState, int operateScene,
                                               int currentScene) {
    YQ_LOG_INFO("混流模板重试处理开始");
    YqBackend *backend = YqBackend::GetInstance();
    if (backend != nullptr &&
        backend->UpdateCustomTemplateV2(data, userId, sharedUserId, pipState, operateScene, currentScene)) {
        YQ_LOG_INFO("<<< [Shared] [Template] [Api] curl:UpdateCustomTemplateV2--> UserId = %s, SharedUserId = %s, "
                    "PIPState = %d, OperateScene = %d, CurrentScene = %d",
                    userId.c_str(), sharedUserId.c_str(), pipState, operateScene, currentScene);
        return;
    }
    ReportFailure("curl");
    HandleUpdateCustomTemplateFailed();
    YQ_LOG_ERROR("<<< [Shared] [Template] [Api] curl:更新混流模板失败...");
}

// Reads the last scene-change code: 1 or 2 report "remote shared" and show box 2, 3 reports
// "layout shared" and shows box 3, while 4 and 5 only log. Codes outside 1 to 5 return before the
// end log is written.
void YqPreviewLogic::HandleUpdateCustomTemplateFailed() {
    YQ_LOG_INFO("混流模板失败弹窗处理开始");
    const int change = GetLastSceneChange();
    if (change < 1 || change > 5) {
        return;
    }
    YqRoomLogic *room = RoomLogic();
    if (room != nullptr) {
        int box = 0;
        if (change == 1 || change == 2) {
            YqUtils::ALiveLinkReport("alive:common", "update_template_request_failure",
                                     {{"report_content", "remote shared"}}, std::string());
            YQ_LOG_INFO("共享屏幕更新混流模板失败");
            box = 2;
        } else if (change == 3) {
            YqUtils::ALiveLinkReport("alive:common", "update_template_request_failure",
                                     {{"report_content", "layout shared"}}, std::string());
            YQ_LOG_INFO("切换布局更新混流模板失败");
            box = 3;
        } else if (change == 4) {
            YQ_LOG_INFO("停止本地共享更新混流模板失败");
        } else {
            YQ_LOG_INFO("停止远端共享更新混流模板失败");
        }
        if (box != 0) {
            room->ShowMessageBoxInfoView(GetYqMessageBoxParams(box));
        }
    }
    YQ_LOG_INFO("混流模板失败弹窗处理结束");
}

// ---- Read-back ----

void YqPreviewLogic::onGetCurrentCustomTemplateV2(int ret, const std::string &data, bool bOperateScene, bool bIsCheck) {
    YQ_LOG_INFO("<<< [Streaming] [Api] 获取自定义混流模版 code = %d ", ret);
    // data is copied into the task because the caller's reference may not live until the queued
    // task runs. The work itself moves to the OBS task queue.
    YqBusinessManager *business = YqBusinessManager::GetInstance();
    if (business == nullptr) {
        return;
    }
    const std::string copy = data;
    business->AddOBSExecuteTask([this, ret, copy, bOperateScene,
                                 bIsCheck]() { GetCurrentCustomTemplateV2(ret, copy, bOperateScene, bIsCheck); },
                                "", YqCommonDef::TASK_EXEC_ALWAYS);
}

void YqPreviewLogic::GetCurrentCustomTemplateV2(int /*ret*/, const std::string &data, bool bOperateScene,
                                                bool bIsCheck) {
    // Check mode only compares with the cache and never changes scene or share state.
    if (bIsCheck) {
        CheckCustomTemplate(data);
        return;
    }
    // One copy, taken once: a synchronous read may replace the cached
    // template from another thread while this restore runs.
    YqCustomMixStreamCache t;
    // A parsed template replaces the cache. Unparsable text falls back to the cached copy, so the
    // restore still runs.
    if (ParseTemplateRecord(data, t)) {
        YqLiveRoomCache::GetInstance()->SetCustomMixStreamCache(t);
    } else {
        t = YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst();
    }
    const std::string me = CacheText("YqRoomConfigCache.strUserId");
    const int roundTable = CacheInt("YqRoomConfigCache.nIsRoundTableOn");

    std::string noticeName;
    std::string sharedUserId;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A kick notice goes to the template's sharer when round table is on and this client
        // shares locally, or when this client was the recorded sharer and the template names
        // someone else. The stored sharer id is updated in every case.
        const bool takenOver = (roundTable == 1 && m_roomSharedState.sharedState == 1) ||
                               (m_roomSharedState.strSharedUserId == me && me != t.strSharedUserId);
        if (takenOver) {
            noticeName = t.strSharedUserId;
        }
        m_roomSharedState.strSharedUserId = t.strSharedUserId;
        sharedUserId = t.strSharedUserId;
    }
    // With round table off, the method continues only when this client is the sharer and operate
    // mode is off. For example, sharer "a" and me "b" returns here, with only the sharer id
    // updated. With round table on, it skips when operate mode is on, this client is the sharer
    // and the scene is not camera layout.
    if (roundTable == 0) {
        if (!(me == sharedUserId && !bOperateScene)) {
            return;
        }
    } else if (bOperateScene && me == sharedUserId && t.nOperatingScene != YqBackendModel::MIX_SCENE_CAMERA_LAYOUT) {
        return;
    }
    YQ_LOG_INFO("Update Remote Shared State Layout...");
    // Applied only when the layout differs from the current one and is neither 0 nor UNSET_VIEW.
    if (t.nLayoutType != GetSharedLayoutMode() && t.nLayoutType != 0 && t.nLayoutType != YqCommonDef::UNSET_VIEW) {
        const auto layout = static_cast<YqCommonDef::_LAYOUT_MODE>(t.nLayoutType);
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_nSharedLayoutMode = layout;
        }
        NotifyUpdateLayoutMode(layout);
        UpdateScenesSharedLayoutMode(layout);
    }
    // Operate mode dispatches on the operating scene and plain reads on the mcu scene. A plain
    // read that finds this client sharing a screen, video or image ends the local share with a
    // backend update and skips the dispatch.
    int scene = t.nMcuMixScene;
    if (bOperateScene) {
        scene = t.nOperatingScene;
    } else if (t.strSharedUserId == me && (t.nMcuMixScene == YqBackendModel::MIX_SCENE_SCREEN_SHARE ||
                                           t.nMcuMixScene == YqBackendModel::MIX_SCENE_VIDEO ||
                                           t.nMcuMixScene == YqBackendModel::MIX_SCENE_IMAGE)) {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_roomSharedState.sharedState = 0;
        }
        StopLocalRoomShared(false, true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Always stores the mcu scene, even when the dispatch below uses the operating scene.
        m_nMixStreamScene = t.nMcuMixScene;
    }
    switch (scene) {
    case YqBackendModel::MIX_SCENE_SCREEN_SHARE:
    case YqBackendModel::MIX_SCENE_VIDEO:
    case YqBackendModel::MIX_SCENE_IMAGE:
        AddRemoteSubStreamSource(sharedUserId, static_cast<YqBackendModel::_MixStreamSceneType>(scene));
        YQ_LOG_INFO("Add Remote SubStream Source To Shared Scene. Shared User id :%s", sharedUserId.c_str());
        break;
    case YqBackendModel::MIX_SCENE_BOARD:
        AddRemoteBoardCourseSource(YqBackendModel::MIX_SCENE_BOARD, sharedUserId);
        YQ_LOG_INFO("Add Remote Board Source To Shared Scene. Shared User id :%s", sharedUserId.c_str());
        break;
    case YqBackendModel::MIX_SCENE_COURSEWARE:
        AddRemoteBoardCourseSource(YqBackendModel::MIX_SCENE_COURSEWARE, sharedUserId);
        YQ_LOG_INFO("Add Remote Course Source To Shared Scene. Shared User id :%s", sharedUserId.c_str());
        break;
    case YqBackendModel::MIX_SCENE_STOP_SHARED:
        StopRemoteShared(sharedUserId);
        // Stopping the share clears the notice, so no kick message goes with it.
        noticeName.clear();
        break;
    case YqBackendModel::MIX_SCENE_CAMERA_LAYOUT: {
        UpdateScenesCameraPIPState(t.nPipState == 1);
        // The PIP layout is kept only for the main teacher or with round table off; otherwise the
        // scenes are relaid and the notice is cleared.
        const bool keepLayout = t.nLayoutType == YqCommonDef::PIP_VIEW &&
                                (Cache::GetInstance()->GetBool("YqRoomConfigCache.bIsMainTeacher") || roundTable == 0);
        if (!keepLayout) {
            UpdateScenesLayout();
            noticeName.clear();
        }
        break;
    }
    default:
        break;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_strPrevRemoteSharer = sharedUserId;
    }
    // Never shown for this client's own id.
    if (!noticeName.empty() && noticeName != me) {
        NotifyShowKickMessageBoxByOtherTeacher(noticeName);
    }
    YQ_LOG_INFO("UpdateRemoteSharedStateLayout end...");
}

void YqPreviewLogic::UpdateRemoteSharedStateLayout(bool bOperateScene, bool bIsCheck) {
    YQ_LOG_INFO("<<< [Shared] [Remote] bOperateScene = %d, bIsCheck = %d", bOperateScene ? 1 : 0, bIsCheck ? 1 : 0);
    // m_cameraLayoutMutex is held only while the request is issued; both flags are handed on with
    // it.
    std::lock_guard<std::mutex> cameraLock(m_cameraLayoutMutex);
    YqNetworkManager::GetInstance()->GetCurrentCustomTemplateV2(bOperateScene, bIsCheck);
}

// ---- Parse and check ----

void ParseCurrentCustomTemplate(const std::string &data) {
    // Unlike the restore path, a failed parse here leaves the cache as it was.
    YqCustomMixStreamCache record;
    if (ParseTemplateRecord(data, record)) {
        YqLiveRoomCache::GetInstance()->SetCustomMixStreamCache(record);
    }
}

// Compares only the sharer id, PIP state, operating scene and mcu scene; the layout and items are
// ignored.
void CheckCustomTemplate(const std::string &data) {
    json11::Json value;
    if (!ParseTemplateValue(data, value)) {
        return;
    }
    YqCustomMixStreamCache backend;
    TakeInt(value, "mcu_mix_scene", backend.nMcuMixScene);
    TakeInt(value, "operating_scene", backend.nOperatingScene);
    TakeInt(value, "pip_state", backend.nPipState);
    TakeText(value, "shared_user_id", backend.strSharedUserId);
    // After the first reported mismatch, every later check returns here without comparing or
    // reporting success.
    if (g_bMismatchReported.load()) {
        return;
    }
    const YqCustomMixStreamCache cached = YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst();
    const bool same = backend.strSharedUserId == cached.strSharedUserId && backend.nPipState == cached.nPipState &&
                      backend.nOperatingScene == cached.nOperatingScene && backend.nMcuMixScene == cached.nMcuMixScene;
    if (same) {
        YqUtils::ALiveLinkReport("alive:common", "update_template_args_success", {}, std::string());
        return;
    }
    YqUtils::ALiveLinkReport("alive:common", "update_template_args_failure", {}, std::string());
    YQ_LOG_ERROR("混流模板参数与后端不一致");
    g_bMismatchReported.store(true);
}
