// Engine events and frames forwarded by the RTC wrapper from the engine's
// threads, its remote-user bookkeeping, and the guarantee that a removed
// callback is never called again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "RtcTestSupport.h"
#include "TempDir.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Event fixture; it inherits rtc, callback, EnterRoom, Param and WaitUntil from RtcFixture and
// adds two helpers.
class RtcEventsTest : public RtcFixture {
protected:
    // Returns the remote users' ids in list order and, for each entry, asserts that userName is
    // empty and flag is false, so every caller also checks those two fields.
    std::vector<std::string> RemoteIds() {
        std::vector<std::string> ids;
        for (const auto &user : rtc->GetRemoteUsers()) {
            EXPECT_TRUE(user.userName.empty());
            EXPECT_FALSE(user.flag);
            ids.push_back(user.userId);
        }
        return ids;
    }
    // Runs event on the engine's event thread as a batch of engine callbacks, then waits until the
    // engine is idle, so every forwarded event is recorded before the caller's expectations run.
    static void Post(std::function<void(ITRTCCloudCallback &)> event) {
        ASSERT_TRUE(RtcEngineControl::PostEvent(std::move(event)));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
    }
};

TEST_F(RtcEventsTest, ScriptedRemoteUserArrivesWithStreamsFramesAndLeaves) {
    // The user, its audio and its 32x18 main video are set up before EnterRoom, so their
    // announcements arrive with the room entry; IsSupersetOf allows other CallBack events around
    // them.
    RtcEngineControl::AddRemoteUser("t2");
    RtcEngineControl::SetRemoteAudio("t2", true);
    RtcEngineControl::SetRemoteVideo("t2", 0, true, 32, 18);
    EnterRoom();
    EXPECT_THAT(callback.EventsStartingWith("CallBack"),
                ::testing::IsSupersetOf({"CallBackRemoteUserEnterRoom(t2)", "CallBackUserAudioAvailable(t2, true)",
                                         "CallBackUserVideoAvailable(t2, true)"}));
    EXPECT_THAT(RemoteIds(), ElementsAre("t2"));

    // Format 3 and the last argument 1 are passed through unchanged; the frame check below shows
    // format 3 arriving in each frame.
    ASSERT_EQ(rtc->SetRemoteVideoRenderCallback("t2", 3, 1), 0);
    rtc->StartRemoteView("t2", 0, nullptr);
    ASSERT_TRUE(callback.WaitForFrames("t2", 0, 3));
    ASSERT_TRUE(callback.WaitFor("onFirstVideoFrame(t2, 0, 32, 18)"));
    const auto frame = callback.LastFrame("t2", 0);
    EXPECT_EQ(frame.format, 3);
    // Four bytes per pixel: 32 * 18 * 4 = 2304 bytes.
    EXPECT_EQ(frame.length, 32u * 18u * 4u);

    // A sub stream shows up as its own stream type.
    RtcEngineControl::SetRemoteVideo("t2", 2, true, 20, 10);
    // The sub stream set just above at 20x10 is announced by its own event and is viewed as stream
    // type 2.
    ASSERT_TRUE(callback.WaitFor("CallBackUserSubStreamAvailable(t2, true)"));
    rtc->StartRemoteView("t2", 2, nullptr);
    ASSERT_TRUE(callback.WaitForFrames("t2", 2, 2));
    EXPECT_EQ(callback.LastFrame("t2", 2).width, 20u);

    // The second argument is the leave reason, which reappears as the second argument of the leave
    // event.
    RtcEngineControl::RemoveRemoteUser("t2", 1);
    ASSERT_TRUE(callback.WaitFor("CallBackRemoteUserLeaveRoom(t2, 1)"));
    EXPECT_THAT(RemoteIds(), IsEmpty());
}

TEST_F(RtcEventsTest, RemoteUserListFollowsEnterAndLeaveEvents) {
    Post([](ITRTCCloudCallback &cb) {
        cb.onRemoteUserEnterRoom("dup");
        cb.onRemoteUserEnterRoom("dup");
        cb.onRemoteUserEnterRoom("other");
    });
    // Duplicates are kept: the user list is a plain sequence, not a set.
    EXPECT_THAT(RemoteIds(), ElementsAre("dup", "dup", "other"));
    // One leave removes a single "dup" entry. A leave for an id that was never listed changes
    // nothing but is still forwarded, as the last expectation shows.
    Post([](ITRTCCloudCallback &cb) {
        cb.onRemoteUserLeaveRoom("dup", 0);
        cb.onRemoteUserLeaveRoom("nobody", 0);
    });
    EXPECT_THAT(RemoteIds(), ElementsAre("dup", "other"));
    EXPECT_EQ(callback.EventsStartingWith("CallBackRemoteUserEnterRoom(dup)").size(), 2u);
    EXPECT_THAT(callback.EventsStartingWith("CallBackRemoteUserLeaveRoom"),
                ElementsAre("CallBackRemoteUserLeaveRoom(dup, 0)", "CallBackRemoteUserLeaveRoom(nobody, 0)"));
}

TEST_F(RtcEventsTest, OwnIdReportedBeforeTheEntryResultIsDroppedButNotAfterIt) {
    // The 500 ms delay holds back the entry result, so the event posted below is handled first.
    RtcEngineControl::SetEnterRoomDelay(500);
    rtc->EnterRoom(Param("me"));
    // Due at once, so delivered before the delayed entry result.
    Post([](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom("me"); });
    // Before the entry result, the own id is listed like any remote user.
    EXPECT_THAT(RemoteIds(), ElementsAre("me"));
    ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom(+"));
    ASSERT_TRUE(WaitUntil([&] { return rtc->IsInRoom(); }));
    // The entry result removes the own id from the list.
    EXPECT_THAT(RemoteIds(), IsEmpty());

    // After the entry result, the own id reported again stays in the list.
    Post([](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom("me"); });
    EXPECT_THAT(RemoteIds(), ElementsAre("me"));
}

TEST_F(RtcEventsTest, ErrorAndWarningTextsCarryTheExtraText) {
    // Static so the capture-less lambda below can refer to it.
    static char extra[] = "device busy";
    Post([](ITRTCCloudCallback &cb) {
        cb.onError(-1302, "camera failed", extra);
        cb.onError(-1303, "mic failed", nullptr);
        cb.onError(-1304, nullptr, nullptr);
        cb.onWarning(1103, "encoder slow", extra);
        cb.onWarning(1104, "network", nullptr);
    });
    // A non-null extra text is appended after ", [EXTRA]: ". A null extra adds nothing, and a null
    // message prints as empty text, giving "CallBackError(-1304, )".
    EXPECT_THAT(callback.Events(), ElementsAre("CallBackError(-1302, camera failed, [EXTRA]: device busy)",
                                               "CallBackError(-1303, mic failed)", "CallBackError(-1304, )",
                                               "CallBackWarning(1103, encoder slow, [EXTRA]: device busy)",
                                               "CallBackWarning(1104, network)"));
}

TEST_F(RtcEventsTest, PlainEventsArePassedThroughWithTheirArguments) {
    Post([](ITRTCCloudCallback &cb) {
        cb.onExitRoom(2);
        cb.onUserVideoAvailable("u1", false);
        cb.onUserSubStreamAvailable("u1", true);
        cb.onUserAudioAvailable("u1", true);
        cb.onFirstVideoFrame("u1", TRTCVideoStreamTypeSub, 1920, 1080);
        cb.onConnectionLost();
        cb.onConnectionRecovery();
        cb.onDeviceChange("cam-7", TXMediaDeviceTypeCamera, TXMediaDeviceStateRemove);
        cb.onAudioDeviceCaptureVolumeChanged(35, true);
        cb.onAudioDevicePlayoutVolumeChanged(80, false);
        cb.onTestMicVolume(12);
        cb.onTestSpeakerVolume(34);
        cb.onScreenCaptureStarted();
        cb.onScreenCapturePaused(1);
        cb.onScreenCaptureResumed(2);
        cb.onScreenCaptureStopped(3);
        // onSwitchRole and onTryToReconnect leave no trace: the expected list ends with the
        // screen-capture stop.
        cb.onSwitchRole(0, "ignored");
        cb.onTryToReconnect();
    });
    // Enum arguments such as the stream type and the device type and state are recorded as their
    // numbers.
    EXPECT_THAT(callback.Events(),
                ElementsAre("CallBackExitRoom(2)", "CallBackUserVideoAvailable(u1, false)",
                            "CallBackUserSubStreamAvailable(u1, true)", "CallBackUserAudioAvailable(u1, true)",
                            "onFirstVideoFrame(u1, 2, 1920, 1080)", "CallBackConnectionLost()",
                            "CallBackConnectionRecovery()", "CallBackDeviceChange(cam-7, 2, 1)",
                            "CallBackMicVolumeChanged(35, true)", "CallBackSpeakerVolumeChanged(80, false)",
                            "CallBackTestMicVolume(12)", "CallBackTestSpeakerVolume(34)",
                            "CallBackScreenCaptureStarted()", "CallBackScreenCapturePaused(1)",
                            "CallBackScreenCaptureResumed(2)", "CallBackScreenCaptureStopped(3)"));
}

TEST_F(RtcEventsTest, NetworkQualityOnlyForTheLocalEntryAndStatisticsKeepLow32Bits) {
    Post([](ITRTCCloudCallback &cb) {
        TRTCQualityInfo remote{"u1", TRTCQuality_Bad};
        // Only reports whose local id is null or empty produce an event, carrying the local
        // entry's quality. The "u9" report yields nothing and the remote array is never used, so
        // three calls give two events.
        cb.onNetworkQuality({"u9", TRTCQuality_Vbad}, &remote, 1);
        cb.onNetworkQuality({nullptr, TRTCQuality_Poor}, &remote, 1);
        cb.onNetworkQuality({"", TRTCQuality_Bad}, nullptr, 0);

        // Local entries are labelled by their stream type, not their index. local[1] has
        // streamType 2 and prints as local[2], while local[0] keeps the default 0.
        TRTCLocalStatistics local[2];
        local[0].videoBitrate = 550;
        local[1].streamType = 2;
        local[1].videoBitrate = 800;
        TRTCStatistics statistics;
        statistics.upLoss = 1;
        statistics.downLoss = 2;
        statistics.appCpu = 10;
        statistics.systemCpu = 30;
        statistics.rtt = 45;
        statistics.gatewayRtt = 6;
        // Only the low 32 bits of the byte counters survive: 0x100000005 becomes 5 and 0x200000007
        // becomes 7 in the statistics event.
        statistics.sentBytes = 0x100000005ull;
        statistics.receivedBytes = 0x200000007ull;
        statistics.localStatisticsArray = local;
        statistics.localStatisticsArraySize = 2;
        cb.onStatistics(statistics);
    });
    EXPECT_THAT(callback.Events(),
                ElementsAre("CallBackNetworkQuality(3)", "CallBackNetworkQuality(4)",
                            "CallBackStatistics(10, 30, 1, 2, 45, 6, 5, 7, 5, 2, 0) local[0]=550 local[2]=800"));
}

TEST_F(RtcEventsTest, RoomTicksArriveFromTheEngineWhileInTheRoom) {
    // Everything is configured before EnterRoom. While the wrapper is in the room, the engine then
    // sends quality, statistics and volume ticks on its own.
    RtcEngineControl::SetNetworkQuality(TRTCQuality_Poor);
    RtcEngineControl::SetVoiceVolume("", 50);
    RtcEngineControl::SetVoiceVolume("t2", 70);
    RtcEngineControl::AddRemoteUser("t2");
    RtcEngineControl::SetRemoteAudio("t2", true);
    EnterRoom();
    rtc->MuteLocalAudio(false);
    ASSERT_TRUE(callback.WaitFor("CallBackNetworkQuality(3)"));
    ASSERT_TRUE(callback.WaitFor("CallBackStatistics("));
    // The first statistics event already names the remote user t2.
    EXPECT_THAT(callback.EventsStartingWith("CallBackStatistics(").front(), ::testing::HasSubstr("remote[t2]"));
    // The anchor's voice volume every 200 ms: the local entry has an empty id.
    ASSERT_TRUE(callback.WaitFor("CallBackUserVoiceVolume(, 50, 1, 0)"));
    ASSERT_TRUE(callback.WaitFor("CallBackUserVoiceVolume(t2, 70, 1, 0)"));

    // Leaving produces an exit event with reason 0.
    rtc->ExitRoom();
    ASSERT_TRUE(callback.WaitFor("CallBackExitRoom(0)"));
}

TEST_F(RtcEventsTest, LocalFramesPassThroughThePreProcessHookToTheRenderCallback) {
    EnterRoom();
    // Stream type 0 with an empty user id is the local camera. The hook count shows that frames
    // went through CallBackProcessVideoFrame.
    ASSERT_TRUE(callback.WaitForFrames("", 0, 3));
    ASSERT_TRUE(WaitUntil([&] { return callback.Processed() >= 3; }));
    auto frame = callback.LastFrame("", 0);
    EXPECT_EQ(frame.format, 3);
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 36u);
    ASSERT_EQ(frame.firstBytes.size(), 16u);
    // firstBytes holds the first 16 bytes of the frame, and index 3 is the first pixel's fourth
    // byte.
    EXPECT_EQ(frame.firstBytes[3], 255) << "opaque BGRA straight from the camera";

    // What the hook writes is what the engine renders.
    callback.invertInHook = true;
    // Once the hook changes the pixels, the rendered frame's fourth byte reads 0, so rendering
    // uses the hook's output rather than the camera's input.
    ASSERT_TRUE(WaitUntil([&] { return callback.LastFrame("", 0).firstBytes.at(3) == 0; }));
}

TEST_F(RtcEventsTest, EventsWithoutACallbackStillKeepTheBookkeeping) {
    // With the callback removed, entry state, the user list and exit state must still update; only
    // forwarding stops.
    rtc->RemoveCallback(&callback);
    rtc->EnterRoom(Param("me"));
    ASSERT_TRUE(WaitUntil([&] { return rtc->IsInRoom(); }));
    Post([](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom("t3"); });
    EXPECT_THAT(RemoteIds(), ElementsAre("t3"));
    Post([](ITRTCCloudCallback &cb) { cb.onExitRoom(0); });
    // onExitRoom alone clears the in-room flag.
    EXPECT_FALSE(rtc->IsInRoom());
    EXPECT_THAT(callback.Events(), IsEmpty());
}

TEST_F(RtcEventsTest, SetAndRemoveCallbackIgnoreForeignAndNullCallbacks) {
    RecordingRtcCallback other;
    // A null callback, and the removal of a callback that was never set, both leave the registered
    // callback in place.
    rtc->SetCallback(nullptr);
    rtc->RemoveCallback(&other);
    Post([](ITRTCCloudCallback &cb) { cb.onConnectionLost(); });
    EXPECT_THAT(callback.Events(), ElementsAre("CallBackConnectionLost()"));
    // Setting another callback replaces the first, so the second event reaches only other.
    rtc->SetCallback(&other);
    Post([](ITRTCCloudCallback &cb) { cb.onConnectionLost(); });
    EXPECT_EQ(other.Events().size(), 1u);
    EXPECT_EQ(callback.Events().size(), 1u);
}

TEST_F(RtcEventsTest, DeviceTestsReportVolumes) {
    TempDir dir;
    const std::string tone = (dir.path() / "tone.wav").string();
    // The speaker test gets a path to a file that exists; four bytes are written to it.
    std::ofstream(tone) << "RIFF";
    // The empty id sets the local voice volume, which the mic test then reports as 60.
    RtcEngineControl::SetVoiceVolume("", 60);
    rtc->StartMicTest(20);
    rtc->StartSpeakerTest(tone.c_str());
    ASSERT_TRUE(callback.WaitFor("CallBackTestMicVolume(60)", 2));
    ASSERT_TRUE(callback.WaitFor("CallBackTestSpeakerVolume(", 2));
    rtc->StopMicTest();
    rtc->StopSpeakerTest();
    // The device tests go through the device manager in call order, with the file path passed
    // unchanged.
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("deviceManager."),
                ElementsAre("deviceManager.startMicDeviceTest(20)",
                            "deviceManager.startSpeakerDeviceTest(" + tone + ")", "deviceManager.stopMicDeviceTest()",
                            "deviceManager.stopSpeakerDeviceTest()"));
}

// A callback that fails the test when it is called after its removal returned.
class GuardedCallback : public RecordingRtcCallback {
public:
    // Set right after RemoveCallback returns and read from engine threads, hence atomic.
    std::atomic<bool> removed{false};
    // Calls seen while removed is set; this must stay zero.
    std::atomic<int> lateCalls{0};
    // All calls; used to wait until traffic is flowing before the removal.
    std::atomic<int> calls{0};

    // Counts every call, and counts it as late if removal has already returned. A call that began
    // before removal but reaches this check afterward is also counted, so RemoveCallback must wait
    // for calls in flight.
    void Check() {
        calls++;
        if (removed) {
            lateCalls++;
        }
    }
    void CallBackRenderVideoFrame(const std::string &, int, TRTCVideoFrame *) override { Check(); }
    void CallBackUserVoiceVolume(const std::string &, unsigned, int, uint64_t) override { Check(); }
    void CallBackConnectionLost() override { Check(); }
    // Copies the source to the output unchanged, four bytes per pixel. The cast makes the size
    // product use size_t arithmetic.
    int CallBackProcessVideoFrame(unsigned w, unsigned h, const unsigned char *src, unsigned char *dst) override {
        Check();
        std::memcpy(dst, src, static_cast<size_t>(w) * h * 4);
        return 0;
    }
};

TEST_F(RtcEventsTest, NoCallbackAfterRemoveCallbackReturnsUnderConcurrentEvents) {
    // The short frame interval, the remote view and the screen capture keep frames coming from
    // several engine sources at once.
    RtcEngineControl::SetFrameInterval(1);
    RtcEngineControl::SetScreenSize(16, 16);
    RtcEngineControl::AddRemoteUser("t2");
    RtcEngineControl::SetRemoteVideo("t2", 0, true, 16, 16);
    RtcEngineControl::SetRemoteAudio("t2", true);
    EnterRoom();
    rtc->SetRemoteVideoRenderCallback("t2", 3, 1);
    rtc->StartRemoteView("t2", 0, nullptr);
    rtc->StartScreenCapture(nullptr);

    // Each round uses a fresh callback on the stack, so a call arriving after its round would
    // reach a destroyed object.
    for (int round = 0; round < 20; ++round) {
        GuardedCallback guarded;
        rtc->SetCallback(&guarded);
        std::atomic<bool> stop{false};
        // Voice volumes straight from another thread, as the engine may deliver them.
        std::thread volumes([&] {
            TRTCVolumeInfo entry{"", 30, 1, 0};
            // The wrapper is also the engine's callback, and this cast reaches that side to call
            // it directly from a foreign thread.
            auto *engineSide = dynamic_cast<ITRTCCloudCallback *>(rtc);
            while (!stop) {
                engineSide->onUserVoiceVolume(&entry, 1, 30);
            }
        });
        // Posts connection-lost events through the engine's event queue as fast as it can.
        std::thread events([&] {
            while (!stop) {
                RtcEngineControl::PostEvent([](ITRTCCloudCallback &cb) { cb.onConnectionLost(); });
                std::this_thread::yield();
            }
        });
        // Removal waits until more than 20 calls have arrived, so it happens in the middle of
        // traffic.
        ASSERT_TRUE(WaitUntil([&] { return guarded.calls > 20; }));
        rtc->RemoveCallback(&guarded);
        // Set only after RemoveCallback has returned; from here on, any Check is a late call.
        guarded.removed = true;
        // Drains events queued before the threads stop.
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
        stop = true;
        volumes.join();
        events.join();
        // A second drain catches events posted just before stop took effect.
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
        EXPECT_EQ(guarded.lateCalls.load(), 0) << "round " << round;
    }
    // Restores the fixture's callback, which each round's SetCallback replaced.
    rtc->SetCallback(&callback);
}

} // namespace
