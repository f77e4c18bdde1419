#pragma once

#include "IYqAudioView.h"
#include "YqAudioLogic.h"

#include <memory>

// The host's audio settings view: lists the engine's microphones and
// speakers through the audio logic and prints what it receives.
class HostAudioView : public IYqAudioView {
public:
    // Makes the audio logic (the RTC instance exists by now) and lists.
    void Start();
    // Drops the audio logic; before the RTC instance is released.
    void Stop();

    void UpdateSpeakerList(const std::vector<tagMediaDeviceInfo> *list) override;
    void UpdateMicrophoneList(const std::vector<tagMediaDeviceInfo> *list) override;
    void UpdateSpeakerVolume(unsigned volume) override;
    void UpdateMicrophoneVolume(unsigned volume) override;

private:
    std::unique_ptr<YqAudioLogic> m_logic;
};
