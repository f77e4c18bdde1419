/*
 * Holds the open live room's state in one process-wide object whose members all sit behind
 * m_mutex. Every getter copies a member out under the lock and every setter copies in under it, so
 * no caller holds a reference into the cache. Most setters skip the assignment when the new value
 * compares equal, which makes the structs' operator== part of what gets stored. The connect-mic
 * setter also derives the stage-ordered list of on-stage users from the map it receives. The room
 * JSON combines a locked snapshot of this object with values read by key from the separate Cache
 * store.
 */
#include "YqLiveRoomCache.h"

#include "Cache.h"
#include "YqLogDef.h"

#include <json11.hpp>

#include <algorithm>
#include <atomic>
#include <tuple>

namespace {

// These helpers read the Cache singleton by key and take no lock of this file.
int CacheInt(const char *key) {
    return Cache::GetInstance()->GetInt(key);
}
std::string CacheString(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

} // namespace

bool YqRoomCache::operator==(const YqRoomCache &o) const {
    const auto tie = [](const YqRoomCache &r) {
        // Every field must appear in this tie. SetRoomCache skips a value that compares equal, so
        // a field left out here would not be stored when it is the only one that changed.
        return std::tie(r.stWhiteBoard, r.strUserTitle, r.strJumpUrl, r.strSpare1, r.strSpare2, r.strSpare3,
                        r.strSpare4, r.bSpare1, r.bSpare2, r.nViewCount, r.nAppVersionType, r.nVersionTypeSub,
                        r.nIsCanExceptional, r.nIsShowViewCount, r.nIsShowReward, r.nIsOnlineOn, r.nIsOnlineList,
                        r.nIsPrizeOn, r.nIsSignInOn, r.nIsRedPacketOn, r.nIsOpenVote, r.nIsOpenQus, r.nZbStartAt,
                        r.nLivePushTimeLimitMinutes, r.nFirstActualStartTime);
    };
    return tie(*this) == tie(o);
}

bool YqConnectMicUser::operator==(const YqConnectMicUser &o) const {
    const auto tie = [](const YqConnectMicUser &u) {
        // SetConnectMicUserListCache compares whole maps with this. A field left out here would
        // let a new list that differs only in that field be ignored.
        return std::tie(u.nId, u.nState, u.nOnStage, u.nMicOn, u.nCameraOn, u.nUserType, u.nRoleType, u.nConnectType,
                        u.nConnectState, u.nSort, u.nType, u.strAppId, u.strAliveId, u.strRoomId, u.strUserId,
                        u.strUserName, u.strAvatar, u.strRoleName, u.strSpare1, u.strSpare2, u.strAppliedAt,
                        u.strAgreedAt, u.strInvitedAt, u.strSpare3, u.strAcceptedAt, u.strConnectedAt, u.strCreatedAt,
                        u.strUpdatedAt, u.strUnionId);
    };
    return tie(*this) == tie(o);
}

YqLiveRoomCache *YqLiveRoomCache::GetInstance() {
    static std::mutex creationMutex;
    static std::atomic<YqLiveRoomCache *> instance{nullptr}; // lives until the process ends
    // The acquire load lets callers skip the mutex once the object exists. The second, relaxed
    // load under the lock stops two first callers from both creating it. The release store
    // publishes the finished object to later acquire loads.
    YqLiveRoomCache *current = instance.load(std::memory_order_acquire);
    if (current == nullptr) {
        std::lock_guard<std::mutex> lock(creationMutex);
        current = instance.load(std::memory_order_relaxed);
        if (current == nullptr) {
            current = new YqLiveRoomCache();
            instance.store(current, std::memory_order_release);
        }
    }
    return current;
}

YqLiveRoomCache::YqLiveRoomCache() = default;
YqLiveRoomCache::~YqLiveRoomCache() = default;

YqRoomCache YqLiveRoomCache::GetRoomCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_roomCache;
}

YqRoomCache YqLiveRoomCache::GetRoomCacheConst() {
    // Returns the same copy as GetRoomCache, taken under the same lock.
    return GetRoomCache();
}

void YqLiveRoomCache::SetRoomCache(const YqRoomCache &room) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Equal values cost no assignment. What counts as equal is decided by YqRoomCache::operator==.
    if (room != m_roomCache) {
        m_roomCache = room;
    }
}

YqCurrentBackground YqLiveRoomCache::GetBackgroundInfoCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentBackground;
}

YqCurrentBackground YqLiveRoomCache::GetBackgroundInfoCacheConst() {
    return GetBackgroundInfoCache();
}

void YqLiveRoomCache::SetBackgroundInfoCache(const YqCurrentBackground &background) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (background != m_currentBackground) {
        m_currentBackground = background;
    }
}

YqCustomMixStreamCache YqLiveRoomCache::GetCustomMixStreamCacheConst() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_customMixStream;
}

void YqLiveRoomCache::SetCustomMixStreamCache(const YqCustomMixStreamCache &mix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // YqCustomMixStreamCache has no operator==, so this check only catches the member being passed
    // to itself. Any other value is copied, even when it is equal.
    if (&mix != &m_customMixStream) {
        m_customMixStream = mix;
    }
}

YqInteractiveToolCache YqLiveRoomCache::GetInteractiveToolCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interactiveTool;
}

void YqLiveRoomCache::SetInteractiveToolCache(const YqInteractiveToolCache &tools) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // As with the mix-stream setter, only the member passed to itself is skipped.
    if (&tools != &m_interactiveTool) {
        m_interactiveTool = tools;
    }
}

YqInviteTeacherCache YqLiveRoomCache::GetInviteTeacherCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inviteTeacher;
}

void YqLiveRoomCache::SetInviteTeacherCache(const YqInviteTeacherCache &invite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the member passed to itself is skipped; every other value is copied.
    if (&invite != &m_inviteTeacher) {
        m_inviteTeacher = invite;
    }
}

YqShareLivingRoomCache YqLiveRoomCache::GetShareLivingRoomCacheConst() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shareLivingRoom;
}

void YqLiveRoomCache::SetShareLivingRoomCache(const YqShareLivingRoomCache &share) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (share != m_shareLivingRoom) {
        m_shareLivingRoom = share;
    }
}

void YqLiveRoomCache::SetConnectMicUserListCache(const YqConnectMicUserMap &users) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unordered-map equality compares the key-value pairs whatever their order. An identical list
    // therefore leaves both the map and the derived on-stage list untouched.
    if (users == m_mapConnectMicUser) {
        return;
    }

    std::vector<std::pair<std::string, YqConnectMicUser>> sorted(users.begin(), users.end());
    // Users with equal nSort keep the order they had in the vector, which follows the unordered
    // map's iteration order. Example: A (nSort 2) and B (nSort 1) both on stage, with C (nSort 0)
    // off stage, give the list B then A. C stays only in the map.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second.nSort < b.second.nSort; });

    // The self check compares map keys with the user id held in Cache, read once per update.
    const std::string selfId = CacheString("YqRoomConfigCache.strUserId");
    m_mapConnectMicUser.clear();
    m_listConnectingMicUser.clear();
    for (const auto &entry : sorted) {
        const YqConnectMicUser &user = entry.second;
        if (user.nOnStage == 1) {
            _ConnectMicUserParam param;
            // The list entry is named by the map key, not by user.strUserId.
            param.strUserId = entry.first;
            param.bIsSelf = entry.first == selfId;
            param.bCameraOn = user.nCameraOn != 0;
            param.bMicOn = user.nMicOn != 0;
            m_listConnectingMicUser.emplace_back(entry.first, param);
        }
    }
    // The unordered map does not keep the sorted order; only m_listConnectingMicUser does.
    m_mapConnectMicUser.insert(sorted.begin(), sorted.end());
}

YqConnectMicUserMap YqLiveRoomCache::GetConnectMicUserListCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapConnectMicUser;
}

YqConnectingMicUserList YqLiveRoomCache::GetConnectingMicUserListCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listConnectingMicUser;
}

std::shared_ptr<const YqConnectMicUser> YqLiveRoomCache::GetConnectMicUserFromList(const std::string &userId) {
    YQ_LOG_INFO("start...");
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapConnectMicUser.find(userId);
    if (it == m_mapConnectMicUser.end()) {
        YQ_LOG_INFO("end uer info null...");
        return nullptr;
    }
    YQ_LOG_INFO("end...");
    // The copy is made under the lock, so the returned object never changes with later updates.
    return std::make_shared<const YqConnectMicUser>(it->second);
}

bool YqLiveRoomCache::UpdateConnectMicUser(const YqConnectMicUser &user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lookup uses the user's own strUserId, and an unknown id changes nothing. Only the map
    // entry is replaced: m_listConnectingMicUser keeps its old stage, mic and camera values until
    // the next SetConnectMicUserListCache.
    const auto it = m_mapConnectMicUser.find(user.strUserId);
    if (it == m_mapConnectMicUser.end()) {
        return false;
    }
    it->second = user;
    return true;
}

void YqLiveRoomCache::SaveConnectMicUserListJson(const std::string &json) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strConnectMicUserListJson = json;
}

void YqLiveRoomCache::GetConnectMicUserListJson(std::string &json) {
    std::lock_guard<std::mutex> lock(m_mutex);
    json = m_strConnectMicUserListJson;
}

int YqLiveRoomCache::GetOnStageUserCount() {
    // Counting runs on a copy, so the lock is held only while copying. It counts the map, not the
    // on-stage list.
    const YqConnectMicUserMap users = GetConnectMicUserListCache();
    return static_cast<int>(
        std::count_if(users.begin(), users.end(), [](const auto &entry) { return entry.second.nOnStage == 1; }));
}

int YqLiveRoomCache::GetOnlineUserCount() {
    const YqConnectMicUserMap users = GetConnectMicUserListCache();
    return static_cast<int>(std::count_if(users.begin(), users.end(), [](const auto &entry) {
        const YqConnectMicUser &user = entry.second;
        // Online means state 1 and user type 0, with role type 2 left out.
        return user.nState == 1 && user.nUserType == 0 && user.nRoleType != 2;
    }));
}

void YqLiveRoomCache::SaveLiveRoomUnionId(const std::string &unionId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLiveRoomUnionId = unionId;
}

std::string YqLiveRoomCache::GetLiveRoomUnionId() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLiveRoomUnionId;
}

void YqLiveRoomCache::SetPersonalReadyEndState(bool state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPersonalReadyEnd = state;
}

bool YqLiveRoomCache::GetPersonalReadyEndState() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bPersonalReadyEnd;
}

void YqLiveRoomCache::GetRoomCacheJson(std::string &json) {
    YqRoomCache room;
    YqCurrentBackground background;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        room = m_roomCache;
        background = m_currentBackground;
    }
    // view_count comes from Cache, not from room.nViewCount. The background type is written twice,
    // once paired with strImage and once with strValue.
    const json11::Json document = json11::Json::object{
        {"is_round_table_on", CacheInt("YqRoomConfigCache.nIsRoundTableOn")},
        {"push_state", CacheInt("YqRoomConfigCache.nPushState")},
        {"main_teacher_name", CacheString("YqRoomConfigCache.strMainTeacherName")},
        {"main_teacher_user_id", CacheString("YqRoomConfigCache.strMainTeacherUserId")},
        {"main_teacher_avatar", CacheString("YqRoomConfigCache.strMainTeacherAvatar")},
        {"trtc_pc_sdk_app_id", CacheString("YqRoomConfigCache.strTrtcPcSdkAppId")},
        {"trtc_pc_sign", CacheString("YqRoomConfigCache.strTrtcPcSign")},
        {"white_board", json11::Json::object{{"user_id", room.stWhiteBoard.strUserId},
                                             {"push_state", room.stWhiteBoard.nPushState},
                                             {"task_id", room.stWhiteBoard.strTaskId}}},
        {"background_image", json11::Json::object{{"current_background_type", background.nType},
                                                  {"current_background_value", background.strImage}}},
        {"current_background",
         json11::Json::object{{"background_type", background.nType}, {"background_value", background.strValue}}},
        {"app_id", CacheString("YqRoomConfigCache.strAppId")},
        {"user_id", CacheString("YqRoomConfigCache.strUserId")},
        {"app_name", CacheString("YqRoomConfigCache.strAppName")},
        {"app_version_type", room.nAppVersionType},
        {"version_type_sub", room.nVersionTypeSub},
        {"alive_id", CacheString("YqRoomConfigCache.strAliveId")},
        {"room_id", CacheString("YqRoomConfigCache.strRoomId")},
        {"group_id", CacheString("YqRoomConfigCache.strGroupId")},
        {"title", CacheString("YqRoomConfigCache.strAliveTitle")},
        {"wx_nickname", CacheString("YqRoomConfigCache.strWxNickname")},
        {"wx_avatar", CacheString("YqRoomConfigCache.strWxAvatar")},
        {"view_count", CacheInt("YqRoomCache.nViewCount")},
        {"user_type", CacheInt("YqRoomConfigCache.nUserType")},
        {"user_title", room.strUserTitle},
        {"is_can_exceptional", room.nIsCanExceptional},
        {"is_show_view_count", room.nIsShowViewCount},
        {"is_show_reward", room.nIsShowReward},
        {"is_heat_on", CacheInt("YqRoomConfigCache.nIsHeatOn")},
        {"alive_mode", CacheInt("YqRoomConfigCache.nAliveMode")},
        {"is_online_on", room.nIsOnlineOn},
        {"is_online_list", room.nIsOnlineList},
        {"is_prize_on", room.nIsPrizeOn},
        {"is_sign_in_on", room.nIsSignInOn},
        {"is_red_packet_on", room.nIsRedPacketOn},
        {"is_open_vote", room.nIsOpenVote},
        {"is_open_qus", room.nIsOpenQus},
        {"zb_start_at", room.nZbStartAt},
    };
    // dump writes compact JSON text into the caller's string.
    json = document.dump();
}

void YqLiveRoomCache::ClearAllRoomCache() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The white-board part, the spare texts and nVersionTypeSub are kept.
    YqRoomCache &room = m_roomCache;
    room.strUserTitle.clear();
    room.strJumpUrl.clear();
    room.bSpare1 = false;
    room.bSpare2 = false;
    room.nViewCount = 0;
    room.nAppVersionType = 0;
    // Each int flag is zeroed through a pointer. A new int field of YqRoomCache is only reset if
    // it is added to this list.
    for (int *value :
         {&room.nIsCanExceptional, &room.nIsShowViewCount, &room.nIsShowReward, &room.nIsOnlineOn, &room.nIsOnlineList,
          &room.nIsPrizeOn, &room.nIsSignInOn, &room.nIsRedPacketOn, &room.nIsOpenVote, &room.nIsOpenQus,
          &room.nZbStartAt, &room.nLivePushTimeLimitMinutes, &room.nFirstActualStartTime}) {
        *value = 0;
    }
    // These members go back to default-constructed values. The mix stream, for example, returns to
    // pip state -1 and its default layout and scenes.
    m_shareLivingRoom = YqShareLivingRoomCache();
    m_currentBackground = YqCurrentBackground();
    m_mapConnectMicUser.clear();
    m_listConnectingMicUser.clear();
    m_customMixStream = YqCustomMixStreamCache();
    m_inviteTeacher = YqInviteTeacherCache();
    m_interactiveTool = YqInteractiveToolCache();
}
