#pragma once

#include "YqCoreExport.h"

#include <obs.hpp>

// The writer of one overlay filter's values: made on a filter, filled
// through its setters and sent to the filter as one "input_value" signal
// when it is destroyed. Used by one thread from construction to destruction.
class YQCORE_API YqTesselSet {
public:
    explicit YqTesselSet(OBSSource filter);
    virtual ~YqTesselSet();
    // Each set owns its own value bag.
    YqTesselSet(const YqTesselSet &other);
    YqTesselSet &operator=(const YqTesselSet &other);

    // Voice level 0..5 from a percentage, unless muted.
    void VoiceVolume(int percent);
    // Keeps the mute state in the filter's settings; the level becomes -1 or 0.
    void MuteVolume(bool mute);

private:
    void send();

    OBSSource m_filter;
    signal_handler_t *m_pSignal = nullptr;
    calldata_t m_data;
    bool m_bMuted = false;
};
