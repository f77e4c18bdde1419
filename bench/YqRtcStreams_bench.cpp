// Seven video streams at once, each pushed from its own thread as the RTC
// engine delivers them: the local camera at 1920 x 1080 and six remote cameras
// at 1280 x 720, all BGRA and all on the canvas. Ours goes through the RTC
// wrapper's render callback and the router into the stream sources; the peer
// hands the same frames to the same sources with obs_source_output_video2.
// Real time per frame and frames per second show how far the streams run in
// parallel; the CPU time of the pushing threads per frame is the cost (the
// engine's own threads are left out: they draw the canvas at its rate either
// way). Run under a virtual
// X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqRtcStreams_bench
#include "IYqRtc.h"
#include "StreamBench.h"
#include "TRTCTypeDef.h"
#include "YqRtcCallback.h"

#include <benchmark/benchmark.h>
#include <obs.hpp>
#include <util/platform.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using stream_bench::StreamBench;

constexpr int kStreams = 7;
constexpr uint32_t kRemoteWidth = 1280;
constexpr uint32_t kRemoteHeight = 720;
constexpr const char *kLocalCamera = "RoomSharedCameraSource";

// Stream 0 is the local camera (user id ""), the others remote cameras.
struct Stream {
    std::string userId;
    obs_source_t *source = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Streams {
    StreamBench bench{"yq-rtc-streams-bench", kLocalCamera, true};
    std::array<Stream, kStreams> streams;
    bool ready = false;

    Streams() {
        if (!bench.Ready()) {
            return;
        }
        streams[0] = {"", bench.Source(), stream_bench::kWidth, stream_bench::kHeight};
        for (int i = 1; i < kStreams; ++i) {
            const std::string userId = "bench-remote-" + std::to_string(i);
            streams[i] = {userId, bench.AddSource(userId.c_str(), kRemoteWidth, kRemoteHeight), kRemoteWidth,
                          kRemoteHeight};
            if (streams[i].source == nullptr) {
                return;
            }
        }
        ready = true;
    }
};

Streams &Shared() {
    static Streams streams;
    return streams;
}

// Argument 0 pushes as fast as the threads can; a positive argument is the
// milliseconds between one stream's frames, as a camera delivers them. At
// full speed the engine's queue of each source overflows and libobs drops
// and rebuilds its frame cache, which makes the copy's cost swing from run
// to run; paced, the cache is reused as in a room.
class Pace {
public:
    explicit Pace(const benchmark::State &state)
        : m_interval(std::chrono::milliseconds(state.range(0))), m_next(std::chrono::steady_clock::now()) {}
    void Wait() {
        if (m_interval.count() > 0) {
            m_next += m_interval;
            std::this_thread::sleep_until(m_next);
        }
    }
    // A second of a paced stream before the clock starts: the engine's frame
    // cache of the source fills to what a running camera keeps, so the first
    // repetition does not pay for its allocations and page faults.
    template <typename Push> void WarmUp(Push push) {
        if (m_interval.count() <= 0) {
            return;
        }
        for (int i = 0; i < kWarmUpFrames; ++i) {
            push();
            Wait();
        }
    }

private:
    static constexpr int kWarmUpFrames = 30;
    const std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_next;
};

std::vector<uint8_t> Pixels(const Stream &stream) {
    return std::vector<uint8_t>(size_t(stream.width) * stream.height * 4, 0x80);
}

void BM_SevenStreamsThroughWrapper(benchmark::State &state) {
    Streams &shared = Shared();
    if (!shared.ready) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    // The router registers itself with the wrapper; the threads stand in
    // for the engine's per-stream render threads.
    static YqRtcCallback router;
    auto *engineSide = dynamic_cast<ITRTCVideoRenderCallback *>(GetRtcInstance());
    if (engineSide == nullptr) {
        state.SkipWithError("no RTC wrapper");
        return;
    }
    const Stream &stream = shared.streams[size_t(state.thread_index() % kStreams)];
    std::vector<uint8_t> pixels = Pixels(stream);
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = stream.width;
    frame.height = stream.height;
    const auto push = [&] {
        frame.timestamp = os_gettime_ns();
        engineSide->onRenderVideoFrame(stream.userId.c_str(), TRTCVideoStreamTypeBig, &frame);
    };
    Pace pace(state);
    pace.WarmUp(push);
    for (auto _ : state) {
        push();
        pace.Wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SevenStreamsThroughWrapper)->Arg(0)->Threads(kStreams)->Unit(benchmark::kMicrosecond)->UseRealTime();
// 30 frames a second for three seconds; the CPU column is the cost.
BENCHMARK(BM_SevenStreamsThroughWrapper)->Arg(33)->Iterations(90)->Threads(kStreams)->Unit(benchmark::kMicrosecond);

void BM_SevenStreamsBareOutputVideo(benchmark::State &state) {
    Streams &shared = Shared();
    if (!shared.ready) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    const Stream &stream = shared.streams[size_t(state.thread_index() % kStreams)];
    std::vector<uint8_t> pixels = Pixels(stream);
    obs_source_frame2 frame = {};
    frame.data[0] = pixels.data();
    frame.linesize[0] = stream.width * 4;
    frame.width = stream.width;
    frame.height = stream.height;
    frame.format = VIDEO_FORMAT_BGRA;
    const auto push = [&] {
        frame.timestamp = os_gettime_ns();
        obs_source_output_video2(stream.source, &frame);
    };
    Pace pace(state);
    pace.WarmUp(push);
    for (auto _ : state) {
        push();
        pace.Wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SevenStreamsBareOutputVideo)->Arg(0)->Threads(kStreams)->Unit(benchmark::kMicrosecond)->UseRealTime();
// 30 frames a second for three seconds; the CPU column is the cost.
BENCHMARK(BM_SevenStreamsBareOutputVideo)->Arg(33)->Iterations(90)->Threads(kStreams)->Unit(benchmark::kMicrosecond);

} // namespace
