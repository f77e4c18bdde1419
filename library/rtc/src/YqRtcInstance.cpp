// The process-wide wrapper instance behind GetRtcInstance.

#include <new>

#include "YqTRtcImpl.h"

namespace {

YqTRtcImpl *g_instance = nullptr;

} // namespace

IYqRtc *GetRtcInstance() {
    if (g_instance == nullptr) {
        g_instance = new (std::nothrow) YqTRtcImpl();
    }
    return g_instance;
}

void ReleaseRtcInstance() {
    delete g_instance;
    g_instance = nullptr;
}
