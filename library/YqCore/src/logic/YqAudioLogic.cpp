#include "YqAudioLogic.h"

#include "YqBusinessManager.h"
#include "YqLogDef.h"

YqAudioLogic::YqAudioLogic(IYqAudioView *view) : m_view(view), m_rtc(GetRtcInstance()) {}

YqAudioLogic::~YqAudioLogic() {
    m_rtc = nullptr;
}

bool YqAudioLogic::HasRtc() const {
    if (m_rtc == nullptr) {
        YQ_LOG_INFO("获取RTC实例为空...");
        return false;
    }
    return true;
}

void YqAudioLogic::Init(const char *path) {
    m_speakerTestFile = path ? path : "";
}

void YqAudioLogic::ListDevices(tagDeviceType type) {
    if (!HasRtc() || m_view == nullptr) {
        return;
    }
    const bool mic = type == DEVICE_TYPE_MIC;
    const std::vector<tagMediaDeviceInfo> *list = m_rtc->GetDeviceList(type);
    YQ_LOG_INFO("%s", mic ? "麦克风设备列表:" : "扬声器设备列表:");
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

void YqAudioLogic::ReportVolume(tagDeviceType type, unsigned volume) {
    if (type == DEVICE_TYPE_MIC) {
        m_view->UpdateMicrophoneVolume(volume);
    } else {
        m_view->UpdateSpeakerVolume(volume);
    }
}

void YqAudioLogic::SelectByIndex(tagDeviceType type, int index) {
    if (!HasRtc() || m_view == nullptr) {
        return;
    }
    m_rtc->SetCurrentDeviceByIndex(type, index);
    ReportVolume(type, m_rtc->GetCurrentDeviceVolume(type));
}

void YqAudioLogic::SelectById(tagDeviceType type, const char *id) {
    if (!HasRtc() || m_view == nullptr) {
        return;
    }
    m_rtc->SetCurrentDevice(type, id);
    const unsigned volume = m_rtc->GetCurrentDeviceVolume(type);
    const tagMediaDeviceInfo info = m_rtc->GetCurrentDevice(type);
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

void YqAudioLogic::SelectDefault(tagDeviceType type) {
    if (m_view == nullptr) {
        return;
    }
    const std::vector<tagMediaDeviceInfo> *list = m_rtc->GetDeviceList(type);
    if (list == nullptr || list->empty()) {
        return;
    }
    m_rtc->SetCurrentDevice(type, list->front().id.c_str());
    ReportVolume(type, m_rtc->GetCurrentDeviceVolume(type));
}

void YqAudioLogic::SetDefaultMicrophone() {
    if (m_rtc == nullptr) {
        return;
    }
    SelectDefault(DEVICE_TYPE_MIC);
}

void YqAudioLogic::SetDefaultSpeaker() {
    if (!HasRtc()) {
        return;
    }
    SelectDefault(DEVICE_TYPE_SPEAKER);
}

void YqAudioLogic::SetCurrentMicroVolume(int volume) {
    if (HasRtc()) {
        m_rtc->SetCurrentDeviceVolume(DEVICE_TYPE_MIC, static_cast<unsigned>(volume));
    }
}

void YqAudioLogic::SetCurrentSpeakerVolume(int volume) {
    if (HasRtc()) {
        m_rtc->SetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER, static_cast<unsigned>(volume));
    }
}

tagMediaDeviceInfo YqAudioLogic::GetCurrentDevice(tagDeviceType type) {
    return HasRtc() ? m_rtc->GetCurrentDevice(type) : tagMediaDeviceInfo();
}

unsigned YqAudioLogic::GetCurrentDeviceVolume(tagDeviceType type) {
    return HasRtc() ? m_rtc->GetCurrentDeviceVolume(type) : 0xFFFFFFFFu;
}

int YqAudioLogic::enableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) {
    return HasRtc() ? m_rtc->EnableFollowingDefaultAudioDevice(type, enable) : -1;
}

void YqAudioLogic::TestMicrophone(bool start) {
    if (!HasRtc()) {
        return;
    }
    if (start) {
        m_rtc->StartMicTest(200);
        return;
    }
    m_rtc->StopMicTest();
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigTestMicVolume(0);
    }
}

void YqAudioLogic::TestSpeaker(bool start) {
    if (!HasRtc()) {
        return;
    }
    if (start) {
        m_rtc->StartSpeakerTest(m_speakerTestFile.c_str());
        return;
    }
    m_rtc->StopSpeakerTest();
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigTestSpeakerVolume(0);
    }
}

void YqAudioLogic::SwitchAudioMusic(bool music) {
    if (HasRtc()) {
        m_rtc->StartLocalAudio(music);
    }
}

void YqAudioLogic::CallExperimentalAPI(const char *json) {
    if (HasRtc()) {
        m_rtc->CallExperimentalAPI(json);
    }
}
