#pragma once

#include "IYqNetDetect.h"
#include "YqCoreExport.h"
#include "YqSingleton.h"
#include "YqViewCalls.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The network-detection page's logic: looks the platform's hosts up and
// measures the round trip to the backend server, and hands each result to
// the attached views that asked for it. Created when the library loads.
class YQCORE_API YqNetDetectLogic : public YqSingleton<YqNetDetectLogic> {
    friend class YqSingleton<YqNetDetectLogic>;

public:
    // Measures the round trip to "name" or "name:port" within the bound:
    // milliseconds, or -1.
    using RttProber = std::function<int(const std::string &host, int timeoutMs)>;

    static YqNetDetectLogic *sm_pInstance;
    static YqNetDetectLogic *GetInstance() { return sm_pInstance; }

    YqNetDetectLogic(const YqNetDetectLogic &other);
    YqNetDetectLogic &operator=(const YqNetDetectLogic &other);
    ~YqNetDetectLogic() override;

    // Appends a non-null view (duplicates too).
    void Attach(IYqNetDetect *pView);
    // Removes every entry of the view. Once it returns, the view is never
    // called again and may be deleted: it waits for the view's results being
    // delivered on other threads (not for one this thread is inside).
    void Dettach(IYqNetDetect *pView);

    // Steps 0, 1, 2 and 4 look up at once on the calling thread, which must
    // run a Qt event loop; step 5 measures on the Logic queue.
    void StartDetect(YqNetworkDetectStep step, IYqNetDetect *pView);
    void DetectDomainConnect(const std::string &strHost, YqNetworkDetectStep step, IYqNetDetect *pView);
    void CalculatePingRtt(const std::string &strHost, IYqNetDetect *pView);

    // Replaces the round-trip measurement; an empty function restores the
    // TCP connect probe.
    void SetRttProber(RttProber prober);
    // The round trip as the time a TCP connection to the host's port (else
    // 443) takes to open, truncated to milliseconds; -1 on refusal, time-out
    // or no address. Names are never given to the system resolver.
    static int ProbeTcpRtt(const std::string &strHost, int timeoutMs);

    size_t ViewCount() const;

private:
    class PingRequest;

    YqNetDetectLogic();

    void NotifyNetDetectResult(YqNetworkDetectStep step, int result, IYqNetDetect *pView);
    RttProber Prober() const;

    // Guards the view list; results are delivered outside it, so a view may
    // attach, detach or wait for another thread from inside its result.
    YqViewCalls m_viewCalls;
    std::vector<IYqNetDetect *> m_vecViews; // not owned
    mutable std::mutex m_proberMutex;
    RttProber m_rttProber;
};
