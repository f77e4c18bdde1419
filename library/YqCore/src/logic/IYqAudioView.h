#pragma once

#include <IYqRtc.h>

#include <vector>

// The audio settings view of the user-interface program. The lists stay
// owned by the RTC wrapper and are valid until its next refresh of that list.
class IYqAudioView {
public:
    virtual void UpdateSpeakerList(const std::vector<tagMediaDeviceInfo> *list) = 0;
    virtual void UpdateMicrophoneList(const std::vector<tagMediaDeviceInfo> *list) = 0;
    virtual void UpdateSpeakerVolume(unsigned volume) = 0;
    virtual void UpdateMicrophoneVolume(unsigned volume) = 0;

protected:
    ~IYqAudioView() = default;
};
