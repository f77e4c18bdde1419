/*
 * Gives tests static access to the in-process SDK: each method forwards to either the server
 * singleton or the call log singleton. Reset clears the server, the armed failures and the call
 * record. FailNext arms failures that the SDK functions play, and Calls or CallsOf read back what
 * those functions recorded.
 */
#include "ImSdkControl.h"

#include "ImCallLog.h"
#include "ImServer.h"

#include <chrono>

void ImSdkControl::Reset() {
    // The server is reset first; arming and the record are cleared after it, so any calls logged
    // while the server resets are dropped too.
    ImServer::Instance().Reset();
    ImCallLog::Instance().Disarm();
    ImCallLog::Instance().Clear();
}

bool ImSdkControl::CreateGroup(const std::string &groupId, const std::string &name) {
    return ImServer::Instance().CreateGroup(groupId, name);
}

bool ImSdkControl::HasGroup(const std::string &groupId) {
    return ImServer::Instance().HasGroup(groupId);
}

std::vector<std::string> ImSdkControl::GroupMembers(const std::string &groupId) {
    return ImServer::Instance().GroupMembers(groupId);
}

int ImSdkControl::MuteSecondsLeft(const std::string &groupId, const std::string &userId) {
    return ImServer::Instance().MuteSecondsLeft(groupId, userId);
}

void ImSdkControl::AddPeer(const std::string &userId) {
    ImServer::Instance().AddPeer(userId);
}

bool ImSdkControl::JoinGroup(const std::string &userId, const std::string &groupId) {
    return ImServer::Instance().JoinGroup(userId, groupId);
}

bool ImSdkControl::LeaveGroup(const std::string &userId, const std::string &groupId) {
    return ImServer::Instance().LeaveGroup(userId, groupId);
}

int ImSdkControl::SendAs(const std::string &userId, const std::string &groupId, const std::string &messageJson) {
    // SendAs passes true and InjectMessage passes false as the last argument; only SendAs requires
    // the sender to be a group member.
    return ImServer::Instance().InjectMessage(groupId, userId, messageJson, true);
}

int ImSdkControl::InjectMessage(const std::string &groupId, const std::string &senderId,
                                const std::string &messageJson) {
    return ImServer::Instance().InjectMessage(groupId, senderId, messageJson, false);
}

void ImSdkControl::DeliverRaw(const std::string &text) {
    ImServer::Instance().DeliverRaw(text);
}

void ImSdkControl::InjectGroupTips(const std::string &groupId, const std::string &tipsJson) {
    ImServer::Instance().InjectGroupTips(groupId, tipsJson);
}

std::vector<std::string> ImSdkControl::Inbox(const std::string &userId) {
    return ImServer::Instance().Inbox(userId);
}

bool ImSdkControl::WaitInbox(const std::string &userId, size_t count, int timeoutMs) {
    // The int timeout becomes a milliseconds duration for the server's wait.
    return ImServer::Instance().WaitInbox(userId, count, std::chrono::milliseconds(timeoutMs));
}

std::string ImSdkControl::ClientUserId() {
    return ImServer::Instance().ClientUserId();
}

bool ImSdkControl::KickOffline() {
    return ImServer::Instance().KickOffline();
}

void ImSdkControl::SetRequiredUserSig(const std::string &sig) {
    ImServer::Instance().SetRequiredUserSig(sig);
}

bool ImSdkControl::ExpireUserSig() {
    return ImServer::Instance().ExpireUserSig();
}

void ImSdkControl::SetNetworkStatus(ImSdkNetworkStatus status, int code, const std::string &desc) {
    ImServer::Instance().SetNetworkStatus(status, code, desc);
}

void ImSdkControl::FailNext(const std::string &function, int code, const std::string &desc, FailMode mode, int times) {
    // The mode decides whether the armed call returns the code or hands it to its result callback.
    ImCallLog::Instance().Arm(function, ImCallLog::Failure{code, desc, mode}, times);
}

void ImSdkControl::SetResultDelayMs(int delayMs) {
    // A negative delay is clamped to 0.
    ImServer::Instance().SetResultDelay(std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs));
}

std::vector<ImSdkControl::Call> ImSdkControl::Calls() {
    return ImCallLog::Instance().Calls();
}

std::vector<ImSdkControl::Call> ImSdkControl::CallsOf(const std::string &function) {
    std::vector<Call> matching;
    // Calls() returns a copy, so moving entries out of it leaves the log unchanged.
    for (Call &call : ImCallLog::Instance().Calls()) {
        if (call.strFunction == function) {
            matching.push_back(std::move(call));
        }
    }
    return matching;
}

void ImSdkControl::ClearCalls() {
    ImCallLog::Instance().Clear();
}

bool ImSdkControl::WaitIdle(int timeoutMs) {
    // True once the SDK thread has nothing queued or running, false if the timeout passes first.
    return ImServer::Instance().WaitIdle(std::chrono::milliseconds(timeoutMs));
}

bool ImSdkControl::IsSdkThread() {
    return ImServer::Instance().IsSdkThread();
}
