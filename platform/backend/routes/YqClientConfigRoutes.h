#pragma once

namespace yqbackend {
class BackendServer;

// The client-configuration family with realistic answers: version check,
// welcome window, about links, live and beauty settings, screen-share
// software list, toolbox layout and nation code.
void AddClientConfigRoutes(BackendServer &server);
} // namespace yqbackend
