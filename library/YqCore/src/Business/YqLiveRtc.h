#pragma once

// A wrapper pointer kept from room entry or from registration is used only
// while it is still the live wrapper: after ReleaseRtcInstance it points at
// freed memory, and work that runs later finds none instead.

#include <IYqRtc.h>

inline IYqRtc *YqLiveRtc(IYqRtc *kept) {
    return kept != nullptr && kept == PeekRtcInstance() ? kept : nullptr;
}
