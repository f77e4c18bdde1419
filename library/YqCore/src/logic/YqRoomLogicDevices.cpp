// The room logic's device operations: device plug events passed to the room
// page, remote audio muting, system-audio capture and the microphone count.
#include "YqRoomLogic.h"

#include "IYqRoom.h"
#include "YqLiveRtc.h"
#include "YqLogDef.h"
#include "YqUtils.h"

#include <json11.hpp>

namespace {

// Looks the name up in the RTC's list for this device type by exact id match. It returns an empty
// string when the list is null or holds no entry with this id, and callers then pass that empty
// name on.
std::string DeviceName(IYqRtc *rtc, tagDeviceType type, const std::string &deviceId) {
    const std::vector<tagMediaDeviceInfo> *devices = rtc->GetDeviceList(type);
    if (devices != nullptr) {
        for (const tagMediaDeviceInfo &device : *devices) {
            if (device.id == deviceId) {
                return device.name;
            }
        }
    }
    return std::string();
}

void MicrophoneChange(IYqRtc *rtc, IYqRoom *view, const std::string &deviceId, tagDeviceState state) {
    // The name is read before any branch, so on removal it comes from the RTC's list before the
    // page's own list is updated.
    const std::string name = DeviceName(rtc, DEVICE_TYPE_MIC, deviceId);
    // On add, the page's list is refreshed before the notice; on removal, the notice comes first
    // and the list after. An active event only logs the current mic and its volume; the page is
    // not told.
    if (state == DEVICE_STATE_ADD) {
        view->UpdateDeviceList(DEVICE_TYPE_MIC, DEVICE_STATE_ADD);
        view->NotifyDeviceAdded(DEVICE_TYPE_MIC, deviceId.c_str(), name.c_str());
    } else if (state == DEVICE_STATE_REMOVE) {
        view->NotifyDeviceRemoved(DEVICE_TYPE_MIC, deviceId.c_str(), name.c_str());
        view->UpdateDeviceList(DEVICE_TYPE_MIC, DEVICE_STATE_REMOVE);
    } else if (state == DEVICE_STATE_ACTIVE) {
        const tagMediaDeviceInfo current = rtc->GetCurrentDevice(DEVICE_TYPE_MIC);
        YQ_LOG_INFO("<<< [TRTC] current RTC stream use mic: ID=[%s], Name=[%s], Volum=[%u]", current.id.c_str(),
                    current.name.c_str(), rtc->GetCurrentDeviceVolume(DEVICE_TYPE_MIC));
    }
}

// Unlike the microphone path, an added speaker only refreshes the list without a notice, and a
// removed one is announced with an empty name.
void SpeakerChange(IYqRtc *rtc, IYqRoom *view, const std::string &deviceId, tagDeviceState state) {
    if (state == DEVICE_STATE_ADD) {
        view->UpdateDeviceList(DEVICE_TYPE_SPEAKER, DEVICE_STATE_ADD);
    } else if (state == DEVICE_STATE_REMOVE) {
        view->NotifyDeviceRemoved(DEVICE_TYPE_SPEAKER, deviceId.c_str(), "");
        view->UpdateDeviceList(DEVICE_TYPE_SPEAKER, DEVICE_STATE_REMOVE);
    } else if (state == DEVICE_STATE_ACTIVE) {
        const tagMediaDeviceInfo current = rtc->GetCurrentDevice(DEVICE_TYPE_SPEAKER);
        YQ_LOG_INFO("<<< [TRTC] current RTC stream use speaker: ID = %s, Name = %s, Volume = %u", current.id.c_str(),
                    current.name.c_str(), rtc->GetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER));
        // The id shown is the event's own, while the name is the RTC's current speaker's.
        view->UpdateCurrentDevice(DEVICE_TYPE_SPEAKER, deviceId, current.name);
    }
}

// Every state reaches the list update, including values other than add or remove; only removal is
// announced first.
void CameraChange(IYqRoom *view, const std::string &deviceId, tagDeviceState state) {
    if (state == DEVICE_STATE_REMOVE) {
        view->NotifyDeviceRemoved(DEVICE_TYPE_CAMERA, deviceId.c_str(), "");
    }
    view->UpdateDeviceList(DEVICE_TYPE_CAMERA, state);
}

} // namespace

// The guards run in order: an empty id, then a missing RTC, then a missing view or a room not yet
// entered. Each one logs and drops the event. The state is cast without a check, and any device
// type other than mic, speaker or camera is ignored.
void YqRoomLogic::LocalDeviceChange(const std::string &deviceId, int deviceType, int deviceState) {
    YQ_LOG_INFO("<<< [TRTC] [Device] strDeviceId = %s, device = %d, state = %d", deviceId.c_str(), deviceType,
                deviceState);
    // The RTC and the view are read once, so every guard and handler below works with the same
    // pointers.
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    IYqRoom *view = m_pRoomView;
    if (deviceId.empty()) {
        YQ_LOG_INFO("<<< [TRTC] DeviceId empty...");
        return;
    }
    if (rtc == nullptr) {
        YQ_LOG_INFO("<<< [TRTC] m_pRtcInstance null...");
        return;
    }
    if (view == nullptr || GetRoomState() != ENTER_STATE_ENTERED) {
        YQ_LOG_INFO("<<< [TRTC] RoomViewValid false...");
        return;
    }
    const auto state = static_cast<tagDeviceState>(deviceState);
    switch (deviceType) {
    case DEVICE_TYPE_MIC:
        MicrophoneChange(rtc, view, deviceId, state);
        break;
    case DEVICE_TYPE_SPEAKER:
        SpeakerChange(rtc, view, deviceId, state);
        break;
    case DEVICE_TYPE_CAMERA:
        CameraChange(view, deviceId, state);
        break;
    default:
        break;
    }
}

// Without an RTC, or with an empty user id, nothing is muted and nothing is reported.
void YqRoomLogic::MuteRemoteAudio(const std::string &userId, bool mute) {
    YQ_LOG_INFO("<<< [TRTC] [Audio] MuteRemoteAudio user_id = %s, mute = %d", userId.c_str(), mute ? 1 : 0);
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        YQ_LOG_WARN("m_pRtcInstance is null...");
        return;
    }
    if (userId.empty()) {
        return;
    }
    rtc->MuteRemoteAudio(userId.c_str(), mute);
    // json11 keeps object keys sorted, so the extra text always lists Mute before User, for
    // example with values true and "u1".
    const json11::Json extra = json11::Json::object{{"User", userId}, {"Mute", mute}};
    YqUtils::ALiveLinkReport("mic_error_report", "remote_mute_audio_status", {}, extra.dump());
}

// Without an RTC the request is dropped silently, with only the log line above.
void YqRoomLogic::EnableSystemAudioLoopback(bool enable) {
    YQ_LOG_INFO("[TRTC] [Audio] [ScreenCapture] bEnable = %d", enable ? 1 : 0);
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        return;
    }
    if (enable) {
        rtc->StartSystemAudioLoopback();
    } else {
        rtc->StopSystemAudioLoopback();
    }
}

// -1 tells "no RTC" apart from 0, which stands for a null device list or an empty one.
int YqRoomLogic::GetMicrophoneCount() {
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    if (rtc == nullptr) {
        YQ_LOG_WARN("[TRTC] microphone count = -1");
        return -1;
    }
    const std::vector<tagMediaDeviceInfo> *devices = rtc->GetDeviceList(DEVICE_TYPE_MIC);
    return devices != nullptr ? static_cast<int>(devices->size()) : 0;
}

void YqRoomLogic::NotifyCloseRegionalScreenWidget() {
    // Closing happens only while a room view exists; otherwise the call does nothing.
    if (IYqRoom *view = m_pRoomView) {
        view->CloseRegionalScreenWidget();
    }
}
