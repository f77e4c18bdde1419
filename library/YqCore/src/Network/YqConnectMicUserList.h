#pragma once

#include "YqLiveRoomCache.h"

#include <json11.hpp>

// Reads the connect-mic user list answer ({"total", "list"}) into the
// live-room cache. Both backend clients refresh the stage list through it.
class YqConnectMicUserList {
public:
    YqConnectMicUserList() = delete;

    // False when "total" is missing or not a number; the cache is then
    // untouched. With a positive total and a non-empty list, the list text
    // and the users of type 0 replace the cached ones; an empty list keeps
    // the last good one.
    static bool Store(const json11::Json &listObject);

    // One element of "list": members of the wrong type keep their defaults.
    static YqConnectMicUser ParseUser(const json11::Json &item);
};
