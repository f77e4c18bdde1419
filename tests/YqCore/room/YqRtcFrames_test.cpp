// RTC frames into the real engine: the RTC stand-in's camera, screen and
// remote streams go through the wrapper and the router into the RTC stream
// sources of the room's scene, and the composed canvas is read back. The
// capture watchdogs run on the metric manager's tick with an injected clock.
#include "RoomTestFixture.h"

#include "RtcFrameEngine.h"

#include "LogCapture.h"
#include "SceneTestSupport.h"
#include "SignalLog.h"
#include "YqMetricMgr.h"
#include "YqRtcCallback.h"
#include "YqRtcFrameSizes.h"

#include <QCoreApplication>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace {

using scenetest::Bgra;

constexpr const char *kCamera = "RoomSharedCameraSource";
constexpr const char *kOwnId = "teacher-1";
constexpr uint32_t kCameraSeed = 1;

const testing::Environment *const g_engine = testing::AddGlobalTestEnvironment(new yqtest::FrameEngine());

class YqRtcFramesTest : public yqtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        scenetest::SetRoom(0, 1, true);
        YqObsLogic::GetInstance()->EnterRoom();
        YqPreviewLogic::GetInstance()->InitLogic();
        manager = YqPreviewLogic::GetInstance()->GetSceneManager();
        ASSERT_TRUE(manager);
        RtcEngineControl::SetStatisticsInterval(600000);
        GetRtcInstance()->SetCameraCaptureParam(TXCameraCaptureManual, 960, 1080);
    }
    void TearDown() override {
        RoomTest::TearDown();
        GetRtcInstance()->StopLocalPreview();
        GetRtcInstance()->StopScreenCapture();
        RtcEngineControl::WaitIdle();
        DrainQueues();
        manager.reset();
        scenetest::HeldSources().clear();
        YqObsLogic::GetInstance()->LeaveRoom();
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        for (const char *name : {"metric_local_video", "metric_local_screen_capture"}) {
            YqMetricMgr::getMetric(name)->Reset();
        }
    }

    // Backend and RTC room entered, room state 2: layout tasks run.
    void EnterRoom() {
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        ASSERT_TRUE(yqtest::PumpUntil([] { return RtcEngineControl::IsInRoom(); }, 10000));
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
        ASSERT_EQ(static_cast<int>(Room()->GetRoomState()), 2);
    }

    // A remote teacher on the connect-mic list whose camera we view.
    void AddRemoteTeacher(const std::string &userId, int width, int height, int streamType = 0) {
        YqConnectMicUser onStage;
        onStage.nOnStage = 1;
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{userId, onStage}});
        GetRtcInstance()->SetRemoteVideoRenderCallback(userId.c_str(), TRTCVideoPixelFormat_BGRA32,
                                                       TRTCVideoBufferType_Buffer);
        RtcEngineControl::AddRemoteUser(userId);
        RtcEngineControl::SetRemoteVideo(userId, streamType, true, width, height);
    }

    static bool WaitFrames(const std::string &userId, int streamType, uint64_t count) {
        return yqtest::PumpUntil([&] { return RtcEngineControl::DeliveredFrames(userId, streamType) >= count; },
                                 yqtest::ScaledMs(20000));
    }

    // The size the router recorded for the source.
    static std::pair<long long, long long> RecordedSize(const std::string &name) {
        OBSSourceAutoRelease source = obs_get_source_by_name(name.c_str());
        if (!source) {
            return {-1, -1};
        }
        const YqRtcFrameSizes::Size size = YqRtcFrameSizes::Instance().Get(name);
        return {size.width, size.height};
    }

    // Hands one square BGRA frame of one grey value straight to the router,
    // as the engine's frame thread would.
    static void RouteFrame(const std::string &userId, uint32_t side, uint8_t grey) {
        auto *router = YqBusinessManager::GetInstance()->GetRtcCallback();
        ASSERT_NE(router, nullptr);
        std::vector<uint8_t> pixels(size_t(side) * side * 4, grey);
        TRTCVideoFrame frame;
        frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
        frame.bufferType = TRTCVideoBufferType_Buffer;
        frame.data = reinterpret_cast<char *>(pixels.data());
        frame.length = uint32_t(pixels.size());
        frame.width = frame.height = side;
        router->CallBackRenderVideoFrame(userId.c_str(), 0, &frame);
    }

    // One tick of the metric manager at the given clock time.
    static void TickAt(int64_t seconds) {
        yqtest::MetricNow() = seconds;
        YqMetricMgr::getInstance()->Tick();
    }

    // Number of log lines that posted the named OBS task.
    static size_t PostedTasks(const LogCapture &log, const std::string &name) { return log.Count("]->[" + name + "]"); }

    std::shared_ptr<YqSceneManager> manager;
};

// The frame index whose test pattern the canvas shows in the cell at
// (left, 0) for points of the source; -1 if none of a whole period matches.
int ShownFrame(const scenetest::CanvasReader &canvas, int left, uint32_t seed, bool mirrored, int cellWidth) {
    constexpr int kSpan = 200; // the pattern of a pixel does not depend on the frame size
    const std::vector<std::pair<int, int>> points = {{3, 5}, {50, 17}, {101, 99}, {150, 160}, {199, 199}, {77, 3}};
    std::vector<uint8_t> expected(RtcEngineFrameSize(TRTCVideoPixelFormat_BGRA32, kSpan, kSpan));
    for (int n = 0; n < 128; ++n) { // the pattern repeats after 128 frames
        RtcEngineFillTestPattern(TRTCVideoPixelFormat_BGRA32, kSpan, kSpan, uint64_t(n), seed, expected.data());
        bool all = true;
        for (const auto &[x, y] : points) {
            const Bgra shown = canvas.Pixel(uint32_t(left + (mirrored ? cellWidth - 1 - x : x)), uint32_t(y));
            const uint8_t *px = &expected[size_t(y * kSpan + x) * 4];
            all = all && shown.b == px[0] && shown.g == px[1] && shown.r == px[2];
        }
        if (all) {
            return n;
        }
    }
    return -1;
}

TEST_F(YqRtcFramesTest, LocalCameraAndRemoteTeacherShowInTheCanvasPixelForPixel) {
    scenetest::CanvasReader canvas(1920, 1080);
    RtcEngineControl::SetFrameInterval(250); // a frame stays long enough to be read
    scenetest::MakeCameraSource(kCamera, 1280, 720);
    scenetest::MakeCameraSource("teacher-2", 1280, 720);
    manager->AddCameraSourceToScene(kOwnId, true);
    manager->AddCameraSourceToScene("teacher-2", false);
    EnterRoom();
    AddRemoteTeacher("teacher-2", 960, 1080);

    // The frames' size reaches the router's record; the layout follows it.
    ASSERT_TRUE(yqtest::PumpUntil([&] {
        return RecordedSize(kCamera) == std::make_pair(960LL, 1080LL) &&
               RecordedSize("teacher-2") == std::make_pair(960LL, 1080LL);
    }));
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ(scenetest::ReadItem(kCamera), (scenetest::ItemGeometry{0, 0, 960, 1080}));
    EXPECT_EQ(scenetest::ReadItem("teacher-2"), (scenetest::ItemGeometry{960, 0, 960, 1080}));

    const uint32_t remoteSeed = RtcEngineStreamSeed("teacher-2", 0);
    int local = -1;
    int remote = -1;
    const bool shown = canvas.WaitForFrames([&] {
        local = ShownFrame(canvas, 0, kCameraSeed, false, 960);
        remote = ShownFrame(canvas, 960, remoteSeed, false, 960);
        return local >= 0 && remote >= 0;
    });
    EXPECT_TRUE(shown) << "local " << local << ", remote " << remote << "; canvas (3, 5) " << canvas.Pixel(3, 5)
                       << ", (963, 5) " << canvas.Pixel(963, 5) << ", " << canvas.Rate();
}

TEST_F(YqRtcFramesTest, OnlyASizeChangeLaysOutAndForeignOrReservedFramesPaintNothing) {
    LogCapture log;
    RtcEngineControl::SetFrameInterval(20);
    // The own camera keeps the size its source already has: no task of its own.
    GetRtcInstance()->SetCameraCaptureParam(TXCameraCaptureManual, 1280, 720);
    scenetest::MakeCameraSource("teacher-3", 1280, 720);
    EnterRoom();
    AddRemoteTeacher("teacher-3", 1920, 1080);
    ASSERT_TRUE(WaitFrames("teacher-3", 0, 10));
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(RecordedSize("teacher-3"), std::make_pair(1920LL, 1080LL));
    EXPECT_EQ(PostedTasks(log, "YqRtcCallback::CallBackRenderVideoFrame::UpdateScenesLayout"), 1u) << log.All();
    EXPECT_EQ(log.Count("[TRTC] Update Remote RtcCamera Width = 1920], Height = 1080, user_id = teacher-3"), 1u);
    EXPECT_TRUE(log.Contains("<<< [Shared] [Preview] Update scenes layout"));
    EXPECT_GE(PostedTasks(log, "YqRtcCallback::onFirstVideoFrame::UpdateScenesLayout"), 1u);

    // A new size on the running stream: one more task, then none.
    RtcEngineControl::SetRemoteVideo("teacher-3", 0, true, 640, 360);
    const uint64_t seen = RtcEngineControl::DeliveredFrames("teacher-3", 0);
    ASSERT_TRUE(WaitFrames("teacher-3", 0, seen + 10));
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(RecordedSize("teacher-3"), std::make_pair(640LL, 360LL));
    EXPECT_EQ(PostedTasks(log, "YqRtcCallback::CallBackRenderVideoFrame::UpdateScenesLayout"), 2u);

    // The small stream has no source: its frames are logged with the user id.
    GetRtcInstance()->StartRemoteView("teacher-3", 1, nullptr);
    ASSERT_TRUE(WaitFrames("teacher-3", 1, 3));
    EXPECT_TRUE(log.Contains("TRTC视频数据回调处理异常[OBS渲染源 teacher-3 不存在]"));
    // Local screen frames without a source: silent.
    GetRtcInstance()->StartScreenCapture(nullptr);
    ASSERT_TRUE(WaitFrames("", 2, 3));
    EXPECT_FALSE(log.Contains("[OBS渲染源  不存在]"));

    // A remote id naming one of our own sources, or our own id, paints nothing there.
    const auto cameraBefore = RecordedSize(kCamera);
    for (const std::string &reserved : {std::string(kCamera), std::string("shared_scene")}) {
        GetRtcInstance()->SetRemoteVideoRenderCallback(reserved.c_str(), TRTCVideoPixelFormat_BGRA32,
                                                       TRTCVideoBufferType_Buffer);
        RtcEngineControl::AddRemoteUser(reserved);
        RtcEngineControl::SetRemoteVideo(reserved, 0, true, 320, 180);
        GetRtcInstance()->StartRemoteView(reserved.c_str(), 0, nullptr);
        ASSERT_TRUE(WaitFrames(reserved, 0, 3));
        EXPECT_TRUE(log.Contains("TRTC视频数据回调丢弃[用户 " + reserved + " 与本地源同名]")) << reserved;
    }
    EXPECT_EQ(RecordedSize(kCamera), cameraBefore);
    RouteFrame(kOwnId, 16, 200);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(log.Contains("TRTC视频数据回调丢弃[用户 teacher-1 与本地源同名]"));
}

// Cameras change size on the engine's frame threads while the graphics
// thread renders them with their overlays, the OBS queue and this thread lay
// the scene out, and a new camera of each round is added with its settings;
// for the thread sanitizer too (the name holds "Concurrent"). Each round's
// camera is a new source, whose first size is the one its settings grow on.
TEST_F(YqRtcFramesTest, ConcurrentSizeChangesWhileTheCanvasRendersAndLaysOut) {
    scenetest::CanvasReader canvas(1920, 1080); // the graphics thread draws every frame
    RtcEngineControl::SetFrameInterval(5);
    scenetest::MakeCameraSource(kCamera, 960, 1080);
    manager->AddCameraSourceToScene(kOwnId, true);
    EnterRoom();
    // The last size fills the second cell as it is: any other would be cropped.
    const std::vector<std::pair<int, int>> sizes = {{640, 360}, {1920, 1080}, {320, 240}, {960, 1080}};
    std::string previous;
    for (int round = 0; round < 3; ++round) {
        const std::string user = "teacher-c" + std::to_string(round);
        SCOPED_TRACE(user);
        AddRemoteTeacher(user, 1280, 720); // frames come before the camera's source exists
        ASSERT_EQ(0, YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(user, false));
        if (!previous.empty()) {
            YqPreviewLogic::GetInstance()->RemoveCameraSourceFromSharedScene(previous, false);
            RtcEngineControl::RemoveRemoteUser(previous, 0);
        }
        for (const auto &[width, height] : sizes) {
            RtcEngineControl::SetRemoteVideo(user, 0, true, width, height);
            const uint64_t seen = RtcEngineControl::DeliveredFrames(user, 0);
            ASSERT_TRUE(yqtest::PumpUntil(
                [&] {
                    manager->UpdateSceneItemsLayout(false);
                    return RtcEngineControl::DeliveredFrames(user, 0) >= seen + 3;
                },
                20000));
        }
        ASSERT_TRUE(DrainQueues());
        EXPECT_EQ(RecordedSize(user), std::make_pair(960LL, 1080LL));
        manager->UpdateSceneItemsLayout(false);
        EXPECT_EQ(scenetest::ReadItem(user), (scenetest::ItemGeometry{960, 0, 960, 1080}));
        previous = user;
    }
}

TEST_F(YqRtcFramesTest, ScreenWatchdogReportsEveryFourSecondsWithoutFrames) {
    RtcEngineControl::SetFrameInterval(600000); // one screen frame, then none
    EnterRoom();
    LogCapture log;
    GetRtcInstance()->StartScreenCapture(nullptr);
    ASSERT_TRUE(WaitFrames("", 2, 1));
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the event has been handled
    ASSERT_TRUE(log.Contains("CallBackScreenCaptureStarted"));
    const std::string black = "capture_error_report/local_capture_black";
    TickAt(2000); // takes in the key and the frame
    TickAt(2003);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 0u);
    TickAt(2004);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 1u);
    TickAt(2007);
    TickAt(2008);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 2u);
    ASSERT_TRUE(WaitReport(black, 2));

    // A frame ends it for the next 4 s.
    auto *router = YqBusinessManager::GetInstance()->GetRtcCallback();
    std::vector<uint8_t> pixels(8 * 8 * 4, 9);
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = frame.height = 8;
    router->CallBackRenderVideoFrame("", 2, &frame);
    TickAt(2010);
    TickAt(2013);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 2u);

    // Paused: no watchdog; resumed: again; stopped: gone.
    RtcEngineControl::PauseScreenCaptureBySystem(1);
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the event has been handled
    ASSERT_TRUE(log.Contains("CallBackScreenCapturePaused, reason = 1"));
    TickAt(2030);
    TickAt(2040);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 2u);
    RtcEngineControl::ResumeScreenCaptureBySystem(1);
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the event has been handled
    ASSERT_TRUE(log.Contains("CallBackScreenCaptureResumed, reason = 1"));
    TickAt(2050);
    TickAt(2054);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 3u);
    GetRtcInstance()->StopScreenCapture();
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the event has been handled
    ASSERT_TRUE(log.Contains("CallBackScreenCaptureStopped, reason = 0"));
    TickAt(2060);
    TickAt(2070);
    EXPECT_EQ(log.Count("[TRTC]辅流未收到回调"), 3u);
    ASSERT_TRUE(WaitReport(black, 3));
    Settle();
    EXPECT_EQ(ReportCount(black), 3u);
}

TEST_F(YqRtcFramesTest, StalledCameraGetsThePlaceholderUnlessSwitchedOff) {
    scenetest::CanvasReader canvas(1920, 1080);
    RtcEngineControl::SetFrameInterval(30);
    scenetest::MakeCameraSource(kCamera, 960, 1080);
    manager->AddCameraSourceToScene(kOwnId, true);
    LogCapture log;
    EnterRoom();
    ASSERT_TRUE(WaitFrames("", 0, 3));
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("插入metric_key_local_video->capturing调度"); }));
    EXPECT_EQ(log.Count("插入metric_key_local_video->capturing调度"), 1u) << "armed once per entry";
    TickAt(3000);
    RtcEngineControl::StallLocalVideo(true);
    const Bgra grey{65, 65, 65, 255};
    // A frame still under way when the camera stalled only moves the report on by a tick.
    int64_t now = 3000;
    ASSERT_TRUE(yqtest::PumpUntil(
        [&] {
            TickAt(now += 4);
            return log.Contains("[TRTC]主流未收到回调");
        },
        20000));
    ASSERT_TRUE(WaitReport("camera_error_report/local_camera_invalid"));
    const bool placeholder = canvas.WaitForFrames([&] {
        const Bgra p = canvas.Pixel(480, 540);
        return p.b == grey.b && p.g == grey.g && p.r == grey.r;
    });
    EXPECT_TRUE(placeholder) << canvas.Pixel(480, 540) << ", " << canvas.Rate();

    // Every 4 s while stalled. A late frame of the stalled camera counts as
    // camera life: such a tick is taken again.
    size_t before = log.Count("[TRTC]主流未收到回调");
    uint64_t frames = RtcEngineControl::DeliveredFrames("", 0);
    for (int tries = 0;; ++tries) {
        ASSERT_LT(tries, 5);
        TickAt(now += 4);
        const uint64_t delivered = RtcEngineControl::DeliveredFrames("", 0);
        if (delivered == frames) {
            break;
        }
        frames = delivered;
        before = log.Count("[TRTC]主流未收到回调");
    }
    EXPECT_EQ(log.Count("[TRTC]主流未收到回调"), before + 1);
    // Nothing while the camera is switched off.
    YqMetricMgr::getMetric("metric_local_video")->SetKey("metric_key_camera_switch", "off");
    const size_t switchedOff = log.Count("[TRTC]主流未收到回调");
    for (int i = 0; i < 3; ++i) {
        TickAt(now += 4);
    }
    EXPECT_EQ(log.Count("[TRTC]主流未收到回调"), switchedOff);
    RtcEngineControl::StallLocalVideo(false);
}

// A room left before the camera sent a frame leaves no arming behind: a
// camera frame after the exit, and before the next entry, arms nothing.
TEST_F(YqRtcFramesTest, LeavingBeforeTheFirstCameraFrameLeavesTheWatchdogUnarmed) {
    RtcEngineControl::StallLocalVideo(true);
    EnterRoom();
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the enter-room event has been handled
    ASSERT_TRUE(DrainQueues());
    GetRtcInstance()->ExitRoom();
    ASSERT_TRUE(RtcEngineControl::WaitIdle()); // the exit-room event has been handled
    ASSERT_TRUE(DrainQueues());
    LogCapture log;
    RouteFrame("", 8, 9);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(log.Contains("插入metric_key_local_video->capturing调度")) << log.All();
    RtcEngineControl::StallLocalVideo(false);
}

TEST_F(YqRtcFramesTest, PlaceholderSizeFallsBackOutsideOneTo4096) {
    scenetest::CanvasReader canvas(1920, 1080); // the engine renders, and takes frames in, while read
    RtcEngineControl::SetFrameInterval(30);
    scenetest::MakeCameraSource(kCamera, 960, 1080);
    manager->AddCameraSourceToScene(kOwnId, true);
    LogCapture log;
    EnterRoom();
    ASSERT_TRUE(WaitFrames("", 0, 3));
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("插入metric_key_local_video->capturing调度"); }));
    RtcEngineControl::StallLocalVideo(true);
    const uint64_t stalledAt = RtcEngineControl::DeliveredFrames("", 0);
    int64_t now = 5000;
    TickAt(now);
    struct Row {
        long long width, height;
        uint32_t shownWidth, shownHeight;
    };
    const std::vector<Row> rows = {
        {0, 0, 1280, 720}, {640, 360, 640, 360}, {99999, 720, 1280, 720}, {4096, 4097, 1280, 720}, {4096, 2, 4096, 2}};
    OBSSourceAutoRelease camera = obs_get_source_by_name(kCamera);
    ASSERT_TRUE(camera);
    // The engine's own view of the placeholder is not readable from outside:
    // a fallback shows in its log line, every placeholder in the canvas.
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        YqRtcFrameSizes::Instance().Store(kCamera, {row.width, row.height});
        const size_t before = log.Count("[TRTC]主流未收到回调");
        // A frame still under way when the camera stalled only moves the report on by a tick.
        ASSERT_TRUE(yqtest::PumpUntil(
            [&] {
                TickAt(now += 4);
                return log.Count("[TRTC]主流未收到回调") > before;
            },
            20000));
        const bool fallback = row.shownWidth == 1280 && row.shownHeight == 720 && row.width != 1280;
        EXPECT_EQ(log.Count("placeholder size " + std::to_string(row.width) + "x" + std::to_string(row.height) +
                            " out of range, using 1280x720"),
                  fallback ? 1u : 0u);
        const Bgra grey{65, 65, 65, 255};
        EXPECT_TRUE(canvas.WaitForFrames([&] {
            const Bgra p = canvas.Pixel(960, 540);
            return p.b == grey.b && p.g == grey.g && p.r == grey.r;
        })) << canvas.Pixel(960, 540)
            << ", " << canvas.Rate();
    }
    EXPECT_LE(RtcEngineControl::DeliveredFrames("", 0), stalledAt + 1);
    RtcEngineControl::StallLocalVideo(false);
}

TEST_F(YqRtcFramesTest, ScreenCaptureEventsSignalReportAndStopTheShare) {
    EnterRoom();
    YqBusinessManager *m = YqBusinessManager::GetInstance();
    yqtest::SignalLog<int> paused(m, &YqBusinessManager::sigScreenCapturePaused);
    yqtest::SignalLog<int> resumed(m, &YqBusinessManager::sigScreenCaptureResumed);
    yqtest::SignalLog<> front(m, &YqBusinessManager::sigBringWindowToFront);
    LogCapture log;
    struct Row {
        int reason;
        bool pausedSignal;
        bool stopAndReport;
    };
    const std::vector<Row> rows = {{0, false, false}, {1, true, true}, {2, true, true}, {3, true, false}};
    size_t stops = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        const size_t pausedBefore = paused.Size();
        const size_t resumedBefore = resumed.Size();
        const int r = row.reason;
        ASSERT_TRUE(RtcEngineControl::PostEvent([r](ITRTCCloudCallback &cb) {
            cb.onScreenCapturePaused(r);
            cb.onScreenCaptureResumed(r);
            cb.onScreenCaptureStopped(r);
        }));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
        ASSERT_TRUE(DrainQueues());
        QCoreApplication::processEvents();
        EXPECT_EQ(paused.Size(), pausedBefore + (row.pausedSignal ? 1 : 0));
        EXPECT_EQ(resumed.Size(), resumedBefore + 1);
        EXPECT_EQ(std::get<0>(resumed.Last()), r);
        stops += row.stopAndReport ? 1 : 0;
        EXPECT_EQ(front.Size(), stops);
        EXPECT_EQ(log.Count("stopLocalShared, bStopMode = 1, bUpdateBackend = 1"), stops);
        EXPECT_EQ(log.Count("<<< [Shared] [Preview] ShowInfoMsgBox"), stops);
    }
    ASSERT_TRUE(WaitReport("alive:screenCapture/trtc_paused_screen_capture", 4));
    ASSERT_TRUE(WaitReport("alive:screenCapture/trtc_resumed_screen_capture", 4));
    ASSERT_TRUE(WaitReport("alive:screenCapture/trtc_stop_screen_capture", 2));
    Settle();
    EXPECT_EQ(ReportCount("alive:screenCapture/trtc_stop_screen_capture"), 2u);
    std::set<std::string> stopTexts;
    for (const auto &request : m_server.RequestsFor(yqtest::kReportPath)) {
        const json11::Json body = ParseBody(request);
        if (body["kpi_key"].string_value() == "trtc_stop_screen_capture") {
            stopTexts.insert(body["params"]["custom_params"].string_value());
        }
    }
    EXPECT_EQ(stopTexts, (std::set<std::string>{R"({"Reason": 1})", R"({"Reason": 2})"}));
}

TEST_F(YqRtcFramesTest, BeautyHookCountsFailuresAndCopiesTheFrame) {
    auto *router = YqBusinessManager::GetInstance()->GetRtcCallback();
    ASSERT_NE(router, nullptr);
    std::vector<uint32_t> seen;
    YqMetric *metric = YqMetricMgr::getMetric("metric_beauty_fail_proc");
    metric->Reset();
    metric->SetSchedule([&seen](const YqMetric::Anchor &, const YqMetric::Anchor &current) {
        seen.push_back(uint32_t(current.nValue));
        return true;
    });
    std::vector<unsigned char> src(4 * 2 * 4, 7);
    std::vector<unsigned char> dst(src.size(), 0);
    for (int i = 0; i < 3; ++i) {
        router->CallBackProcessVideoFrame(4, 2, nullptr, dst.data()); // refused, nothing read
        router->CallBackProcessVideoFrame(0, 2, src.data(), dst.data());
    }
    TickAt(4000);
    router->CallBackProcessVideoFrame(4, 2, src.data(), dst.data());
    TickAt(4001);
    metric->Reset();
    EXPECT_EQ(seen, (std::vector<uint32_t>{6, 0}));
    EXPECT_EQ(dst, src);
}

} // namespace
