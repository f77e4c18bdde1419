// Camera frames of our RTC engine through the beauty hook into an RTC stream
// source, read back from the canvas of the real engine: what the canvas
// shows differs from the camera picture by exactly what the effects compute.
#include "Cache.h"
#include "PluginTestEngine.h"
#include "RecordingRtcCallback.h"
#include "RtcEngineControl.h"
#include "YqBeautyHelper.h"

#include <util/platform.h>

#include <cmath>
#include <mutex>

namespace {

using yqtest::Bgra;

auto *const g_engine =
    static_cast<yqtest::PluginEngine *>(testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"YqRtcStream"})));

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 180;
constexpr int kTimeoutMs = 30000;

// Stands in for the room's callback router: the beauty hook processes the
// camera frame, the local render frame goes into the stream source while
// pushing is on. The last pushed frame's camera and processed centre pixels
// are kept.
class BeautyRouter : public RecordingRtcCallback {
public:
    explicit BeautyRouter(obs_source_t *source) : m_source(source) {}

    int CallBackProcessVideoFrame(unsigned width, unsigned height, const unsigned char *src,
                                  unsigned char *dst) override {
        YqBeautyHelper::getInstance()->ProcVideoData(static_cast<int>(width), static_cast<int>(height),
                                                     const_cast<unsigned char *>(src), dst);
        std::lock_guard<std::mutex> lock(m_mutex);
        const unsigned char *p = src + (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        m_camera = Bgra{p[2], p[1], p[0], p[3]};
        return 0;
    }

    void CallBackRenderVideoFrame(const std::string &, int streamType, TRTCVideoFrame *frame) override {
        if (streamType != TRTCVideoStreamTypeBig || frame->width != kWidth || frame->height != kHeight) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pushing) {
            return;
        }
        calldata_t cd = {};
        calldata_set_ptr(&cd, "pSource", m_source);
        calldata_set_ptr(&cd, "pVideoData", frame);
        frame->timestamp = os_gettime_ns();
        yqtest::Emit(m_source, "UpdateVideoData", &cd);
        calldata_free(&cd);
        std::memcpy(&m_processed, frame->data + (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4, 4);
        m_pushedCamera = m_camera;
        ++m_pushed;
    }

    // Pushes at least count more frames, then stops; returns the last
    // pushed (camera, processed) centre pixels.
    bool PushFrames(int count, Bgra &camera, Bgra &processed) {
        const int start = Pushed();
        SetPushing(true);
        const bool ok = yqtest::CanvasReader::WaitFor([&] { return Pushed() >= start + count; }, kTimeoutMs);
        SetPushing(false);
        std::lock_guard<std::mutex> lock(m_mutex);
        camera = m_pushedCamera;
        processed = m_processed;
        return ok;
    }

private:
    int Pushed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pushed;
    }
    void SetPushing(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pushing = on;
    }

    obs_source_t *m_source;
    std::mutex m_mutex;
    bool m_pushing = false;
    int m_pushed = 0;
    Bgra m_camera;
    Bgra m_pushedCamera;
    Bgra m_processed;
};

uint8_t Whitened(uint8_t value, float whiten) {
    const float c = value / 255.0f;
    return static_cast<uint8_t>(std::lround((c + (1.0f - c) * whiten * 0.5f) * 255.0f));
}

TEST(BeautyCanvas, ProcessedCameraFramesReachTheCanvas) {
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinWhitenLengbai", 60);
    YqBeautyHelper *helper = YqBeautyHelper::getInstance();
    ASSERT_TRUE(helper->Setup());

    OBSSourceAutoRelease source = obs_source_create("yqrtc_stream_source", "beauty_camera", nullptr, nullptr);
    yqtest::OnCanvas shown(source);
    BeautyRouter router(source);

    RtcEngineControl::Reset();
    RtcEngineControl::SetFrameInterval(15);
    IYqRtc *rtc = GetRtcInstance();
    ASSERT_NE(rtc, nullptr);
    rtc->SetCallback(&router);
    rtc->SetCameraCaptureParam(3, kWidth, kHeight);
    RtcEnterRoomParam param;
    param.userId = "teacher-1";
    param.sdkAppId = "1400123";
    param.userSig = "sig-1";
    param.roomId = "20230915";
    param.isAnchor = 1;
    rtc->EnterRoom(param);
    ASSERT_TRUE(router.WaitFor("CallBackEnterRoom(+", 1, kTimeoutMs));
    rtc->StartLocalPreview();

    yqtest::CanvasReader &canvas = g_engine->Canvas();
    Bgra camera;
    Bgra processed;
    // The first frames start the engine with the stored choices.
    ASSERT_TRUE(router.PushFrames(3, camera, processed));

    helper->Enable(false);
    ASSERT_TRUE(router.PushFrames(3, camera, processed));
    EXPECT_EQ(processed, camera) << "effects off: the camera picture itself";
    EXPECT_TRUE(canvas.WaitFor([&] { return canvas.Pixel(kWidth / 2, kHeight / 2) == processed; }, kTimeoutMs))
        << canvas.Pixel(kWidth / 2, kHeight / 2) << " expected " << processed;

    helper->Enable(true);
    ASSERT_TRUE(router.PushFrames(3, camera, processed));
    EXPECT_NEAR(processed.r, Whitened(camera.r, 0.6f), 1) << camera << " -> " << processed;
    EXPECT_NEAR(processed.g, Whitened(camera.g, 0.6f), 1);
    EXPECT_NEAR(processed.b, Whitened(camera.b, 0.6f), 1);
    EXPECT_EQ(processed.a, camera.a);
    EXPECT_TRUE(canvas.WaitFor([&] { return canvas.Pixel(kWidth / 2, kHeight / 2) == processed; }, kTimeoutMs))
        << canvas.Pixel(kWidth / 2, kHeight / 2) << " expected " << processed;

    rtc->StopLocalPreview();
    rtc->ExitRoom();
    rtc->RemoveCallback(&router);
    ReleaseRtcInstance();
    helper->Uninit();
}

} // namespace
