#pragma once

// Test side of the IM SDK: shapes the in-process server (groups, other
// members), injects what the platform would send (messages, kicks, expired
// signatures, network changes, failures) and reads back the record of every
// SDK call.

#include "ImSdk.h"

#include <string>
#include <vector>

class IMSDK_API ImSdkControl {
public:
    // How an injected failure shows: the call returns the code at once, or
    // the call is accepted and its result callback gets the code.
    enum class FailMode { Return, Result };

    struct Call {
        std::string strFunction;
        // Texts as given ("<null>" for a null text), numbers in decimal,
        // callbacks and user data as "<null>" or an address.
        std::vector<std::string> vecArgs;
    };

    // Uninitialises the SDK and forgets everything: groups, other members,
    // callbacks, failures, expired signatures, delays and the call record.
    static void Reset();

    static bool CreateGroup(const std::string &groupId, const std::string &name = std::string());
    static bool HasGroup(const std::string &groupId);
    static std::vector<std::string> GroupMembers(const std::string &groupId);
    // Seconds of mute left for a member (0 when not muted).
    static int MuteSecondsLeft(const std::string &groupId, const std::string &userId);

    // Another member, logged in elsewhere: receives what its groups receive.
    static void AddPeer(const std::string &userId);
    static bool JoinGroup(const std::string &userId, const std::string &groupId);
    static bool LeaveGroup(const std::string &userId, const std::string &groupId);
    // A message from a member (who must be in the group) or, with
    // InjectMessage, from anyone such as the platform. The server stamps it
    // like every message and hands it to the other members.
    static int SendAs(const std::string &userId, const std::string &groupId, const std::string &messageJson);
    static int InjectMessage(const std::string &groupId, const std::string &senderId, const std::string &messageJson);
    // Hands a text unchanged to the client's new-message callbacks.
    static void DeliverRaw(const std::string &text);
    static void InjectGroupTips(const std::string &groupId, const std::string &tipsJson);
    // What a member received: one JSON array text per delivery.
    static std::vector<std::string> Inbox(const std::string &userId);
    static bool WaitInbox(const std::string &userId, size_t count, int timeoutMs);

    // The client's user id while logged in, else "".
    static std::string ClientUserId();
    static bool KickOffline();
    static bool ExpireUserSig();
    // Only this signature logs in from now on ("" accepts any but expired
    // ones); another one gets the invalid-signature code as its result.
    static void SetRequiredUserSig(const std::string &sig);
    static void SetNetworkStatus(ImSdkNetworkStatus status, int code = 0, const std::string &desc = std::string());

    static void FailNext(const std::string &function, int code, const std::string &desc, FailMode mode, int times = 1);
    // Every result and event reaches the client this much later.
    static void SetResultDelayMs(int delayMs);

    static std::vector<Call> Calls();
    static std::vector<Call> CallsOf(const std::string &function);
    static void ClearCalls();

    // True once the SDK thread has nothing queued or running.
    static bool WaitIdle(int timeoutMs);
    static bool IsSdkThread();
};
