#pragma once

#include "IYqView.h"

class YqNetDetectLogic;

// One step of the network detection. Steps 0, 1, 2 and 4 look a host up,
// step 5 measures the round trip to the backend server; other values do
// nothing.
enum YqNetworkDetectStep : int {};

// The network-detection page's view. Results arrive on the thread that ran
// the check (the caller's for look-ups, the Logic queue's for the round
// trip): the view moves them to its own thread.
class YQCORE_API IYqNetDetect : public IYqView {
public:
    IYqNetDetect() = default;
    IYqNetDetect(const IYqNetDetect &) = default;
    IYqNetDetect &operator=(const IYqNetDetect &) = default;
    ~IYqNetDetect() override = default;

    // result: 0 for a look-up that succeeded, 1 for one that failed; the
    // round trip in milliseconds, or -1.
    virtual void UpdateDetectResult(YqNetworkDetectStep step, int result) = 0;

    YqNetDetectLogic *m_pLogic = nullptr; // its detection logic, not owned
};
