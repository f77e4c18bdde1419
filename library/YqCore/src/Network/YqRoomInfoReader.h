#pragma once

#include <json11.hpp>

struct YqRoomCache;
struct YqCurrentBackground;

// Reads the additional room information answer ("get_additional_room_info")
// into the room's stores. Both the backend client and the room logic take
// this answer; what they keep beyond the common fields is their own.
class YqRoomInfoReader {
public:
    YqRoomInfoReader() = delete;

    // The white board, the user title and the room's switches and times
    // into room; the user type, heat switch and WeChat name into the cache,
    // the WeChat avatar only when none is held yet. A missing or mistyped
    // field reads as 0 or empty.
    static void ReadAdditional(const json11::Json &data, YqRoomCache &room);
    // The current background: a picture (type 1) keeps its value as the
    // image, a colour (type 2) as the value; other types keep neither.
    static YqCurrentBackground BackgroundOf(const json11::Json &data);
};
