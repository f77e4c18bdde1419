#pragma once

#include <obs-module.h>

#include <atomic>

// The mirroring filter: draws its source's picture through an effect that
// swaps left and right, top and bottom, or both. The axes follow the
// filter's settings and the "flip" signal.
class YqMirrorTurnFilter {
public:
    YqMirrorTurnFilter(obs_source_t *filter, gs_effect_t *effect, gs_eparam_t *flipParam);
    ~YqMirrorTurnFilter();
    YqMirrorTurnFilter(const YqMirrorTurnFilter &) = delete;
    YqMirrorTurnFilter &operator=(const YqMirrorTurnFilter &) = delete;

    // Filter callbacks.
    static void *Create(obs_data_t *settings, obs_source_t *filter);
    static void Destroy(void *data);
    static void Update(void *data, obs_data_t *settings);
    static void GetDefaults(obs_data_t *settings);
    static obs_properties_t *GetProperties(void *data);
    static void VideoRender(void *data, gs_effect_t *effect);

    // "flip" handler (emitting thread).
    static void OnFlip(void *data, calldata_t *cd);

private:
    obs_source_t *m_filter; // not counted: the filter owns us
    gs_effect_t *m_effect;
    gs_eparam_t *m_flipParam;
    // Written by the signal and by settings updates, read by the graphics
    // thread: each axis on its own, old or new value.
    std::atomic<float> m_flipX{0.0f};
    std::atomic<float> m_flipY{0.0f};
};
