#pragma once

// The own camera's overlay once the room is entered and the camera shows:
// the values its overlay state sends (name, badge, leave state, head
// picture) and a canvas pixel read back inside the name badge, each
// printed as "[step] Overlay: ...". Runs on the Qt main thread.
class HostOverlay {
public:
    // True when the overlay took the values and the badge shows on the canvas.
    bool Run();

    static constexpr int kWaitMs = 20000;
    static constexpr int kSlowestMs = 10 * kWaitMs;
};
