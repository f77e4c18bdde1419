#include "YqImLogicSenderTable.h"

#include <algorithm>
#include <sstream>

namespace {

using S = YqImSender;

// Stage and device orders come from whoever runs that part of the connect-mic
// flow; what changes this client (stage, camera, share, live, board) needs a
// teacher of the room; values that are only shown may come from anyone; the
// platform's notices, orders and list pushes only from the platform.
const std::vector<YqImSenderRule> kRules = {
    // A teacher asks for the stage, withdraws, answers an invitation, leaves.
    {IM_RECV_MSG_TYPE_REQUEST_JOIN_LIVE, "requestJoinLive", S::RoomTeacher, true},
    {IM_RECV_MSG_TYPE_APPLY_CANCELED, "applyCanceled", S::RoomTeacher, true},
    {IM_RECV_MSG_TYPE_AGREE_JOIN_LIVE, "agreeJoinLive", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_REFUSE_JOIN_LIVE, "refuseJoinLive", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_TEACHER_QUIT_LIVE, "teacherQuitLive", S::RoomTeacher, false},
    // The main teacher invites, ends stage time, answers requests, switches devices.
    {IM_RECV_MSG_TYPE_INVITE_JOIN_LIVE, "inviteJoinLive", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_CANCEL_INVITE, "cancelInvite", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_INVITE_QUIT_LIVE, "inviteQuitLive", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE, "agreeOthersJoinLive", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE, "refuseOthersJoinLive", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_AUTO_CONNECT_MIC_STATE_CHANGE, "AutoConnectMicStateChange", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_SWITCH_OTHERS_MIC, "switchOthersMic", S::MainTeacher, true},
    {IM_RECV_MSG_TYPE_SWITCH_OTHERS_CAMERA, "switchOthersCamera", S::MainTeacher, true},
    // The same account entering elsewhere removes this session.
    {IM_RECV_MSG_TYPE_REMOVE_USER, "remove_user", S::OwnAccount, false},
    // The platform's push after an accepted stage entry.
    {IM_RECV_MSG_TYPE_CONNECT_SUCCESS, "connect_success", S::Platform, false},
    // A student's connection: requests and answers that are only listed.
    {IM_RECV_MSG_TYPE_CONNECT_SWITCH, "connect_switch", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_INVITE_CONNECT, "invite_connect", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_APPLY_CONNECT, "apply_connect", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_CANCEL_APPLY, "cancel_apply", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_AGREE_APPLY, "agree_apply", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_TIMEOUT_CONNECT, "timeout_connect", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_AGREE_INVITE, "agree_invite", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_INVITED_TIMEOUT, "invited_timeout", S::AnyMember, false},
    // Another teacher's live, background, camera, template, board and sub-stream.
    {IM_RECV_MSG_TYPE_START_LIVE, "startLive", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_PAUSE_LIVE, "pauseLive", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_BACKGROUND_CHANGE, "background_change", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_SWITCH_TO_CAMERA, "switchToCamera", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_UPDATE_ONLINE_LIST, "updateOnlineList", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_STOP_TRY_ALIVE, "stopTryAlive", S::Platform, false},
    // Room values that are only shown.
    {IM_RECV_MSG_TYPE_ALIVE_HEAT, "aliveHeat", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_SHOW_GIVE_LIKE, "showGiveLike", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_VIEW_ADD, "group_tips", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_GROUP_REPORT, "group_report", S::AnyMember, false},
    // A teacher of the room takes the live over, naming itself.
    {IM_RECV_MSG_TYPE_TICK_TEACHER, "tickTeacher", S::RoomTeacher, true},
    {IM_RECV_MSG_TYPE_LIVE_NICKNAME, "live_nickname", S::Platform, false},
    // Chat.
    {IM_RECV_MSG_TYPE_TEXT_OTHER, "text", S::AnyMember, false},
    {IM_RECV_MSG_TYPE_UPDATE_CUSTOM_TEMPLATE, "updateCustomTemplate", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_BOARD, "board", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_KICK_SUB_STREAM, "kickSubStream", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_UPDATE_COURSEWARE_LIST, "updateCoursewareList", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_UPDATE_WHITEBOARD, "updateWhiteboard", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_STOP_ALIVE, "stopAlive", S::Platform, false},
    {IM_RECV_MSG_TYPE_PAUSE_LIVE_TEXT, "pauseLive(text)", S::RoomTeacher, false},
    {IM_RECV_MSG_TYPE_LIVE_STREAM_STOPPED, "live_stream_stopped", S::Platform, false},
    {IM_RECV_MSG_TYPE_TEACHER_WARNING, "super send alarm im", S::Platform, false},
};

bool Ask(const std::function<bool(const std::string &)> &fn, const std::string &id) {
    return fn && fn(id);
}

std::string Ask(const std::function<std::string()> &fn) {
    return fn ? fn() : std::string();
}

bool MeetsRole(S role, const std::string &sender, const YqImSenderRoster &roster) {
    switch (role) {
    case S::AnyMember:
        return true;
    case S::RoomTeacher:
        return Ask(roster.fnIsRoomTeacher, sender);
    case S::MainTeacher:
        return sender == Ask(roster.fnMainTeacherId);
    case S::OwnAccount:
        return sender == Ask(roster.fnOwnUserId);
    case S::Platform:
        return false;
    }
    return false;
}

} // namespace

const std::vector<YqImSenderRule> &YqImLogicSenderTable::Rules() {
    return kRules;
}

const YqImSenderRule *YqImLogicSenderTable::Find(int type) {
    const auto it =
        std::find_if(kRules.begin(), kRules.end(), [type](const YqImSenderRule &rule) { return rule.eType == type; });
    return it != kRules.end() ? &*it : nullptr;
}

const char *YqImLogicSenderTable::NameOf(int type) {
    const YqImSenderRule *rule = Find(type);
    return rule != nullptr ? rule->szName : "unknown";
}

bool YqImLogicSenderTable::IsAllowed(int type, const std::string &sender, const YqIMCustomMsgData_t &data,
                                     const YqImSenderRoster &roster) {
    const YqImSenderRule *rule = Find(type);
    if (rule == nullptr) {
        return false;
    }
    if (rule->eSender == S::AnyMember) {
        return true;
    }
    if (sender.empty()) {
        return false;
    }
    if (Ask(roster.fnIsPlatform, sender)) {
        return true;
    }
    if (rule->bKeysNameSender && data.strFromUserId != sender) {
        return false;
    }
    return MeetsRole(rule->eSender, sender, roster);
}

std::vector<std::string> YqImLogicSenderTable::ParseAccounts(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const size_t first = item.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        const size_t last = item.find_last_not_of(" \t\r\n");
        out.push_back(item.substr(first, last - first + 1));
    }
    return out;
}
