// Device switches: the own camera capture and microphone record, remote
// teachers' overlay states, and the video quality after a share changed the
// picture.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "IYqRtc.h"
#include "YqLogDef.h"
#include "YqMetricMgr.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqTesselSet.h"
#include "YqTextLookup.h"

#include <json11.hpp>

namespace {

const char *OnOff(bool on) {
    return on ? "On" : "Off";
}

// The switch body: the device keys only when they are set.
std::string SwitchDeviceBody(const YqSwitchDeviceParam &param) {
    Cache *cache = Cache::GetInstance();
    json11::Json::object body{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                              {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                              {"user_id", param.strUserId},
                              {"target_user_id", param.strTargetUserId}};
    // A value of -1 leaves the key out of the body. A mic switch sets nCameraOn to -1, so its body
    // carries mic_on but no camera_on; 0 or 1 is written as given.
    if (param.nCameraOn != -1) {
        body["camera_on"] = param.nCameraOn;
    }
    if (param.nMicOn != -1) {
        body["mic_on"] = param.nMicOn;
    }
    return json11::Json(body).dump();
}

} // namespace

// Without an RTC instance it returns before touching the metric or the overlay state. The preview
// is started or stopped first, so the visibility pass at the end reads the new capture state
// through IsLocalPreviewStarted.
void YqPreviewLogic::SwitchLocalCameraState(bool on, const std::string &userId) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Camera] Switch Local Camera State = %s, user_id = %s", OnOff(on),
                userId.c_str());
    IYqRtc *rtc = PeekRtcInstance();
    if (rtc == nullptr) {
        YQ_LOG_ERROR("<<< [Shared] [Preview] [Camera] no RTC instance, camera state unchanged");
        return;
    }
    if (on) {
        rtc->StartLocalPreview();
    } else {
        rtc->StopLocalPreview();
    }
    if (YqMetric *metric = YqMetricMgr::getMetric("metric_local_video")) {
        metric->SetKey("metric_key_camera_switch", on ? "on" : "off");
    }
    YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, true, false);
    UpdateNoRoundTableLocalCameraVisible();
}

// Nothing on the device changes here. The request goes to the backend with the own id as both user
// and target, and its answer comes back through onSwitchDeviceV3.
void YqPreviewLogic::SwitchLocalMicState(bool on, const std::string &userId) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Mic] Switch Local Mic State = %s, user_id = %s", OnOff(on), userId.c_str());
    YqSwitchDeviceParam param;
    param.strUserId = userId;
    param.strTargetUserId = userId;
    param.nCameraOn = -1;
    param.nMicOn = on ? 1 : 0;
    YqNetworkManager::GetInstance()->SwitchDeviceV3(SwitchDeviceBody(param), SWITCH_DEVICE_LOCAL_MIC, param, true,
                                                    std::string());
    YQ_LOG_INFO("end...");
}

// Only the overlay state of that user's camera is refreshed; no RTC call is made.
void YqPreviewLogic::SwitchRemoteCameraState(bool on, const std::string &userId) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Camera] Switch Remote Camera State = %s, user_id = %s", OnOff(on),
                userId.c_str());
    YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, false, false);
}

void YqPreviewLogic::SwitchRemoteMicState(bool on, const std::string &userId) {
    YQ_LOG_INFO("<<< [Shared] [Preview] [Mic] Switch Remote Mic State = %s, user_id = %s", OnOff(on), userId.c_str());
    if (userId.empty()) {
        return;
    }
    // The user id is also the source name the filter is looked up on, so fixed source names are
    // turned away.
    if (YqCommonDef::IsReservedSourceName(userId)) {
        YQ_LOG_WARN("<<< [Shared] [Preview] [Mic] user id names a fixed source, refused: %s", userId.c_str());
        return;
    }
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    OBSSource filter = helper != nullptr ? helper->GetFitlerFromSource("tessel_overlay", userId) : OBSSource();
    // With no helper, or no overlay filter on that source, the volume stays as it was; switching
    // off mutes.
    if (filter) {
        YqTesselSet set(filter);
        set.MuteVolume(!on);
    }
    YQ_LOG_INFO("end...");
}

void YqPreviewLogic::onSwitchDeviceV3(int ret, const std::string &msg, YqSwitchDeviceType type,
                                      YqSwitchDeviceParam param, bool bCamera, const std::string &event) {
    (void)msg;
    (void)bCamera;
    (void)event;
    // A success, or a type value of 1 or less, ends here without a toast. The toast text always
    // names the microphone and picks open or close from nMicOn in the returned param.
    if (ret == 0 || int(type) <= 1) {
        return;
    }
    YqTextLookup *texts = YqTextLookup::GetInstance();
    const std::string text = std::string(texts->Str("YqLiveDeviceDetect.MicrophoneLabel")) +
                             texts->Str(param.nMicOn != 0 ? "YqCommon.Open" : "YqCommon.Close") +
                             texts->Str("YqToast.SwitchDeviceFail");
    if (YqRoomLogic *room = RoomLogic()) {
        room->ShowToastMessage(TOAST_TYPE_FAILURE, text, true);
    }
}

void YqPreviewLogic::UpdateCameraQuality() {
    YQ_LOG_INFO("start...");
    // Re-applies the room's last chosen quality; without room logic nothing happens.
    if (YqRoomLogic *room = RoomLogic()) {
        room->SwitchQuality(room->GetLastQuality(), false);
        YQ_LOG_INFO("end...");
    }
}
