// Room entry and exit, local capture, screen sharing, encoder and mirroring
// and the speed test of the RTC wrapper, checked against the engine's record
// of calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RtcTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Uses only the fixture's members.
class RtcRoomTest : public RtcFixture {};

TEST_F(RtcRoomTest, EntryRunsTheEngineStepsInOrderAndAnchorSetupFollowsTheResult) {
    // Long enough that the result cannot arrive before the checks below.
    RtcEngineControl::SetEnterRoomDelay(500);
    // Mirroring is switched on before entry; the check after entry shows that entry resets it.
    rtc->SetLocalMirror(true);
    // Clears the record so only entry's own engine calls are compared.
    RtcEngineControl::ClearCalls();

    rtc->EnterRoom(Param());

    EXPECT_FALSE(rtc->IsLocalMirror());
    // Entry issues these engine calls in exactly this order, ending with enterRoom. The enterRoom
    // record shows Param()'s fields, with the unused pointer fields null.
    EXPECT_THAT(
        RtcEngineControl::Calls(),
        ElementsAre("startLocalPreview(null)", "enableLocalVideoCustomProcess(true, 5, 1)",
                    "setLocalVideoCustomProcessCallback(true)", "setLocalVideoRenderCallback(3, 1, true)",
                    "setDefaultStreamRecvMode(true, true)", "startLocalAudio(2)",
                    R"(callExperimentalAPI({"api":"enableAudioANS", "params" : {"enable": 1}}))",
                    R"(callExperimentalAPI({"api":"enableAudioAGC", "params" : {"enable": 0}}))",
                    R"(callExperimentalAPI({"api":"enableAudioAEC", "params" : {"enable": 1}}))",
                    "muteAllRemoteAudio(true)", "muteLocalAudio(false)", "setAudioCaptureVolume(0)",
                    "enterRoom(sdkAppId=1400123, userId=teacher-1, userSig=sig-1, roomId=20230915, strRoomId=null, "
                    "role=20, streamId=, userDefineRecordId=null, privateMapKey=null, businessInfo=null, scene=1)"));
    // IsInRoom turns true only when the engine's result arrives, not when enterRoom is called.
    EXPECT_FALSE(rtc->IsInRoom()) << "the flag waits for the engine's result";

    RtcEngineControl::ClearCalls();
    ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom(+"));
    ASSERT_TRUE(WaitUntil([&] { return rtc->IsInRoom(); }));
    // Only the positive result triggers the anchor setup: volume evaluation every 200, then two
    // device-following calls with first arguments 1 and 0.
    EXPECT_THAT(RtcEngineControl::Calls(), ElementsAre("enableAudioVolumeEvaluation(200, true)",
                                                       "deviceManager.enableFollowingDefaultAudioDevice(1, false)",
                                                       "deviceManager.enableFollowingDefaultAudioDevice(0, false)"));

    RtcEngineControl::ClearCalls();
    // A second entry while in the room returns true and makes no engine call.
    EXPECT_TRUE(rtc->EnterRoom(Param())) << "already in the room";
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());
}

TEST_F(RtcRoomTest, AudienceEntryNeitherEvaluatesVolumeNorChangesDevicePolicy) {
    // Param's second argument 0 yields role=21 instead of the anchor's role=20. The result then
    // triggers neither volume evaluation nor a device-following change.
    EnterRoom(Param("viewer", 0));
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("enterRoom("), ElementsAre(::testing::HasSubstr("role=21")));
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("enableAudioVolumeEvaluation"), IsEmpty());
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("deviceManager.enableFollowing"), IsEmpty());
}

// One row of the id-parsing table.
struct NumberCase {
    // Given as sdkAppId and parsed for its leading digits.
    const char *appId;
    const char *roomId;
    // Matched as a substring of the single enterRoom record.
    const char *expected; // the enterRoom fields
    // Whether IsInRoom is true after the entry result.
    bool enters;
};

TEST_F(RtcRoomTest, ApplicationAndRoomIdsAreTheirLeadingDigits) {
    // "12ab" gives 12 and "42x" gives 42. "ab" has no leading digit and gives 0. "99999999999"
    // exceeds 32 bits and is clamped to 4294967295. "0012" gives 12, and empty text gives 0. Both
    // rows with application id 0 fail to enter.
    const NumberCase cases[] = {
        {"12ab", "42x", "sdkAppId=12, userId=teacher-1, userSig=sig-1, roomId=42,", true},
        {"ab", "7", "sdkAppId=0, userId=teacher-1, userSig=sig-1, roomId=7,", false},
        {"99999999999", "0012", "sdkAppId=4294967295, userId=teacher-1, userSig=sig-1, roomId=12,", true},
        {"", "", "sdkAppId=0, userId=teacher-1, userSig=sig-1, roomId=0,", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.appId);
        // The record and events are cleared for each row, so each check sees only that row's
        // entry.
        RtcEngineControl::ClearCalls();
        callback.Clear();
        RtcEnterRoomParam param = Param();
        param.sdkAppId = c.appId;
        param.roomId = c.roomId;
        rtc->EnterRoom(param);
        EXPECT_THAT(RtcEngineControl::CallsStartingWith("enterRoom("), ElementsAre(::testing::HasSubstr(c.expected)));
        ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom("));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
        EXPECT_EQ(rtc->IsInRoom(), c.enters);
        if (!c.enters) {
            // A failed entry reports a result other than "CallBackEnterRoom(+)", and no anchor
            // setup follows.
            EXPECT_THAT(callback.EventsStartingWith("CallBackEnterRoom("),
                        ElementsAre(::testing::Not("CallBackEnterRoom(+)")));
            EXPECT_THAT(RtcEngineControl::CallsStartingWith("enableAudioVolumeEvaluation"), IsEmpty());
        }
        // Exits before the next row so the next EnterRoom is not skipped as already in the room.
        rtc->ExitRoom();
    }
}

TEST_F(RtcRoomTest, RejectedSignatureIsReportedAndLeavesTheWrapperOutsideSoEntryRunsAgain) {
    // The engine accepts only "good-sig", so Param()'s signature is rejected.
    RtcEngineControl::SetRequiredUserSig("good-sig");
    rtc->EnterRoom(Param());
    ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom("));
    ASSERT_TRUE(RtcEngineControl::WaitIdle());
    // Rejection gives an error event first, then the entry result with the same code, -3320.
    EXPECT_THAT(callback.EventsStartingWith("CallBackE"),
                ElementsAre("CallBackError(-3320, enter room failed)", "CallBackEnterRoom(-3320)"));
    EXPECT_FALSE(rtc->IsInRoom());
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("enableAudioVolumeEvaluation"), IsEmpty());

    // The second attempt fails with -3301 but must still run the whole entry.
    RtcEngineControl::SetEnterRoomFailure(-3301);
    rtc->EnterRoom(Param());
    // enterRoom and startLocalAudio run again. Preview stays at one call because the capture from
    // the first attempt is still running.
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("enterRoom(").size(), 2u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("startLocalAudio(").size(), 2u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("startLocalPreview(").size(), 1u) << "a running capture is kept";
    ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom(-3301)"));
}

// Only a positive result (the time entry took) means the room was entered.
TEST_F(RtcRoomTest, EnterResultZeroOrNegativeLeavesTheWrapperOutside) {
    RtcEngineControl::SetRequiredUserSig("another-sig"); // the anchor's own entry fails
    rtc->EnterRoom(Param());
    ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom("));
    ASSERT_TRUE(RtcEngineControl::WaitIdle());
    // Results are posted directly. Zero and every negative value leave the flag clear and skip the
    // anchor setup; the failed entry above means the wrapper starts outside the room.
    for (const int result : {0, -1, -100000}) {
        SCOPED_TRACE(result);
        RtcEngineControl::ClearCalls();
        callback.Clear();
        ASSERT_TRUE(RtcEngineControl::PostEvent([result](ITRTCCloudCallback &cb) { cb.onEnterRoom(result); }));
        ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom(" + std::to_string(result) + ")"));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
        EXPECT_FALSE(rtc->IsInRoom());
        EXPECT_THAT(RtcEngineControl::CallsStartingWith("enableAudioVolumeEvaluation"), IsEmpty());
    }
}

TEST_F(RtcRoomTest, ExitStopsEverythingThenLeavesOnlyWhenInTheRoom) {
    EnterRoom();
    rtc->StartSystemAudioLoopback();
    rtc->StartScreenCapture(nullptr);
    // Sets the reserved flag so exit can be seen clearing it.
    rtc->Reserved11();
    RtcEngineControl::ClearCalls();

    // In the room, exit returns true after the stop steps, the remote mute and exitRoom run in
    // this order.
    EXPECT_TRUE(rtc->ExitRoom());
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("stopSystemAudioLoopback()", "stopAllRemoteView()", "stopLocalPreview()",
                            "stopScreenCapture()", "muteAllRemoteAudio(true)", "exitRoom()"));
    EXPECT_FALSE(rtc->IsInRoom());
    EXPECT_FALSE(rtc->IsLocalPreviewStarted());
    EXPECT_FALSE(rtc->Reserved11()) << "the stop-all step cleared the reserved flag";
    EXPECT_TRUE(callback.WaitFor("CallBackExitRoom(0)"));

    // Outside the room: the stop-all step still runs; nothing is left.
    rtc->StartLocalPreview();
    rtc->StartScreenCapture(nullptr);
    RtcEngineControl::ClearCalls();
    // Outside the room, exit returns false and makes neither the mute call nor exitRoom.
    EXPECT_FALSE(rtc->ExitRoom());
    EXPECT_THAT(RtcEngineControl::Calls(), ElementsAre("stopSystemAudioLoopback()", "stopAllRemoteView()",
                                                       "stopLocalPreview()", "stopScreenCapture()"));
}

TEST_F(RtcRoomTest, ReleaseStopsCaptureThenDestroysTheEngineAndANewInstanceStartsClean) {
    rtc->StartLocalPreview();
    rtc->SetLocalMirror(true);
    // Sets preview, mirror and the reserved flag so the new instance can be shown to start with
    // all three cleared.
    rtc->Reserved11();
    EXPECT_EQ(GetRtcInstance(), rtc);
    RtcEngineControl::ClearCalls();

    ReleaseRtcInstance();
    // Release stops loopback, remote views and preview, detaches the wrapper from the engine, then
    // destroys the engine.
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("stopSystemAudioLoopback()", "stopAllRemoteView()", "stopLocalPreview()",
                            "removeCallback(true)", "destroyTRTCShareInstance()"));
    ReleaseRtcInstance(); // nothing left to release

    RtcEngineControl::ClearCalls();
    // Getting an instance after release creates a new one: it fetches the engine again, attaches
    // to it and takes the device manager.
    rtc = GetRtcInstance();
    ASSERT_NE(rtc, nullptr);
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("getTRTCShareInstance()", "addCallback(true)", "getDeviceManager()"));
    EXPECT_FALSE(rtc->IsInRoom());
    EXPECT_FALSE(rtc->IsLocalPreviewStarted());
    EXPECT_FALSE(rtc->IsLocalMirror());
    EXPECT_FALSE(rtc->Reserved11());
    // The new instance has no callback until one is set.
    rtc->SetCallback(&callback);
    EnterRoom(Param());
    // The default Param() still enters with the anchor role.
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("enterRoom("), ElementsAre(::testing::HasSubstr("role=20")));
}

TEST_F(RtcRoomTest, CallersAskingAtOnceShareOneWrapper) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100;
    // Stops after the first failing round.
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        // Each round starts with no instance, so all threads race to create one.
        ReleaseRtcInstance();
        RtcEngineControl::ClearCalls();
        // Countdown barrier: each thread decrements the counter, then spins until every thread has
        // arrived, so the eight GetRtcInstance calls start together.
        std::atomic<int> arriving{kThreads};
        std::vector<IYqRtc *> got(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&arriving, &got, i] {
                // All ask together, once every thread is running.
                arriving.fetch_sub(1);
                while (arriving.load() > 0) {
                    std::this_thread::yield();
                }
                got[i] = GetRtcInstance();
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        // The instance left after all threads finished. Every thread must hold this one, and the
        // engine must have been fetched exactly once.
        IYqRtc *const live = PeekRtcInstance();
        ASSERT_NE(live, nullptr) << "round " << round;
        EXPECT_THAT(got, ::testing::Each(live)) << "round " << round;
        EXPECT_EQ(RtcEngineControl::CallsStartingWith("getTRTCShareInstance").size(), 1u) << "round " << round;
    }
}

TEST_F(RtcRoomTest, QualityLevelSelectsTheEncoderResolution) {
    // Pairs of quality level and expected resolution. Levels 0 to 3 map to 108, 110, 112 and 114,
    // and an out-of-range level such as 5 or -1 falls back to 112.
    const std::pair<int, int> cases[] = {{0, 108}, {1, 110}, {2, 112}, {3, 114}, {5, 112}, {-1, 112}};
    for (const auto &c : cases) {
        RtcEngineControl::ClearCalls();
        // Bitrate 900 and fps 20 pass through. SetVideoQuality fixes resMode 0, minimum bitrate 0
        // and no resolution adjustment.
        rtc->SetVideoQuality(900, 20, c.first);
        EXPECT_THAT(
            RtcEngineControl::Calls(),
            ElementsAre("setVideoEncoderParam(videoResolution=" + std::to_string(c.second) +
                        ", resMode=0, videoFps=20, videoBitrate=900, minVideoBitrate=0, enableAdjustRes=false)"))
            << "level " << c.first;
    }
    RtcEngineControl::ClearCalls();
    RtcVideoEncoderParam param;
    param.resolution = 114;
    param.resolutionMode = 1;
    param.fps = 25;
    param.bitrate = 1800;
    param.minBitrate = 600;
    param.enableAdjustRes = true;
    // Every field is passed to the engine unchanged.
    rtc->SetVideoEncoderParam(param);
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("setVideoEncoderParam(videoResolution=114, resMode=1, videoFps=25, videoBitrate=1800, "
                            "minVideoBitrate=600, enableAdjustRes=true)"));
}

TEST_F(RtcRoomTest, LocalPreviewAndMirrorFlags) {
    // Each call returns the previous state. The first start returns false and starts the preview;
    // the second returns true and makes no engine call. Stop and SetLocalMirror follow the same
    // rule.
    EXPECT_FALSE(rtc->StartLocalPreview());
    EXPECT_TRUE(rtc->StartLocalPreview());
    EXPECT_TRUE(rtc->IsLocalPreviewStarted());
    EXPECT_TRUE(rtc->StopLocalPreview());
    EXPECT_FALSE(rtc->StopLocalPreview());
    EXPECT_FALSE(rtc->SetLocalMirror(true));
    EXPECT_TRUE(rtc->SetLocalMirror(false));
    // Each mirror change sets both the local render parameters and the encoder mirror.
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("startLocalPreview(null)", "stopLocalPreview()",
                            "setLocalRenderParams(rotation=0, fillMode=1, mirrorType=1)", "setVideoEncoderMirror(true)",
                            "setLocalRenderParams(rotation=0, fillMode=1, mirrorType=2)",
                            "setVideoEncoderMirror(false)"));
}

TEST_F(RtcRoomTest, ScreenCaptureRunsOnceAndItsFlagOutlivesASystemStop) {
    RtcEngineControl::SetScreenSize(48, 32);
    // Pause and resume before any start return false and make no engine call.
    EXPECT_FALSE(rtc->PauseScreenCapture());
    EXPECT_FALSE(rtc->ResumeScreenCapture());
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());

    // Start returns the previous flag, and only the first start reaches the engine.
    EXPECT_FALSE(rtc->StartScreenCapture(nullptr));
    EXPECT_TRUE(rtc->StartScreenCapture(nullptr));
    EXPECT_THAT(RtcEngineControl::CallsStartingWith("startScreenCapture"),
                ElementsAre("startScreenCapture(null, 2, false)"));
    ASSERT_TRUE(callback.WaitFor("CallBackScreenCaptureStarted()"));

    // Screen frames reach the render callback once the local render receiver is set.
    rtc->EnterRoom(Param());
    // Stream type 2 with an empty id carries the screen frames, at the size set above and four
    // bytes per pixel.
    ASSERT_TRUE(callback.WaitForFrames("", 2, 3));
    const auto frame = callback.LastFrame("", 2);
    EXPECT_EQ(frame.format, 3);
    EXPECT_EQ(frame.width, 48u);
    EXPECT_EQ(frame.height, 32u);
    EXPECT_EQ(frame.length, 48u * 32u * 4u);

    // Pause and resume each produce exactly one event.
    rtc->PauseScreenCapture();
    rtc->ResumeScreenCapture();
    ASSERT_TRUE(callback.WaitFor("CallBackScreenCaptureResumed(0)"));
    EXPECT_EQ(callback.EventsStartingWith("CallBackScreenCapturePaused(0)").size(), 1u);

    // The engine ends the capture on its own with reason 1, and the wrapper's flag stays set.
    RtcEngineControl::EndScreenCapture(1);
    ASSERT_TRUE(callback.WaitFor("CallBackScreenCaptureStopped(1)"));
    EXPECT_TRUE(rtc->StartScreenCapture(nullptr)) << "the flag stays set after the engine stopped";
    // Only an explicit stop clears the flag, so the next start returns false again.
    EXPECT_TRUE(rtc->StopScreenCapture());
    EXPECT_FALSE(rtc->StartScreenCapture(nullptr));
}

TEST_F(RtcRoomTest, ScreenSourcesAndTargetPassThroughField_by_field) {
    ITRTCScreenCaptureSourceList *sources = rtc->GetScreenCaptureSources({160, 90}, {32, 32});
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->getCount(), 2u);
    // Takes the second of the two sources.
    const TRTCScreenCaptureSourceInfo window = sources->getSourceInfo(1);

    RtcScreenCaptureSourceInfo source;
    source.type = window.type;
    source.sourceId = window.sourceId;
    source.sourceName = window.sourceName;
    source.thumbBGRA = {window.thumbBGRA.buffer, window.thumbBGRA.length, window.thumbBGRA.width,
                        window.thumbBGRA.height};
    source.iconBGRA = {window.iconBGRA.buffer, window.iconBGRA.length, window.iconBGRA.width, window.iconBGRA.height};
    source.isMinimizeWindow = true;
    RtcScreenCaptureProperty property;
    property.enableCaptureMouse = false;
    property.highLightColor = 0xFF0000;
    property.highLightWidth = 3;
    property.enableCaptureChildWindow = true;
    rtc->SelectScreenCaptureTarget(source, {10, 20, 110, 70}, property);
    // The list is released only after the selection, which uses fields taken from it.
    sources->release();

    // Thumbnail length is 160 * 90 * 4 = 57600 and icon length 32 * 32 * 4 = 4096 bytes. 0xFF0000
    // is recorded as 16711680. highLight, highPerformance and isMainScreen are not set here, yet
    // they appear in the record.
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("getScreenCaptureSources(thumbnail=160x90, icon=32x32)",
                            "selectScreenCaptureTarget(type=0, sourceId=view, sourceName=Course Slides, "
                            "thumb=160x90/57600, icon=32x32/4096, isMinimizeWindow=true, isMainScreen=false, "
                            "rect=10,20,110,70, captureMouse=false, highLight=true, highPerformance=true, "
                            "highLightColor=16711680, highLightWidth=3, captureChildWindow=true)"));
}

TEST_F(RtcRoomTest, NullArgumentsNeverReachTheEngine) {
    // Null ids and paths stop before the engine. Calls that return a value give -1 or an empty
    // string; the others return silently.
    EXPECT_EQ(rtc->SetRemoteVideoRenderCallback(nullptr, 3, 1), -1);
    EXPECT_EQ(rtc->SetCurrentDevice(DEVICE_TYPE_CAMERA, nullptr), -1);
    EXPECT_STREQ(rtc->CallExperimentalAPI(nullptr), "");
    rtc->StartRemoteView(nullptr, 0, nullptr);
    rtc->StopRemoteView(nullptr, 0);
    rtc->MuteRemoteAudio(nullptr, true);
    rtc->SetLogDirPath(nullptr);
    rtc->StartSpeakerTest(nullptr);
    // An empty speaker-test path is handled like null.
    rtc->StartSpeakerTest("");
    rtc->StartCameraTest(nullptr);
    rtc->StartSpeedTestLegacy(1400, nullptr, "sig");
    rtc->StartSpeedTestLegacy(1400, "user", nullptr);
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());

    // The same kinds of calls with real arguments pass straight through, in order.
    rtc->SetLogDirPath("/tmp/liteav");
    rtc->StartRemoteView("t2", 2, nullptr);
    rtc->StopRemoteView("t2", 2);
    rtc->MuteRemoteAudio("t2", false);
    EXPECT_THAT(RtcEngineControl::Calls(), ElementsAre("setLogDirPath(/tmp/liteav)", "startRemoteView(t2, 2, null)",
                                                       "stopRemoteView(t2, 2)", "muteRemoteAudio(t2, false)"));
}

TEST_F(RtcRoomTest, RemoteRenderCallbackNeedsARegisteredCallback) {
    rtc->RemoveCallback(&callback);
    // Without a registered callback, the remote render callback is refused with -1 and never set
    // on the engine.
    EXPECT_EQ(rtc->SetRemoteVideoRenderCallback("t2", 3, 1), -1);
    EXPECT_THAT(RtcEngineControl::Calls(), IsEmpty());
    rtc->SetCallback(&callback);
    EXPECT_EQ(rtc->SetRemoteVideoRenderCallback("t2", 3, 1), 0);
    EXPECT_THAT(RtcEngineControl::Calls(), ElementsAre("setRemoteVideoRenderCallback(t2, 3, 1, true)"));
}

TEST_F(RtcRoomTest, SpeedTestResultsKeepTheEnginesSuccessFlag) {
    RtcSpeedTestParam param;
    param.sdkAppId = 1400123;
    param.userId = "teacher-1";
    param.userSig = "sig-1";
    param.expectedUpBandwidth = 1000;
    param.expectedDownBandwidth = 2000;
    param.scene = 1;
    // The speed-test parameters are passed field by field to startSpeedTest.
    EXPECT_EQ(rtc->StartSpeedTest(param), 0);
    EXPECT_THAT(RtcEngineControl::Calls(),
                ElementsAre("startSpeedTest(sdkAppId=1400123, userId=teacher-1, userSig=sig-1, "
                            "expectedUpBandwidth=1000, expectedDownBandwidth=2000, scene=1)"));
    // Two servers, then the overall result.
    ASSERT_TRUE(callback.WaitFor("CallBackSpeedTest(", 3));
    // Every result carries the engine's success flag true and an empty error text.
    EXPECT_THAT(callback.EventsStartingWith("CallBackSpeedTest("),
                ::testing::Each("CallBackSpeedTest(true, , 127.0.0.1, 2, 0.01, 0.02, 35, 2000, 5000, 3, 4)"));

    callback.Clear();
    // With a different required signature, the legacy call's results arrive with false and the
    // engine's error text.
    RtcEngineControl::SetRequiredUserSig("other");
    rtc->StartSpeedTestLegacy(1400123, "teacher-1", "sig-1");
    ASSERT_TRUE(callback.WaitFor("CallBackSpeedTest(", 2));
    EXPECT_THAT(callback.EventsStartingWith("CallBackSpeedTest("),
                ::testing::Each(::testing::StartsWith("CallBackSpeedTest(false, invalid user signature, 127.0.0.1")));

    param.userSig.clear();
    // An empty signature makes the engine refuse, and its -1 is returned unchanged.
    EXPECT_EQ(rtc->StartSpeedTest(param), -1) << "the engine's refusal is passed through";
    rtc->StopSpeedTest();
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("stopSpeedTest()").size(), 1u);
}

} // namespace
