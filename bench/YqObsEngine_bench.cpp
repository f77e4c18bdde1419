// Compositing engine costs, in one run (the engine starts once per process,
// so the benchmarks run in order and share it): engine start-up with the
// audio and video reset and the plug-in loading, creating and destroying
// 100 sources through the engine helper, and the shut-down. libobs refuses a
// second start-up in one process, so the start-up and the shut-down run once
// whatever --benchmark_repetitions says; the source benchmark repeats.
// Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqObsEngine_bench
#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"

#include <benchmark/benchmark.h>
#include <util/base.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

namespace {

YqObsHelperImpl g_helper;
bool g_running = false;

// Only warnings and errors reach the terminal: info lines would dominate.
void QuietLog(int level, const char *format, va_list args, void *) {
    if (level <= LOG_WARNING) {
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
}

bool g_startedOnce = false;

// Starts the engine the one time this process may; later calls report
// whether that start-up succeeded and the engine is still running.
bool StartEngine() {
    if (g_startedOnce) {
        return g_running;
    }
    g_startedOnce = true;
    base_set_log_handler(QuietLog, nullptr);
    const std::string configDir = (std::filesystem::temp_directory_path() / "yq-obs-bench").string();
    g_running = g_helper.StartUp("en-US", configDir);
    obs_audio_info audio = {48000, SPEAKERS_STEREO};
    obs_video_info video = {};
    video.graphics_module = "libobs-opengl.dll";
    video.fps_num = 30;
    video.fps_den = 1;
    video.base_width = video.output_width = 1920;
    video.base_height = video.output_height = 1080;
    video.output_format = VIDEO_FORMAT_NV12;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    const bool ok = g_running && g_helper.ResetAudio(audio) && g_helper.ResetVideo(video) == 0;
    g_helper.LoadAllPlugins(YqObsPlatform::ProgramPluginFolder(),
                            YqObsPlatform::ProgramDataFolder() + "/obs-plugins/%module%");
    g_helper.InitTransition();
    g_running = g_running && ok;
    return g_running;
}

void BM_EngineStartUpAndReset(benchmark::State &state) {
    const bool first = !g_startedOnce;
    for (auto _ : state) {
        if (!first) {
            state.SkipWithError("the engine starts once per process");
        } else if (!StartEngine()) {
            state.SkipWithError("engine start-up failed (is an X server running?)");
        }
    }
}
BENCHMARK(BM_EngineStartUpAndReset)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Create100SourcesAndRemoveThem(benchmark::State &state) {
    // Starts the engine here when a filter left the start-up benchmark out.
    if (!StartEngine()) {
        state.SkipWithError("engine not running");
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("bench_source_" + std::to_string(i));
    }
    for (auto _ : state) {
        std::vector<OBSSource> sources;
        sources.reserve(names.size());
        for (const auto &name : names) {
            sources.push_back(g_helper.CreateSource("image_source", name, OBSData()));
        }
        sources.clear();
        // Removes what is left and waits until the engine has destroyed it.
        g_helper.RemoveAllScenes();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_Create100SourcesAndRemoveThem)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineShutDown(benchmark::State &state) {
    for (auto _ : state) {
        if (g_running) {
            g_helper.ResetAllOutputChannel();
            g_helper.ShutDown();
            g_running = false;
        }
    }
}
BENCHMARK(BM_EngineShutDown)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
