// The audio device logic against our RTC engine through the RTC wrapper,
// with a view that records what it receives.
#include "LogCapture.h"
#include "RtcEngineControl.h"
#include "TempDir.h"
#include "YqAudioLogic.h"
#include "YqBusinessManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns each view callback into one text line, in call order, so a test can compare the whole
// sequence of what the view received.
class RecordingAudioView : public IYqAudioView {
public:
    void UpdateSpeakerList(const std::vector<tagMediaDeviceInfo> *list) override { Add("speakers", list); }
    void UpdateMicrophoneList(const std::vector<tagMediaDeviceInfo> *list) override { Add("microphones", list); }
    void UpdateSpeakerVolume(unsigned volume) override { events.push_back("speaker volume " + std::to_string(volume)); }
    void UpdateMicrophoneVolume(unsigned volume) override {
        events.push_back("microphone volume " + std::to_string(volume));
    }
    std::vector<std::string> events;

private:
    void Add(const char *what, const std::vector<tagMediaDeviceInfo> *list) {
        std::string text = what;
        // A null list is recorded as the bare label with no ids.
        for (const auto &device : list ? *list : std::vector<tagMediaDeviceInfo>()) {
            text += " " + device.id;
        }
        events.push_back(text);
    }
};

class AudioLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        RtcEngineControl::Reset();
        // Three microphones, with the last argument 0; the speaker list comes from the engine
        // control's own setup.
        RtcEngineControl::SetDevices(TXMediaDeviceTypeMic,
                                     {{"Mic A", "mic-a", ""}, {"Mic B", "mic-b", ""}, {"Mic C", "mic-c", ""}}, 0);
        ASSERT_NE(GetRtcInstance(), nullptr);
        // Clears the calls made while creating the instance, so each test sees only the calls made
        // by the logic itself.
        RtcEngineControl::ClearCalls();
    }
    // Releasing here makes each test create a fresh RTC instance.
    void TearDown() override { ReleaseRtcInstance(); }
    RecordingAudioView view;
};

TEST_F(AudioLogicTest, ListsAndSelectionsReachTheViewAndTheEngine) {
    YqAudioLogic logic(&view);
    LogCapture log;
    logic.GetMicrophones();
    logic.GetSpeakers();
    logic.SetCurrentMicrophone(2);
    logic.SetCurrentMicrophone(9); // outside the list: nothing selected, volume still reported
    logic.SetCurrentSpeaker("spk-1");
    logic.SetDefaultMicrophone();
    // Six events: the two lists, then one volume report for each selection call, including the
    // out-of-range one.
    ASSERT_EQ(view.events.size(), 6u);
    EXPECT_EQ(view.events[0], "microphones mic-a mic-b mic-c");
    EXPECT_EQ(view.events[1], "speakers spk-0 spk-1");
    EXPECT_EQ(view.events[2].rfind("microphone volume ", 0), 0u);
    EXPECT_EQ(view.events[4].rfind("speaker volume ", 0), 0u);
    // SetDefaultMicrophone brings the engine back to mic-a, the first entry given to SetDevices.
    EXPECT_EQ(RtcEngineControl::CurrentDeviceId(TXMediaDeviceTypeMic), "mic-a");
    EXPECT_EQ(RtcEngineControl::CurrentDeviceId(TXMediaDeviceTypeSpeaker), "spk-1");
    // Index 2 reached the engine as exactly one setCurrentDevice call for mic-c.
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("deviceManager.setCurrentDevice(0, mic-c)").size(), 1u);
    EXPECT_TRUE(log.Contains("麦克风设备: ID=[mic-b], Name=[Mic B]"));
    EXPECT_TRUE(log.Contains("设置要使用的扬声器: ID=[spk-1], Name=[HDMI Output], Volum=["));
}

TEST_F(AudioLogicTest, WithoutAViewListsAndSelectionsDoNothing) {
    YqAudioLogic logic(nullptr);
    // Without a view, listing and selecting reach no device in the engine.
    logic.GetMicrophones();
    logic.SetCurrentMicrophone(1);
    logic.SetDefaultSpeaker();
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("deviceManager.setCurrentDevice").empty());
    logic.SetCurrentMicroVolume(33);
    // Setting and reading the microphone volume still work without a view.
    EXPECT_EQ(logic.GetCurrentDeviceVolume(DEVICE_TYPE_MIC), 33u);
}

TEST_F(AudioLogicTest, StoppingATestResetsTheMeterThroughTheBusinessManager) {
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    std::vector<unsigned> mic;
    std::vector<unsigned> speaker;
    QObject context;
    // The direct connection runs the lambda inside the emit, so the vectors are filled before the
    // checks. The context object ends the connection when the test returns.
    QObject::connect(
        manager, &YqBusinessManager::sigTestMicVolume, &context, [&](uint v) { mic.push_back(v); },
        Qt::DirectConnection);
    QObject::connect(
        manager, &YqBusinessManager::sigTestSpeakerVolume, &context, [&](uint v) { speaker.push_back(v); },
        Qt::DirectConnection);
    YqAudioLogic logic(&view);
    logic.TestMicrophone(false);
    logic.TestSpeaker(false);
    // Stopping each test reports a single zero level.
    EXPECT_EQ(mic, std::vector<unsigned>{0});
    EXPECT_EQ(speaker, std::vector<unsigned>{0});
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("deviceManager.stopMicDeviceTest").size(), 1u);
}

TEST_F(AudioLogicTest, SpeakerTestPlaysTheWholeLongPath) {
    TempDir dir;
    std::string folder = dir.str();
    // Appends 27-character segments until the folder reaches 380 characters, so the full file path
    // exceeds 400.
    while (folder.size() < 380) {
        folder += "/abcdefghijklmnopqrstuvwxyz";
    }
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/ring.wav";
    std::ofstream(path) << "RIFF";
    ASSERT_GT(path.size(), 400u);
    YqAudioLogic logic(&view);
    logic.TestSpeaker(true); // before Init: empty path, ignored by the wrapper
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("deviceManager.startSpeakerDeviceTest").empty());
    logic.Init(path.c_str());
    logic.TestSpeaker(true);
    const auto calls = RtcEngineControl::CallsStartingWith("deviceManager.startSpeakerDeviceTest");
    ASSERT_EQ(calls.size(), 1u);
    // The whole path, not a shortened copy, reaches startSpeakerDeviceTest.
    EXPECT_EQ(calls[0], "deviceManager.startSpeakerDeviceTest(" + path + ")");
    // Stops the playback started above before the test ends.
    logic.TestSpeaker(false);
}

TEST_F(AudioLogicTest, OutlivingTheWrapperEachCallFindsNoneAndMakesNone) {
    YqAudioLogic logic(&view);
    // The logic object outlives the wrapper it was built against.
    ReleaseRtcInstance();
    RtcEngineControl::ClearCalls();
    LogCapture log;
    unsigned volume = 0;
    int following = 0;
    struct Case {
        const char *what;
        std::function<void()> call;
        size_t logLines; // "获取RTC实例为空..." written by the call
    };
    // Every call except the default microphone writes the missing-instance message once.
    const Case cases[] = {
        {"microphone list", [&] { logic.GetMicrophones(); }, 1},
        {"speaker by index", [&] { logic.SetCurrentSpeaker(1); }, 1},
        {"microphone by id", [&] { logic.SetCurrentMicrophone("mic-b"); }, 1},
        {"default microphone", [&] { logic.SetDefaultMicrophone(); }, 0},
        {"default speaker", [&] { logic.SetDefaultSpeaker(); }, 1},
        {"speaker volume", [&] { logic.SetCurrentSpeakerVolume(40); }, 1},
        {"volume read", [&] { volume = logic.GetCurrentDeviceVolume(DEVICE_TYPE_MIC); }, 1},
        {"following", [&] { following = logic.enableFollowingDefaultAudioDevice(DEVICE_TYPE_SPEAKER, true); }, 1},
        {"microphone test", [&] { logic.TestMicrophone(true); }, 1},
        {"speaker test", [&] { logic.TestSpeaker(false); }, 1},
        {"music quality", [&] { logic.SwitchAudioMusic(true); }, 1},
        {"engine command", [&] { logic.CallExperimentalAPI("{}"); }, 1},
    };
    for (const Case &c : cases) {
        const size_t before = log.Count("获取RTC实例为空...");
        c.call();
        EXPECT_EQ(log.Count("获取RTC实例为空...") - before, c.logLines) << c.what;
        // No call may create a new RTC instance.
        EXPECT_EQ(PeekRtcInstance(), nullptr) << c.what;
    }
    // With no instance, the volume read returns all bits set and the following switch returns -1.
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    EXPECT_EQ(following, -1);
    EXPECT_TRUE(view.events.empty());
    // Nothing reached the view or the engine after the release.
    EXPECT_TRUE(RtcEngineControl::Calls().empty());
}

} // namespace
