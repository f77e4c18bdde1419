/*
 * Keeps at most one engine behind a mutex. It is created on the first getTRTCShareInstance and the
 * same pointer is returned until destroyTRTCShareInstance. Destroy detaches the engine under the
 * lock and deletes it after releasing the lock.
 */
#include "EngineRegistry.h"

#include <mutex>

#include "EngineWorld.h"
#include "TRTCCloudImpl.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<TRTCCloudImpl> g_engine;

} // namespace

TRTCCloudImpl *EngineRegistry::Acquire() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_engine) {
        g_engine = std::make_unique<TRTCCloudImpl>();
    }
    return g_engine.get();
}

void EngineRegistry::Destroy() {
    std::unique_ptr<TRTCCloudImpl> engine;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        engine = std::move(g_engine);
    }
    engine.reset(); // joins the engine's threads outside the lock
}

// Because fn runs under g_mutex, Destroy cannot free the engine while fn is using it.
bool EngineRegistry::WithEngine(const std::function<void(TRTCCloudImpl &)> &fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_engine) {
        return false;
    }
    fn(*g_engine);
    return true;
}

ITRTCCloud *getTRTCShareInstance() {
    // Every call is recorded, including repeats that return an existing engine.
    EngineWorld::Get().Record("getTRTCShareInstance()");
    return EngineRegistry::Acquire();
}

void destroyTRTCShareInstance() {
    EngineWorld::Get().Record("destroyTRTCShareInstance()");
    EngineRegistry::Destroy();
}
