#pragma once

// The core logs through the engine's log handler; a fuzz run makes millions
// of calls, so their lines are dropped instead of printed.
#include <util/base.h>

#include <cstdarg>

inline void FuzzQuietLog() {
    base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzQuietLog();
    return 0;
}
