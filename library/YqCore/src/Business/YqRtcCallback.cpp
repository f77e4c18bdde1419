/*
 * Receives the RTC wrapper's events on the engine's threads and turns each into one or more of
 * three things: an immediate signal on the business manager, a task posted to one of the manager's
 * Logic, OBS, RTC or IM queues, or a log line. Every handler first fetches the manager and drops
 * the event when it is null. Queued tasks copy their inputs and look up the room logic, the
 * manager or the live wrapper again when they run, because any of them may be gone by then.
 * Entering and exiting a room sets and clears the camera-watchdog arm flag and resets the two
 * capture metrics.
 */
#include "YqRtcCallback.h"

#include "Cache.h"
#include "IYqObsHelper.h"
#include "YqBusinessManager.h"
#include "YqImLogic.h"
#include "YqLiveRoomCache.h"
#include "YqLiveRtc.h"
#include "YqLogDef.h"
#include "YqMetricMgr.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"
#include "YqTesselSet.h"
#include "YqUtils.h"

#include <obs.h>

namespace {

// Null once ReleaseInstance has run, so every caller checks the result before using it.
YqBusinessManager *Manager() {
    return YqBusinessManager::GetInstance();
}

// The own camera's overlay, or a remote user's, gets the voice level.
void UpdateVoiceVolume(const std::string &userId, unsigned volume) {
    // Runs as an OBS queue task, so the manager may already be released by the time it runs.
    YqBusinessManager *manager = Manager();
    if (manager == nullptr) {
        return;
    }
    // Emitted for every user's volume, remote ones included, before any overlay lookup.
    emit manager->sigRtcUpdateMicVolume(volume);
    const std::string ownId = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
    // An empty id or the own id selects the shared camera source; for example, user "u7" seen by
    // own user "u1" selects the source named "u7".
    const std::string sourceName = !userId.empty() && userId != ownId ? userId : "RoomSharedCameraSource";
    // Volumes also come while no engine runs (device tests before a room): no overlay then.
    YqObsLogic *obs = obs_initialized() ? YqObsLogic::GetInstance() : nullptr;
    IYqObsHelper *helper = obs != nullptr ? obs->GetObsHelper() : nullptr;
    if (helper == nullptr) {
        return;
    }
    // A null filter means the source has no overlay, and the volume is then dropped without a log
    // line.
    OBSSource filter = helper->GetFitlerFromSource("tessel_overlay", sourceName);
    if (filter != nullptr) {
        YqTesselSet overlay(filter);
        overlay.VoiceVolume(static_cast<int>(volume));
    }
}

// Runs on the Logic queue. Only users found in the connecting-mic cache get their big stream
// viewed and their audio unmuted; any other remote user is ignored.
void RemoteUserEntered(const std::string &userId) {
    YQ_LOG_INFO("<<< [直播间业务] 远端用户进房回调处理开始");
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache()) {
        if (room != nullptr && entry.first == userId) {
            room->StartRemoteView(userId, YQ_VIDEO_STREAM_BIG, nullptr);
            room->MuteRemoteAudio(userId, false);
        }
    }
    YQ_LOG_INFO("<<< [直播间业务] 远端用户进房回调处理结束");
}

} // namespace

// Registers with whatever wrapper exists at construction. With none, the pointer stays null, no
// events arrive and Unregister does nothing.
YqRtcCallback::YqRtcCallback() {
    YQ_LOG_INFO("start...");
    m_pRtcInstance = GetRtcInstance();
    if (m_pRtcInstance != nullptr) {
        m_pRtcInstance->SetCallback(this);
    }
    YQ_LOG_INFO("end...");
}

// Performs the same metric resets as an exit-room event before leaving the wrapper.
YqRtcCallback::~YqRtcCallback() {
    YQ_LOG_INFO("[YqRtcCallback]析构开始...");
    for (const char *name : {"metric_local_video", "metric_local_screen_capture"}) {
        if (YqMetric *metric = YqMetricMgr::getMetric(name)) {
            metric->Reset();
        }
    }
    Unregister();
    YQ_LOG_INFO("[YqRtcCallback]析构结束...");
}

void YqRtcCallback::Unregister() {
    // The program may release the wrapper before the business manager: only
    // a wrapper that still exists is told, and only the one we registered with.
    if (m_pRtcInstance != nullptr && m_pRtcInstance == PeekRtcInstance()) {
        m_pRtcInstance->RemoveCallback(this);
    }
}

// The cases match the values of _PUSH_STREAM_ERROR_TYPE, so UpdateStreamStatisticsState passes its
// type straight through. The returned pointers are members and live as long as this router.
YqStreamStatistics *YqRtcCallback::StreamWatch(int kind) {
    switch (kind) {
    case 0:
        return &m_audioStatistics;
    case 1:
        return &m_cameraStatistics;
    case 2:
        return &m_screenStatistics;
    default:
        return nullptr;
    }
}

// The event operations: short on the engine's thread, the work on the
// business queues. Tasks copy what they need; the wrapper's buffers live only
// during the call.

void YqRtcCallback::CallBackEnterRoom(int result) {
    YQ_LOG_INFO("[EnterRoom] [TRTC] 初始化 code = %d", result);
    YqBusinessManager *manager = Manager();
    if (manager == nullptr) {
        return;
    }
    // Only a positive result counts as success; for example, 0 or -1 skips IM initialisation and
    // only queues the RTC result task.
    if (result > 0) {
        manager->AddImExecuteTask(
            [] {
                if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                    room->InitTim();
                }
            },
            "初始化IM", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    // Captures this. The manager stops its queues before it resets the router, so this task cannot
    // outlive the object it calls.
    manager->AddRtcExecuteTask([this, result] { EnterRoomResult(result); }, "CallBackEnterRoom",
                               YqCommonDef::TASK_EXEC_ALWAYS);
    // The camera watchdog; the first local camera frame arms it.
    YqMetricMgr::getMetric("metric_local_video")->SetSchedule(&YqRtcCallback::LocalVideoSchedule);
    // Set after the schedule is installed. The flag is atomic because frames test it on their own
    // threads while events set it on the engine thread.
    m_bCameraArmPending = true;
}

void YqRtcCallback::EnterRoomResult(int result) {
    const bool success = result > 0;
    YQ_LOG_INFO("[EnterRoom] [TRTC] 本地用户进房状态 code = %d, isSuccess = %s", result, success ? "1" : "0");
    if (success) {
        // Queued: the wrapper may have been released since the event.
        if (IYqRtc *rtc = YqLiveRtc(m_pRtcInstance)) {
            rtc->StartStreamOutput();
        } else {
            YQ_LOG_WARN("[EnterRoom] [TRTC] no RTC instance, stream output not started");
        }
    } else {
        // On failure two reports go out: this one without a code, then the one below with it.
        YqUtils::ALiveLinkReport("startLive:trtc", "trtc_enter_room_failure", {}, "");
    }
    // The code travels as text; for example, result 1234 is reported as code "1234".
    YqUtils::ALiveLinkReport("startLive:trtc", success ? "trtc_enter_room_success" : "trtc_enter_room_failure",
                             {{"code", std::to_string(result)}}, "");
    YQ_LOG_INFO("<<< [直播间业务] 用户进房回调处理结束");
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigInitRtcAndImState(INIT_ROOM_RTC, success);
    }
}

void YqRtcCallback::CallBackExitRoom(int reason) {
    YQ_LOG_INFO("[TRTC] [LeaveRoom] callback exit room, reason = %d", reason);
    // An entry whose camera never sent a frame must not arm the watchdog of
    // a later one with a frame that comes before that entry's event.
    m_bCameraArmPending = false;
    // The same metric resets as in the destructor, so a later entry starts its watchdogs from
    // scratch.
    for (const char *name : {"metric_local_video", "metric_local_screen_capture"}) {
        if (YqMetric *metric = YqMetricMgr::getMetric(name)) {
            metric->Reset();
        }
    }
}

void YqRtcCallback::CallBackMicVolumeChanged(unsigned volume, bool muted) {
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigLocalMicVolumeChanged(volume, muted);
    }
}

void YqRtcCallback::CallBackSpeakerVolumeChanged(unsigned volume, bool muted) {
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigLocaSpeakerVolumeChanged(volume, muted);
    }
}

void YqRtcCallback::CallBackDeviceChange(const std::string &deviceId, int deviceType, int deviceState) {
    YqBusinessManager *manager = Manager();
    if (manager == nullptr) {
        return;
    }
    // The room logic hears of the change only while the room is entered, since the task has that
    // execution type.
    manager->AddRoomExecuteTask(
        [deviceId, deviceType, deviceState] {
            if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                room->LocalDeviceChange(deviceId, deviceType, deviceState);
            }
        },
        "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    // The UI is told directly when no live wrapper exists or the wrapper is not in a room, that
    // is, exactly when the room logic is not handling the change.
    if (rtc == nullptr || !rtc->IsInRoom()) {
        emit manager->sigDeviceChange(deviceId, static_cast<YqDeviceType>(deviceType),
                                      static_cast<YqDeviceState>(deviceState));
    }
}

void YqRtcCallback::CallBackUserVoiceVolume(const std::string &userId, unsigned volume, int, uint64_t) {
    YqBusinessManager *manager = Manager();
    if (manager == nullptr) {
        return;
    }
    // Each volume report becomes its own OBS task. An empty id, which UpdateVoiceVolume treats as
    // the own camera, also goes to sigUserVolume.
    manager->AddOBSExecuteTask([userId, volume] { UpdateVoiceVolume(userId, volume); }, "",
                               YqCommonDef::TASK_EXEC_ALWAYS);
    if (userId.empty()) {
        emit manager->sigUserVolume(static_cast<int>(volume));
    }
}

void YqRtcCallback::CallBackRemoteUserEnterRoom(const std::string &userId) {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRoomExecuteTask([userId] { RemoteUserEntered(userId); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
}

void YqRtcCallback::CallBackError(int code, const char *text) {
    YqBusinessManager *manager = Manager();
    if (manager == nullptr) {
        return;
    }
    // Copied now: the text lives only during this call.
    const bool hasText = text != nullptr;
    const std::string copy = hasText ? text : "";
    manager->AddRoomExecuteTask(
        [code, copy, hasText] {
            YqRoomLogic *room = YqRoomLogic::GetInstance();
            if (hasText && room != nullptr) {
                room->RoomError(code, copy);
            }
        },
        "", YqCommonDef::TASK_EXEC_ALWAYS);
}

// The text is copied into the task, and the warning is only delivered while the room is entered.
void YqRtcCallback::CallBackWarning(int code, const std::string &text) {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRoomExecuteTask(
            [code, text] {
                if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                    room->RoomWarning(code, text);
                }
            },
            "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}

// This event and the next three are logged only; a null id is printed as an empty string.
void YqRtcCallback::CallBackUserVideoAvailable(const char *userId, bool available) {
    YQ_LOG_INFO("[TRTC] user video available, user_id = %s, available = %d", userId != nullptr ? userId : "",
                available ? 1 : 0);
}

void YqRtcCallback::CallBackUserSubStreamAvailable(const char *userId, bool available) {
    YQ_LOG_INFO("[TRTC] user substream available, user_id = %s, available = %d", userId != nullptr ? userId : "",
                available ? 1 : 0);
}

void YqRtcCallback::CallBackRemoteUserLeaveRoom(const char *userId, int reason) {
    YQ_LOG_INFO("[TRTC] remote user leave room, user_id = %s, reason = %d.", userId != nullptr ? userId : "", reason);
}

void YqRtcCallback::CallBackUserAudioAvailable(const char *userId, bool available) {
    YQ_LOG_INFO("[TRTC] user audio available, user_id = %s, available = %d", userId != nullptr ? userId : "",
                available ? 1 : 0);
}

void YqRtcCallback::CallBackTestMicVolume(unsigned volume) {
    YQ_LOG_INFO("[TRTC] 测试麦克风音量（volume: %d）.", static_cast<int>(volume));
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigTestMicVolume(volume);
    }
}

void YqRtcCallback::CallBackTestSpeakerVolume(unsigned volume) {
    YQ_LOG_INFO("[TRTC] 测试扬声器音量（volume: %d）.", static_cast<int>(volume));
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigTestSpeakerVolume(volume);
    }
}

// The result is copied into the task, and the signal is emitted from the RTC worker thread with
// the manager looked up again at run time.
void YqRtcCallback::CallBackSpeedTest(const YqTRTCSpeedTestResult &result) {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRtcExecuteTask(
            [result] {
                if (YqBusinessManager *owner = Manager()) {
                    emit owner->sigSpeedTest(result);
                }
                YQ_LOG_INFO("[TRTC] speed test callback");
            },
            "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
}

// Recovery and loss both go through the RTC queue, so they reach the UI in the order they arrived
// relative to other RTC tasks, and only while the room is entered.
void YqRtcCallback::CallBackConnectionRecovery() {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRtcExecuteTask(
            [] {
                if (YqBusinessManager *owner = Manager()) {
                    emit owner->sigRtcUpdateConnectionRecovery();
                }
                YQ_LOG_INFO("[TRTC] [Net] ConnectionRecovery");
            },
            "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}

void YqRtcCallback::CallBackConnectionLost() {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRtcExecuteTask(
            [] {
                if (YqBusinessManager *owner = Manager()) {
                    emit owner->sigRtcUpdateConnectionLost();
                }
                YQ_LOG_INFO("[TRTC] [Net] ConnectionLost");
            },
            "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}
