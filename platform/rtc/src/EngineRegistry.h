#pragma once

#include <functional>
#include <memory>

class TRTCCloudImpl;

// Owner of the process-wide engine instance.
class EngineRegistry {
public:
    static TRTCCloudImpl *Acquire();
    static void Destroy();
    // Runs fn with the current engine under the registry lock; false without
    // one. fn must not wait on engine threads.
    static bool WithEngine(const std::function<void(TRTCCloudImpl &)> &fn);
};
