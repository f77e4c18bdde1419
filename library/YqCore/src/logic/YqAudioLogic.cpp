/*
 * Turns the audio settings page's requests into calls on the RTC wrapper and reports the results
 * back to the audio view. Each public call fetches the live wrapper through Rtc() and does nothing
 * when there is none; device listing and selection also need a view. Selections share helpers that
 * set the device, then read that device's volume and pass it to the view, so the view follows
 * every change. Stopping a test also emits a zero level on the business manager's signals.
 */
#include "YqAudioLogic.h"

#include "YqBusinessManager.h"
#include "YqLogDef.h"

// Made on the user-interface thread: the wrapper is created here when none
// exists yet. Each call asks for it again, since it may be released while
// this object lives.
YqAudioLogic::YqAudioLogic(IYqAudioView *view) : m_view(view) {
    GetRtcInstance();
}

YqAudioLogic::~YqAudioLogic() = default;

IYqRtc *YqAudioLogic::Rtc() {
    IYqRtc *rtc = PeekRtcInstance();
    if (rtc == nullptr) {
        YQ_LOG_INFO("获取RTC实例为空...");
    }
    return rtc;
}

void YqAudioLogic::Init(const char *path) {
    // A null path is stored as an empty string, and TestSpeaker later passes that on as the file.
    m_speakerTestFile = path ? path : "";
}

void YqAudioLogic::ListDevices(tagDeviceType type) {
    IYqRtc *rtc = Rtc();
    if (rtc == nullptr || m_view == nullptr) {
        return;
    }
    const bool mic = type == DEVICE_TYPE_MIC;
    const std::vector<tagMediaDeviceInfo> *list = rtc->GetDeviceList(type);
    YQ_LOG_INFO("%s", mic ? "麦克风设备列表:" : "扬声器设备列表:");
    // A null list is not logged but is still handed to the view below, so the view must accept
    // null; the list stays owned by the wrapper.
    if (list != nullptr) {
        for (const auto &device : *list) {
            if (mic) {
                YQ_LOG_INFO("麦克风设备: ID=[%s], Name=[%s]", device.id.c_str(), device.name.c_str());
            } else {
                YQ_LOG_INFO("扬声器设备: ID=[%s], Name=[%s]", device.id.c_str(), device.name.c_str());
            }
        }
    }
    if (mic) {
        m_view->UpdateMicrophoneList(list);
    } else {
        m_view->UpdateSpeakerList(list);
    }
}

void YqAudioLogic::GetMicrophones() {
    ListDevices(DEVICE_TYPE_MIC);
}

void YqAudioLogic::GetSpeakers() {
    ListDevices(DEVICE_TYPE_SPEAKER);
}

// There is no view check here because every caller has already returned when m_view is null.
void YqAudioLogic::ReportVolume(tagDeviceType type, unsigned volume) {
    if (type == DEVICE_TYPE_MIC) {
        m_view->UpdateMicrophoneVolume(volume);
    } else {
        m_view->UpdateSpeakerVolume(volume);
    }
}

void YqAudioLogic::SelectByIndex(tagDeviceType type, int index) {
    IYqRtc *rtc = Rtc();
    if (rtc == nullptr || m_view == nullptr) {
        return;
    }
    // The device is set before its volume is read, so the reported volume belongs to the newly
    // chosen device; the index is not range-checked here and goes to the wrapper as given.
    rtc->SetCurrentDeviceByIndex(type, index);
    ReportVolume(type, rtc->GetCurrentDeviceVolume(type));
}

void YqAudioLogic::SelectById(tagDeviceType type, const char *id) {
    IYqRtc *rtc = Rtc();
    if (rtc == nullptr || m_view == nullptr) {
        return;
    }
    rtc->SetCurrentDevice(type, id);
    const unsigned volume = rtc->GetCurrentDeviceVolume(type);
    const tagMediaDeviceInfo info = rtc->GetCurrentDevice(type);
    // Only the log lines substitute an empty string for a null id; the wrapper receives id
    // unchanged.
    const char *shownId = id ? id : "";
    if (type == DEVICE_TYPE_MIC) {
        YQ_LOG_INFO("设置要使用的麦克风: ID=[%s], Name=[%s], Volum=[%u]", shownId, info.name.c_str(), volume);
    } else {
        YQ_LOG_INFO("设置要使用的扬声器: ID=[%s], Name=[%s], Volum=[%u]", shownId, info.name.c_str(), volume);
    }
    ReportVolume(type, volume);
}

void YqAudioLogic::SetCurrentMicrophone(int index) {
    SelectByIndex(DEVICE_TYPE_MIC, index);
}

void YqAudioLogic::SetCurrentMicrophone(const char *id) {
    SelectById(DEVICE_TYPE_MIC, id);
}

void YqAudioLogic::SetCurrentSpeaker(int index) {
    SelectByIndex(DEVICE_TYPE_SPEAKER, index);
}

void YqAudioLogic::SetCurrentSpeaker(const char *id) {
    SelectById(DEVICE_TYPE_SPEAKER, id);
}

void YqAudioLogic::SelectDefault(IYqRtc *rtc, tagDeviceType type) {
    if (m_view == nullptr) {
        return;
    }
    // The default is the first entry of the wrapper's list. With three speakers, for example, the
    // one at position 0 is chosen. A null or empty list leaves both the current device and the
    // view untouched.
    const std::vector<tagMediaDeviceInfo> *list = rtc->GetDeviceList(type);
    if (list == nullptr || list->empty()) {
        return;
    }
    rtc->SetCurrentDevice(type, list->front().id.c_str());
    ReportVolume(type, rtc->GetCurrentDeviceVolume(type));
}

void YqAudioLogic::SetDefaultMicrophone() {
    // Without a wrapper this one returns without the log line.
    if (IYqRtc *rtc = PeekRtcInstance()) {
        SelectDefault(rtc, DEVICE_TYPE_MIC);
    }
}

void YqAudioLogic::SetDefaultSpeaker() {
    if (IYqRtc *rtc = Rtc()) {
        SelectDefault(rtc, DEVICE_TYPE_SPEAKER);
    }
}

void YqAudioLogic::SetCurrentMicroVolume(int volume) {
    if (IYqRtc *rtc = Rtc()) {
        rtc->SetCurrentDeviceVolume(DEVICE_TYPE_MIC, static_cast<unsigned>(volume));
    }
}

void YqAudioLogic::SetCurrentSpeakerVolume(int volume) {
    if (IYqRtc *rtc = Rtc()) {
        rtc->SetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER, static_cast<unsigned>(volume));
    }
}

tagMediaDeviceInfo YqAudioLogic::GetCurrentDevice(tagDeviceType type) {
    IYqRtc *rtc = Rtc();
    return rtc != nullptr ? rtc->GetCurrentDevice(type) : tagMediaDeviceInfo();
}

unsigned YqAudioLogic::GetCurrentDeviceVolume(tagDeviceType type) {
    IYqRtc *rtc = Rtc();
    return rtc != nullptr ? rtc->GetCurrentDeviceVolume(type) : 0xFFFFFFFFu;
}

int YqAudioLogic::enableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) {
    IYqRtc *rtc = Rtc();
    return rtc != nullptr ? rtc->EnableFollowingDefaultAudioDevice(type, enable) : -1;
}

void YqAudioLogic::TestMicrophone(bool start) {
    IYqRtc *rtc = Rtc();
    if (rtc == nullptr) {
        return;
    }
    if (start) {
        rtc->StartMicTest(200);
        return;
    }
    // After stopping, a level of 0 is emitted so that listeners of the signal see the level return
    // to zero rather than keep the last reading.
    rtc->StopMicTest();
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigTestMicVolume(0);
    }
}

void YqAudioLogic::TestSpeaker(bool start) {
    IYqRtc *rtc = Rtc();
    if (rtc == nullptr) {
        return;
    }
    if (start) {
        // Plays the path stored by Init; before Init it is the empty string.
        rtc->StartSpeakerTest(m_speakerTestFile.c_str());
        return;
    }
    rtc->StopSpeakerTest();
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigTestSpeakerVolume(0);
    }
}

void YqAudioLogic::SwitchAudioMusic(bool music) {
    if (IYqRtc *rtc = Rtc()) {
        rtc->StartLocalAudio(music);
    }
}

void YqAudioLogic::CallExperimentalAPI(const char *json) {
    if (IYqRtc *rtc = Rtc()) {
        rtc->CallExperimentalAPI(json);
    }
}
