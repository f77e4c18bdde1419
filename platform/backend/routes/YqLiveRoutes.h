#pragma once

namespace yqbackend {

class BackendServer;

// Live start, stop, push state and quality on the gateway. The push state
// follows the live: 1 after a start, 0 after a stop. A body that is not a
// JSON object is refused with code 400.
void AddLiveRoutes(BackendServer &server);

} // namespace yqbackend
