/*
 * Turns the backend's connect-mic list answer into YqConnectMicUser records keyed by user id. It
 * hands them, with the raw answer text, to the YqLiveRoomCache singleton. Store validates the
 * outer object, ParseUser reads each element through TakeInt and TakeString, and Store then
 * filters and indexes the result.
 */
#include "YqConnectMicUserList.h"

namespace {

// Both helpers assign only on a matching JSON type, so a member that is missing or mistyped keeps
// the default of a fresh YqConnectMicUser.
void TakeInt(const json11::Json &item, const char *key, int &field) {
    const json11::Json &value = item[key];
    if (value.is_number()) {
        field = value.int_value();
    }
}

void TakeString(const json11::Json &item, const char *key, std::string &field) {
    const json11::Json &value = item[key];
    if (value.is_string()) {
        field = value.string_value();
    }
}

} // namespace

YqConnectMicUser YqConnectMicUserList::ParseUser(const json11::Json &item) {
    YqConnectMicUser user;
    TakeInt(item, "id", user.nId);
    TakeInt(item, "state", user.nState);
    TakeInt(item, "on_stage", user.nOnStage);
    TakeInt(item, "mic_on", user.nMicOn);
    TakeInt(item, "camera_on", user.nCameraOn);
    TakeInt(item, "user_type", user.nUserType);
    TakeInt(item, "role_type", user.nRoleType);
    TakeInt(item, "connect_type", user.nConnectType);
    TakeInt(item, "connect_state", user.nConnectState);
    TakeInt(item, "sort", user.nSort);
    TakeString(item, "app_id", user.strAppId);
    TakeString(item, "alive_id", user.strAliveId);
    TakeString(item, "wy_roomid", user.strRoomId);
    TakeString(item, "user_id", user.strUserId);
    TakeString(item, "user_name", user.strUserName);
    TakeString(item, "avatar", user.strAvatar);
    TakeString(item, "role_name", user.strRoleName);
    TakeString(item, "applied_at", user.strAppliedAt);
    TakeString(item, "agreed_at", user.strAgreedAt);
    TakeString(item, "invited_at", user.strInvitedAt);
    TakeString(item, "accepted_at", user.strAcceptedAt);
    TakeString(item, "connected_at", user.strConnectedAt);
    TakeString(item, "created_at", user.strCreatedAt);
    TakeString(item, "updated_at", user.strUpdatedAt);
    TakeString(item, "universal_union_id", user.strUnionId);
    return user;
}

bool YqConnectMicUserList::Store(const json11::Json &listObject) {
    const json11::Json &total = listObject["total"];
    if (!total.is_number()) {
        return false;
    }
    const json11::Json &list = listObject["list"];
    // A total of 0 or less, or a list that is missing, not an array or empty, returns true with
    // the cache untouched; a positive total is not compared against the list length.
    if (total.int_value() <= 0 || !list.is_array() || list.array_items().empty()) {
        return true; // nobody listed: keep the last good list
    }
    YqConnectMicUserMap users;
    for (const json11::Json &item : list.array_items()) {
        if (!item.is_object()) {
            continue;
        }
        YqConnectMicUser user = ParseUser(item);
        // Only teachers (user type 0) take part in the stage.
        if (user.nUserType == 0) {
            // The key is copied into its own string so it does not depend on user after the move;
            // a user id seen twice keeps the later entry, and a teacher without user_id is stored
            // under an empty key.
            const std::string id = user.strUserId;
            users[id] = std::move(user);
        }
    }
    YqLiveRoomCache *cache = YqLiveRoomCache::GetInstance();
    // The saved text is the whole answer, users of other types included, while the map holds only
    // the type-0 users.
    cache->SaveConnectMicUserListJson(listObject.dump());
    cache->SetConnectMicUserListCache(users);
    return true;
}
