// The control side tests script the server through: groups, peers,
// injected messages and tips, inboxes, session and network events.
#include "ImServer.h"
#include "ImServerJson.h"

using imserver::ParseObject;

void ImServer::Reset() {
    // Uninit stops the thread first, so no posted task runs after the reset. Its error code,
    // returned when not initialised, is ignored.
    Uninit();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = Client();
    m_callbacks = Callbacks();
    m_groups.clear();
    m_peers.clear();
    m_expiredSigs.clear();
    m_requiredSig.clear();
    // m_nextMessage and m_nextGroup are not reset, so ids keep counting across resets.
    m_resultDelay = std::chrono::milliseconds(0);
}

bool ImServer::CreateGroup(const std::string &groupId, const std::string &name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unlike GroupCreate, this makes a group with no owner and no members. GroupDelete and
    // ModifyMemberInfo then accept such a group from any user.
    if (groupId.empty() || m_groups.count(groupId) != 0) {
        return false;
    }
    m_groups[groupId].strName = name;
    return true;
}

bool ImServer::HasGroup(const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_groups.count(groupId) != 0;
}

std::vector<std::string> ImServer::GroupMembers(const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    // Members come out sorted, since they are kept in a std::set.
    return it == m_groups.end() ? std::vector<std::string>()
                                : std::vector<std::string>(it->second.members.begin(), it->second.members.end());
}

int ImServer::MuteSecondsLeft(const std::string &groupId, const std::string &userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto group = m_groups.find(groupId);
    if (group == m_groups.end()) {
        return 0;
    }
    auto muted = group->second.mutedUntil.find(userId);
    // An expired mute reads as zero but stays in the map.
    if (muted == group->second.mutedUntil.end() || muted->second <= Clock::now()) {
        return 0;
    }
    // Rounded up, so that a fresh mute reads as the seconds it was given.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(muted->second - Clock::now()).count();
    // For example, 29.001 s left is 29001 ms, and (29001 + 999) / 1000 gives 30.
    return static_cast<int>((left + 999) / 1000);
}

void ImServer::AddPeer(const std::string &userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] adds an empty inbox if none exists and leaves an existing one as it is.
    m_peers[userId];
}

bool ImServer::JoinGroup(const std::string &userId, const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    // Joining twice still returns true.
    if (userId.empty() || it == m_groups.end()) {
        return false;
    }
    it->second.members.insert(userId);
    return true;
}

bool ImServer::LeaveGroup(const std::string &userId, const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    // False when the group is missing or the user was not a member.
    return it != m_groups.end() && it->second.members.erase(userId) != 0;
}

int ImServer::InjectMessage(const std::string &groupId, const std::string &senderId, const std::string &messageJson,
                            bool senderMustBeMember) {
    json11::Json message;
    if (!ParseObject(messageJson.c_str(), message)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) {
        return IMSDK_ERR_GROUP_NOT_FOUND;
    }
    // With senderMustBeMember false, any sender id may post, even one not in the group.
    if (senderMustBeMember && it->second.members.count(senderId) == 0) {
        return IMSDK_ERR_NOT_GROUP_MEMBER;
    }
    DeliverLocked(groupId, senderId, message, NextMessageIdLocked());
    return IMSDK_OK;
}

void ImServer::DeliverRaw(const std::string &text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text goes straight to the receive path, unparsed and not tied to any group.
    PostRecvLocked(text);
}

void ImServer::InjectGroupTips(const std::string &groupId, const std::string &tipsJson) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    // Tips are dropped without a sign unless the client is logged in and is a member of the group.
    if (!LoggedInLocked() || it == m_groups.end() || it->second.members.count(m_client.strUserId) == 0) {
        return;
    }
    PostLocked([this, tipsJson] {
        std::pair<ImSdkGroupTipsCallback, const void *> tips;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tips = m_callbacks.groupTips;
        }
        if (tips.first) {
            tips.first(tipsJson.c_str(), tips.second);
        }
    });
}

std::vector<std::string> ImServer::Inbox(const std::string &userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_peers.find(userId);
    // Returns a copy, so the caller's vector does not change as new messages arrive.
    return it == m_peers.end() ? std::vector<std::string>() : it->second;
}

bool ImServer::WaitInbox(const std::string &userId, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before any wait, so a count already reached returns true at once.
    return m_inboxCv.wait_for(lock, timeout, [&] {
        auto it = m_peers.find(userId);
        return it != m_peers.end() && it->second.size() >= count;
    });
}

std::string ImServer::ClientUserId() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empty while logging in or out, not only when logged out.
    return LoggedInLocked() ? m_client.strUserId : std::string();
}

bool ImServer::KickOffline() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!LoggedInLocked()) {
        return false;
    }
    // The session ends before the callback runs, so a LoginStatus call made from the kicked
    // callback reads not logged in.
    EndSessionLocked();
    PostLocked([this] {
        std::pair<ImSdkKickedOfflineCallback, const void *> kicked;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            kicked = m_callbacks.kicked;
        }
        if (kicked.first) {
            kicked.first(kicked.second);
        }
    });
    return true;
}

void ImServer::SetRequiredUserSig(const std::string &sig) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requiredSig = sig;
}

bool ImServer::ExpireUserSig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!LoggedInLocked()) {
        return false;
    }
    // The old signature is remembered, so logging in again with it fails as expired until Reset.
    m_expiredSigs.insert(m_client.strUserSig);
    EndSessionLocked();
    PostLocked([this] {
        std::pair<ImSdkUserSigExpiredCallback, const void *> expired;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            expired = m_callbacks.sigExpired;
        }
        if (expired.first) {
            expired.first(expired.second);
        }
    });
    return true;
}

void ImServer::SetNetworkStatus(ImSdkNetworkStatus status, int code, const std::string &desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before Init there is no thread to report on, so the status is not even stored.
    if (!m_client.bInit) {
        return;
    }
    m_client.network = status;
    PostLocked([this, status, code, desc] {
        std::pair<ImSdkNetworkStatusCallback, const void *> network;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            network = m_callbacks.network;
        }
        if (network.first) {
            network.first(status, code, desc.c_str(), network.second);
        }
    });
    // On reconnect, the held messages go back to the receive path in arrival order, after the
    // status event was posted.
    if (status == kImSdkNetworkConnected) {
        std::vector<std::string> held;
        held.swap(m_client.held);
        for (const std::string &text : held) {
            PostRecvLocked(text);
        }
    }
}

void ImServer::SetResultDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Affects only tasks posted afterwards; queued tasks keep their due times.
    m_resultDelay = delay;
}

bool ImServer::WaitIdle(std::chrono::milliseconds timeout) {
    std::shared_ptr<ImSdkThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer is copied so the wait runs without m_mutex, which the tasks need in order to
        // finish.
        thread = m_thread;
    }
    // No thread at all counts as idle.
    return !thread || thread->WaitIdle(timeout);
}

bool ImServer::IsSdkThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // False before Init and after Uninit.
    return m_thread && m_thread->IsCurrent();
}
