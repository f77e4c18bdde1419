/*
 * Copies one parsed additional-room-info answer into a YqRoomCache and the shared Cache, and
 * separately picks the current background out of it. ReadAdditional fills the white board and
 * title directly, the int switches and times through a table of member pointers and keys, and then
 * the user keys in the Cache. BackgroundOf reads only the two background fields and touches no
 * store.
 */
#include "YqRoomInfoReader.h"

#include "Cache.h"
#include "YqLiveRoomCache.h"

#include <utility>

void YqRoomInfoReader::ReadAdditional(const json11::Json &data, YqRoomCache &room) {
    // A missing "white_board" reads as null, so its three fields become empty or 0 instead of
    // failing.
    const json11::Json &board = data["white_board"];
    room.stWhiteBoard.strUserId = board["user_id"].string_value();
    room.stWhiteBoard.strTaskId = board["task_id"].string_value();
    room.stWhiteBoard.nPushState = board["push_state"].int_value();
    room.strUserTitle = data["user_title"].string_value();
    // Each row pairs an int member with its JSON key, so adding a switch or time needs only one
    // more row here.
    const std::pair<int YqRoomCache::*, const char *> ints[] = {
        {&YqRoomCache::nAppVersionType, "app_version_type"},
        {&YqRoomCache::nVersionTypeSub, "version_type_sub"},
        {&YqRoomCache::nIsCanExceptional, "is_can_exceptional"},
        {&YqRoomCache::nIsShowViewCount, "is_show_view_count"},
        {&YqRoomCache::nIsOnlineOn, "is_online_on"},
        {&YqRoomCache::nIsOnlineList, "is_online_list"},
        {&YqRoomCache::nIsPrizeOn, "is_prize_on"},
        {&YqRoomCache::nIsSignInOn, "is_sign_in_on"},
        {&YqRoomCache::nIsRedPacketOn, "is_red_packet_on"},
        {&YqRoomCache::nIsOpenVote, "is_open_vote"},
        {&YqRoomCache::nIsOpenQus, "is_open_qus"},
        {&YqRoomCache::nZbStartAt, "zb_start_at"},
        {&YqRoomCache::nLivePushTimeLimitMinutes, "live_push_time_limit_minutes"},
        {&YqRoomCache::nFirstActualStartTime, "first_actual_start_time"},
    };
    for (const auto &member : ints) {
        // Every listed member is overwritten, so a key absent from this answer resets an earlier
        // value to 0.
        room.*member.first = data[member.second].int_value();
    }
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nUserType", data["user_type"].int_value());
    cache->Set("YqRoomConfigCache.nIsHeatOn", data["is_heat_on"].int_value());
    cache->Set("YqRoomConfigCache.strWxNickname", data["wx_nickname"].string_value());
    // An avatar already in the Cache is kept, and the one in this answer is then ignored.
    if (cache->GetString("YqRoomConfigCache.strWxAvatar").empty()) {
        cache->Set("YqRoomConfigCache.strWxAvatar", data["wx_avatar"].string_value());
    }
}

YqCurrentBackground YqRoomInfoReader::BackgroundOf(const json11::Json &data) {
    YqCurrentBackground background;
    background.nType = data["current_background_type"].int_value();
    // For any type but 1 or 2, nType keeps the raw value and both strings stay empty.
    if (background.nType == 1) {
        background.strImage = data["current_background_value"].string_value();
    } else if (background.nType == 2) {
        background.strValue = data["current_background_value"].string_value();
    }
    return background;
}
