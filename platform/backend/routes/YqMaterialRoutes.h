#pragma once

namespace yqbackend {

class BackendServer;

// The room-materials family of the gateway: background (read, save, enable,
// delete), the user's virtual-background and beauty settings, courseware
// records and the whiteboard in use. Saves and switches change what the
// background read answers next. The room starts with a saved image and a
// white colour in use.
void AddMaterialRoutes(BackendServer &server);

} // namespace yqbackend
