#pragma once

#include "YqCoreExport.h"
#include "YqLiveRoomCache.h"

#include <string>
#include <vector>

// What changed on the stage between two refreshes of the connect-mic list.
enum USER_CHANGE_TYPE {
    USER_CHANGE_TYPE_ON_STAGE = 3,
    USER_CHANGE_TYPE_OFF_STAGE = 4,
    USER_CHANGE_TYPE_USERS_SORT = 5,
    USER_CHANGE_TYPE_CAMERA_SWITCH = 6,
    USER_CHANGE_TYPE_MIC_SWITCH = 7,
    USER_CHANGE_TYPE_SELF_DISCONNECT = 10,
    USER_CHANGE_TYPE_NAME_CHANGE = 11
};

// The comparisons of the stage lists; the IM logic applies their results.
class YQCORE_API YqOnlineList {
public:
    // The users of a list who are on stage, by user id.
    static YqConnectMicUserMap OnStage(const YqConnectMicUserMap &users);
    // Same users with equal records.
    static bool SameUsers(const YqConnectMicUserMap &a, const YqConnectMicUserMap &b);
    // Change entries between two on-stage maps: arrivals of others (3),
    // departures (4), else per user camera (6), microphone (7) or name (11);
    // any changed stage order gives one type-5 entry per user now on stage.
    static void GetOnStageUserChangeList(const YqConnectMicUserMap &oldOnStage, const YqConnectMicUserMap &newOnStage,
                                         const std::string &ownUserId, std::vector<YqConnectMicUser> &changes);
    // The own entry with state 0 adds a type-10 entry and returns true.
    // online becomes false then, true when another user was seen first,
    // and keeps its value for an empty list.
    static bool IsSelfDisconnected(const YqConnectMicUserMap &users, const std::string &ownUserId,
                                   std::vector<YqConnectMicUser> &changes, bool &online);
};
