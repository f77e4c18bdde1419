#pragma once

#include "IYqAudioView.h"
#include "YqCoreExport.h"

#include <IYqRtc.h>

#include <string>

// The audio settings: device lists and selection, volumes, the microphone
// and speaker tests, following the system default, music quality and raw
// engine commands, each a logged call into the RTC wrapper. The wrapper is
// asked for at each call, so this may outlive its release: calls made then
// find no wrapper and do nothing.
class YQCORE_API YqAudioLogic {
public:
    explicit YqAudioLogic(IYqAudioView *view);
    virtual ~YqAudioLogic();
    YqAudioLogic(const YqAudioLogic &) = default;
    YqAudioLogic &operator=(const YqAudioLogic &) = default;

    // The sound file the speaker test plays; kept whole, any length.
    void Init(const char *path);
    void GetMicrophones();
    void GetSpeakers();
    void SetCurrentMicrophone(int index);
    void SetCurrentMicrophone(const char *id);
    void SetCurrentSpeaker(int index);
    void SetCurrentSpeaker(const char *id);
    void SetDefaultMicrophone();
    void SetDefaultSpeaker();
    void SetCurrentMicroVolume(int volume);
    void SetCurrentSpeakerVolume(int volume);
    tagMediaDeviceInfo GetCurrentDevice(tagDeviceType type);
    // 0xFFFFFFFF without an RTC instance.
    unsigned GetCurrentDeviceVolume(tagDeviceType type);
    // -1 without an RTC instance.
    int enableFollowingDefaultAudioDevice(tagDeviceType type, bool enable);
    void TestMicrophone(bool start);
    void TestSpeaker(bool start);
    void SwitchAudioMusic(bool music);
    void CallExperimentalAPI(const char *json);

private:
    // The live wrapper, or null with a log line.
    static IYqRtc *Rtc();
    void ListDevices(tagDeviceType type);
    void SelectByIndex(tagDeviceType type, int index);
    void SelectById(tagDeviceType type, const char *id);
    void SelectDefault(IYqRtc *rtc, tagDeviceType type);
    void ReportVolume(tagDeviceType type, unsigned volume);

    std::string m_speakerTestFile;
    IYqAudioView *m_view = nullptr;
};
