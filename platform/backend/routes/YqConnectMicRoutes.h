#pragma once

namespace yqbackend {

class BackendServer;

// The connect-mic family of the gateway: the room's stage list, stage entry
// and exit, automatic connect-mic, device switches and the invitation links.
// The routes share one room: entries, exits and switches change what the
// list answers next. The room starts with the main teacher and a second
// teacher on stage and a student who applied.
void AddConnectMicRoutes(BackendServer &server);

} // namespace yqbackend
