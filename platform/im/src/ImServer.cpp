#include "ImServer.h"

#include <algorithm>
#include <ctime>

namespace {

bool ParseObject(const char *text, json11::Json &out) {
    if (!text) {
        return false;
    }
    std::string err;
    out = json11::Json::parse(text, err);
    return err.empty() && out.is_object();
}

std::string Safe(const char *text) {
    return text ? std::string(text) : std::string();
}

} // namespace

ImServer &ImServer::Instance() {
    // Never destroyed: the static instances of callers uninitialise the SDK
    // from their own destructors, in any order with ours.
    static ImServer *server = new ImServer();
    return *server;
}

int ImServer::Init(uint32_t sdkAppId, const char *jsonConfig) {
    json11::Json config;
    if (sdkAppId == 0 || !ParseObject(jsonConfig, config)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    for (const char *key : {"sdk_config_config_file_path", "sdk_config_log_file_path"}) {
        if (!config[key].is_null() && !config[key].is_string()) {
            return IMSDK_ERR_INVALID_PARAM;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client.nSdkAppId = sdkAppId;
    m_client.config = config;
    if (!m_client.bInit) {
        m_client.bInit = true;
        m_client.network = kImSdkNetworkConnected;
        m_thread = std::make_shared<ImSdkThread>();
    }
    return IMSDK_OK;
}

int ImServer::Uninit() {
    std::shared_ptr<ImSdkThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_client.bInit) {
            return IMSDK_ERR_NOT_INITIALIZED;
        }
        EndSessionLocked();
        m_client.bInit = false;
        thread.swap(m_thread);
    }
    // Outside the lock: a task still running may need it to finish.
    thread->Stop();
    return IMSDK_OK;
}

int ImServer::Login(const char *userId, const char *userSig, ImSdkResultCallback cb, const void *userData) {
    if (!userId || !*userId) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    if (m_client.status == kImSdkLoginStatusLoggedIn && m_client.strUserId == userId) {
        PostLocked([cb, userData] {
            if (cb) {
                cb(IMSDK_OK, "", "", userData);
            }
        });
        return IMSDK_OK;
    }
    if (m_client.status != kImSdkLoginStatusNotLoggedIn) {
        return IMSDK_ERR_ALREADY_LOGGED_IN;
    }
    m_client.status = kImSdkLoginStatusLoggingIn;
    std::string user(userId);
    std::string sig = Safe(userSig);
    PostLocked([this, user, sig, cb, userData] { CompleteLogin(user, sig, cb, userData); });
    return IMSDK_OK;
}

void ImServer::CompleteLogin(const std::string &userId, const std::string &userSig, ImSdkResultCallback cb,
                             const void *userData) {
    Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client.status != kImSdkLoginStatusLoggingIn) {
            return;
        }
        const bool wrongSig = !m_requiredSig.empty() && userSig != m_requiredSig;
        if (userSig.empty() || m_expiredSigs.count(userSig) != 0 || wrongSig) {
            m_client.status = kImSdkLoginStatusNotLoggedIn;
            outcome = Outcome{IMSDK_ERR_INVALID_USER_SIG,
                              userSig.empty() ? "user sig is empty"
                              : wrongSig      ? "user sig invalid"
                                              : "user sig expired",
                              ""};
        } else {
            m_client.status = kImSdkLoginStatusLoggedIn;
            m_client.strUserId = userId;
            m_client.strUserSig = userSig;
            // The conversations of the session follow the login result.
            std::string conversations = ConversationsLocked();
            PostLocked([this] {
                std::pair<ImSdkConvEventCallback, const void *> conv;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    conv = m_callbacks.convEvent;
                }
                if (conv.first) {
                    conv.first(kImSdkConvEventStart, "[]", conv.second);
                }
            });
            PostLocked([this, conversations] {
                std::pair<ImSdkConvEventCallback, const void *> conv;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    conv = m_callbacks.convEvent;
                }
                if (conv.first) {
                    conv.first(kImSdkConvEventFinish, conversations.c_str(), conv.second);
                }
            });
        }
    }
    if (cb) {
        cb(outcome.nCode, outcome.strDesc.c_str(), outcome.strJson.c_str(), userData);
    }
}

int ImServer::Logout(ImSdkResultCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    if (m_client.status != kImSdkLoginStatusLoggedIn) {
        return IMSDK_ERR_NOT_LOGGED_IN;
    }
    m_client.status = kImSdkLoginStatusLoggingOut;
    PostLocked([this, cb, userData] { CompleteLogout(cb, userData); });
    return IMSDK_OK;
}

void ImServer::CompleteLogout(ImSdkResultCallback cb, const void *userData) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client.status != kImSdkLoginStatusLoggingOut) {
            return;
        }
        EndSessionLocked();
    }
    if (cb) {
        cb(IMSDK_OK, "", "", userData);
    }
}

void ImServer::EndSessionLocked() {
    m_client.status = kImSdkLoginStatusNotLoggedIn;
    m_client.strUserId.clear();
    m_client.strUserSig.clear();
    m_client.held.clear();
}

ImSdkLoginStatus ImServer::LoginStatus() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client.status;
}

int ImServer::SetConfig(const char *jsonConfig, ImSdkResultCallback cb, const void *userData) {
    json11::Json config;
    if (!ParseObject(jsonConfig, config)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    return Submit(false, cb, userData, [config] { return Outcome{IMSDK_OK, "", config.dump()}; });
}

int ImServer::GroupCreate(const char *jsonParam, ImSdkResultCallback cb, const void *userData) {
    json11::Json param;
    if (!ParseObject(jsonParam, param) || !param["create_group_param_group_name"].is_string() ||
        (!param["create_group_param_group_id"].is_null() && !param["create_group_param_group_id"].is_string())) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    return Submit(true, cb, userData, [this, param] { return CreateGroupLocked(param); });
}

ImServer::Outcome ImServer::CreateGroupLocked(const json11::Json &param) {
    std::string groupId = param["create_group_param_group_id"].string_value();
    if (groupId.empty()) {
        do {
            groupId = "group-" + std::to_string(m_nextGroup++);
        } while (m_groups.count(groupId) != 0);
    } else if (m_groups.count(groupId) != 0) {
        return Outcome{IMSDK_ERR_GROUP_EXISTS, "group already exists", ""};
    }
    Group &group = m_groups[groupId];
    group.strName = param["create_group_param_group_name"].string_value();
    if (param["create_group_param_group_type"].is_number()) {
        group.nType = param["create_group_param_group_type"].int_value();
    }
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
    const bool setsMute = (param["group_modify_member_info_modify_flag"].int_value() & kImSdkModifyMemberShutupTime);
    const json11::Json &seconds = param["group_modify_member_info_shutup_time"];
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
    if (!group.strOwner.empty() && group.strOwner != m_client.strUserId) {
        return Outcome{IMSDK_ERR_PERMISSION_DENIED, "only the owner may change members", ""};
    }
    if (param["group_modify_member_info_modify_flag"].int_value() & kImSdkModifyMemberShutupTime) {
        // Bounded to a year, which is as good as forever for a room.
        const double seconds = std::min(param["group_modify_member_info_shutup_time"].number_value(), 31536000.0);
        if (seconds <= 0) {
            group.mutedUntil.erase(member);
        } else {
            group.mutedUntil[member] = Clock::now() + std::chrono::seconds(static_cast<int64_t>(seconds));
        }
    }
    return Outcome{};
}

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
        messageId = NextMessageIdLocked();
    }
    if (messageIdBuffer) {
        messageId.copy(messageIdBuffer, 127);
        messageIdBuffer[std::min<size_t>(messageId.size(), 127)] = '\0';
    }
    std::string groupId(convId);
    return Submit(true, cb, userData,
                  [this, groupId, message, messageId] { return SendLocked(groupId, message, messageId); });
}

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
    if (muted != group.mutedUntil.end() && muted->second > Clock::now()) {
        return Outcome{IMSDK_ERR_MEMBER_MUTED, "member is muted", ""};
    }
    if (!message["message_elem_array"].is_array() || message["message_elem_array"].array_items().empty()) {
        return Outcome{IMSDK_ERR_INVALID_MESSAGE, "message has no elements", ""};
    }
    return Outcome{IMSDK_OK, "", DeliverLocked(groupId, m_client.strUserId, message, messageId).dump()};
}

json11::Json ImServer::DeliverLocked(const std::string &groupId, const std::string &senderId,
                                     const json11::Json &message, const std::string &messageId) {
    json11::Json::object stamped = message.object_items();
    stamped["message_msg_id"] = messageId;
    stamped["message_conv_id"] = groupId;
    stamped["message_conv_type"] = static_cast<int>(kImSdkConvGroup);
    stamped["message_sender"] = senderId;
    stamped["message_server_time"] = static_cast<double>(std::time(nullptr));
    json11::Json result(stamped);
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
    if (peerReceived) {
        m_inboxCv.notify_all();
    }
    return result;
}

void ImServer::DeliverToClientLocked(const std::string &arrayText) {
    if (m_client.network == kImSdkNetworkConnected) {
        PostRecvLocked(arrayText);
    } else {
        m_client.held.push_back(arrayText);
    }
}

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

std::string ImServer::NextMessageIdLocked() {
    return "msg-" + std::to_string(m_nextMessage++);
}

int ImServer::PostFailure(ImSdkResultCallback cb, const void *userData, int code, const std::string &desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    PostLocked([cb, userData, code, desc] {
        if (cb) {
            cb(code, desc.c_str(), "", userData);
        }
    });
    return IMSDK_OK;
}

int ImServer::Submit(bool needLogin, ImSdkResultCallback cb, const void *userData, std::function<Outcome()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    if (needLogin && !LoggedInLocked()) {
        return IMSDK_ERR_NOT_LOGGED_IN;
    }
    PostLocked([this, needLogin, cb, userData, work] {
        Outcome outcome;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The session may have ended between the call and now.
            outcome = (needLogin && !LoggedInLocked()) ? Outcome{IMSDK_ERR_NOT_LOGGED_IN, "not logged in", ""} : work();
        }
        if (cb) {
            cb(outcome.nCode, outcome.strDesc.c_str(), outcome.strJson.c_str(), userData);
        }
    });
    return IMSDK_OK;
}

void ImServer::PostLocked(std::function<void()> task) {
    if (m_thread) {
        m_thread->Post(std::move(task), m_resultDelay);
    }
}

bool ImServer::LoggedInLocked() const {
    return m_client.status == kImSdkLoginStatusLoggedIn;
}

std::string ImServer::ConversationsLocked() const {
    json11::Json::array conversations;
    for (const auto &group : m_groups) {
        if (group.second.members.count(m_client.strUserId) != 0) {
            conversations.push_back(
                json11::Json::object{{"conv_id", group.first}, {"conv_type", static_cast<int>(kImSdkConvGroup)}});
        }
    }
    return json11::Json(conversations).dump();
}

void ImServer::AddRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb, const void *userData) {
    if (!cb) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &callback : m_callbacks.recv) {
        if (callback.first == cb) {
            callback.second = userData;
            return;
        }
    }
    m_callbacks.recv.emplace_back(cb, userData);
}

void ImServer::RemoveRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto &recv = m_callbacks.recv;
    recv.erase(std::remove_if(recv.begin(), recv.end(), [cb](const auto &callback) { return callback.first == cb; }),
               recv.end());
}

void ImServer::SetGroupTipsCallback(ImSdkGroupTipsCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.groupTips = {cb, userData};
}

void ImServer::SetConvEventCallback(ImSdkConvEventCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.convEvent = {cb, userData};
}

void ImServer::SetNetworkStatusCallback(ImSdkNetworkStatusCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.network = {cb, userData};
}

void ImServer::SetKickedOfflineCallback(ImSdkKickedOfflineCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.kicked = {cb, userData};
}

void ImServer::SetUserSigExpiredCallback(ImSdkUserSigExpiredCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.sigExpired = {cb, userData};
}

void ImServer::Reset() {
    Uninit();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = Client();
    m_callbacks = Callbacks();
    m_groups.clear();
    m_peers.clear();
    m_expiredSigs.clear();
    m_requiredSig.clear();
    m_resultDelay = std::chrono::milliseconds(0);
}

bool ImServer::CreateGroup(const std::string &groupId, const std::string &name) {
    std::lock_guard<std::mutex> lock(m_mutex);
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
    if (muted == group->second.mutedUntil.end() || muted->second <= Clock::now()) {
        return 0;
    }
    // Rounded up, so that a fresh mute reads as the seconds it was given.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(muted->second - Clock::now()).count();
    return static_cast<int>((left + 999) / 1000);
}

void ImServer::AddPeer(const std::string &userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peers[userId];
}

bool ImServer::JoinGroup(const std::string &userId, const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
    if (userId.empty() || it == m_groups.end()) {
        return false;
    }
    it->second.members.insert(userId);
    return true;
}

bool ImServer::LeaveGroup(const std::string &userId, const std::string &groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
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
    if (senderMustBeMember && it->second.members.count(senderId) == 0) {
        return IMSDK_ERR_NOT_GROUP_MEMBER;
    }
    DeliverLocked(groupId, senderId, message, NextMessageIdLocked());
    return IMSDK_OK;
}

void ImServer::DeliverRaw(const std::string &text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PostRecvLocked(text);
}

void ImServer::InjectGroupTips(const std::string &groupId, const std::string &tipsJson) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groups.find(groupId);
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
    return it == m_peers.end() ? std::vector<std::string>() : it->second;
}

bool ImServer::WaitInbox(const std::string &userId, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_inboxCv.wait_for(lock, timeout, [&] {
        auto it = m_peers.find(userId);
        return it != m_peers.end() && it->second.size() >= count;
    });
}

std::string ImServer::ClientUserId() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return LoggedInLocked() ? m_client.strUserId : std::string();
}

bool ImServer::KickOffline() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!LoggedInLocked()) {
        return false;
    }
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
    m_resultDelay = delay;
}

bool ImServer::WaitIdle(std::chrono::milliseconds timeout) {
    std::shared_ptr<ImSdkThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = m_thread;
    }
    return !thread || thread->WaitIdle(timeout);
}

bool ImServer::IsSdkThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread && m_thread->IsCurrent();
}
