/*
 * Ties the host's audio view to YqAudioLogic. Start creates the logic with this view as its target
 * and asks for the device lists and the default devices; each update call the logic makes prints
 * its list or volume as a step line.
 */
#include "HostAudioView.h"

#include "HostStep.h"

#include <string>

namespace {

// A null or empty list prints "none"; otherwise the entries read "name (id)", joined by ", ".
void PrintList(const char *name, const std::vector<tagMediaDeviceInfo> *list) {
    std::string text;
    if (list != nullptr) {
        for (const auto &device : *list) {
            text += (text.empty() ? "" : ", ") + device.name + " (" + device.id + ")";
        }
    }
    HostStep::Print(name, text.empty() ? "none" : text);
}

} // namespace

void HostAudioView::Start() {
    m_logic = std::make_unique<YqAudioLogic>(this);
    m_logic->GetMicrophones();
    m_logic->GetSpeakers();
    m_logic->SetDefaultMicrophone();
    m_logic->SetDefaultSpeaker();
}

void HostAudioView::Stop() {
    m_logic.reset();
}

void HostAudioView::UpdateSpeakerList(const std::vector<tagMediaDeviceInfo> *list) {
    PrintList("AudioSpeakers", list);
}

void HostAudioView::UpdateMicrophoneList(const std::vector<tagMediaDeviceInfo> *list) {
    PrintList("AudioMicrophones", list);
}

void HostAudioView::UpdateSpeakerVolume(unsigned volume) {
    HostStep::Print("AudioSpeakerVolume", std::to_string(volume));
}

void HostAudioView::UpdateMicrophoneVolume(unsigned volume) {
    HostStep::Print("AudioMicrophoneVolume", std::to_string(volume));
}
