#pragma once

// Audience counter routes of the local test backend with realistic answers:
// the online count (two forms) on the gateway, the heat, the like count and
// the heat report on the interactive host.

#include "BackendServer.h"

namespace yqbackend {

// The counters that the fixture answers give.
struct AudienceFixture {
    static constexpr int kOnlineTotal = 37;
    static constexpr int kHeat = 1520;
    static constexpr int kLikes = 12;
};

void AddAudienceRoutes(BackendServer &server);

} // namespace yqbackend
