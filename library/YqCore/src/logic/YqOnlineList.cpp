/*
 * Compares snapshots of the connect-mic list. OnStage filters a map down to users with nOnStage 1,
 * and SameUsers checks that two maps hold the same ids with equal records.
 * GetOnStageUserChangeList turns the difference between two on-stage maps into typed entries
 * appended to the caller's vector. IsSelfDisconnected scans for the own user's entry. WithType
 * always tags a copy, so the maps passed in are never modified.
 */
#include "YqOnlineList.h"

namespace {

YqConnectMicUser WithType(const YqConnectMicUser &user, USER_CHANGE_TYPE type) {
    YqConnectMicUser copy = user;
    copy.nType = type;
    return copy;
}

} // namespace

YqConnectMicUserMap YqOnlineList::OnStage(const YqConnectMicUserMap &users) {
    YqConnectMicUserMap out;
    for (const auto &entry : users) {
        if (entry.second.nOnStage == 1) {
            // Keyed by the record's strUserId, not by the source map's key; emplace keeps the
            // first record when two share an id.
            out.emplace(entry.second.strUserId, entry.second);
        }
    }
    return out;
}

bool YqOnlineList::SameUsers(const YqConnectMicUserMap &a, const YqConnectMicUserMap &b) {
    // Equal sizes, plus every key of a found in b with an equal record, means both maps have the
    // same key set.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto &entry : a) {
        const auto it = b.find(entry.first);
        if (it == b.end() || it->second != entry.second) {
            return false;
        }
    }
    return true;
}

void YqOnlineList::GetOnStageUserChangeList(const YqConnectMicUserMap &oldOnStage,
                                            const YqConnectMicUserMap &newOnStage, const std::string &ownUserId,
                                            std::vector<YqConnectMicUser> &changes) {
    // Entries go after whatever the vector already holds; before marks that point so later steps
    // inspect and discard only this call's entries.
    const size_t before = changes.size();
    for (const auto &entry : newOnStage) {
        // The own arrival is skipped, but the departure loop below has no such test, so the own
        // departure is reported.
        if (oldOnStage.count(entry.first) == 0 && entry.first != ownUserId) {
            changes.push_back(WithType(entry.second, USER_CHANGE_TYPE_ON_STAGE));
        }
    }
    for (const auto &entry : oldOnStage) {
        if (newOnStage.count(entry.first) == 0) {
            changes.push_back(WithType(entry.second, USER_CHANGE_TYPE_OFF_STAGE));
        }
    }
    // Membership changes take precedence: switches and order are examined only when nobody arrived
    // or left.
    if (changes.size() != before) {
        return;
    }
    bool sortChanged = false;
    for (const auto &entry : oldOnStage) {
        const auto it = newOnStage.find(entry.first);
        if (it == newOnStage.end()) {
            continue;
        }
        const YqConnectMicUser &oldUser = entry.second;
        const YqConnectMicUser &newUser = it->second;
        // At most one entry per user per call: a user who toggled both camera and mic yields only
        // the camera entry.
        if (oldUser.nCameraOn != newUser.nCameraOn) {
            changes.push_back(WithType(newUser, USER_CHANGE_TYPE_CAMERA_SWITCH));
        } else if (oldUser.nMicOn != newUser.nMicOn) {
            changes.push_back(WithType(newUser, USER_CHANGE_TYPE_MIC_SWITCH));
        } else if (oldUser.strUserName != newUser.strUserName) {
            changes.push_back(WithType(newUser, USER_CHANGE_TYPE_NAME_CHANGE));
        }
        sortChanged = sortChanged || oldUser.nSort != newUser.nSort;
    }
    if (sortChanged) {
        // A changed order discards this call's switch entries; for example, three users on stage
        // give three type-5 entries and nothing else.
        changes.resize(before);
        for (const auto &entry : newOnStage) {
            changes.push_back(WithType(entry.second, USER_CHANGE_TYPE_USERS_SORT));
        }
    }
}

bool YqOnlineList::IsSelfDisconnected(const YqConnectMicUserMap &users, const std::string &ownUserId,
                                      std::vector<YqConnectMicUser> &changes, bool &online) {
    for (const auto &entry : users) {
        if (entry.first == ownUserId && entry.second.nState == 0) {
            online = false;
            changes.push_back(WithType(entry.second, USER_CHANGE_TYPE_SELF_DISCONNECT));
            return true;
        }
        // Runs for every entry except the own one with state 0, including the own entry with
        // another state.
        online = true;
    }
    return false;
}
