#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace yqbackend {

class BackendServer;

// What the live routes answer, changed by tests while the server runs.
class YqLiveRouteControl {
public:
    // Script entries that are no push state: status 500, or a body that is
    // not JSON.
    static constexpr int kFail = -500;
    static constexpr int kBadJson = -600;

    // The push states answered after each start, one per request; the last
    // one repeats ({0}: never pushing). Empty (the default): 1 after a start.
    void SetPushScript(const std::vector<int> &script);
    // The "code" of the start answer (0 by default); a start that is refused
    // does not start the push.
    void SetStartCode(int code);
    int StartCode() const;
    // Push-state requests since the last start.
    int PollsSinceStart() const;

    // Used by the routes.
    void OnStart();
    void OnStop();
    // The next push-state answer: a state, kFail or kBadJson.
    int NextPushAnswer();

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_script;
    int m_nStartCode = 0;
    bool m_bStarted = false;
    int m_nPolls = 0;
};

// Live start, stop, push state and quality on the gateway. The push state
// follows the live (1 after a start, 0 after a stop) unless the control
// scripts it. A body that is not a JSON object is refused with code 400.
std::shared_ptr<YqLiveRouteControl> AddLiveRoutes(BackendServer &server);

} // namespace yqbackend
