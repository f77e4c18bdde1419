#pragma once

namespace yqbackend {
class BackendServer;

// The link check, web token and community family.
void AddCommunityRoutes(BackendServer &server);
} // namespace yqbackend
