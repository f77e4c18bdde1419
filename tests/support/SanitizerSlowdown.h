#pragma once

// How many times slower this build runs than a plain one: bounds of waits on
// events, and quiet periods that stand for "nothing more is coming", grow by
// it, so that a sanitizer build reaches the same events instead of timing out.
// ThreadSanitizer slows instrumented code most (5-15 times); AddressSanitizer
// about twice.

namespace yqtest {

#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 8;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 2;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// A bound or period in milliseconds, grown for this build.
constexpr int ScaledMs(int ms) {
    return ms * kSanitizerSlowdown;
}

} // namespace yqtest
