#pragma once

#include <cstddef>

namespace yqbackend {
class BackendServer;
}

// The sharing steps of the user-interface program in an entered room,
// printing each step: the room background answered as an image address on
// the local backend and shown from its downloaded copy, a local image share
// (a picture made in a temporary folder) with its room state and mix
// template, and stopping it. Runs on the Qt main thread after the room's
// scenes are built.
class HostShare {
public:
    explicit HostShare(yqbackend::BackendServer &server);
    HostShare(const HostShare &) = delete;
    HostShare &operator=(const HostShare &) = delete;

    // True when every step gave what it should.
    bool Run();

    static constexpr int kWaitMs = 20000;

private:
    bool ShowBackground();
    bool ShareImage();
    bool StopShare();
    // The operating scene of the first template sent after the count, -1 when none came.
    int NextTemplateScene(std::size_t before);

    yqbackend::BackendServer &m_server;
};
