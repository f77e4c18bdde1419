// The process-wide wrapper instance behind GetRtcInstance.

#include <atomic>
#include <mutex>
#include <new>

#include "YqTRtcImpl.h"

namespace {

// Atomic: PeekRtcInstance may be asked from other threads than the one that
// creates and releases the wrapper.
std::atomic<YqTRtcImpl *> g_instance{nullptr};
// Orders creation and release: two callers asking at once make one wrapper,
// and none is made while a release is under way (both would drive the
// engine's one shared instance, which the old one destroys).
std::mutex g_lifeMutex;

} // namespace

IYqRtc *GetRtcInstance() {
    if (YqTRtcImpl *existing = g_instance.load()) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (g_instance.load() == nullptr) {
        g_instance = new (std::nothrow) YqTRtcImpl();
    }
    return g_instance.load();
}

IYqRtc *PeekRtcInstance() {
    return g_instance.load();
}

void ReleaseRtcInstance() {
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    delete g_instance.exchange(nullptr);
}
