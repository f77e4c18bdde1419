/*
 * Prints the device lists and volumes handed to this view as "[step]" lines on stdout. Start
 * creates the audio logic with this view, asks it for both device lists and to set the default
 * microphone and speaker, then flushes stdout so every line printed so far shows at once. Stop
 * destroys the logic.
 */
#include "HostAudioView.h"

#include <cstdio>
#include <string>

namespace {

void PrintList(const char *name, const std::vector<tagMediaDeviceInfo> *list) {
    std::string text;
    if (list != nullptr) {
        for (const auto &device : *list) {
            // Puts ", " before every entry but the first, so two devices give "A (1), B (2)".
            text += (text.empty() ? "" : ", ") + device.name + " (" + device.id + ")";
        }
    }
    // A null or empty list prints "none".
    std::printf("[step] %s: %s\n", name, text.empty() ? "none" : text.c_str());
}

} // namespace

void HostAudioView::Start() {
    m_logic = std::make_unique<YqAudioLogic>(this);
    m_logic->GetMicrophones();
    m_logic->GetSpeakers();
    m_logic->SetDefaultMicrophone();
    m_logic->SetDefaultSpeaker();
    std::fflush(stdout);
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
    std::printf("[step] AudioSpeakerVolume: %u\n", volume);
}

void HostAudioView::UpdateMicrophoneVolume(unsigned volume) {
    std::printf("[step] AudioMicrophoneVolume: %u\n", volume);
}
