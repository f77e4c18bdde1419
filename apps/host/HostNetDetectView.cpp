/*
 * Keeps the latest result of each detection step in a map keyed by the step's integer value, under
 * a mutex, so results written from another thread and the polling of ResultOf do not race.
 */
#include "HostNetDetectView.h"

#include <cstdio>

void HostNetDetectView::Show() {
    std::printf("[view] net detect: Show\n");
}

void HostNetDetectView::UpdateDetectResult(YqNetworkDetectStep step, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results[static_cast<int>(step)] = result;
}

bool HostNetDetectView::ResultOf(int step, int &result) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_results.find(step);
    if (it == m_results.end()) {
        return false;
    }
    result = it->second;
    return true;
}
