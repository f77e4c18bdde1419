#pragma once

namespace yqbackend {

class BackendServer;

// The mix-template family of the gateway: the plain template, the custom
// template (an update is read back by the next get), the custom material
// state and the cameras' order. The room starts with the main teacher's
// camera filling a 1920x1080 custom template.
void AddTemplateRoutes(BackendServer &server);

} // namespace yqbackend
