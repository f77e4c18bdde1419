#pragma once

// The process's resident set and its peak, from /proc/self/status, and a
// reset of the peak (Linux: 5 written to /proc/self/clear_refs), to measure
// what one step of a test takes at most.

#include <fstream>
#include <string>

namespace yqtest {

// A "<field>: <n> kB" line of /proc/self/status in KiB; 0 when missing.
inline long ProcStatusKb(const std::string &field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

inline long PeakRssKb() {
    return ProcStatusKb("VmHWM");
}

inline long RssKb() {
    return ProcStatusKb("VmRSS");
}

// From now on the peak counts from the current resident set.
inline bool ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace yqtest
