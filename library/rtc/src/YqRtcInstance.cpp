// The process-wide wrapper instance behind GetRtcInstance.

#include <atomic>
#include <new>

#include "YqTRtcImpl.h"

namespace {

// Atomic: PeekRtcInstance may be asked from other threads than the one that
// creates and releases the wrapper.
std::atomic<YqTRtcImpl *> g_instance{nullptr};

} // namespace

IYqRtc *GetRtcInstance() {
    if (g_instance.load() == nullptr) {
        g_instance = new (std::nothrow) YqTRtcImpl();
    }
    return g_instance.load();
}

IYqRtc *PeekRtcInstance() {
    return g_instance.load();
}

void ReleaseRtcInstance() {
    delete g_instance.exchange(nullptr);
}
