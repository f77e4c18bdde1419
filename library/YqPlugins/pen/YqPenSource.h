#pragma once

#include <obs-module.h>

// The pen source: an asynchronous source showing the pen pictures that the
// user-interface program pushes with "UpdateData". It does not log.
class YqPenSource {
public:
    explicit YqPenSource(obs_source_t *source);

    // Source callbacks.
    static void *Create(obs_data_t *settings, obs_source_t *source);
    static void Destroy(void *data);
    static void Update(void *data, obs_data_t *settings);
    static void GetDefaults(obs_data_t *settings);

    // "UpdateData" handler (sender's thread; one sender per source).
    static void UpdateData(void *data, calldata_t *cd);

private:
    void Output(uint8_t *pixels, uint32_t width, uint32_t height);

    obs_source_t *m_source; // not counted: the source owns us
    obs_source_frame m_frame{};
};
