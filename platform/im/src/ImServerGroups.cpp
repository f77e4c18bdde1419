// The server's groups: creating, deleting, joining, quitting and member
// settings (muting).
#include "ImServer.h"
#include "ImServerJson.h"

#include <algorithm>

using imserver::ParseObject;

int ImServer::GroupCreate(const char *jsonParam, ImSdkResultCallback cb, const void *userData) {
    json11::Json param;
    // The name is required. The id may be absent or a string; absent or empty, it is generated.
    if (!ParseObject(jsonParam, param) || !param["create_group_param_group_name"].is_string() ||
        (!param["create_group_param_group_id"].is_null() && !param["create_group_param_group_id"].is_string())) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    return Submit(true, cb, userData, [this, param] { return CreateGroupLocked(param); });
}

ImServer::Outcome ImServer::CreateGroupLocked(const json11::Json &param) {
    std::string groupId = param["create_group_param_group_id"].string_value();
    // Ids come from the counter, skipping any already taken. For example, with "group-1" created
    // by hand and the counter at 1, the id becomes "group-2" and the counter 3.
    if (groupId.empty()) {
        do {
            groupId = "group-" + std::to_string(m_nextGroup++);
        } while (m_groups.count(groupId) != 0);
    } else if (m_groups.count(groupId) != 0) {
        return Outcome{IMSDK_ERR_GROUP_EXISTS, "group already exists", ""};
    }
    Group &group = m_groups[groupId];
    group.strName = param["create_group_param_group_name"].string_value();
    // A type that is not a number keeps the AVChatRoom default.
    if (param["create_group_param_group_type"].is_number()) {
        group.nType = param["create_group_param_group_type"].int_value();
    }
    // The logged-in user becomes the owner and the first member.
    group.strOwner = m_client.strUserId;
    group.members.insert(m_client.strUserId);
    return Outcome{IMSDK_OK, "", json11::Json(json11::Json::object{{"group_id", groupId}}).dump()};
}

int ImServer::GroupDelete(const char *groupId, ImSdkResultCallback cb, const void *userData) {
    if (!groupId || !*groupId) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::string id(groupId);
    return Submit(true, cb, userData, [this, id] {
        auto it = m_groups.find(id);
        if (it == m_groups.end()) {
            return Outcome{IMSDK_ERR_GROUP_NOT_FOUND, "group not found", ""};
        }
        // Groups without an owner, as CreateGroup makes, may be deleted by any logged-in user.
        if (!it->second.strOwner.empty() && it->second.strOwner != m_client.strUserId) {
            return Outcome{IMSDK_ERR_PERMISSION_DENIED, "only the owner may delete the group", ""};
        }
        m_groups.erase(it);
        return Outcome{};
    });
}

int ImServer::GroupJoin(const char *groupId, ImSdkResultCallback cb, const void *userData) {
    if (!groupId || !*groupId) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::string id(groupId);
    return Submit(true, cb, userData, [this, id] {
        auto it = m_groups.find(id);
        if (it == m_groups.end()) {
            return Outcome{IMSDK_ERR_GROUP_NOT_FOUND, "group not found", ""};
        }
        // Joining a group already joined succeeds again.
        it->second.members.insert(m_client.strUserId);
        return Outcome{};
    });
}

int ImServer::GroupQuit(const char *groupId, ImSdkResultCallback cb, const void *userData) {
    if (!groupId || !*groupId) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::string id(groupId);
    return Submit(true, cb, userData, [this, id] {
        auto it = m_groups.find(id);
        if (it == m_groups.end()) {
            return Outcome{IMSDK_ERR_GROUP_NOT_FOUND, "group not found", ""};
        }
        // erase returns how many were removed, so zero means the user was not a member.
        if (it->second.members.erase(m_client.strUserId) == 0) {
            return Outcome{IMSDK_ERR_NOT_GROUP_MEMBER, "not a member of the group", ""};
        }
        return Outcome{};
    });
}

int ImServer::ModifyMemberInfo(const char *jsonParam, ImSdkResultCallback cb, const void *userData) {
    json11::Json param;
    if (!ParseObject(jsonParam, param) || !param["group_modify_member_info_group_id"].is_string() ||
        !param["group_modify_member_info_identifier"].is_string() ||
        !param["group_modify_member_info_modify_flag"].is_number()) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    // Only the shutup-time bit of the flag is looked at. Other bits are accepted but have no
    // effect.
    const bool setsMute = (param["group_modify_member_info_modify_flag"].int_value() & kImSdkModifyMemberShutupTime);
    const json11::Json &seconds = param["group_modify_member_info_shutup_time"];
    // A negative time is rejected here, while zero is allowed and later clears the mute.
    if (setsMute && (!seconds.is_number() || seconds.number_value() < 0)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    return Submit(true, cb, userData, [this, param] { return ModifyMemberLocked(param); });
}

ImServer::Outcome ImServer::ModifyMemberLocked(const json11::Json &param) {
    auto it = m_groups.find(param["group_modify_member_info_group_id"].string_value());
    if (it == m_groups.end()) {
        return Outcome{IMSDK_ERR_GROUP_NOT_FOUND, "group not found", ""};
    }
    Group &group = it->second;
    const std::string &member = param["group_modify_member_info_identifier"].string_value();
    if (group.members.count(member) == 0) {
        return Outcome{IMSDK_ERR_NOT_GROUP_MEMBER, "not a member of the group", ""};
    }
    // The member check comes first. So a non-owner naming a non-member gets "not a member", not
    // "permission denied".
    if (!group.strOwner.empty() && group.strOwner != m_client.strUserId) {
        return Outcome{IMSDK_ERR_PERMISSION_DENIED, "only the owner may change members", ""};
    }
    if (param["group_modify_member_info_modify_flag"].int_value() & kImSdkModifyMemberShutupTime) {
        // Bounded to a year, which is as good as forever for a room.
        const double seconds = std::min(param["group_modify_member_info_shutup_time"].number_value(), 31536000.0);
        if (seconds <= 0) {
            group.mutedUntil.erase(member);
        } else {
            // The cast truncates fractional seconds; for example, 90.7 mutes for 90 s.
            group.mutedUntil[member] = Clock::now() + std::chrono::seconds(static_cast<int64_t>(seconds));
        }
    }
    return Outcome{};
}
