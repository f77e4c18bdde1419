/*
 * A stopwatch on the monotonic clock, started at construction and restarted by Reset.
 */
#include "YqUseTime.h"

YqUseTime::YqUseTime() : m_tStart(std::chrono::steady_clock::now()) {}

YqUseTime::~YqUseTime() = default;

void YqUseTime::Reset() {
    m_tStart = std::chrono::steady_clock::now();
}

int YqUseTime::Result() const {
    const auto elapsed = std::chrono::steady_clock::now() - m_tStart;
    // duration_cast truncates, so 1.9 ms reads as 1.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
