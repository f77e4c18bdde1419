// Cost of the watermark overlay filter per frame: one 1920 x 1080 picture
// rendered through the filter with the installed rules (name, badge and
// volume shown), against the same picture through a bare pass-through
// filter, in one run (the engine starts once per process). Each frame is
// rendered into a texture and finished on the device before the next.
// Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqTesselOverlay_bench
#include "EngineBench.h"

#include <benchmark/benchmark.h>
#include <obs.hpp>
#include <util/platform.h>

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine_bench::kHeight;
using engine_bench::kWidth;

// A still 1080p picture of one grey, drawn with the default effect.
struct Picture {
    gs_texture_t *texture = nullptr;

    static void *Create(obs_data_t *, obs_source_t *) {
        auto *picture = new Picture();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0x80);
        const uint8_t *data = pixels.data();
        obs_enter_graphics();
        picture->texture = gs_texture_create(kWidth, kHeight, GS_RGBA, 1, &data, 0);
        obs_leave_graphics();
        return picture;
    }
    static void Destroy(void *data) {
        auto *picture = static_cast<Picture *>(data);
        obs_enter_graphics();
        gs_texture_destroy(picture->texture);
        obs_leave_graphics();
        delete picture;
    }
    static uint32_t Width(void *) { return kWidth; }
    static uint32_t Height(void *) { return kHeight; }
    static void Render(void *data, gs_effect_t *) {
        auto *picture = static_cast<Picture *>(data);
        gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), picture->texture);
        while (gs_effect_loop(effect, "Draw")) {
            gs_draw_sprite(picture->texture, 0, kWidth, kHeight);
        }
    }
};

// The bare peer: the engine's own filter pass with the default effect.
struct PassThrough {
    static void *Create(obs_data_t *, obs_source_t *source) { return source; }
    static void Destroy(void *) {}
    static void Render(void *data, gs_effect_t *) {
        auto *self = static_cast<obs_source_t *>(data);
        if (obs_source_process_filter_begin(self, GS_RGBA, OBS_ALLOW_DIRECT_RENDERING)) {
            obs_source_process_filter_end(self, obs_get_base_effect(OBS_EFFECT_DEFAULT), 0, 0);
        }
    }
};

const char *Name(void *) {
    return "bench";
}

void RegisterBenchSources() {
    obs_source_info picture = {};
    picture.id = "bench_picture";
    picture.type = OBS_SOURCE_TYPE_INPUT;
    picture.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    picture.get_name = Name;
    picture.create = Picture::Create;
    picture.destroy = Picture::Destroy;
    picture.get_width = Picture::Width;
    picture.get_height = Picture::Height;
    picture.video_render = Picture::Render;
    obs_register_source(&picture);

    obs_source_info pass = {};
    pass.id = "bench_pass_through";
    pass.type = OBS_SOURCE_TYPE_FILTER;
    pass.output_flags = OBS_SOURCE_VIDEO;
    pass.get_name = Name;
    pass.create = PassThrough::Create;
    pass.destroy = PassThrough::Destroy;
    pass.video_render = PassThrough::Render;
    obs_register_source(&pass);
}

// The device's "finish": a frame's time includes its drawing, not only the
// queuing of its commands.
using GlFinish = void (*)();
GlFinish FindGlFinish() {
    void *egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (egl == nullptr) {
        return nullptr;
    }
    using GetProc = void (*(*)(const char *))();
    const auto getProc = reinterpret_cast<GetProc>(dlsym(egl, "eglGetProcAddress"));
    const auto finish = getProc != nullptr ? reinterpret_cast<GlFinish>(getProc("glFinish")) : nullptr;
    dlclose(egl);
    return finish;
}

class OverlayBench {
public:
    OverlayBench() {
        if (!engine_bench::StartEngine(m_helper, "yq-tessel-bench", "tessel-overlay")) {
            return;
        }
        RegisterBenchSources();
        m_overlaid = obs_source_create("bench_picture", "bench_overlaid", nullptr, nullptr);
        m_bare = obs_source_create("bench_picture", "bench_bare", nullptr, nullptr);
        m_overlay = obs_source_create_private("tessel_overlay", "bench_overlay", nullptr);
        m_pass = obs_source_create_private("bench_pass_through", "bench_pass", nullptr);
        if (m_overlaid == nullptr || m_bare == nullptr || m_overlay == nullptr || m_pass == nullptr ||
            obs_obj_get_data(m_overlay) == nullptr) {
            return;
        }
        obs_source_filter_add(m_overlaid, m_overlay);
        obs_source_filter_add(m_bare, m_pass);
        // A name, and a voice level: the objects a speaking teacher shows.
        calldata_t cd = {};
        calldata_set_string(&cd, "font_name.text", "主讲人张三");
        calldata_set_int(&cd, "volume", 3);
        signal_handler_signal(obs_source_get_signal_handler(m_overlay), "input_value", &cd);
        calldata_free(&cd);
        m_finish = FindGlFinish();
        obs_enter_graphics();
        m_target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
        m_stage = gs_stagesurface_create(kWidth, kHeight, GS_RGBA);
        obs_leave_graphics();
        m_ready = m_target != nullptr && m_stage != nullptr && m_finish != nullptr && WaitForBadge();
    }

    ~OverlayBench() {
        obs_enter_graphics();
        gs_texrender_destroy(m_target);
        gs_stagesurface_destroy(m_stage);
        obs_leave_graphics();
        if (m_overlaid != nullptr && m_overlay != nullptr) {
            obs_source_filter_remove(m_overlaid, m_overlay);
        }
        if (m_bare != nullptr && m_pass != nullptr) {
            obs_source_filter_remove(m_bare, m_pass);
        }
        for (obs_source_t *source : {m_overlay, m_pass, m_overlaid, m_bare}) {
            obs_source_release(source);
        }
        m_helper.ShutDown();
    }

    OverlayBench(const OverlayBench &) = delete;
    OverlayBench &operator=(const OverlayBench &) = delete;

    bool Ready() const { return m_ready; }
    obs_source_t *Overlaid() const { return m_overlaid; }
    obs_source_t *Bare() const { return m_bare; }

    // One frame of the source with its filter, drawn and finished.
    void RenderFrame(obs_source_t *source) {
        obs_enter_graphics();
        gs_texrender_reset(m_target);
        if (gs_texrender_begin(m_target, kWidth, kHeight)) {
            vec4 clear;
            vec4_zero(&clear);
            gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
            gs_ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
            gs_set_cull_mode(GS_NEITHER);
            gs_enable_depth_test(false);
            gs_enable_color(true, true, true, true);
            gs_blend_state_push();
            gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
            obs_source_video_render(source);
            gs_blend_state_pop();
            gs_texrender_end(m_target);
        }
        m_finish();
        obs_leave_graphics();
    }

private:
    // The filter sizes itself on the engine's next tick: frames are measured
    // only once its badge (the rules' blue) is on the picture.
    bool WaitForBadge() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            RenderFrame(m_overlaid);
            obs_enter_graphics();
            gs_stage_texture(m_stage, gs_texrender_get_texture(m_target));
            uint8_t *data = nullptr;
            uint32_t linesize = 0;
            bool blue = false;
            if (gs_stagesurface_map(m_stage, &data, &linesize)) {
                const uint8_t *p = data + size_t(kHeight - 30) * linesize + 70 * 4; // RGBA
                blue = p[2] > 180 && p[0] < 120;
                gs_stagesurface_unmap(m_stage);
            }
            obs_leave_graphics();
            if (blue) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    YqObsHelperImpl m_helper;
    obs_source_t *m_overlaid = nullptr;
    obs_source_t *m_bare = nullptr;
    obs_source_t *m_overlay = nullptr;
    obs_source_t *m_pass = nullptr;
    gs_texrender_t *m_target = nullptr;
    gs_stagesurf_t *m_stage = nullptr;
    GlFinish m_finish = nullptr;
    bool m_ready = false;
};

OverlayBench &Bench() {
    static OverlayBench bench;
    return bench;
}

// Frames of one of the bench's sources through its filter.
void RenderFrames(benchmark::State &state, obs_source_t *(OverlayBench::*source)() const, const char *unavailable) {
    OverlayBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError(unavailable);
        return;
    }
    for (auto _ : state) {
        bench.RenderFrame((bench.*source)());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_OverlayFilterRender1080p(benchmark::State &state) {
    RenderFrames(state, &OverlayBench::Overlaid, "engine, plug-in or overlay not available (is an X server running?)");
}
BENCHMARK(BM_OverlayFilterRender1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PassThroughFilterRender1080p(benchmark::State &state) {
    RenderFrames(state, &OverlayBench::Bare, "engine or plug-in not available (is an X server running?)");
}
BENCHMARK(BM_PassThroughFilterRender1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
