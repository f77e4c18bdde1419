// The room logic's media operations: stream quality and camera encoder,
// the sub-stream switch, the microphone overlay and the device state sent to
// the backend, teachers on stage and the fixed mix template.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqLiveRtc.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqTesselSet.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

#include <json11.hpp>
#include <obs.h>

namespace {

// One quality level: what the camera sends and what the backend mixes.
struct QualityRow {
    // The first three fields go to the camera encoder and the last two go to UpdateQuality for the
    // backend mix. In every row the backend bitrate is at least double the camera one, e.g. 1000
    // against 400.
    int cameraBitrate;
    int fps;
    int resolution;
    int backendBitrate;
    int backendFps;
};

// Picks the row by the enum's integer value: 0, 2 and 3 have their own rows, and 1 or any other
// value falls to the 1200 kbps, 15 fps row. Only level 0 depends on cameraHigh: with it the
// resolution is 114, without it 112.
QualityRow QualityOf(YqQuality quality, bool cameraHigh) {
    switch (static_cast<int>(quality)) {
    case 0:
        return {1600, 24, cameraHigh ? 114 : 112, 3200, 24};
    case 2:
        return {800, 15, 108, 1600, 15};
    case 3:
        return {400, 15, 108, 1000, 15};
    default:
        return {1200, 15, 110, 2400, 15};
    }
}

} // namespace

// Returns true on every path. The encoder is changed under m_encoderMutex and copied out, so the
// backend update, the RTC call and the queued save all run after the lock is released.
bool YqRoomLogic::SwitchQuality(YqQuality quality, bool updateBackend) {
    YQ_LOG_INFO("<<< [StartLive] [Logic] SwitchQuality = %d, UpdateBackend = %d", static_cast<int>(quality),
                updateBackend ? 1 : 0);
    Cache *cache = Cache::GetInstance();
    const std::string roomId = cache->GetString("YqRoomConfigCache.strRoomId");
    // The backend hears of the new quality only when the permission says the room is streaming
    // (eStream 1) and the caller asked for it.
    const bool streaming = GetPermission().eStream == 1;
    // What else decides the encoder is read before the lock: none of it may
    // be asked while the encoder is held.
    const YqCommonDef::_ROOM_SHARED_CACHE shared = YqPreviewLogic::GetInstance()->GetRoomSharedState();
    const bool portraitLive =
        cache->GetInt("YqRoomConfigCache.nAliveMode") == 1 && cache->GetBool("YqDeviceInfoCache.bPortraitMode");
    // Upright portrait needs portrait live plus either two or more users on stage or a shared
    // layout other than the stacked portrait view.
    const bool portraitUpright =
        portraitLive && (YqLiveRoomCache::GetInstance()->GetOnStageUserCount() >= 2 ||
                         YqPreviewLogic::GetInstance()->GetSharedLayoutMode() != YqCommonDef::PORTRAIT_STACK_VIEW);

    QualityRow row;
    bool applyEncoder = false;
    RtcVideoEncoderParam encoder;
    {
        std::lock_guard<std::mutex> lock(m_encoderMutex);
        // cameraHigh is read under the same lock that SwitchCameraHighState writes it under, so
        // the row matches the flag's current value.
        row = QualityOf(quality, m_bCameraHigh);
        // The resolution is written even when the encoder is not pushed, so the stored parameter,
        // and through it SaveQualityTask, sees the new level.
        m_encParam.resolution = row.resolution;
        // The other encoder changes and the RTC push happen only when the quality stored before
        // this call is not YQ_QUALITY_DEFAULT. The new quality is recorded in m_eQuality either
        // way.
        if (m_eQuality.load() != YQ_QUALITY_DEFAULT) {
            // While something is shared, the camera drops to 400 kbps and to the resolution value
            // that levels 2 and 3 use, whatever level was asked. The backend figures keep the
            // requested level, and the 400 is also what gets saved.
            if (shared.sharedState != 0) {
                row.cameraBitrate = 400;
                m_encParam.resolution = 108;
            }
            // Outside portrait live the resolution mode is left as it was.
            if (portraitLive) {
                m_encParam.resolutionMode = portraitUpright ? 1 : 0;
            }
            m_encParam.fps = row.fps;
            m_encParam.bitrate = row.cameraBitrate;
            m_encParam.minBitrate = 50;
            m_encParam.enableAdjustRes = false;
            applyEncoder = true;
        }
        m_eQuality = static_cast<int>(quality);
        // The copy is taken under the lock, so the RTC call below never reads m_encParam while
        // another thread changes it.
        encoder = m_encParam;
    }
    if (updateBackend && streaming) {
        YqNetworkManager::GetInstance()->UpdateQuality(roomId, row.backendBitrate, row.backendFps);
    }
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (applyEncoder && rtc != nullptr) {
        rtc->SetVideoEncoderParam(encoder);
    }
    // Bitrate and fps are copied into locals so the task captures plain ints. The resolution it
    // saves is read again from the encoder parameter when the task runs.
    const int bitrate = row.cameraBitrate;
    const int fps = row.fps;
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        // The save is queued with TASK_EXEC_ALWAYS. When there is no business manager, nothing is
        // saved.
        manager->AddRoomExecuteTask([this, bitrate, fps] { SaveQualityTask(bitrate, fps); }, "Save quality",
                                    YqCommonDef::TASK_EXEC_ALWAYS);
    }
    YQ_LOG_INFO("<<< [直播间业务] 切换清晰度结束[结果: %d]", 1);
    return true;
}

// Writes the three video settings only when at least one differs from the config. For example,
// saving 1200 kbps at 15 fps over a stored 1200 and 15 with the same resolution writes nothing.
void YqRoomLogic::SaveQualityTask(int bitrate, int fps) {
    YqConfig *config = YqConfig::GetInstance();
    // The resolution comes from the encoder parameter current at run time, not from the caller, so
    // a change made between queueing and running is what gets saved.
    const int resolution = GetVideoEncoderParam().resolution;
    if (config->GetIntValue(0, "Video", "VideoResolution") == resolution &&
        config->GetIntValue(0, "Video", "VideoFps") == fps &&
        config->GetIntValue(0, "Video", "VideoBitrate") == bitrate) {
        YQ_LOG_INFO("<<< [直播间业务] 清晰度一样，不保存");
        return;
    }
    config->SetInt(0, "Video", "VideoResolution", resolution);
    config->SetInt(0, "Video", "VideoFps", fps);
    config->SetInt(0, "Video", "VideoBitrate", bitrate);
}

// Round-table teachers who are not the main teacher (liveType 1, eRole not 2) leave the flag
// untouched. onlyRecord stores the flag for the next SwitchQuality without changing the encoder.
void YqRoomLogic::SwitchCameraHighState(bool high, bool onlyRecord) {
    const YqPermission permission = GetPermission();
    if (permission.liveType == 1 && permission.eRole != 2) {
        return;
    }
    RtcVideoEncoderParam encoder;
    {
        std::lock_guard<std::mutex> lock(m_encoderMutex);
        m_bCameraHigh = high;
        if (onlyRecord) {
            return;
        }
        // Without high mode the resolution follows QualityOf without cameraHigh for levels 0 to 3:
        // 110 for level 1, 108 for levels 2 and 3, and 112 for level 0 and any other value.
        if (high) {
            m_encParam.resolution = 114;
        } else {
            switch (m_eQuality.load()) {
            case 1:
                m_encParam.resolution = 110;
                break;
            case 2:
            case 3:
                m_encParam.resolution = 108;
                break;
            default:
                m_encParam.resolution = 112;
                break;
            }
        }
        encoder = m_encParam;
    }
    // Unlike SwitchQuality, this pushes the encoder whatever quality is stored.
    if (IYqRtc *rtc = YqLiveRtc(m_pRtcInstance)) {
        rtc->SetVideoEncoderParam(encoder);
    }
}

void YqRoomLogic::SwitchCustomSubVideoCapture(bool enable) {
    YQ_LOG_INFO("[TRTC] bEnable = %d", enable ? 1 : 0);
    // With no RTC instance the switch only logs.
    if (IYqRtc *rtc = YqLiveRtc(m_pRtcInstance)) {
        if (enable) {
            rtc->StartCustomSubVideoCapture();
        } else {
            rtc->StopCustomSubVideoCapture();
        }
    }
    YQ_LOG_INFO("<<< [TRTC] TRTC屏幕共享辅流切换结束");
}

// The overlay mute runs later on the OBS task queue, while the toast below is decided now, from
// the mic permission read at call time.
void YqRoomLogic::SetUserVoiceMute(bool mute) {
    const int mic = GetPermission().eMic;
    YQ_LOG_INFO("<<< [Local] [Audio] SetUserVoiceMute = %d, eMic = %d", mute ? 1 : 0, mic);
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask(
            [mute] {
                // OBS initialization is checked when the task runs, and the task stops quietly
                // when OBS, its helper or the overlay filter is missing.
                YqObsLogic *obs = obs_initialized() ? YqObsLogic::GetInstance() : nullptr;
                IYqObsHelper *helper = obs != nullptr ? obs->GetObsHelper() : nullptr;
                if (helper == nullptr) {
                    return;
                }
                OBSSource filter = helper->GetFitlerFromSource("tessel_overlay", "RoomSharedCameraSource");
                if (filter != nullptr) {
                    YqTesselSet overlay(filter);
                    overlay.MuteVolume(mute);
                }
            },
            "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    // Unmuting while eMic is 3 shows the closed-microphone toast for 3000 ms, and only once the
    // room is entered.
    if (mic == 3 && !mute) {
        const std::string text = YqTextLookup::GetInstance()->Str("YqToast.MicrophoneClose");
        IYqRoom *view = m_pRoomView;
        if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
            view->ShowToastStrongMsg(1, text, false, 3000, QString(), nullptr);
        }
    }
}

// Sends this user's own camera and microphone state. Both count as off when there is no room view.
void YqRoomLogic::UpdateBackendDeviceState() {
    Cache *cache = Cache::GetInstance();
    const std::string ownId = cache->GetString("YqRoomConfigCache.strUserId");
    IYqRoom *view = m_pRoomView;
    const int cameraOn = view != nullptr && view->IsCameraOn() ? 1 : 0;
    // The microphone is on when the view's switch is not muted.
    const int micOn = view != nullptr && !view->IsMicMuted() ? 1 : 0;
    // The same state goes out twice, as the JSON body and as the typed param, with this user as
    // both the user and the target.
    const json11::Json body = json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                                   {"app_id", cache->GetString("YqRequestParamCache.strAppId")},
                                                   {"camera_on", cameraOn},
                                                   {"mic_on", micOn},
                                                   {"target_user_id", ownId},
                                                   {"user_id", ownId}};
    YqSwitchDeviceParam param;
    param.strUserId = ownId;
    param.strTargetUserId = ownId;
    param.nCameraOn = cameraOn;
    param.nMicOn = micOn;
    YqNetworkManager::GetInstance()->SwitchDeviceV3(body.dump(), SWITCH_DEVICE_SYNC, param, true, "");
}

bool YqRoomLogic::TakeTeacherJoinLive(YqRequestJionLiveType callSource) {
    YQ_LOG_INFO("<<< [Destroy] TakeTeacherJoinLive CallSource = %d", static_cast<int>(callSource));
    // Returns true whatever JoinLiveV2 does with the request.
    YqNetworkManager::GetInstance()->JoinLiveV2(static_cast<int>(callSource));
    return true;
}

void YqRoomLogic::UpdateNoRoundTableTeacherLiving() {
    YQ_LOG_INFO("<<< [直播间业务] 更新非圆桌讲师状态开始");
    // Only liveType 2, which InitPermission sets when round table is not on, looks for a teacher.
    if (GetPermission().liveType == 2) {
        const std::string ownId = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
        std::string name;
        for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache()) {
            const YqConnectMicUser &user = entry.second;
            // The last user in the cache's order who is on stage, is not this user and has a role
            // type other than 2 wins. When there is none, the view gets an empty name and false.
            if (user.nOnStage == 1 && user.strUserId != ownId && user.nRoleType != 2) {
                name = user.strUserName;
            }
        }
        IYqRoom *view = m_pRoomView;
        if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
            view->UpdateNoRoundTableTeacherLiving(name, !name.empty());
        }
    }
    YQ_LOG_INFO("<<< [直播间业务] 更新非圆桌讲师状态结束");
}

void YqRoomLogic::UpdateMixStreamTemplate(int type) {
    YQ_LOG_INFO("<<< [直播间业务] 更新混流模板开始");
    // Only type 0 updates the template; any other type only logs.
    if (type == 0) {
        Cache *cache = Cache::GetInstance();
        YqBackendModel::YqUpdateTemplateParam param;
        param.strUserId = cache->GetString("YqRoomConfigCache.strUserId");
        param.strAppendStream = "0";
        param.nIsRoundTable = cache->GetInt("YqRoomConfigCache.nIsRoundTableOn");
        // The 480 by 270 camera box at 1440, 810 ends at 1920, 1080, the bottom-right corner of
        // the 1920 by 1080 appended stream.
        param.nCameraX = 1440;
        param.nCameraY = 810;
        param.nCameraWidth = 480;
        param.nCameraHeight = 270;
        param.nAppendStreamWidth = 1920;
        param.nAppendStreamHeight = 1080;
        YqBackend *backend = YqBackend::GetInstance();
        // A missing backend is reported as a failure, the same as a failed update.
        if (backend != nullptr && backend->UpdateTemplateV2(param)) {
            YqUtils::ALiveLinkReport("startLive:coreAPI", "update_template_success", {}, "");
        } else {
            YqUtils::ALiveLinkReport("startLive:coreAPI", "update_template_failure",
                                     {{"report_content", "_live_client/v2/update_template failed"}}, "");
            YQ_LOG_ERROR("更新模板失败");
        }
    }
    YQ_LOG_INFO("<<< [直播间业务] 更新混流模板结束");
}
