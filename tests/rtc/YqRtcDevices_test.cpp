// Device lists, current devices, volumes and audio switches of the RTC wrapper.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "RtcTestSupport.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RtcDevicesTest : public RtcFixture {
protected:
    // Flattens each device into "name|id|properties|type|index|current" so whole lists compare in
    // one ElementsAre. In the output, type 2 is camera, 0 is microphone and 1 is speaker.
    static std::vector<std::string> Describe(const std::vector<tagMediaDeviceInfo> &list) {
        std::vector<std::string> out;
        for (const auto &d : list) {
            out.push_back(d.name + "|" + d.id + "|" + d.properties + "|" + std::to_string(d.type) + "|" +
                          std::to_string(d.index) + "|" + (d.isCurrent ? "current" : "-"));
        }
        return out;
    }
};

TEST_F(RtcDevicesTest, ListsMarkTheCurrentDeviceByNameAndOnlyCamerasCarryProperties) {
    RtcEngineControl::SetDevices(
        TXMediaDeviceTypeCamera,
        {{"HD Cam", "cam-a", "{\"a\":1}"}, {"HD Cam", "cam-b", "{\"b\":2}"}, {"Other", "cam-c", ""}}, 1);
    EXPECT_THAT(
        Describe(*rtc->GetDeviceList(DEVICE_TYPE_CAMERA)),
        ElementsAre("HD Cam|cam-a|{\"a\":1}|2|0|current", "HD Cam|cam-b|{\"b\":2}|2|1|current", "Other|cam-c||2|2|-"));
    // The microphone properties are given but come out empty, since only cameras carry them.
    RtcEngineControl::SetDevices(TXMediaDeviceTypeMic, {{"Mic A", "mic-a", "ignored"}, {"Mic B", "mic-b", "x"}}, 1);
    EXPECT_THAT(Describe(*rtc->GetDeviceList(DEVICE_TYPE_MIC)),
                ElementsAre("Mic A|mic-a||0|0|-", "Mic B|mic-b||0|1|current"));
    EXPECT_THAT(Describe(*rtc->GetDeviceList(DEVICE_TYPE_SPEAKER)),
                ElementsAre("Built-in Speaker|spk-0||1|0|current", "HDMI Output|spk-1||1|1|-"));
    // For each kind, the current device is asked for before the list. Calls made during set-up
    // were cleared by the fixture.
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("deviceManager.getCurrentDevice(2)", "deviceManager.getDevicesList(2)",
                            "deviceManager.getCurrentDevice(0)", "deviceManager.getDevicesList(0)",
                            "deviceManager.getCurrentDevice(1)", "deviceManager.getDevicesList(1)"));
}

TEST_F(RtcDevicesTest, NoCurrentDeviceOrUnknownKindGivesAnEmptyList) {
    ASSERT_FALSE(rtc->GetDeviceList(DEVICE_TYPE_CAMERA)->empty());
    // Any other type refreshes the camera list with the unknown kind.
    const auto *unknown = rtc->GetDeviceList(static_cast<tagDeviceType>(7));
    EXPECT_THAT(*unknown, IsEmpty());
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("deviceManager.getCurrentDevice(-1)"), ::testing::SizeIs(1));
    rtc->SetCurrentDeviceByIndex(DEVICE_TYPE_CAMERA, 0);
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("deviceManager.setCurrentDevice"), IsEmpty())
        << "the camera cache was emptied";

    // Current index -1 means no current device, and that empties the list even though one
    // microphone exists.
    RtcEngineControl::SetDevices(TXMediaDeviceTypeMic, {{"Mic A", "mic-a", ""}}, -1);
    EXPECT_THAT(*rtc->GetDeviceList(DEVICE_TYPE_MIC), IsEmpty());
}

TEST_F(RtcDevicesTest, SelectionByIndexUsesTheCachedListWithinRange) {
    RtcEngineControl::SetDevices(TXMediaDeviceTypeMic, {{"A", "mic-a", ""}, {"B", "mic-b", ""}, {"C", "mic-c", ""}}, 0);
    rtc->GetDeviceList(DEVICE_TYPE_MIC);
    RtcEngineControl::ClearCalls();
    // Index 3 is past the end of a three-item list. Neither it, -1, nor the unknown kind 4 reaches
    // the engine.
    rtc->SetCurrentDeviceByIndex(DEVICE_TYPE_MIC, 3);
    rtc->SetCurrentDeviceByIndex(DEVICE_TYPE_MIC, -1);
    rtc->SetCurrentDeviceByIndex(static_cast<tagDeviceType>(4), 0);
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());
    rtc->SetCurrentDeviceByIndex(DEVICE_TYPE_MIC, 2);
    EXPECT_THAT(RtcEngineControl::Calls(), ElementsAre("deviceManager.setCurrentDevice(0, mic-c)"));
    EXPECT_EQ(RtcEngineControl::CurrentDeviceId(TXMediaDeviceTypeMic), "mic-c");
    // The selection comes back as a device change with state 2 for the chosen microphone.
    ASSERT_TRUE(callback.WaitFor("CallBackDeviceChange(mic-c, 0, 2)"));

    EXPECT_EQ(rtc->SetCurrentDevice(DEVICE_TYPE_CAMERA, "cam-1"), 0);
    // An unknown id returns -2. A kind outside the three returns -1, yet it still reaches the
    // engine as kind -1, as the count below checks.
    EXPECT_EQ(rtc->SetCurrentDevice(DEVICE_TYPE_CAMERA, "no-such-camera"), -2);
    EXPECT_EQ(rtc->SetCurrentDevice(static_cast<tagDeviceType>(9), "cam-1"), -1);
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("deviceManager.setCurrentDevice(-1"), ::testing::SizeIs(1));
}

TEST_F(RtcDevicesTest, CurrentDeviceRecord) {
    // The fixture's default current camera. A single current-device record has isCurrent false;
    // only list entries get the mark.
    const tagMediaDeviceInfo camera = rtc->GetCurrentDevice(DEVICE_TYPE_CAMERA);
    EXPECT_EQ(camera.name, "Integrated Camera");
    EXPECT_EQ(camera.id, "cam-0");
    EXPECT_EQ(camera.properties, "");
    EXPECT_EQ(camera.type, DEVICE_TYPE_CAMERA);
    EXPECT_EQ(camera.index, 0);
    EXPECT_FALSE(camera.isCurrent);

    RtcEngineControl::SetDevices(TXMediaDeviceTypeSpeaker, {{"S", "spk-s", ""}}, -1);
    // With no current speaker, the name and id are empty but the type is still filled in.
    const tagMediaDeviceInfo none = rtc->GetCurrentDevice(DEVICE_TYPE_SPEAKER);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.id, "");
    EXPECT_EQ(none.type, DEVICE_TYPE_SPEAKER);
}

TEST_F(RtcDevicesTest, VolumesAndDefaultDevicePolicyOnlyForAudioDevices) {
    // Volume and the default-device policy apply only to audio kinds. For the camera, the getter
    // returns 0, the setter does nothing, and the policy call returns 0, all without touching the
    // engine.
    EXPECT_EQ(rtc->GetCurrentDeviceVolume(DEVICE_TYPE_CAMERA), 0u);
    rtc->SetCurrentDeviceVolume(DEVICE_TYPE_CAMERA, 50);
    EXPECT_EQ(rtc->EnableFollowingDefaultAudioDevice(DEVICE_TYPE_CAMERA, true), 0);
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());

    rtc->SetCurrentDeviceVolume(DEVICE_TYPE_MIC, 30);
    rtc->SetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER, 70);
    EXPECT_EQ(rtc->GetCurrentDeviceVolume(DEVICE_TYPE_MIC), 30u);
    EXPECT_EQ(rtc->GetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER), 70u);
    EXPECT_EQ(rtc->EnableFollowingDefaultAudioDevice(DEVICE_TYPE_SPEAKER, false), 0);
    // Setting a volume is reported back through the volume callbacks with muted false.
    ASSERT_TRUE(callback.WaitFor("CallBackMicVolumeChanged(30, false)"));
    ASSERT_TRUE(callback.WaitFor("CallBackSpeakerVolumeChanged(70, false)"));

    // Unmuting is a capture volume of 100, whatever the device volume.
    rtc->MuteLocalAudio(true);
    EXPECT_EQ(RtcEngineControl::AudioCaptureVolume(), 0);
    rtc->MuteLocalAudio(false);
    EXPECT_EQ(RtcEngineControl::AudioCaptureVolume(), 100);
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("setAudioCaptureVolume"),
                ElementsAre("setAudioCaptureVolume(0)", "setAudioCaptureVolume(100)"));
}

// Changes on the machine arrive as device-change events: state 0 when a device is added, 1 when it
// is removed, and 2 when another device becomes current.
TEST_F(RtcDevicesTest, DeviceChangesOfTheMachineAreReported) {
    RtcEngineControl::AddDevice(TXMediaDeviceTypeMic, {"Headset", "mic-h", ""});
    ASSERT_TRUE(callback.WaitFor("CallBackDeviceChange(mic-h, 0, 0)"));
    RtcEngineControl::RemoveDevice(TXMediaDeviceTypeMic, "mic-0");
    ASSERT_TRUE(callback.WaitFor("CallBackDeviceChange(mic-0, 0, 1)"));
    ASSERT_TRUE(callback.WaitFor("CallBackDeviceChange(mic-1, 0, 2)")) << "the next microphone takes over";
    // A fresh list is re-indexed from 0 and puts the microphone that took over in front.
    EXPECT_THAT(Describe(*rtc->GetDeviceList(DEVICE_TYPE_MIC)),
                ElementsAre("USB Microphone|mic-1||0|0|current", "Headset|mic-h||0|1|-"));
}

TEST_F(RtcDevicesTest, AListHandedOutIsNotChangedByAnotherThreadsRefresh) {
    // The list handed out must keep its contents while another thread refreshes the camera list 50
    // times.
    const std::vector<tagMediaDeviceInfo> *mine = rtc->GetDeviceList(DEVICE_TYPE_CAMERA);
    const std::vector<std::string> before = Describe(*mine);
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) {
            RtcEngineControl::SetDevices(TXMediaDeviceTypeCamera, {{"Cam " + std::to_string(i), "c", ""}}, 0);
            EXPECT_EQ(rtc->GetDeviceList(DEVICE_TYPE_CAMERA)->size(), 1u);
        }
    });
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Describe(*mine), before);
    }
    other.join();
    EXPECT_EQ(Describe(*mine), before);
    // The next call sees the last refresh.
    EXPECT_THAT(Describe(*rtc->GetDeviceList(DEVICE_TYPE_CAMERA)), ElementsAre("Cam 49|c||2|0|current"));
}

TEST_F(RtcDevicesTest, AudioSwitchesAndCameraSettings) {
    // Both calls return the previous state. The first start returns false and reaches the engine,
    // and the second returns true without a call. Stop mirrors this, so only one start and one
    // stop are recorded.
    EXPECT_FALSE(rtc->StartSystemAudioLoopback());
    EXPECT_TRUE(rtc->StartSystemAudioLoopback());
    EXPECT_TRUE(rtc->StopSystemAudioLoopback());
    EXPECT_FALSE(rtc->StopSystemAudioLoopback());
    // true and false reach the engine as 3 and 2.
    rtc->StartLocalAudio(true);
    rtc->StartLocalAudio(false);
    rtc->SetCameraCaptureParam(3, 1080, 1920);
    int view = 0;
    rtc->StartCameraTest(&view);
    rtc->StopCameraTest();
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("startSystemAudioLoopback(null)", "stopSystemAudioLoopback()", "startLocalAudio(3)",
                            "startLocalAudio(2)",
                            "deviceManager.setCameraCapturerParam(mode=3, width=1080, height=1920)",
                            "deviceManager.startCameraDeviceTest(view)", "deviceManager.stopCameraDeviceTest()"));
}

} // namespace
