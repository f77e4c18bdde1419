#pragma once

// The beauty steps of the host: the beauty library is set up at start-up,
// one test-pattern frame goes through it with smoothing and whitening on,
// and it is released at shut-down.
class HostBeauty {
public:
    // Setup and one frame; prints each step.
    void Start();
    // Uninit, when Start set it up.
    void Stop();

private:
    bool m_started = false;
};
