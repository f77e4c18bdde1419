/*
 * Implements the mirroring filter's callbacks. Create loads the effect from the module's data
 * folder and looks up its flip_val parameter, then connects the "flip" signal and applies the
 * settings. Destroy deletes the object together with its effect. Update and OnFlip turn the
 * horizontal and vertical flags into 1.0 or 0.0 per axis, and VideoRender passes that pair to
 * flip_val each frame before drawing the source through the effect.
 */
#include "YqMirrorTurnFilter.h"

#include "YqPluginLog.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <memory>

namespace {

constexpr const char *kEffectFile = "mirror_turn.effect";

// From the module's own data folder, wherever the loading program runs.
gs_effect_t *LoadEffect() {
    // obs_module_file gives an allocated path or null, so the path is freed with bfree once the
    // effect is made.
    char *path = obs_module_file(kEffectFile);
    if (path == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, "mirror_turn_create", "[mirror-turn] effect file '%s' not found", kEffectFile);
        return nullptr;
    }
    // Effects are made and destroyed inside the graphics context, hence the enter and leave pair
    // around each.
    obs_enter_graphics();
    gs_effect_t *effect = gs_effect_create_from_file(path, nullptr);
    obs_leave_graphics();
    bfree(path);
    return effect;
}

void DestroyEffect(gs_effect_t *effect) {
    obs_enter_graphics();
    gs_effect_destroy(effect);
    obs_leave_graphics();
}

} // namespace

YqMirrorTurnFilter::YqMirrorTurnFilter(obs_source_t *filter, gs_effect_t *effect, gs_eparam_t *flipParam)
    : m_filter(filter), m_effect(effect), m_flipParam(flipParam) {}

YqMirrorTurnFilter::~YqMirrorTurnFilter() {
    DestroyEffect(m_effect);
}

void *YqMirrorTurnFilter::Create(obs_data_t *settings, obs_source_t *filter) {
    gs_effect_t *effect = LoadEffect();
    gs_eparam_t *param = effect != nullptr ? gs_effect_get_param_by_name(effect, "flip_val") : nullptr;
    // A missing effect and an effect without flip_val both land here, so one check covers either
    // failure.
    if (param == nullptr) {
        // Without its effect the filter cannot draw: no context.
        DestroyEffect(effect);
        return nullptr;
    }
    // The engine owns the context from here and hands it back to Destroy.
    auto mirror = std::make_unique<YqMirrorTurnFilter>(filter, effect, param);
    signal_handler_t *handler = obs_source_get_signal_handler(filter);
    signal_handler_add(handler, "void flip(bool h, bool v)");
    signal_handler_connect(handler, "flip", &YqMirrorTurnFilter::OnFlip, mirror.get());
    // The settings are applied before the object goes to the engine, so the first frame already
    // uses them.
    Update(mirror.get(), settings);
    YQ_PLUGIN_LOG(LOG_INFO, "mirror_turn_create", "[mirror-turn] Succeed to create mirror turn");
    return mirror.release();
}

void YqMirrorTurnFilter::Destroy(void *data) {
    delete static_cast<YqMirrorTurnFilter *>(data);
    YQ_PLUGIN_LOG(LOG_INFO, "mirror_turn_destroy", "[mirror-turn] Succeed to destory mirror turn");
}

void YqMirrorTurnFilter::Update(void *data, obs_data_t *settings) {
    auto *mirror = static_cast<YqMirrorTurnFilter *>(data);
    // true becomes 1.0 and false 0.0, the values VideoRender sends as the flip pair: horizontal on
    // and vertical off gives (1.0, 0.0).
    mirror->m_flipX = obs_data_get_bool(settings, "horizontal") ? 1.0f : 0.0f;
    mirror->m_flipY = obs_data_get_bool(settings, "vertical") ? 1.0f : 0.0f;
}

void YqMirrorTurnFilter::GetDefaults(obs_data_t *settings) {
    obs_data_set_default_bool(settings, "horizontal", false);
    obs_data_set_default_bool(settings, "vertical", false);
}

obs_properties_t *YqMirrorTurnFilter::GetProperties(void *) {
    obs_properties_t *props = obs_properties_create();
    obs_properties_add_bool(props, "horizontal", "水平");
    obs_properties_add_bool(props, "vertical", "垂直");
    return props;
}

void YqMirrorTurnFilter::VideoRender(void *data, gs_effect_t *) {
    auto *mirror = static_cast<YqMirrorTurnFilter *>(data);
    if (mirror == nullptr || mirror->m_filter == nullptr) {
        return;
    }
    // When begin fails, the frame is skipped and this filter draws nothing.
    if (!obs_source_process_filter_begin(mirror->m_filter, GS_RGBA, OBS_NO_DIRECT_RENDERING)) {
        return;
    }
    vec2 flip;
    vec2_set(&flip, mirror->m_flipX, mirror->m_flipY);
    gs_effect_set_vec2(mirror->m_flipParam, &flip);
    gs_blend_state_push();
    // One and inverse source alpha is the blend for premultiplied alpha; the push and pop keep the
    // caller's blend state.
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    obs_source_process_filter_end(mirror->m_filter, mirror->m_effect, 0, 0);
    gs_blend_state_pop();
}

// Each key is a 1-byte bool; a key that is missing or stored with another
// size leaves its axis and its setting as they are.
void YqMirrorTurnFilter::OnFlip(void *data, calldata_t *cd) {
    auto *mirror = static_cast<YqMirrorTurnFilter *>(data);
    if (mirror == nullptr) {
        return;
    }
    // obs_source_get_settings adds a reference, which is released at the end of the handler.
    obs_data_t *settings = obs_source_get_settings(mirror->m_filter);
    uint8_t value = 0;
    if (calldata_get_data(cd, "horizontal", &value, sizeof(value))) {
        mirror->m_flipX = value != 0 ? 1.0f : 0.0f;
        // The setting is written as well, so a later Update from the settings keeps the axis the
        // signal chose.
        obs_data_set_bool(settings, "horizontal", value != 0);
    }
    if (calldata_get_data(cd, "vertical", &value, sizeof(value))) {
        mirror->m_flipY = value != 0 ? 1.0f : 0.0f;
        obs_data_set_bool(settings, "vertical", value != 0);
    }
    obs_data_release(settings);
}
