#pragma once

// What one pass of our effect engine applies, each from 0 to 1.
struct EffectPassParams {
    float smooth = 0.0f;
    float whiten = 0.0f;
    float tint = 0.0f;
    // Draw with the defining fragment program alone, as tests compare.
    bool reference = false;
};
