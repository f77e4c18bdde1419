// The server's messages: sending, stamping and handing them to the group's
// members, held while the client's network is down.
#include "ImServer.h"
#include "ImServerJson.h"

#include <algorithm>
#include <ctime>

using imserver::ParseObject;

// Checks the arguments before taking the lock and reserves a message id under it. It then hands
// the send to Submit as a lambda that holds its own copies of the group id, the message and the
// id. Only group conversations are accepted.
int ImServer::SendMessage(const char *convId, int convType, const char *jsonMessage, char *messageIdBuffer,
                          ImSdkResultCallback cb, const void *userData) {
    json11::Json message;
    if (!convId || !*convId || convType != kImSdkConvGroup || !ParseObject(jsonMessage, message)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::string messageId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_client.bInit) {
            return IMSDK_ERR_NOT_INITIALIZED;
        }
        if (!LoggedInLocked()) {
            return IMSDK_ERR_NOT_LOGGED_IN;
        }
        // The id is taken here, so a send that SendLocked later refuses, for example while the
        // network is down, still uses up a number.
        messageId = NextMessageIdLocked();
    }
    // Copies at most 127 characters and then writes the terminator, so a 128-byte buffer fits any
    // id. For "msg-41" the terminator lands at index 6.
    if (messageIdBuffer) {
        messageId.copy(messageIdBuffer, 127);
        messageIdBuffer[std::min<size_t>(messageId.size(), 127)] = '\0';
    }
    std::string groupId(convId);
    return Submit(true, cb, userData,
                  [this, groupId, message, messageId] { return SendLocked(groupId, message, messageId); });
}

// The checks run in this order: network, group exists, caller is a member, mute not expired, at
// least one element. The first check that fails decides the code. On success the third field
// carries the stamped message as JSON text.
ImServer::Outcome ImServer::SendLocked(const std::string &groupId, const json11::Json &message,
                                       const std::string &messageId) {
    if (m_client.network != kImSdkNetworkConnected) {
        return Outcome{IMSDK_ERR_NETWORK, "network unavailable", ""};
    }
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) {
        return Outcome{IMSDK_ERR_GROUP_NOT_FOUND, "group not found", ""};
    }
    const Group &group = it->second;
    if (group.members.count(m_client.strUserId) == 0) {
        return Outcome{IMSDK_ERR_NOT_GROUP_MEMBER, "not a member of the group", ""};
    }
    auto muted = group.mutedUntil.find(m_client.strUserId);
    // A mute entry whose time has already passed does not block sending.
    if (muted != group.mutedUntil.end() && muted->second > Clock::now()) {
        return Outcome{IMSDK_ERR_MEMBER_MUTED, "member is muted", ""};
    }
    if (!message["message_elem_array"].is_array() || message["message_elem_array"].array_items().empty()) {
        return Outcome{IMSDK_ERR_INVALID_MESSAGE, "message has no elements", ""};
    }
    return Outcome{IMSDK_OK, "", DeliverLocked(groupId, m_client.strUserId, message, messageId).dump()};
}

// Copies the message object and overwrites its id, conversation, type, sender and server-time
// fields, including any the caller set. One array text then goes to every member except the
// sender. The logged-in client gets it through DeliverToClientLocked, and other members get it
// only when they have an entry in m_peers. A member with neither gets nothing.
json11::Json ImServer::DeliverLocked(const std::string &groupId, const std::string &senderId,
                                     const json11::Json &message, const std::string &messageId) {
    json11::Json::object stamped = message.object_items();
    stamped["message_msg_id"] = messageId;
    stamped["message_conv_id"] = groupId;
    stamped["message_conv_type"] = static_cast<int>(kImSdkConvGroup);
    stamped["message_sender"] = senderId;
    // std::time gives whole seconds, so the dump prints plain digits such as 1700000000 rather
    // than an exponent form.
    stamped["message_server_time"] = static_cast<double>(std::time(nullptr));
    json11::Json result(stamped);
    // Each recipient gets this same text: a JSON array holding one stamped message.
    const std::string arrayText = json11::Json(json11::Json::array{result}).dump();

    bool peerReceived = false;
    for (const std::string &member : m_groups[groupId].members) {
        if (member == senderId) {
            continue;
        }
        if (LoggedInLocked() && member == m_client.strUserId) {
            DeliverToClientLocked(arrayText);
            continue;
        }
        auto peer = m_peers.find(member);
        if (peer != m_peers.end()) {
            peer->second.push_back(arrayText);
            peerReceived = true;
        }
    }
    // Peer waiters are woken once per message, and only when some peer inbox actually grew.
    if (peerReceived) {
        m_inboxCv.notify_all();
    }
    return result;
}

// While the client's network is down, messages queue in held in arrival order instead of being
// posted.
void ImServer::DeliverToClientLocked(const std::string &arrayText) {
    if (m_client.network == kImSdkNetworkConnected) {
        PostRecvLocked(arrayText);
    } else {
        m_client.held.push_back(arrayText);
    }
}

// The posted task copies the recv callback list under m_mutex and releases the lock before calling
// the callbacks. The lock is therefore not held while user callbacks run. A callback registered
// after the copy does not see this message.
void ImServer::PostRecvLocked(const std::string &arrayText) {
    PostLocked([this, arrayText] {
        std::vector<std::pair<ImSdkRecvNewMsgCallback, const void *>> callbacks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            callbacks = m_callbacks.recv;
        }
        for (const auto &callback : callbacks) {
            callback.first(arrayText.c_str(), callback.second);
        }
    });
}

// Returns "msg-" plus the counter's value before it is incremented. A counter of 41 gives "msg-41"
// and leaves 42.
std::string ImServer::NextMessageIdLocked() {
    return "msg-" + std::to_string(m_nextMessage++);
}
