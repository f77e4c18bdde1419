// The RTC stream source in the real engine: placeholder, frames pushed by
// signal, the size reply and refused frames.
#include "PluginTestEngine.h"
#include "TRTCTypeDef.h"

#include <util/platform.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using yqtest::Bgra;

// This is the width the source reports once its first showing has begun putting out the
// placeholder. A thread watches for this width to know when that moment has come.
constexpr uint32_t kPlaceholderWidth = 1280;

// Loads only the stream module.
auto *const g_engine =
    static_cast<yqtest::PluginEngine *>(testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"YqRtcStream"})));

OBSSourceAutoRelease NewStream(const char *name) {
    return obs_source_create("yqrtc_stream_source", name, nullptr, nullptr);
}

// A frame record over the pixels, stamped with the engine's clock.
TRTCVideoFrame Frame(std::vector<uint8_t> &pixels, uint32_t width, uint32_t height) {
    // The length is taken from the vector, so a w x h BGRA picture gives w*h*4 bytes. Callers
    // overwrite length, data or timestamp to build the cases below.
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = width;
    frame.height = height;
    frame.timestamp = os_gettime_ns();
    return frame;
}

// Emits UpdateVideoData with the record (or none) and the reply keys preset
// to a marker; returns the reply as the emitter reads it.
std::pair<uint64_t, uint64_t> PushFrame(obs_source_t *source, const TRTCVideoFrame *frame) {
    // The source is also passed as "pSource" alongside the record.
    calldata_t cd = {};
    calldata_set_ptr(&cd, "pSource", source);
    if (frame != nullptr) {
        calldata_set_ptr(&cd, "pVideoData", const_cast<TRTCVideoFrame *>(frame));
    }
    // The marker tells "no reply" apart from a reply of zero. A refused frame leaves 77 in both
    // keys, and an accepted frame replaces them with its size.
    const uint64_t marker = 77;
    calldata_set_data(&cd, "nSrcWidth", &marker, sizeof(marker));
    calldata_set_data(&cd, "nSrcHeight", &marker, sizeof(marker));
    yqtest::Emit(source, "UpdateVideoData", &cd);
    uint64_t width = 0;
    uint64_t height = 0;
    // Each key is read back as 8 bytes. If a read fails, the value stays 0.
    calldata_get_data(&cd, "nSrcWidth", &width, sizeof(width));
    calldata_get_data(&cd, "nSrcHeight", &height, sizeof(height));
    calldata_free(&cd);
    return {width, height};
}

TEST(YqRtcStream, ModuleAndSourceTypeAsRegistered) {
    obs_module_t *module = obs_get_module("YqRtcStream");
    ASSERT_NE(nullptr, module);
    EXPECT_STREQ("RTC Stream source/encoder", obs_get_module_description(module));
    EXPECT_EQ(0x1B020004u, yqtest::ModuleVersion("YqRtcStream"));
    EXPECT_STREQ("yqrtc_stream", obs_source_get_display_name("yqrtc_stream_source"));
    EXPECT_EQ(7u, obs_get_source_output_flags("yqrtc_stream_source"));
    EXPECT_EQ(OBS_ICON_TYPE_CUSTOM, obs_source_get_icon_type("yqrtc_stream_source"));

    // A new source holds 1280x720 in its settings but reports 0x0 until it is shown or receives a
    // frame.
    OBSSourceAutoRelease source = NewStream("settings_stream");
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    EXPECT_EQ(1280, obs_data_get_int(settings, "nSrcWidth"));
    EXPECT_EQ(720, obs_data_get_int(settings, "nSrcHeight"));
    EXPECT_EQ(0u, obs_source_get_width(source));
    EXPECT_EQ(0u, obs_source_get_height(source));
}

TEST(YqRtcStream, FirstShowDisplaysOpaqueBlack1280x720) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    const Bgra nothing{0, 0, 0, 0};
    // This waits until nothing is left on the canvas from earlier tests, so the black seen next
    // must come from this source.
    ASSERT_TRUE(canvas.WaitForPixel(640, 360, nothing));

    OBSSourceAutoRelease source = NewStream("placeholder_stream");
    yqtest::OnCanvas shown(source);
    const Bgra black{0, 0, 0, 255};
    EXPECT_TRUE(canvas.WaitForPixel(640, 360, black));
    // The corners (0,0) and (1279,719) are both opaque black, so the placeholder covers the full
    // 1280x720.
    EXPECT_EQ(black, canvas.Pixel(0, 0));
    EXPECT_EQ(black, canvas.Pixel(1279, 719));
    EXPECT_EQ(1280u, obs_source_get_width(source));
    EXPECT_EQ(720u, obs_source_get_height(source));
}

TEST(YqRtcStream, FramesReachTheCanvasExactlyAndTheirSizeComesBack) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease source = NewStream("camera_stream");

    // A frame before the first showing: the placeholder never replaces it.
    const Bgra teal{200, 120, 10, 255};
    std::vector<uint8_t> small = yqtest::Picture(640, 360, teal, teal);
    TRTCVideoFrame first = Frame(small, 640, 360);
    // A frame pushed before showing sets the size and the reply at once.
    EXPECT_EQ(std::make_pair(uint64_t(640), uint64_t(360)), PushFrame(source, &first));
    EXPECT_EQ(640u, obs_source_get_width(source));

    yqtest::OnCanvas shown(source);
    // The record is stamped again and sent once more, because the first push came before the
    // source was shown.
    first.timestamp = os_gettime_ns();
    PushFrame(source, &first);
    EXPECT_TRUE(canvas.WaitForPixel(320, 180, teal)) << canvas.Pixel(320, 180);
    EXPECT_EQ(640u, obs_source_get_width(source));
    // (1000,600) lies outside the 640x360 picture, so it stays empty.
    EXPECT_EQ((Bgra{0, 0, 0, 0}), canvas.Pixel(1000, 600));

    // A larger frame replaces picture and size; the sender's buffer is
    // gone after the call and the picture stays.
    const Bgra orange{16, 128, 250, 255};
    const Bgra purple{160, 32, 120, 255};
    {
        std::vector<uint8_t> large = yqtest::Picture(1280, 720, orange, purple);
        const TRTCVideoFrame second = Frame(large, 1280, 720);
        EXPECT_EQ(std::make_pair(uint64_t(1280), uint64_t(720)), PushFrame(source, &second));
        // The sender's pixels are overwritten and then freed at the end of the block. The canvas
        // still shows orange and purple, so the source took its own copy during the call.
        std::fill(large.begin(), large.end(), 0x5A);
    }
    EXPECT_TRUE(canvas.WaitForPixel(1000, 600, purple)) << canvas.Pixel(1000, 600);
    EXPECT_EQ(orange, canvas.Pixel(100, 100));
    EXPECT_EQ(1280u, obs_source_get_width(source));
    EXPECT_EQ(720u, obs_source_get_height(source));
}

TEST(YqRtcStream, BadFramesAreRefusedWithALogLineAndNoReply) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    ObsLogCapture &log = g_engine->Log();
    OBSSourceAutoRelease source = NewStream("refusing_stream");
    yqtest::OnCanvas shown(source);
    const Bgra green{20, 220, 40, 255};
    std::vector<uint8_t> good = yqtest::Picture(320, 240, green, green);
    const TRTCVideoFrame goodFrame = Frame(good, 320, 240);
    PushFrame(source, &goodFrame);
    ASSERT_TRUE(canvas.WaitForPixel(100, 100, green));

    // 64*64*4 is 16384 bytes, one byte more than the "short by one" case gives. A 128x128 frame
    // would need 65536 bytes, and 65536x65536x4 is 2^34, which does not fit in 32 bits.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xFF);
    struct Case {
        const char *what;
        TRTCVideoFrame frame;
        const char *line;
    };
    // The width and height given here need not match pixels; only the length and the data pointer
    // are changed afterwards.
    auto frame = [&](uint32_t width, uint32_t height, uint32_t length, bool data) {
        TRTCVideoFrame f = Frame(pixels, width, height);
        f.length = length;
        f.data = data ? f.data : nullptr;
        return f;
    };
    const Case cases[] = {
        {"no data", frame(64, 64, 64 * 64 * 4, false), "Video Frame data is nullptr..."},
        {"zero length", frame(64, 64, 0, true), "Vdieo Frame Length is empty..."},
        {"short by one byte", frame(64, 64, 64 * 64 * 4 - 1, true),
         "Video Frame Length 16383 is shorter than 64x64 BGRA..."},
        {"length of another size", frame(128, 128, 64 * 64 * 4, true), "shorter than 128x128 BGRA..."},
        {"zero width", frame(0, 64, 64 * 64 * 4, true), "Video Frame size 0x64 is invalid..."},
        {"absurd height", frame(64, 100000, 64 * 64 * 4, true), "Video Frame size 64x100000 is invalid..."},
        {"overflowing size", frame(65536, 65536, 64 * 64 * 4, true), "Video Frame size 65536x65536 is invalid..."},
    };
    for (const Case &c : cases) {
        log.Clear();
        // Each refusal leaves both reply keys at the marker and logs both its own line and the
        // method's prefix.
        EXPECT_EQ(std::make_pair(uint64_t(77), uint64_t(77)), PushFrame(source, &c.frame)) << c.what;
        EXPECT_TRUE(log.Contains(LOG_ERROR, c.line)) << c.what;
        EXPECT_TRUE(log.Contains(LOG_ERROR, "[YqRtcStreamInfo_t::UpdateVideoData] ---> ")) << c.what;
    }

    // No record at all, or a pointer stored with a size other than 8 bytes.
    log.Clear();
    // Here no "pVideoData" key is set at all.
    EXPECT_EQ(std::make_pair(uint64_t(77), uint64_t(77)), PushFrame(source, nullptr));
    calldata_t cd = {};
    const uint32_t narrow = 1;
    // A 4-byte value cannot be read back as a pointer, so this counts as a missing record. That
    // makes two "nullptr" lines in total with the case above.
    calldata_set_data(&cd, "pVideoData", &narrow, sizeof(narrow));
    yqtest::Emit(source, "UpdateVideoData", &cd);
    // No reply key was set before this emit, and none may appear after it.
    EXPECT_FALSE(calldata_get_data(&cd, "nSrcWidth", nullptr, 0));
    calldata_free(&cd);
    EXPECT_EQ(2, log.Count(LOG_ERROR, "RTC Video Frame is nullptr..."));

    // The last good picture stays.
    EXPECT_EQ(320u, obs_source_get_width(source));
    EXPECT_EQ(green, canvas.Pixel(100, 100));
}

// The stream's render thread pushes frames while the source is first shown:
// the placeholder and the frames never share a description, and the frames win.
TEST(YqRtcStream, ConcurrentFramesAndFirstShow) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease source = NewStream("racing_stream");
    const Bgra rose{140, 60, 230, 255};
    std::vector<uint8_t> pixels = yqtest::Picture(320, 240, rose, rose);
    // The thread races the first showing on the main thread. After join, one more frame is pushed
    // so that at least one frame follows the showing.
    std::thread renderer([&] {
        for (int i = 0; i < 100; ++i) {
            const TRTCVideoFrame frame = Frame(pixels, 320, 240);
            PushFrame(source, &frame);
        }
    });
    yqtest::OnCanvas shown(source);
    renderer.join();
    const TRTCVideoFrame last = Frame(pixels, 320, 240);
    PushFrame(source, &last);
    EXPECT_TRUE(canvas.WaitForPixel(100, 100, rose)) << canvas.Pixel(100, 100);
    EXPECT_EQ(320u, obs_source_get_width(source));
}

// A remote camera may send one frame and pause. A frame that arrives on the
// render thread while the first showing is putting out the placeholder (the
// source already reports the placeholder's size) is what the canvas ends on,
// never covered by the black picture.
TEST(YqRtcStream, ConcurrentSingleFrameDuringFirstShowEndsOnTheFrame) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    // Each round uses a fresh name and its own colour, with the first channel at 30, 50 and so on
    // up to 170, so a picture left from an earlier round cannot pass.
    for (int round = 0; round < 8; ++round) {
        const std::string name = "single_frame_stream_" + std::to_string(round);
        OBSSourceAutoRelease source = NewStream(name.c_str());
        const Bgra colour{uint8_t(30 + round * 20), 90, 200, 255};
        std::vector<uint8_t> pixels = yqtest::Picture(320, 240, colour, colour);
        std::thread renderer([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The thread waits until the first showing has started putting out the placeholder,
            // and gives up after ten seconds so it always ends.
            while (obs_source_get_width(source) != kPlaceholderWidth && std::chrono::steady_clock::now() < end) {
                std::this_thread::yield();
            }
            const TRTCVideoFrame frame = Frame(pixels, 320, 240);
            PushFrame(source, &frame);
        });
        // The showing happens on this thread while the renderer waits. The joined frame must then
        // be what the canvas ends on.
        yqtest::OnCanvas shown(source);
        renderer.join();
        EXPECT_TRUE(canvas.WaitForPixel(100, 100, colour)) << "round " << round << ": " << canvas.Pixel(100, 100);
        EXPECT_EQ(320u, obs_source_get_width(source)) << "round " << round;
    }
}

TEST(YqRtcStream, AudioRecordsThatCannotPlayAreRefused) {
    ObsLogCapture &log = g_engine->Log();
    OBSSourceAutoRelease source = NewStream("audio_stream");
    // 480 mono float frames at 48000 per second make 10 ms of silence.
    std::vector<float> samples(480, 0.0f);
    obs_source_audio good = {};
    good.data[0] = reinterpret_cast<const uint8_t *>(samples.data());
    good.frames = 480;
    good.speakers = SPEAKERS_MONO;
    good.format = AUDIO_FORMAT_FLOAT;
    good.samples_per_sec = 48000;
    obs_source_audio noFrames = good;
    noFrames.frames = 0;
    struct Case {
        const obs_source_audio *record;
        int refusals;
    };
    // A missing record and a record with zero frames each log one refusal, while the good record
    // logs none.
    for (const Case &c : {Case{nullptr, 1}, Case{&noFrames, 1}, Case{&good, 0}}) {
        log.Clear();
        calldata_t cd = {};
        if (c.record != nullptr) {
            calldata_set_ptr(&cd, "pAudioData", const_cast<obs_source_audio *>(c.record));
        }
        yqtest::Emit(source, "UpdateAudioData", &cd);
        calldata_free(&cd);
        EXPECT_EQ(c.refusals, log.Count(LOG_ERROR, "RTC Audio Frame is invalid..."));
    }
}

} // namespace
