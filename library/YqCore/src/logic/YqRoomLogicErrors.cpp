// The room logic's handling of RTC errors and warnings, the reports of
// failed starts, and the page-scene reset.
#include "YqRoomLogic.h"

#include "IYqRoom.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <json11.hpp>

#include <QString>

namespace {

// Sends a link report with only a topic and a key and no extra parameters.
void DeviceReport(const std::string &topic, const std::string &key) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = topic;
    info.strKpiKey = key;
    YqNetworkManager::GetInstance()->AliveLinkReport(info, {});
}

// Fetches the display text stored under this key.
std::string Text(const char *key) {
    return YqTextLookup::GetInstance()->Str(key);
}

// Codes the room page does nothing about and does not report.
bool Ignored(int code, std::initializer_list<int> codes) {
    // A linear scan of the given codes; an empty list ignores nothing.
    for (const int candidate : codes) {
        if (candidate == code) {
            return true;
        }
    }
    return false;
}

} // namespace

void YqRoomLogic::RoomError(int code, const std::string &text) {
    // Errors are always handed on, while warnings below need both the RTC and the view to be
    // present.
    HandleRtcError(code, text);
}

void YqRoomLogic::RoomWarning(int code, const std::string &text) {
    YQ_LOG_WARN("<<< [TRTC] Warning code = %d, msg = %s", code, text.c_str());
    // HandleRtcWarning itself copes with a null view, but here it runs only when both pointers are
    // set.
    if (m_pRtcInstance.load() != nullptr && m_pRoomView.load() != nullptr) {
        HandleRtcWarning(code, text);
    } else {
        YQ_LOG_WARN("<<< [TRTC] m_pRtcInstance or m_pRoomView is null...");
    }
}

void YqRoomLogic::ShowDeviceBox(int boxId, const char *knowKey) {
    // Without a view no box is shown, and the box's callback report is never sent either.
    IYqRoom *view = m_pRoomView;
    if (view == nullptr) {
        return;
    }
    // A copy: the table's own entry keeps no callback of this room.
    YqMessageboxModel::YqCommonMessageBoxParams params = GetYqMessageBoxParams(boxId);
    // The key is copied into the callback, so the report does not depend on the caller's pointer
    // living on. The box type passed to the callback is ignored.
    const std::string key = knowKey;
    params.fnCallback2 = [key](YqMessageboxModel::YqCommonMessageBoxType) {
        DeviceReport("error_device_abnormality", key);
    };
    view->ShowMessageBox(params);
}

// Listed codes return before any report. Every other code ends in one link report whose topic and
// key start as "startLive:trtc" and "trtc_error" and are overwritten by the matching case. For
// example, -1301 with the camera on shows the tip, turns switch 0 off, and reports
// "camera_error_report" / "start_fail" with code "-1301".
void YqRoomLogic::HandleRtcError(int code, const std::string &msg) {
    YQ_LOG_ERROR("<<< [TRTC] Error: code = %d, msg = %s", code, msg.c_str());
    if (Ignored(code, {-2304, -1328, -1327, -1306, -1305, -1304, -1303})) {
        return;
    }
    std::string topic = "startLive:trtc";
    std::string key = "trtc_error";
    IYqRoom *view = m_pRoomView;
    // Both flags are false without a view, so the branches guarded by them may use the view
    // directly.
    const bool cameraOn = view != nullptr && view->IsCameraOn();
    const bool micOn = view != nullptr && !view->IsMicMuted();
    switch (code) {
    case -1301:
        topic = "camera_error_report";
        key = "start_fail";
        if (cameraOn) {
            view->ShowDeviceErrorTip(Text("YqToast.CameraOpenFailed"), Text("YqToast.CameraFailedCheck"), 46);
            // Camera cases pass 0 to the switch update and microphone cases pass 1.
            view->UpdateLocalDeviceSwitch(0, false);
        }
        break;
    case -1302:
        topic = "mic_error_report";
        key = "start_fail";
        if (micOn) {
            view->ShowDeviceErrorTip(Text("YqToast.MicOpenFailed"), Text("YqToast.MicFailedCheck"), 44);
            view->UpdateLocalDeviceSwitch(1, false);
        }
        break;
    case -1314:
        topic = "camera_error_report";
        key = "without_access";
        // The access request runs whether or not a view exists.
        CameraOpenAccess();
        break;
    case -1315:
        // The final report keeps the default topic and key here, so this code produces two
        // reports: the abnormality report and the generic one.
        if (cameraOn) {
            ShowDeviceBox(YqMessageboxModel::MSGBOX_CAMERA_ABNORMAL, "camera_abnormality_know");
            DeviceReport("error_device_abnormality", "camera_abnormality");
        }
        break;
    case -1316:
        topic = "camera_error_report";
        key = "been_occupied";
        if (cameraOn) {
            view->ShowDeviceErrorTip(Text("YqToast.CameraOccupy"), Text("YqToast.CameraDisconnectText"), 47);
            view->UpdateLocalDeviceSwitch(0, false);
        }
        break;
    case -1317:
        topic = "mic_error_report";
        key = "without_access";
        MicOpenAccess();
        break;
    case -1318:
    case -1331:
        if (micOn) {
            ShowDeviceBox(YqMessageboxModel::MSGBOX_MIC_ABNORMAL, "microphone_abnormality_know");
            DeviceReport("error_device_abnormality", "microphone_abnormality");
        }
        break;
    case -1319:
        topic = "mic_error_report";
        key = "been_occupied";
        if (micOn) {
            view->ShowDeviceErrorTip(Text("YqToast.MicrophoneOccupy"), Text("YqToast.MicDisconnectText"), 45);
            view->UpdateLocalDeviceSwitch(1, false);
        }
        break;
    case -1321:
    case -1322:
        if (view != nullptr) {
            ShowDeviceBox(YqMessageboxModel::MSGBOX_SPEAKER_ABNORMAL, "speaker_abnormality_know");
            DeviceReport("error_device_abnormality", "speaker_abnormality");
        }
        break;
    case -102015:
        // Only the key changes; the topic stays "startLive:trtc".
        key = "trtc_screen_share_error";
        if (view != nullptr) {
            view->ShowMessageBox(GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_BUSINESS_ABNORMAL));
        }
        break;
    default:
        break;
    }
    // The code is sent as text, for example "-1302", next to the raw message.
    const json11::Json content = json11::Json::object{{"code", std::to_string(code)}, {"msg", msg}};
    YqUtils::ALiveLinkReport(topic, key, {{"report_content", content.dump()}}, "");
}

// Nothing is logged here, because RoomWarning logs before calling. The shape matches
// HandleRtcError: ignored codes, default topic and key, one report at the end.
void YqRoomLogic::HandleRtcWarning(int code, const std::string &msg) {
    if (Ignored(code, {1103, 1104, 1107, 1109, 2008, 2101, 2102, 2106, 2108, 2109, 7001})) {
        return;
    }
    std::string topic = "startLive:trtc";
    std::string key = "trtc_warning";
    IYqRoom *view = m_pRoomView;
    const bool cameraOn = view != nullptr && view->IsCameraOn();
    const bool micOn = view != nullptr && !view->IsMicMuted();
    // The lambda uses the view without a check. Every call below sits behind micOn, cameraOn or an
    // explicit null test, and each of these implies a view.
    const auto strongToast = [view](const char *textKey) {
        view->ShowToastStrongMsg(1, Text(textKey), false, 3000, QString(), nullptr);
    };
    switch (code) {
    case 1111:
        if (cameraOn) {
            strongToast("YqToast.CameraNotFound");
            view->UpdateLocalDeviceSwitch(0, false);
        }
        break;
    case 1112:
        topic = "camera_error_report";
        key = "without_access";
        CameraOpenAccess();
        break;
    case 1201:
        if (micOn) {
            strongToast("YqToast.MicNotFound");
            view->UpdateLocalDeviceSwitch(1, false);
        }
        break;
    case 1202:
        if (view != nullptr) {
            strongToast("YqToast.SpeakerNotFound");
        }
        break;
    case 1203:
        topic = "mic_error_report";
        key = "without_access";
        MicOpenAccess();
        break;
    case 1204:
        topic = "mic_error_report";
        key = "microphone_abnormality";
        if (micOn) {
            ShowDeviceBox(YqMessageboxModel::MSGBOX_MIC_ABNORMAL, "microphone_abnormality_know");
            DeviceReport("error_device_abnormality", "microphone_abnormality");
        }
        break;
    case 1205:
        topic = "mic_error_report";
        key = "speaker_abnormality";
        if (view != nullptr) {
            ShowDeviceBox(YqMessageboxModel::MSGBOX_SPEAKER_ABNORMAL, "speaker_abnormality_know");
            DeviceReport("error_device_abnormality", "speaker_abnormality");
        }
        break;
    case 1208:
        topic = "mic_error_report";
        key = "been_occupied";
        // Unlike 1201, an occupied mic only shows the toast and leaves the switch as it is.
        if (micOn) {
            strongToast("YqToast.MicrophoneOccupy");
        }
        break;
    default:
        break;
    }
    const json11::Json content = json11::Json::object{{"code", std::to_string(code)}, {"msg", msg}};
    YqUtils::ALiveLinkReport(topic, key, {{"report_content", content.dump()}}, "");
}

// Maps the error to a key under "startLive:coreAPI", falling back to
// "start_live_button_clicked_failure". The HV request failure sends its own key without content
// and returns. Otherwise the content is the message, or the numeric code when the message is
// empty. For example, YQ_ERR_NETWORK with message "x" reports "start_live_failure_network_error"
// with content "x".
void YqRoomLogic::HandleYqCodeError(const std::string &msg, YqErrorCode code) {
    YQ_LOG_ERROR("<<< [Api] YqCodeError = %d, msg = %s", static_cast<int>(code), msg.c_str());
    const char *key = "start_live_button_clicked_failure";
    switch (code) {
    case YQ_ERR_NETWORK:
        key = "start_live_failure_network_error";
        break;
    case YQ_ERR_SET_CURRENT_LECTURER:
        key = "start_live_failure_set_current_lecturer";
        break;
    case YQ_ERR_CHANGE_LECTURER:
        key = "start_live_failure_change_lecturer";
        break;
    case YQ_ERR_STREAM_PUSH:
    case YQ_ERR_STREAM_PUSH_TIMEOUT:
    case YQ_ERR_STREAM_PUSH_STATE:
        key = "stream_push_failure";
        break;
    case YQ_ERR_HV_REQUEST:
        YqUtils::ALiveLinkReport("startLive:coreAPI", "start_live_hv_request_failure", {}, "");
        return;
    default:
        break;
    }
    const std::string content = msg.empty() ? std::to_string(static_cast<int>(code)) : msg;
    YqUtils::ALiveLinkReport("startLive:coreAPI", key, {{"report_content", content}}, "");
}

void YqRoomLogic::ReportStartLiveFail(const std::string &key) {
    // Sent without parameters, under the start topic.
    DeviceReport("startLive:coreAPI", key);
}

void YqRoomLogic::ReportTRTCExceptions(const std::string &key, const std::string &customParams) {
    // Like DeviceReport, but the topic is fixed and the caller's custom parameters are passed on.
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:trtc";
    info.strKpiKey = key;
    info.strCustomParams = customParams;
    YqNetworkManager::GetInstance()->AliveLinkReport(info, {});
}

void YqRoomLogic::ResetParfaitScene(const std::string &scene) {
    YQ_LOG_INFO("<<< [直播间业务] 重置场景信息开始");
    IYqRoom *view = m_pRoomView;
    // The scene reaches the page only while it exists and the room is entered; both log lines are
    // written either way.
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->SetParfaitScene(scene);
    }
    YQ_LOG_INFO("<<< [直播间业务] 重置场景信息结束[%s]", scene.c_str());
}
