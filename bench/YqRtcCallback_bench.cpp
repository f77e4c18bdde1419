// Cost of one 1920 x 1080 BGRA frame of a remote camera through the RTC
// router (source lookup by name, "UpdateVideoData" signal, settings compare)
// into the canvas, against handing the same frame to the engine directly
// with obs_source_output_video, in one run. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqRtcCallback_bench
#include "TRTCTypeDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"
#include "YqRtcCallback.h"

#include <benchmark/benchmark.h>
#include <obs.hpp>
#include <util/base.h>
#include <util/platform.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr const char *kUserId = "bench-teacher";

void QuietLog(int level, const char *format, va_list args, void *) {
    if (level <= LOG_WARNING) {
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
}

// The engine with the stream plug-in and one stream source on the canvas.
class StreamBench {
public:
    StreamBench() : m_pixels(size_t(kWidth) * kHeight * 4, 0x80) {
        base_set_log_handler(QuietLog, nullptr);
        const std::string config = (std::filesystem::temp_directory_path() / "yq-rtc-callback-bench").string();
        if (!m_helper.StartUp("en-US", config)) {
            return;
        }
        obs_audio_info audio = {48000, SPEAKERS_STEREO};
        obs_video_info video = {};
        video.graphics_module = "libobs-opengl.dll";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = kWidth;
        video.base_height = video.output_height = kHeight;
        video.output_format = VIDEO_FORMAT_NV12;
        video.gpu_conversion = true;
        video.colorspace = VIDEO_CS_709;
        video.range = VIDEO_RANGE_PARTIAL;
        video.scale_type = OBS_SCALE_BICUBIC;
        if (!m_helper.ResetAudio(audio) || m_helper.ResetVideo(video) != 0) {
            return;
        }
        const std::string folder = YqObsPlatform::ProgramPluginFolder();
        obs_module_t *module = nullptr;
        if (obs_open_module(&module, (folder + "/YqRtcStream.so").c_str(),
                            (YqObsPlatform::ProgramDataFolder() + "/obs-plugins/YqRtcStream").c_str()) !=
                MODULE_SUCCESS ||
            !obs_init_module(module)) {
            return;
        }
        m_source = obs_source_create("yqrtc_stream_source", kUserId, nullptr, nullptr);
        if (m_source != nullptr) {
            // The size the frames have: the router finds nothing to lay out.
            OBSDataAutoRelease settings = obs_source_get_settings(m_source);
            obs_data_set_int(settings, "nSrcWidth", kWidth);
            obs_data_set_int(settings, "nSrcHeight", kHeight);
        }
        obs_set_output_source(0, m_source);
        m_ready = m_source != nullptr;
    }

    ~StreamBench() {
        obs_set_output_source(0, nullptr);
        obs_source_release(m_source);
        m_helper.ShutDown();
    }

    bool Ready() const { return m_ready; }
    obs_source_t *Source() const { return m_source; }
    std::vector<uint8_t> &Pixels() { return m_pixels; }

private:
    YqObsHelperImpl m_helper;
    std::vector<uint8_t> m_pixels;
    obs_source_t *m_source = nullptr;
    bool m_ready = false;
};

StreamBench &Bench() {
    static StreamBench bench;
    return bench;
}

void BM_RouterRenderFrame1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    static YqRtcCallback router;
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(bench.Pixels().data());
    frame.length = uint32_t(bench.Pixels().size());
    frame.width = kWidth;
    frame.height = kHeight;
    const std::string userId = kUserId;
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        router.CallBackRenderVideoFrame(userId, 0, &frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_RouterRenderFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The stream source's own part: the signal alone, as the router sends it.
void BM_SignalOnly1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(bench.Pixels().data());
    frame.length = uint32_t(bench.Pixels().size());
    frame.width = kWidth;
    frame.height = kHeight;
    signal_handler_t *handler = obs_source_get_signal_handler(bench.Source());
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        uint8_t stack[256];
        calldata_t cd;
        calldata_init_fixed(&cd, stack, sizeof(stack));
        void *pointer = &frame;
        calldata_set_data(&cd, "pVideoData", &pointer, sizeof(pointer));
        signal_handler_signal(handler, "UpdateVideoData", &cd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_SignalOnly1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareOutputVideo1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    obs_source_frame frame = {};
    frame.data[0] = bench.Pixels().data();
    frame.linesize[0] = kWidth * 4;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = VIDEO_FORMAT_BGRA;
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        obs_source_output_video(bench.Source(), &frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_BareOutputVideo1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
