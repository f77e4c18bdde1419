#pragma once

#include "IYqNetDetect.h"

#include <map>
#include <mutex>

// The host's network-detection page: prints each result as it arrives (from
// the main thread for look-ups, from the Logic queue for the round trip) and
// keeps the last one of every step.
class HostNetDetectView : public IYqNetDetect {
public:
    void Show() override;
    void UpdateDetectResult(YqNetworkDetectStep step, int result) override;

    // True once a result of the step arrived; result out.
    bool ResultOf(int step, int &result) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, int> m_results;
};
