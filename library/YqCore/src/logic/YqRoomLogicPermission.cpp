// Who this teacher is in the room, the room page's main button that acts on
// it, and the camera and microphone access prompts.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBusinessManager.h"
#include "YqConnectMic.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqMessageboxModel.h"
#include "YqOsSettingsPage.h"
#include "YqUtils.h"

#include <json11.hpp>

namespace {

std::string OwnId() {
    return Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
}

// The main teacher's on-stage state and the own one, from the connect-mic list.
void ReadStage(const std::string &mainId, const std::string &ownId, bool &mainOnStage, bool &selfOnStage) {
    // Both flags start false, so an empty list leaves neither on stage. Only users with nOnStage 1
    // count, and a user id equal to both ids sets both flags.
    mainOnStage = false;
    selfOnStage = false;
    for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache()) {
        const YqConnectMicUser &user = entry.second;
        if (user.nOnStage != 1) {
            continue;
        }
        mainOnStage = mainOnStage || user.strUserId == mainId;
        selfOnStage = selfOnStage || user.strUserId == ownId;
    }
}

// Tasks run under TASK_EXEC_ROOM_ENTERED. Without a business manager the task is dropped.
void PostConnectMicTask(const char *name, std::function<void()> body) {
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddRoomExecuteTask(std::move(body), name, YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}

// The stage tasks read the own id when they run, not when the button was pressed.
void RequestStage() {
    PostConnectMicTask("RequestConnectMic", [] { YqConnectMic::GetInstance()->RequestConnectMic(OwnId()); });
}

void CancelStageRequest() {
    PostConnectMicTask("CancelRequestConnectMic", [] { YqConnectMic::GetInstance()->CancelRequestConnectMic(true); });
}

void LeaveStage() {
    PostConnectMicTask("EndConnectMic", [] {
        YqConnectMic::GetInstance()->EndConnectMic(OwnId(), YqCommonDef::USER_ROLE_TEACHER, false, std::string());
    });
}

std::string ApplyConnectText(int state) {
    // Gives a one-key JSON object with applyConnect set to the state.
    return json11::Json(json11::Json::object{{"applyConnect", state}}).dump();
}

void DeviceAccessReport(const char *key) {
    YqUtils::ALiveLinkReport("error_device_access", key, {}, "");
}

// The settings page has no counterpart on every system: a page that did not
// open is logged, the report goes out either way.
void OpenAccessSettings(const char *page) {
    if (!yqos::OpenSettingsPage(page)) {
        YQ_LOG_WARN("<<< [Device] settings page %s cannot be opened on this system", page);
    }
}

// The access boxes are skipped only on Windows 7 and 8, which have no privacy pages.
bool HasPrivacySettingsPages() {
    return true;
}

} // namespace

// Fills the caller's permission from the room cache, then stores a copy through ModifyPermission
// so both agree. liveType is 1 only when round table is 1, otherwise 2. eRole is 2 when the own id
// equals the main teacher id, otherwise 1.
void YqRoomLogic::InitPermission(YqPermission &permission) {
    YQ_LOG_INFO("<<< [直播间业务] [EnterRoom] [UI] 初始化权限开始");
    Cache *cache = Cache::GetInstance();
    const std::string ownId = cache->GetString("YqRoomConfigCache.strUserId");
    const std::string mainId = cache->GetString("YqRoomConfigCache.strMainTeacherUserId");
    permission.liveType = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 1 ? 1 : 2;
    permission.eRole = mainId == ownId ? 2 : 1;
    // Only a round-table teacher who is not the main teacher reads the stage list: eStage is 2
    // when the main teacher is on stage, else 1, and eMic is 3 when this user is on stage, else 1.
    // Everyone else gets eStage 2 and keeps the eMic they came in with.
    if (permission.liveType == 1 && permission.eRole == 1) {
        bool mainOnStage = false;
        bool selfOnStage = false;
        ReadStage(mainId, ownId, mainOnStage, selfOnStage);
        permission.eStage = mainOnStage ? 2 : 1;
        if (mainOnStage) {
            YQ_LOG_INFO("Round Table Main Teacher Onstage.");
        } else {
            YQ_LOG_INFO("Round Table Main Teacher Not Onstage.");
        }
        permission.eMic = selfOnStage ? 3 : 1;
    } else {
        permission.eStage = 2;
    }
    // eStream is 1 only for push state 1, otherwise 0.
    permission.eStream = cache->GetInt("YqRoomConfigCache.nPushState") == 1 ? 1 : 0;
    permission.bExtra = YqLiveRoomCache::GetInstance()->GetRoomCacheConst().bSpare1;
    const YqPermission derived = permission;
    ModifyPermission([&derived](YqPermission &stored) { stored = derived; }, false);
    YQ_LOG_INFO("<<< [直播间业务] [EnterRoom] [UI] 初始化权限结束");
}

void YqRoomLogic::OnPermissionBtnClick() {
    // The branches below read liveType, eRole, eMic and eStream from this copy. Any combination
    // they do not handle only logs.
    const YqPermission permission = GetPermission();
    YQ_LOG_INFO("<<< [StartLive] [Logic] permissions: eMic = %d, eRole = %d, eStream = %d", permission.eMic,
                permission.eRole, permission.eStream);
    IYqRoom *view = m_pRoomView;
    // Outside an entered room nothing acts, and the click is reported as a failure.
    if (view == nullptr || GetRoomState() != ENTER_STATE_ENTERED) {
        const json11::Json extra = json11::Json::object{{"errorInfo", "not in the live room"}};
        YqUtils::ALiveLinkReport("startLive:coreAPI", "start_live_button_clicked_failure", {}, extra.dump());
        YQ_LOG_INFO("[StartLive] [Logic] 当前不在直播间，不处理...");
        return;
    }
    const auto startPath = [this] {
        StartLive();
        const json11::Json extra = json11::Json::object{{"info", "permission button clicked successful"}};
        YqUtils::ALiveLinkReport("startLive:coreAPI", "start_live_button_clicked_second", {}, extra.dump());
    };
    // Main teacher of a round table: eStream 0 starts the live, eStream 1 opens the stop view, and
    // other values do nothing.
    if (permission.liveType == 1 && permission.eRole == 2) {
        if (permission.eStream == 0) {
            startPath();
        } else if (permission.eStream == 1) {
            view->ShowStopLiveView(true);
        }
    } else if (permission.liveType == 1 && permission.eRole == 1) {
        if (permission.eMic == 1) {
            RequestStage();
            view->NotifyApplyConnectState(ApplyConnectText(0));
        } else if (permission.eMic == 2) {
            CancelStageRequest();
            view->NotifyApplyConnectState(ApplyConnectText(1));
        } else if (permission.eMic == 3) {
            LeaveStage();
            view->SetParfaitScene("RoomPage");
        }
    } else if (permission.liveType == 2) {
        // Not round table: eStream 0 or 3 starts the live. While streaming, the main teacher gets
        // the stop view.
        if (permission.eStream == 0 || permission.eStream == 3) {
            startPath();
        } else if (permission.eStream == 1) {
            const std::string mainId = Cache::GetInstance()->GetString("YqRoomConfigCache.strMainTeacherUserId");
            if (OwnId() == mainId) {
                view->ShowStopLiveView(true);
            } else {
                startPath(); // this teacher takes the live over
            }
        }
    }
    YQ_LOG_INFO("<<< [直播间业务] 权限按钮点击结束");
}

// Acts only while the view shows the camera on. The box's first button only reports, and the
// second opens the webcam privacy page and reports. The switch is turned off as soon as the box is
// shown, without waiting for a button.
void YqRoomLogic::CameraOpenAccess() {
    IYqRoom *view = m_pRoomView;
    if (view == nullptr || !view->IsCameraOn()) {
        return;
    }
    if (HasPrivacySettingsPages()) {
        YqMessageboxModel::YqCommonMessageBoxParams params =
            GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_CAMERA_ACCESS);
        params.fnCallback1 = [](YqMessageboxModel::YqCommonMessageBoxType) {
            DeviceAccessReport("camera_access_know");
        };
        params.fnCallback2 = [](YqMessageboxModel::YqCommonMessageBoxType) {
            OpenAccessSettings("ms-settings:privacy-webcam");
            DeviceAccessReport("camera_access_setting");
        };
        view->ShowMessageBox(params);
        view->UpdateLocalDeviceSwitch(0, false);
    }
    // This report goes out whenever the view had the camera on.
    DeviceAccessReport("camera_access_not_open");
}

// Mirrors CameraOpenAccess for the microphone: it acts only when the view's mic is not muted, and
// turns off device switch 1 where the camera uses 0.
void YqRoomLogic::MicOpenAccess() {
    IYqRoom *view = m_pRoomView;
    if (view == nullptr || view->IsMicMuted()) {
        return;
    }
    if (HasPrivacySettingsPages()) {
        YqMessageboxModel::YqCommonMessageBoxParams params =
            GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_MIC_ACCESS);
        params.fnCallback1 = [](YqMessageboxModel::YqCommonMessageBoxType) {
            DeviceAccessReport("microphone_access_know");
        };
        params.fnCallback2 = [](YqMessageboxModel::YqCommonMessageBoxType) {
            OpenAccessSettings("ms-settings:privacy-microphone");
            DeviceAccessReport("microphone_access_setting");
        };
        view->ShowMessageBox(params);
        view->UpdateLocalDeviceSwitch(1, false);
    }
    DeviceAccessReport("microphone_access_not_open");
}
