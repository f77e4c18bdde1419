#pragma once

#include "TesselContext.h"

#include <obs-module.h>

#include <atomic>
#include <memory>

// The overlay filter: captures its source's picture, draws it unchanged and
// draws the visible objects of its rule configuration over it.
class TesselFilter {
public:
    TesselFilter(obs_source_t *source, std::unique_ptr<TesselContext> context);
    ~TesselFilter();
    TesselFilter(const TesselFilter &) = delete;
    TesselFilter &operator=(const TesselFilter &) = delete;

    static const char *GetName(void *);
    static void *Create(obs_data_t *settings, obs_source_t *source);
    static void Destroy(void *data);
    static void GetDefaults(obs_data_t *settings);
    static obs_properties_t *GetProperties(void *);
    static void Update(void *data, obs_data_t *settings);
    static void Tick(void *data, float seconds);
    static void Render(void *data, gs_effect_t *effect);

    TesselContext &Context() { return *m_context; }

private:
    bool SourceActive() const { return m_parentActive; }
    // The parent's "active" setting is taken when the filter meets a parent
    // and whenever the engine applies the parent's settings (its "update"
    // signal): render never reads the settings, which other threads change.
    void WatchParent(obs_source_t *parent);
    void StopWatching();
    static void ParentUpdated(void *data, calldata_t *cd);
    void Capture(obs_source_t *target, obs_source_t *parent);

    obs_source_t *m_source; // not counted: the filter owns us
    std::unique_ptr<TesselContext> m_context;
    std::atomic<bool> m_parentActive{false};
    obs_weak_source_t *m_watched = nullptr; // graphics thread only
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    gs_effect_t *m_defaultEffect = nullptr;
    gs_texrender_t *m_render = nullptr;
};
