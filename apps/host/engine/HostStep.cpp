/*
 * Writes the host's flushed "[step]" lines and gives a pass/fail result text.
 */
#include "HostStep.h"

#include <cstdio>

void HostStep::Print(const char *name, const std::string &result) {
    std::printf("[step] %s: %s\n", name, result.c_str());
    std::fflush(stdout);
}

const char *HostStep::YesNo(bool ok) {
    return ok ? "ok" : "failed";
}
