#pragma once

#include "HostRoomView.h"

#include <string>

namespace yqbackend {
class BackendServer;
class YqLiveRouteControl;
} // namespace yqbackend

// The live of the user-interface program, step by step, printing each step:
// the live button starts the live, a bounded wait for the view's success and
// for the streaming permission the push-state poll sends (the backend
// scripted to push on its third poll), the quality and device reports the
// backend got, the exit type, then the end of the live and its requests.
// Runs on the Qt main thread inside an entered room, before it is left.
class HostGoLive {
public:
    HostGoLive(HostRoomView &view, yqbackend::BackendServer &server, yqbackend::YqLiveRouteControl &live);

    // True when the live started, streamed and ended.
    bool Run();

    static constexpr int kWaitMs = 20000;
    // The backend starts pushing on this poll.
    static constexpr int kPushOnPoll = 3;

private:
    bool WaitRequests(const std::string &path, size_t count);
    std::string LastBody(const std::string &path) const;

    HostRoomView &m_view;
    yqbackend::BackendServer &m_server;
    yqbackend::YqLiveRouteControl &m_live;
};
