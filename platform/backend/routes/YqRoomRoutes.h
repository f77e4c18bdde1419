#pragma once

namespace yqbackend {

class BackendServer;

// Room entry and room information on the gateway ("/_qt_client/..."), and
// the rush-start check on the H5 host: answers of a live room "l_room1" of
// app "app1" whose main teacher is "u_teacher". A body that is not a JSON
// object is refused with code 400.
void AddRoomRoutes(BackendServer &server);

} // namespace yqbackend
