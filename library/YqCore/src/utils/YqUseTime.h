#pragma once

#include "YqCoreExport.h"

#include <chrono>

// A stopwatch in milliseconds. It runs on the monotonic clock, so it measures
// wall time that no clock change can disturb (not CPU time).
class YQCORE_API YqUseTime {
public:
    YqUseTime();
    virtual ~YqUseTime();

    // Starts counting again from now.
    void Reset();
    // Whole milliseconds since construction or the last Reset.
    int Result() const;

private:
    std::chrono::steady_clock::time_point m_tStart;
};
