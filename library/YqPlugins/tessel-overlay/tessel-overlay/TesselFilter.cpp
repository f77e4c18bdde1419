/*
 * Runs an OBS video filter that redraws its source's picture each frame and lets a rule context
 * draw overlay objects over it at the picture's size. Create loads the rule configuration from the
 * "data" settings object, whose default comes from the module's JSON file, and connects the
 * context to the source's "input_value" signal. Tick runs before each render: it follows the
 * current parent through a weak reference and its "update" signal to cache the parent's "active"
 * setting, picks the frame size and rebuilds the context when that size changes. Render evaluates
 * the context with that cached flag, captures the target into a texture render, draws it, then
 * draws the overlay. The destructor frees the texture render, the parent watch and the signal
 * connection, in that order.
 */
#include "TesselFilter.h"

#include "YqPluginLog.h"

#include <util/bmem.h>

#include <string>

namespace {

// Resolved through obs_module_file in GetDefaults; the parsed file becomes the default of the
// "data" object.
constexpr const char *kConfigFile = "tessel_config.json";

// Image names of the configuration are files of this data folder.
std::string ImageFolder() {
    char *root = obs_module_file("res/icon/tessel");
    // obs_module_file gives a bmem string or null; the trailing slash lets image names be appended
    // directly, and an unresolved folder gives an empty prefix.
    std::string folder = root != nullptr ? std::string(root) + "/" : std::string();
    bfree(root);
    return folder;
}

} // namespace

TesselFilter::TesselFilter(obs_source_t *source, std::unique_ptr<TesselContext> context)
    : m_source(source), m_context(std::move(context)) {}

// Graphics objects may only be destroyed inside the graphics context, so the texture render is
// freed between enter and leave.
TesselFilter::~TesselFilter() {
    if (m_render != nullptr) {
        obs_enter_graphics();
        gs_texrender_destroy(m_render);
        obs_leave_graphics();
    }
    StopWatching();
    // Disconnects with the same callback and pointer as the connect in Create, before the context
    // is freed, so a late "input_value" cannot reach a destroyed context.
    signal_handler_disconnect(obs_source_get_signal_handler(m_source), "input_value", &TesselContext::SignalCallback,
                              m_context.get());
    m_context.reset();
}

const char *TesselFilter::GetName(void *) {
    return obs_module_text("TesselOverlay");
}

// Every early return lets the unique_ptr delete the half-built filter and so runs its destructor;
// only an index-free failure of the texture render is merely logged, after which Render returns at
// once.
void *TesselFilter::Create(obs_data_t *settings, obs_source_t *source) {
    std::unique_ptr<TesselContext> context = TesselContext::Create();
    if (!context) {
        return nullptr;
    }
    auto filter = std::make_unique<TesselFilter>(source, std::move(context));
    obs_enter_graphics();
    filter->m_defaultEffect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    // Base effects are looked up inside the graphics context; only the default effect is kept, the
    // other two are only checked for presence.
    const bool effects = filter->m_defaultEffect != nullptr && obs_get_base_effect(OBS_EFFECT_BILINEAR_LOWRES) &&
                         obs_get_base_effect(OBS_EFFECT_SOLID);
    obs_leave_graphics();
    if (!effects) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] init filter effect error!");
        return nullptr;
    }
    // obs_data_get_obj adds a reference, released right after Load.
    obs_data_t *data = obs_data_get_obj(settings, "data");
    if (data == nullptr) {
        // Without a rule configuration there is nothing to draw.
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to get data from setting");
        return nullptr;
    }
    filter->m_context->Load(data, ImageFolder());
    obs_data_release(data);
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    if (handler != nullptr) {
        // The signal is declared on the source before connecting, carrying one pointer.
        signal_handler_add(handler, "void input_value(ptr data)");
        signal_handler_connect(handler, "input_value", &TesselContext::SignalCallback, filter->m_context.get());
    } else {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to get signal handler");
    }
    obs_enter_graphics();
    filter->m_render = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    obs_leave_graphics();
    if (filter->m_render == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to create target render");
    }
    obs_source_update(source, nullptr);
    YQ_PLUGIN_LOG(LOG_INFO, __func__, "[tessel] Succeed to create tessel overlay that source is %s",
                  obs_source_get_name(source));
    // Ownership passes to OBS; Destroy deletes it.
    return filter.release();
}

void TesselFilter::Destroy(void *data) {
    delete static_cast<TesselFilter *>(data);
    YQ_PLUGIN_LOG(LOG_INFO, __func__, "[tessel] Succeed to destory tessel overlay");
}

void TesselFilter::GetDefaults(obs_data_t *settings) {
    char *path = obs_module_file(kConfigFile);
    // A missing or unparsable file leaves "data" with no default, so Create then fails.
    obs_data_t *config = path != nullptr ? obs_data_create_from_json_file(path) : nullptr;
    bfree(path);
    if (config != nullptr) {
        obs_data_set_default_obj(settings, "data", config);
        obs_data_release(config);
    }
}

obs_properties_t *TesselFilter::GetProperties(void *) {
    return nullptr;
}

// The settings argument is ignored: the context is re-evaluated with the cached parent flag, and a
// failure is only logged.
void TesselFilter::Update(void *data, obs_data_t *) {
    auto *filter = static_cast<TesselFilter *>(data);
    if (!filter->m_context->Evaluate(filter->SourceActive())) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] exec function error in update");
    }
}

namespace {

bool ReadActive(obs_source_t *parent) {
    // obs_source_get_settings adds a reference, released after the read; a missing "active" key
    // reads as false.
    obs_data_t *settings = obs_source_get_settings(parent);
    const bool active = obs_data_get_bool(settings, "active");
    obs_data_release(settings);
    return active;
}

} // namespace

void TesselFilter::WatchParent(obs_source_t *parent) {
    // Nothing to do when the weak reference already points at this parent, or when nothing is
    // watched and there is no parent.
    if (m_watched != nullptr ? obs_weak_source_references_source(m_watched, parent) : parent == nullptr) {
        return;
    }
    StopWatching();
    m_parentActive = false;
    if (parent == nullptr) {
        return;
    }
    m_watched = obs_source_get_weak_source(parent);
    // Connects before reading the flag, so an update between the two steps is not lost.
    signal_handler_connect(obs_source_get_signal_handler(parent), "update", &TesselFilter::ParentUpdated, this);
    m_parentActive = ReadActive(parent);
}

void TesselFilter::StopWatching() {
    if (m_watched == nullptr) {
        return;
    }
    // A parent already on its way out takes its signals with it.
    obs_source_t *parent = obs_weak_source_get_source(m_watched);
    if (parent != nullptr) {
        signal_handler_disconnect(obs_source_get_signal_handler(parent), "update", &TesselFilter::ParentUpdated, this);
        obs_source_release(parent);
    }
    obs_weak_source_release(m_watched);
    m_watched = nullptr;
}

// Runs on the thread that applies the parent's settings, right after the
// parent's own update callback read them.
void TesselFilter::ParentUpdated(void *data, calldata_t *cd) {
    // The "update" signal's "source" entry is the parent itself.
    auto *parent = static_cast<obs_source_t *>(calldata_ptr(cd, "source"));
    if (parent != nullptr) {
        // Atomic store, read by Render on the graphics thread.
        static_cast<TesselFilter *>(data)->m_parentActive = ReadActive(parent);
    }
}

void TesselFilter::Tick(void *data, float) {
    auto *filter = static_cast<TesselFilter *>(data);
    // Tick runs before Render each frame, so the watch and size are settled first.
    filter->WatchParent(obs_filter_get_parent(filter->m_source));
    obs_source_t *target = obs_filter_get_target(filter->m_source);
    if (target == nullptr) {
        // A zero size makes Render pass the frame through unfiltered.
        filter->m_width = filter->m_height = 0;
        return;
    }
    if (filter->m_render != nullptr) {
        // A texture render draws once per reset: without this, gs_texrender_begin in Capture fails
        // and the texture keeps its old frame.
        gs_texrender_reset(filter->m_render);
    }
    uint32_t width = obs_source_get_base_width(target);
    uint32_t height = obs_source_get_base_height(target);
    if (width == 0 || height == 0) {
        width = filter->m_width;
        height = filter->m_height;
    }
    width = width == 0 ? 1280 : width;
    // Example: a target reporting 0x0 before its first frame with no earlier size becomes
    // 1280x720; a later 1920x1080 differs, so the context is rebuilt once and the new size stored.
    height = height == 0 ? 720 : height;
    if (width != filter->m_width || height != filter->m_height) {
        filter->m_context->RebuildAll();
        filter->m_width = width;
        filter->m_height = height;
    }
}

void TesselFilter::Capture(obs_source_t *target, obs_source_t *parent) {
    gs_blend_state_push();
    // One/zero blending copies the target's pixels, alpha included, over the cleared transparent
    // texture.
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    if (gs_texrender_begin(m_render, m_width, m_height)) {
        vec4 clear;
        vec4_zero(&clear);
        gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
        gs_ortho(0.0f, float(m_width), 0.0f, float(m_height), -100.0f, 100.0f);
        const uint32_t flags = obs_source_get_output_flags(target);
        // Only a synchronous parent without custom draw is drawn with the default render;
        // otherwise the full video render draws it, which for a later target runs the rest of the
        // filter chain.
        if (target != parent || (flags & (OBS_SOURCE_ASYNC | OBS_SOURCE_CUSTOM_DRAW)) != 0) {
            obs_source_video_render(target);
        } else {
            obs_source_default_render(target);
        }
        gs_texrender_end(m_render);
    }
    gs_blend_state_pop();
}

void TesselFilter::Render(void *data, gs_effect_t *) {
    auto *filter = static_cast<TesselFilter *>(data);
    if (filter == nullptr || filter->m_render == nullptr) {
        return;
    }
    obs_source_t *target = obs_filter_get_target(filter->m_source);
    obs_source_t *parent = obs_filter_get_parent(filter->m_source);
    if (target == nullptr || parent == nullptr || filter->m_width == 0 || filter->m_height == 0) {
        // Skipping passes the unfiltered frame on.
        obs_source_skip_video_filter(filter->m_source);
        return;
    }
    if (!filter->m_context->Evaluate(filter->SourceActive())) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] exec function error");
    }
    filter->Capture(target, parent);
    // sRGB stays enabled through the overlay draw too; the earlier state is restored only after
    // it.
    const bool previous = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_texture_t *texture = gs_texrender_get_texture(filter->m_render);
    if (texture != nullptr) {
        gs_effect_set_texture_srgb(gs_effect_get_param_by_name(filter->m_defaultEffect, "image"), texture);
        while (gs_effect_loop(filter->m_defaultEffect, "Draw")) {
            gs_draw_sprite(texture, 0, filter->m_width, filter->m_height);
        }
    }
    // The overlay is drawn after the picture, in the same pixel space.
    filter->m_context->Draw(float(filter->m_width), float(filter->m_height));
    gs_enable_framebuffer_srgb(previous);
}
