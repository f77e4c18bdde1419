#pragma once

#include "ImSdk.h"
#include "ImSdkThread.h"

#include <json11.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The IM server and the process's one client session of it. Calls check
// their arguments and the session at once; their work and every result or
// event then happen on the SDK thread, where callbacks run without any lock
// held, so that they may call the SDK again.
class ImServer {
public:
    static ImServer &Instance();

    int Init(uint32_t sdkAppId, const char *jsonConfig);
    int Uninit();
    int Login(const char *userId, const char *userSig, ImSdkResultCallback cb, const void *userData);
    int Logout(ImSdkResultCallback cb, const void *userData);
    ImSdkLoginStatus LoginStatus();
    int SetConfig(const char *jsonConfig, ImSdkResultCallback cb, const void *userData);
    int GroupCreate(const char *jsonParam, ImSdkResultCallback cb, const void *userData);
    int GroupDelete(const char *groupId, ImSdkResultCallback cb, const void *userData);
    int GroupJoin(const char *groupId, ImSdkResultCallback cb, const void *userData);
    int GroupQuit(const char *groupId, ImSdkResultCallback cb, const void *userData);
    int ModifyMemberInfo(const char *jsonParam, ImSdkResultCallback cb, const void *userData);
    int SendMessage(const char *convId, int convType, const char *jsonMessage, char *messageIdBuffer,
                    ImSdkResultCallback cb, const void *userData);
    // A result callback with an injected failure; no work is done.
    int PostFailure(ImSdkResultCallback cb, const void *userData, int code, const std::string &desc);

    void AddRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb, const void *userData);
    void RemoveRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb);
    void SetGroupTipsCallback(ImSdkGroupTipsCallback cb, const void *userData);
    void SetConvEventCallback(ImSdkConvEventCallback cb, const void *userData);
    void SetNetworkStatusCallback(ImSdkNetworkStatusCallback cb, const void *userData);
    void SetKickedOfflineCallback(ImSdkKickedOfflineCallback cb, const void *userData);
    void SetUserSigExpiredCallback(ImSdkUserSigExpiredCallback cb, const void *userData);

    // Control side.
    void Reset();
    bool CreateGroup(const std::string &groupId, const std::string &name);
    bool HasGroup(const std::string &groupId);
    std::vector<std::string> GroupMembers(const std::string &groupId);
    int MuteSecondsLeft(const std::string &groupId, const std::string &userId);
    void AddPeer(const std::string &userId);
    bool JoinGroup(const std::string &userId, const std::string &groupId);
    bool LeaveGroup(const std::string &userId, const std::string &groupId);
    int InjectMessage(const std::string &groupId, const std::string &senderId, const std::string &messageJson,
                      bool senderMustBeMember);
    void DeliverRaw(const std::string &text);
    void InjectGroupTips(const std::string &groupId, const std::string &tipsJson);
    std::vector<std::string> Inbox(const std::string &userId);
    bool WaitInbox(const std::string &userId, size_t count, std::chrono::milliseconds timeout);
    std::string ClientUserId();
    bool KickOffline();
    bool ExpireUserSig();
    void SetRequiredUserSig(const std::string &sig);
    void SetNetworkStatus(ImSdkNetworkStatus status, int code, const std::string &desc);
    void SetResultDelay(std::chrono::milliseconds delay);
    bool WaitIdle(std::chrono::milliseconds timeout);
    bool IsSdkThread();

private:
    using Clock = std::chrono::steady_clock;

    struct Outcome {
        int nCode = IMSDK_OK;
        std::string strDesc;
        std::string strJson;
    };

    struct Group {
        std::string strName;
        int nType = kImSdkGroupTypeAVChatRoom;
        std::string strOwner;
        std::set<std::string> members;
        std::map<std::string, Clock::time_point> mutedUntil;
    };

    struct Client {
        bool bInit = false;
        uint32_t nSdkAppId = 0;
        json11::Json config;
        ImSdkLoginStatus status = kImSdkLoginStatusNotLoggedIn;
        std::string strUserId;
        std::string strUserSig;
        ImSdkNetworkStatus network = kImSdkNetworkConnected;
        // Messages that arrived while the network was down, in order.
        std::vector<std::string> held;
    };

    struct Callbacks {
        std::vector<std::pair<ImSdkRecvNewMsgCallback, const void *>> recv;
        std::pair<ImSdkGroupTipsCallback, const void *> groupTips{nullptr, nullptr};
        std::pair<ImSdkConvEventCallback, const void *> convEvent{nullptr, nullptr};
        std::pair<ImSdkNetworkStatusCallback, const void *> network{nullptr, nullptr};
        std::pair<ImSdkKickedOfflineCallback, const void *> kicked{nullptr, nullptr};
        std::pair<ImSdkUserSigExpiredCallback, const void *> sigExpired{nullptr, nullptr};
    };

    ImServer() = default;

    // Checks the session now and runs work on the SDK thread (under the
    // lock), then hands its outcome to cb.
    int Submit(bool needLogin, ImSdkResultCallback cb, const void *userData, std::function<Outcome()> work);
    void PostLocked(std::function<void()> task);
    bool LoggedInLocked() const;
    void CompleteLogin(const std::string &userId, const std::string &userSig, ImSdkResultCallback cb,
                       const void *userData);
    void CompleteLogout(ImSdkResultCallback cb, const void *userData);
    void EndSessionLocked();
    std::string ConversationsLocked() const;
    Outcome CreateGroupLocked(const json11::Json &param);
    Outcome ModifyMemberLocked(const json11::Json &param);
    Outcome SendLocked(const std::string &groupId, const json11::Json &message, const std::string &messageId);
    // Stamps a message as the server does and hands it to every member of
    // the group but its sender; returns the stamped message.
    json11::Json DeliverLocked(const std::string &groupId, const std::string &senderId, const json11::Json &message,
                               const std::string &messageId);
    void DeliverToClientLocked(const std::string &arrayText);
    void PostRecvLocked(const std::string &arrayText);
    std::string NextMessageIdLocked();

    std::mutex m_mutex;
    std::condition_variable m_inboxCv;
    std::shared_ptr<ImSdkThread> m_thread;
    std::chrono::milliseconds m_resultDelay{0};
    Client m_client;
    Callbacks m_callbacks;
    std::map<std::string, Group> m_groups;
    std::map<std::string, std::vector<std::string>> m_peers;
    std::set<std::string> m_expiredSigs;
    // When set, only this signature logs in.
    std::string m_requiredSig;
    uint64_t m_nextMessage = 1;
    uint64_t m_nextGroup = 1;
};
