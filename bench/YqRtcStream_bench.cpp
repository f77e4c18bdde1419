// Cost of one 1920 x 1080 BGRA frame entering the canvas through the RTC
// stream source's "UpdateVideoData" signal, against handing the same frame to
// the engine directly with obs_source_output_video2, in one run (the engine
// starts once per process). The source is on the canvas, so the engine takes
// every frame in. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqRtcStream_bench
#include "StreamBench.h"
#include "TRTCTypeDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"

#include <benchmark/benchmark.h>
#include <util/base.h>
#include <util/platform.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using stream_bench::kHeight;
using stream_bench::kWidth;
using stream_bench::StreamBench;

StreamBench &Bench() {
    static StreamBench bench("yq-rtc-bench", "bench_stream", false);
    return bench;
}

void BM_UpdateVideoData1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    TRTCVideoFrame frame;
    frame.data = reinterpret_cast<char *>(bench.Pixels().data());
    frame.length = uint32_t(bench.Pixels().size());
    frame.width = kWidth;
    frame.height = kHeight;
    signal_handler_t *handler = obs_source_get_signal_handler(bench.Source());
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        calldata_t cd = {};
        calldata_set_ptr(&cd, "pSource", bench.Source());
        calldata_set_ptr(&cd, "pVideoData", &frame);
        signal_handler_signal(handler, "UpdateVideoData", &cd);
        uint64_t width = 0;
        calldata_get_data(&cd, "nSrcWidth", &width, sizeof(width));
        benchmark::DoNotOptimize(width);
        calldata_free(&cd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_UpdateVideoData1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareOutputVideo1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    obs_source_frame2 frame = {};
    frame.data[0] = bench.Pixels().data();
    frame.linesize[0] = kWidth * 4;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = VIDEO_FORMAT_BGRA;
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        obs_source_output_video2(bench.Source(), &frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_BareOutputVideo1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
