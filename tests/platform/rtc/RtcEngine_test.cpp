// Our RTC engine on its own: asynchronous events on its thread, delayed and
// failing room entry, steady test-pattern frames, scripted remote users,
// devices and periodic reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ITRTCCloud.h"
#include "RtcEngineControl.h"

using ::testing::ElementsAre;

namespace {

using Clock = std::chrono::steady_clock;

// Records events as text, with the thread they came on; frames separately.
class Receiver : public ITRTCCloudCallback, public ITRTCVideoRenderCallback {
public:
    // Returns a copy taken under the lock, so a test can scan the events while the engine thread
    // keeps appending.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Counts the events that start with prefix, and waits until count is reached or the timeout
    // passes. The predicate is re-checked on every notify. For example, WaitFor("onExitRoom(9)",
    // 10) needs ten such events. A timeout returns false, so a wrapping ASSERT_TRUE fails instead
    // of hanging.
    bool WaitFor(const std::string &prefix, size_t count = 1, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(), [&](const std::string &e) {
                       return e.compare(0, prefix.size(), prefix) == 0;
                   })) >= count;
        });
    }
    // A frame's bytes are copied together with its arrival time, so tests can check content and
    // rate after the fact.
    struct Frame {
        std::string userId;
        int streamType;
        std::vector<uint8_t> data;
        uint32_t width;
        uint32_t height;
        Clock::time_point at;
    };
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    // Frames from the local camera carry an empty userId, so FrameCount("") counts camera frames.
    size_t FrameCount(const std::string &userId) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(
            std::count_if(m_frames.begin(), m_frames.end(), [&](const Frame &f) { return f.userId == userId; }));
    }
    // Works like WaitFor, but counts frames for one user instead of events.
    bool WaitForFrames(const std::string &userId, size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return static_cast<size_t>(std::count_if(m_frames.begin(), m_frames.end(),
                                                     [&](const Frame &f) { return f.userId == userId; })) >= count;
        });
    }
    // Written under m_mutex in onEnterRoom. A test reads it only after WaitFor has returned, and
    // WaitFor takes the same mutex.
    std::thread::id enterThread;

    void onError(int code, const char *msg, void *) override {
        Add("onError(" + std::to_string(code) + ", " + msg + ")");
    }
    void onWarning(int, const char *, void *) override {}
    // A positive result gets a '+' sign, so the prefix "onEnterRoom(+" picks out successes, whose
    // number the tests read as elapsed milliseconds. A result of zero or below is written bare, as
    // the failure codes are.
    void onEnterRoom(int result) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            enterThread = std::this_thread::get_id();
        }
        Add(result > 0 ? "onEnterRoom(+" + std::to_string(result) + ")"
                       : "onEnterRoom(" + std::to_string(result) + ")");
    }
    void onExitRoom(int reason) override { Add("onExitRoom(" + std::to_string(reason) + ")"); }
    void onSwitchRole(int, const char *) override {}
    void onRemoteUserEnterRoom(const char *userId) override {
        Add(std::string("onRemoteUserEnterRoom(") + userId + ")");
    }
    void onRemoteUserLeaveRoom(const char *userId, int reason) override {
        Add(std::string("onRemoteUserLeaveRoom(") + userId + ", " + std::to_string(reason) + ")");
    }
    void onUserVideoAvailable(const char *userId, bool available) override {
        Add(std::string("onUserVideoAvailable(") + userId + ", " + (available ? "true" : "false") + ")");
    }
    void onUserSubStreamAvailable(const char *, bool) override {}
    void onUserAudioAvailable(const char *userId, bool available) override {
        Add(std::string("onUserAudioAvailable(") + userId + ", " + (available ? "true" : "false") + ")");
    }
    void onFirstVideoFrame(const char *userId, TRTCVideoStreamType type, int w, int h) override {
        Add(std::string("onFirstVideoFrame(") + userId + ", " + std::to_string(type) + ", " + std::to_string(w) + "x" +
            std::to_string(h) + ")");
    }
    void onFirstAudioFrame(const char *) override {}
    void onSendFirstLocalVideoFrame(TRTCVideoStreamType) override {}
    void onSendFirstLocalAudioFrame() override {}
    // A null userId prints as "null". The local user's quality at 4 with no remote entries reads
    // "onNetworkQuality(null, 4, 0)".
    void onNetworkQuality(TRTCQualityInfo local, TRTCQualityInfo *, uint32_t count) override {
        Add("onNetworkQuality(" + std::string(local.userId ? local.userId : "null") + ", " +
            std::to_string(local.quality) + ", " + std::to_string(count) + ")");
    }
    // Each report becomes two events: the entry counts, then a "figures" line. For example, CPU
    // 7/130 with two local entries and one remote entry reads "figures(7/130 0:0/15 2:800/0 |
    // t9:300)".
    void onStatistics(const TRTCStatistics &s) override {
        Add("onStatistics(" + std::to_string(s.localStatisticsArraySize) + ", " +
            std::to_string(s.remoteStatisticsArraySize) + ")");
        // The figures as "figures(app/system local... | remote...)".
        std::string text = "figures(" + std::to_string(s.appCpu) + "/" + std::to_string(s.systemCpu);
        for (uint32_t i = 0; i < s.localStatisticsArraySize; ++i) {
            const TRTCLocalStatistics &e = s.localStatisticsArray[i];
            text += " " + std::to_string(e.streamType) + ":" + std::to_string(e.videoBitrate) + "/" +
                    std::to_string(e.audioBitrate);
        }
        text += " |";
        for (uint32_t i = 0; i < s.remoteStatisticsArraySize; ++i) {
            const TRTCRemoteStatistics &e = s.remoteStatisticsArray[i];
            text += " " + std::string(e.userId) + ":" + std::to_string(e.videoBitrate);
        }
        Add(text + ")");
    }
    void onSpeedTest(const TRTCSpeedTestResult &, uint32_t, uint32_t) override {}
    void onSpeedTestResult(const TRTCSpeedTestResult &) override {}
    void onConnectionLost() override {}
    void onTryToReconnect() override {}
    void onConnectionRecovery() override {}
    void onCameraDidReady() override {}
    void onMicDidReady() override {}
    // The local user has an empty id, so a volume of 40 reads "onUserVoiceVolume(=40 total=40)".
    void onUserVoiceVolume(TRTCVolumeInfo *v, uint32_t count, uint32_t total) override {
        std::string text = "onUserVoiceVolume(";
        for (uint32_t i = 0; i < count; ++i) {
            text += std::string(v[i].userId) + "=" + std::to_string(v[i].volume) + " ";
        }
        Add(text + "total=" + std::to_string(total) + ")");
    }
    void onDeviceChange(const char *id, TXMediaDeviceType type, TXMediaDeviceState state) override {
        Add(std::string("onDeviceChange(") + id + ", " + std::to_string(type) + ", " + std::to_string(state) + ")");
    }
    void onAudioDeviceCaptureVolumeChanged(uint32_t volume, bool) override {
        Add("onAudioDeviceCaptureVolumeChanged(" + std::to_string(volume) + ")");
    }
    void onAudioDevicePlayoutVolumeChanged(uint32_t, bool) override {}
    void onTestMicVolume(uint32_t) override {}
    void onTestSpeakerVolume(uint32_t) override {}
    void onScreenCaptureStarted() override { Add("onScreenCaptureStarted()"); }
    void onScreenCapturePaused(int reason) override { Add("onScreenCapturePaused(" + std::to_string(reason) + ")"); }
    void onScreenCaptureResumed(int reason) override { Add("onScreenCaptureResumed(" + std::to_string(reason) + ")"); }
    void onScreenCaptureStopped(int reason) override { Add("onScreenCaptureStopped(" + std::to_string(reason) + ")"); }

    // The pixels are copied out of frame while the lock is held. The record therefore does not
    // depend on the engine's buffer once the call returns, and waiters on frames wake through the
    // same condition variable as waiters on events.
    void onRenderVideoFrame(const char *userId, TRTCVideoStreamType type, TRTCVideoFrame *frame) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back({userId, type, std::vector<uint8_t>(frame->data, frame->data + frame->length), frame->width,
                            frame->height, Clock::now()});
        m_changed.notify_all();
    }

private:
    // Every recorded callback goes through here. notify_all after the push wakes every WaitFor and
    // WaitForFrames, so each can re-check its own prefix or user.
    void Add(std::string event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    // One mutex guards m_events, m_frames and enterThread, and one condition variable serves both
    // kinds of waiter.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<Frame> m_frames;
};

class RtcEngineTest : public ::testing::Test {
protected:
    // Reset comes first so injected failures, users and intervals from an earlier test do not
    // carry over. A 20ms entry delay and 10ms frames keep the tests fast. An 8x4 manual camera
    // keeps frames small; in I420 that is 8 * 4 * 1.5 = 48 bytes.
    void SetUp() override {
        RtcEngineControl::Reset();
        RtcEngineControl::SetEnterRoomDelay(20);
        RtcEngineControl::SetFrameInterval(10);
        cloud = getTRTCShareInstance();
        cloud->addCallback(&receiver);
        TXCameraCaptureParam small;
        small.mode = TXCameraCaptureManual;
        small.width = 8;
        small.height = 4;
        cloud->getDeviceManager()->setCameraCapturerParam(small);
    }
    // The receiver is removed before the shared instance is destroyed, so no late event reaches a
    // fixture that is being torn down.
    void TearDown() override {
        cloud->removeCallback(&receiver);
        destroyTRTCShareInstance();
    }
    // The default signature "sig" matches the one required in the failure test, so only the
    // changed field makes entry fail.
    static TRTCParams Params(const char *sig = "sig") {
        TRTCParams params;
        params.sdkAppId = 1400;
        params.userId = "me";
        params.userSig = sig;
        params.roomId = 77;
        return params;
    }
    // An ASSERT inside a helper returns only from the helper, so a test that calls Enter goes on
    // running after a failed entry.
    void Enter() {
        const TRTCParams params = Params();
        cloud->enterRoom(params, TRTCAppSceneLIVE);
        ASSERT_TRUE(receiver.WaitFor("onEnterRoom(+"));
    }

    ITRTCCloud *cloud = nullptr;
    Receiver receiver;
};

TEST_F(RtcEngineTest, EntryAnswersLaterOnTheEngineThreadWithTheElapsedTime) {
    RtcEngineControl::SetEnterRoomDelay(200);
    const auto start = Clock::now();
    cloud->enterRoom(Params(), TRTCAppSceneLIVE);
    // This checks immediately after the call returns, long before the 200ms delay is up.
    EXPECT_TRUE(receiver.Events().empty()) << "nothing is reported from inside the call";
    ASSERT_TRUE(receiver.WaitFor("onEnterRoom(+"));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const std::string event = receiver.Events().back();
    // The number after "+" is the elapsed time the engine reports, in milliseconds.
    const int elapsed = std::stoi(event.substr(std::string("onEnterRoom(+").size()));
    EXPECT_GE(elapsed, 200);
    // The reported time must be at least the delay and no more than the wall time the test itself
    // measured.
    EXPECT_LE(elapsed, waited);
    // The answer must come on a thread other than the caller's.
    EXPECT_NE(receiver.enterThread, std::this_thread::get_id());
    EXPECT_TRUE(RtcEngineControl::IsInRoom());
}

TEST_F(RtcEngineTest, EntryFailuresAreInjectedOrFollowFromTheParameters) {
    struct Case {
        std::function<void(TRTCParams &)> change;
        int code;
    };
    // Each change is applied to fresh default params. The last row changes no parameter and
    // injects the failure instead.
    const Case cases[] = {
        {[](TRTCParams &p) { p.sdkAppId = 0; }, ERR_SDK_APPID_INVALID},
        {[](TRTCParams &p) { p.userSig = ""; }, ERR_USER_SIG_INVALID},
        {[](TRTCParams &p) { p.userSig = "forged"; }, ERR_USER_SIG_INVALID},
        {[](TRTCParams &p) { p.roomId = 0; }, ERR_ROOM_ID_INVALID},
        {[](TRTCParams &p) { p.userId = nullptr; }, ERR_USER_ID_INVALID},
        {[](TRTCParams &) { RtcEngineControl::SetEnterRoomFailure(ERR_ROOM_ENTER_FAIL); }, ERR_ROOM_ENTER_FAIL},
    };
    // With "sig" required, an empty signature and "forged" both fail as invalid.
    RtcEngineControl::SetRequiredUserSig("sig");
    for (const auto &c : cases) {
        TRTCParams params = Params();
        c.change(params);
        cloud->enterRoom(params, TRTCAppSceneLIVE);
        const std::string code = std::to_string(c.code);
        // A failure answers with its code written bare, with no '+'.
        ASSERT_TRUE(receiver.WaitFor("onEnterRoom(" + code + ")")) << code;
        // Each failure also raises onError with the same code and a fixed message.
        EXPECT_THAT(receiver.Events(), ::testing::Contains("onError(" + code + ", enter room failed)"));
        EXPECT_FALSE(RtcEngineControl::IsInRoom());
    }
}

TEST_F(RtcEngineTest, ExitBeforeTheResultCancelsTheEntry) {
    RtcEngineControl::SetEnterRoomDelay(100);
    cloud->enterRoom(Params(), TRTCAppSceneLIVE);
    cloud->exitRoom();
    ASSERT_TRUE(receiver.WaitFor("onExitRoom(0)"));
    // A later entry that fails answers after the cancelled one would have:
    // only its result arrives.
    RtcEngineControl::SetEnterRoomDelay(150);
    RtcEngineControl::SetEnterRoomFailure(ERR_ROOM_ENTER_FAIL);
    cloud->enterRoom(Params(), TRTCAppSceneLIVE);
    ASSERT_TRUE(receiver.WaitFor("onEnterRoom(-3301)"));
    EXPECT_THAT(receiver.Events(), ::testing::Not(::testing::Contains(::testing::StartsWith("onEnterRoom(+"))));
}

TEST_F(RtcEngineTest, CameraFramesAreTheTestPatternAtASteadyRate) {
    // The interval is 20ms. The rate check further down allows a median gap of 10 to 200ms around
    // it.
    RtcEngineControl::SetFrameInterval(20);
    cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_I420, TRTCVideoBufferType_Buffer, &receiver);
    cloud->startLocalPreview(nullptr);
    // Camera frames carry an empty userId.
    ASSERT_TRUE(receiver.WaitForFrames("", 8));
    cloud->stopLocalPreview();
    const auto frames = receiver.Frames();
    // The expected buffer is sized from the same 8x4 camera setting made in SetUp.
    std::vector<uint8_t> expected(RtcEngineFrameSize(TRTCVideoPixelFormat_I420, 8, 4));
    for (size_t n = 0; n < 4; ++n) {
        // Frame n must equal the pattern generated for index n, so the frames start at index 0
        // with none skipped.
        RtcEngineFillTestPattern(TRTCVideoPixelFormat_I420, 8, 4, n, 1, expected.data());
        EXPECT_EQ(frames[n].data, expected) << "frame " << n;
        EXPECT_EQ(frames[n].width, 8u);
    }
    // Consecutive frames differ, so the pattern changes from frame to frame.
    EXPECT_NE(frames[0].data, frames[1].data);
    std::vector<long> gaps;
    for (size_t i = 1; i < frames.size(); ++i) {
        gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(frames[i].at - frames[i - 1].at).count());
    }
    std::sort(gaps.begin(), gaps.end());
    // With 8 or more frames there are at least 7 gaps, and the median at index gaps.size() / 2
    // ignores a single late wake-up.
    const long median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 10);
    EXPECT_LE(median, 200);
    // The first local frame is reported with an empty user, stream type 0 and the camera's 8x4
    // size.
    EXPECT_THAT(receiver.Events(), ::testing::Contains("onFirstVideoFrame(, 0, 8x4)"));
}

TEST_F(RtcEngineTest, ScriptedRemoteUserStreamsWhileViewed) {
    Enter();
    RtcEngineControl::AddRemoteUser("t2");
    // Video for t2 on stream 0 at 6x4, the size the first-frame event below must report.
    RtcEngineControl::SetRemoteVideo("t2", 0, true, 6, 4);
    RtcEngineControl::SetRemoteAudio("t2", true);
    // The user may also be announced by the entry itself, in one burst with
    // its streams: wait for each event rather than for the last one posted.
    ASSERT_TRUE(receiver.WaitFor("onUserAudioAvailable(t2, true)"));
    ASSERT_TRUE(receiver.WaitFor("onUserVideoAvailable(t2, true)"));
    EXPECT_THAT(receiver.Events(), ::testing::Contains("onRemoteUserEnterRoom(t2)"));

    cloud->setRemoteVideoRenderCallback("t2", TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, &receiver);
    cloud->startRemoteView("t2", TRTCVideoStreamTypeBig, nullptr);
    ASSERT_TRUE(receiver.WaitForFrames("t2", 3));
    // BGRA32 uses four bytes per pixel: 6 * 4 * 4 = 96.
    EXPECT_EQ(receiver.Frames().back().data.size(), 6u * 4u * 4u);
    ASSERT_TRUE(receiver.WaitFor("onFirstVideoFrame(t2, 0, 6x4)"));

    // Once the view stops, at most the frame under way still arrives; the
    // local camera serves as the clock.
    cloud->stopRemoteView("t2", TRTCVideoStreamTypeBig);
    // This is counted right after the stop, so the check below allows one frame already on its
    // way.
    const size_t atStop = receiver.FrameCount("t2");
    cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, &receiver);
    cloud->startLocalPreview(nullptr);
    ASSERT_TRUE(receiver.WaitForFrames("", 5));
    // Five camera frames pass before this count, so a remote stream still running would exceed the
    // allowance.
    EXPECT_LE(receiver.FrameCount("t2"), atStop + 1);

    // The reason 0 given here must come back in the leave event.
    RtcEngineControl::RemoveRemoteUser("t2", 0);
    ASSERT_TRUE(receiver.WaitFor("onRemoteUserLeaveRoom(t2, 0)"));
}

// The volatile counter keeps the compiler from removing the empty loop, so steps * 20 rounds of
// spinning really take time.
void Stagger(int steps) {
    for (volatile int spin = 0; spin < steps * 20; spin = spin + 1) {
    }
}

// A view started while the user's stream comes up on another thread (the
// program starts views from its own queue when a user enters): whichever
// order the two land in, the stream pumps.
TEST_F(RtcEngineTest, ViewStartedWhileTheStreamComesUpPumps) {
    Enter();
    // Every round uses a new user, so frames from earlier rounds cannot satisfy the wait.
    for (int round = 0; round < 200; ++round) {
        const std::string user = "r" + std::to_string(round);
        RtcEngineControl::AddRemoteUser(user);
        cloud->setRemoteVideoRenderCallback(user.c_str(), TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer,
                                            &receiver);
        // Both calls leave together, one or the other staggered a little more
        // each round, to sweep across the window where they overlap.
        std::atomic<bool> go{false};
        // The viewer spins on go, so both threads start work at nearly the same moment.
        std::thread viewer([&] {
            while (!go.load()) {
            }
            // Even rounds delay the view and odd rounds delay the stream, by round * 20 spins.
            // Round 6, for example, delays the view by 120 spins.
            Stagger(round % 2 == 0 ? round : 0);
            cloud->startRemoteView(user.c_str(), TRTCVideoStreamTypeBig, nullptr);
        });
        go = true;
        Stagger(round % 2 == 1 ? round : 0);
        RtcEngineControl::SetRemoteVideo(user, 0, true, 4, 2);
        viewer.join();
        // At least one frame must arrive, whichever of the two calls landed first.
        ASSERT_TRUE(receiver.WaitForFrames(user, 1)) << "round " << round;
        // The user is removed so streams from past rounds do not keep pumping.
        RtcEngineControl::RemoveRemoteUser(user, 0);
    }
}

TEST_F(RtcEngineTest, UsersAlreadyInTheRoomAreAnnouncedOnEntry) {
    RtcEngineControl::AddRemoteUser("early");
    RtcEngineControl::SetRemoteAudio("early", true);
    RtcEngineControl::AddRemoteUser("me"); // the own id is never a remote user
    Enter();
    // Audio for a user present before entry is announced only after the entry, so this wait also
    // covers the enter event.
    ASSERT_TRUE(receiver.WaitFor("onUserAudioAvailable(early, true)"));
    const auto events = receiver.Events();
    EXPECT_THAT(events, ::testing::Contains("onRemoteUserEnterRoom(early)"));
    // Own-id check: onRemoteUserEnterRoom(me) must never appear, even though "me" was added above.
    EXPECT_THAT(events, ::testing::Not(::testing::Contains("onRemoteUserEnterRoom(me)")));
}

TEST_F(RtcEngineTest, QualityStatisticsAndVoiceVolumesTickInTheRoom) {
    RtcEngineControl::SetStatisticsInterval(30);
    // Bad quality shows as 4 in the quality event.
    RtcEngineControl::SetNetworkQuality(TRTCQuality_Bad);
    // An empty id names the local user.
    RtcEngineControl::SetVoiceVolume("", 40);
    cloud->startLocalAudio(TRTCAudioQualityDefault);
    cloud->enableAudioVolumeEvaluation(30, true);
    Enter();
    // Asking for two of each proves these reports repeat, not that each arrives once.
    ASSERT_TRUE(receiver.WaitFor("onNetworkQuality(null, 4, 0)", 2));
    ASSERT_TRUE(receiver.WaitFor("onStatistics(1, 0)", 2));
    ASSERT_TRUE(receiver.WaitFor("onUserVoiceVolume(=40 total=40)", 2));
    cloud->setAudioCaptureVolume(50);
    // The capture volume scales the reported level: 40 * 50 / 100 = 20.
    ASSERT_TRUE(receiver.WaitFor("onUserVoiceVolume(=20 total=20)"));
    EXPECT_EQ(RtcEngineControl::AudioCaptureVolume(), 50);
}

TEST_F(RtcEngineTest, ScriptedQualityAndStatisticsAreStepsWhoseLastRepeats) {
    RtcEngineControl::SetStatisticsInterval(600000); // only the ticks asked for
    // The first tick reports 2; every later tick repeats the last step, 6.
    RtcEngineControl::SetNetworkQualitySequence({2, 6});
    // The first step has two local entries and the second has one. From the third tick on, the
    // second step repeats.
    RtcEngineControl::SetLocalStatistics({{{"", 0, 0, 15}, {"", 2, 800, 0}}, {{"", 0, 550, 48}}});
    RtcEngineControl::SetRemoteStatistics({{{"t9", 0, 300, 0}}});
    // App and system CPU, which show as 7/130 at the head of every figures line.
    RtcEngineControl::SetCpu(7, 130);
    // Outside a room a tick is refused and produces no events.
    EXPECT_FALSE(RtcEngineControl::TickStatistics()) << "no ticks outside a room";
    Enter();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RtcEngineControl::TickStatistics());
    }
    std::vector<std::string> seen;
    for (const std::string &event : receiver.Events()) {
        // rfind with position 0 only matches at the start, so this acts as a starts-with test.
        if (event.rfind("onNetworkQuality", 0) == 0 || event.rfind("figures", 0) == 0) {
            seen.push_back(event);
        }
    }
    // Tick 1 reports quality 2 with the first local step. Ticks 2 and 3 both report quality 6 with
    // the second local step. The single remote step shows on every tick.
    EXPECT_EQ(seen, (std::vector<std::string>{"onNetworkQuality(null, 2, 0)", "figures(7/130 0:0/15 2:800/0 | t9:300)",
                                              "onNetworkQuality(null, 6, 0)", "figures(7/130 0:550/48 | t9:300)",
                                              "onNetworkQuality(null, 6, 0)", "figures(7/130 0:550/48 | t9:300)"}));
}

TEST_F(RtcEngineTest, StalledCameraAndSystemScreenPausesAndRemoteSizeChanges) {
    Enter();
    cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, &receiver);
    cloud->startLocalPreview(nullptr);
    ASSERT_TRUE(receiver.WaitForFrames("", 2));
    // From here the camera produces no frames until the stall is lifted.
    RtcEngineControl::StallLocalVideo(true);
    // The remote stream is the clock: while it runs, the camera stays quiet.
    RtcEngineControl::AddRemoteUser("t3");
    RtcEngineControl::SetRemoteVideo("t3", 0, true, 6, 4);
    cloud->setRemoteVideoRenderCallback("t3", TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, &receiver);
    cloud->startRemoteView("t3", TRTCVideoStreamTypeBig, nullptr);
    ASSERT_TRUE(receiver.WaitForFrames("t3", 2));
    const size_t stalledAt = receiver.FrameCount("");
    ASSERT_TRUE(receiver.WaitForFrames("t3", 8));
    // At most the one camera frame already on its way may arrive while six more remote frames
    // pass.
    EXPECT_LE(receiver.FrameCount(""), stalledAt + 1);
    RtcEngineControl::StallLocalVideo(false);
    // After the stall is lifted, the camera must produce at least three more frames beyond the
    // count at the stall.
    ASSERT_TRUE(receiver.WaitForFrames("", stalledAt + 3));

    // A new size reaches the running remote stream from a later frame on.
    RtcEngineControl::SetRemoteVideo("t3", 0, true, 10, 2);
    // The wait is for three frames beyond the current count, so the check below sees frames made
    // after the size change.
    ASSERT_TRUE(receiver.WaitForFrames("t3", receiver.FrameCount("t3") + 3));
    bool resized = false;
    // Any frame of t3 at 10x2 with 10 * 2 * 4 = 80 bytes counts as proof.
    for (const auto &frame : receiver.Frames()) {
        resized = resized || (frame.userId == "t3" && frame.width == 10 && frame.height == 2 &&
                              frame.data.size() == 10u * 2u * 4u);
    }
    EXPECT_TRUE(resized);

    cloud->startScreenCapture(nullptr, TRTCVideoStreamTypeSub, nullptr);
    ASSERT_TRUE(receiver.WaitFor("onScreenCaptureStarted()"));
    RtcEngineControl::ResumeScreenCaptureBySystem(2); // not paused: nothing
    RtcEngineControl::PauseScreenCaptureBySystem(3);
    ASSERT_TRUE(receiver.WaitFor("onScreenCapturePaused(3)"));
    RtcEngineControl::ResumeScreenCaptureBySystem(2);
    ASSERT_TRUE(receiver.WaitFor("onScreenCaptureResumed(2)"));
    // WaitIdle lets any queued event arrive before counting. Exactly one resume then shows that
    // the resume sent before the pause was dropped.
    EXPECT_TRUE(RtcEngineControl::WaitIdle());
    const auto events = receiver.Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string &e) { return e.rfind("onScreenCaptureResumed", 0) == 0; }),
              1);
    cloud->stopScreenCapture();
}

TEST_F(RtcEngineTest, DevicesChangeAndReportEvents) {
    ITXDeviceManager *devices = cloud->getDeviceManager();
    ITXDeviceCollection *mics = devices->getDevicesList(TXMediaDeviceTypeMic);
    ASSERT_NE(mics, nullptr);
    // The engine lists two microphones.
    ASSERT_EQ(mics->getCount(), 2u);
    EXPECT_STREQ(mics->getDevicePID(1), "mic-1");
    // An index past the end gives an empty string rather than null.
    EXPECT_STREQ(mics->getDeviceName(5), "");
    // Device objects handed out are released by the caller.
    mics->release();
    // An unknown device type gives no list at all.
    EXPECT_EQ(devices->getDevicesList(TXMediaDeviceTypeUnknown), nullptr);

    EXPECT_EQ(devices->setCurrentDevice(TXMediaDeviceTypeMic, "mic-1"), 0);
    ITXDeviceInfo *current = devices->getCurrentDevice(TXMediaDeviceTypeMic);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->getDeviceName(), "USB Microphone");
    current->release();
    EXPECT_EQ(devices->setCurrentDeviceVolume(TXMediaDeviceTypeMic, 120), 0);
    // The requested 120 is stored as 100, and the volume event below reports 100 too.
    EXPECT_EQ(devices->getCurrentDeviceVolume(TXMediaDeviceTypeMic), 100u) << "volumes are 0 to 100";
    ASSERT_TRUE(receiver.WaitFor("onAudioDeviceCaptureVolumeChanged(100)"));
    // Selecting mic-1 also reports a device change for it.
    EXPECT_THAT(receiver.Events(), ::testing::Contains("onDeviceChange(mic-1, 0, 2)"));
}

TEST_F(RtcEngineTest, RemovedReceiverGetsNothingOnceRemoveReturns) {
    Receiver other;
    cloud->addCallback(&other);
    std::atomic<bool> stop{false};
    // The poster floods events until stopped, so removeCallback runs while deliveries are under
    // way.
    std::thread poster([&] {
        while (!stop) {
            RtcEngineControl::PostEvent([](ITRTCCloudCallback &cb) { cb.onExitRoom(9); });
            std::this_thread::yield();
        }
    });
    // Ten deliveries show that events already reach the second receiver before it is removed.
    ASSERT_TRUE(other.WaitFor("onExitRoom(9)", 10));
    cloud->removeCallback(&other);
    const size_t atRemoval = other.Events().size();
    // Ten more events reaching the fixture's receiver show that the flood continued after the
    // removal.
    ASSERT_TRUE(receiver.WaitFor("onExitRoom(9)", atRemoval + 10));
    stop = true;
    poster.join();
    // WaitIdle drains the queue before the final count, so a late delivery would be caught.
    ASSERT_TRUE(RtcEngineControl::WaitIdle());
    EXPECT_EQ(other.Events().size(), atRemoval);
}

} // namespace
