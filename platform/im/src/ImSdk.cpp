// The SDK's plain functions: each records its call, then either plays an
// armed failure or hands the call to the server.
#include "ImSdk.h"

#include "ImCallLog.h"
#include "ImServer.h"

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// A null text is recorded as "<null>".
std::string T(const char *text) {
    return ImCallLog::Text(text);
}

// Takes any pointer type, callbacks included, and records a null one as "<null>".
template <typename Pointer> std::string P(Pointer pointer) {
    return ImCallLog::Pointer(reinterpret_cast<const void *>(pointer));
}

// Numbers are recorded in decimal.
std::string N(long long number) {
    return std::to_string(number);
}

// Plays an armed failure of the function: true when the call ends here with
// result.
bool Injected(const char *function, ImSdkResultCallback cb, const void *userData, int &result) {
    // Takes the failure only when one is armed for this name, so each armed failure ends exactly
    // one call.
    ImCallLog::Failure failure;
    if (!ImCallLog::Instance().Take(function, failure)) {
        return false;
    }
    // In Return mode the call returns the code at once and never reaches the server. In Result
    // mode the server posts the code to the result callback, and whatever PostFailure returns
    // becomes the call's return value.
    if (failure.mode == ImSdkControl::FailMode::Return) {
        result = failure.nCode;
    } else {
        result = ImServer::Instance().PostFailure(cb, userData, failure.nCode, failure.strDesc);
    }
    return true;
}

// Records a call; true when an armed failure ends it with result.
bool RecordAndInject(const char *function, Args args, ImSdkResultCallback cb, const void *userData, int &result) {
    // The call is recorded before any failure is checked, so calls ended by an injected failure
    // still appear in the record.
    ImCallLog::Instance().Record(function, std::move(args));
    return Injected(function, cb, userData, result);
}

} // namespace

// The do-while(0) lets the macro stand as one statement. Its return leaves the SDK function
// itself, so the server call after it runs only when no failure was armed.
#define IMSDK_RECORD(function, args, cb, userData)                                                                     \
    do {                                                                                                               \
        int injected = IMSDK_OK;                                                                                       \
        if (RecordAndInject(function, args, cb, userData, injected)) {                                                 \
            return injected;                                                                                           \
        }                                                                                                              \
    } while (0)

extern "C" {

int TIMInit(uint32_t sdkAppId, const char *jsonSdkConfig) {
    // TIMInit and TIMUninit pass no callback, so only a Return-mode failure has a caller to tell.
    IMSDK_RECORD("TIMInit", (Args{N(sdkAppId), T(jsonSdkConfig)}), nullptr, nullptr);
    return ImServer::Instance().Init(sdkAppId, jsonSdkConfig);
}

int TIMUninit(void) {
    IMSDK_RECORD("TIMUninit", Args{}, nullptr, nullptr);
    return ImServer::Instance().Uninit();
}

int TIMLogin(const char *userId, const char *userSig, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMLogin", (Args{T(userId), T(userSig), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().Login(userId, userSig, cb, userData);
}

int TIMLogout(ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMLogout", (Args{P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().Logout(cb, userData);
}

// This function does not go through the macro: it returns a status, not a code, so failures cannot
// be armed for it.
enum ImSdkLoginStatus TIMGetLoginStatus(void) {
    ImCallLog::Instance().Record("TIMGetLoginStatus", Args{});
    return ImServer::Instance().LoginStatus();
}

const char *TIMGetSDKVersion(void) {
    ImCallLog::Instance().Record("TIMGetSDKVersion", Args{});
    // A fixed text; the server is not asked.
    return "1.0.0-local";
}

int TIMSetConfig(const char *jsonConfig, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMSetConfig", (Args{T(jsonConfig), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().SetConfig(jsonConfig, cb, userData);
}

int TIMGroupCreate(const char *jsonGroupParam, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMGroupCreate", (Args{T(jsonGroupParam), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().GroupCreate(jsonGroupParam, cb, userData);
}

int TIMGroupDelete(const char *groupId, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMGroupDelete", (Args{T(groupId), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().GroupDelete(groupId, cb, userData);
}

int TIMGroupJoin(const char *groupId, const char *helloMsg, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMGroupJoin", (Args{T(groupId), T(helloMsg), P(cb), P(userData)}), cb, userData);
    // helloMsg is recorded but not passed to the server.
    return ImServer::Instance().GroupJoin(groupId, cb, userData);
}

int TIMGroupQuit(const char *groupId, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMGroupQuit", (Args{T(groupId), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().GroupQuit(groupId, cb, userData);
}

int TIMGroupModifyMemberInfo(const char *jsonParam, ImSdkResultCallback cb, const void *userData) {
    IMSDK_RECORD("TIMGroupModifyMemberInfo", (Args{T(jsonParam), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().ModifyMemberInfo(jsonParam, cb, userData);
}

int TIMMsgSendMessage(const char *convId, int convType, const char *jsonMessage, char *messageIdBuffer,
                      ImSdkResultCallback cb, const void *userData) {
    // The buffer is recorded by address only; the server writes the message id into it.
    IMSDK_RECORD("TIMMsgSendMessage",
                 (Args{T(convId), N(convType), T(jsonMessage), P(messageIdBuffer), P(cb), P(userData)}), cb, userData);
    return ImServer::Instance().SendMessage(convId, convType, jsonMessage, messageIdBuffer, cb, userData);
}

void TIMAddRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb, const void *userData) {
    // Callback registrations are recorded and forwarded with no failure check, since they return
    // nothing.
    ImCallLog::Instance().Record("TIMAddRecvNewMsgCallback", Args{P(cb), P(userData)});
    ImServer::Instance().AddRecvNewMsgCallback(cb, userData);
}

void TIMRemoveRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb) {
    ImCallLog::Instance().Record("TIMRemoveRecvNewMsgCallback", Args{P(cb)});
    ImServer::Instance().RemoveRecvNewMsgCallback(cb);
}

void TIMSetGroupTipsEventCallback(ImSdkGroupTipsCallback cb, const void *userData) {
    ImCallLog::Instance().Record("TIMSetGroupTipsEventCallback", Args{P(cb), P(userData)});
    ImServer::Instance().SetGroupTipsCallback(cb, userData);
}

void TIMSetConvEventCallback(ImSdkConvEventCallback cb, const void *userData) {
    ImCallLog::Instance().Record("TIMSetConvEventCallback", Args{P(cb), P(userData)});
    ImServer::Instance().SetConvEventCallback(cb, userData);
}

void TIMSetNetworkStatusListenerCallback(ImSdkNetworkStatusCallback cb, const void *userData) {
    ImCallLog::Instance().Record("TIMSetNetworkStatusListenerCallback", Args{P(cb), P(userData)});
    ImServer::Instance().SetNetworkStatusCallback(cb, userData);
}

void TIMSetKickedOfflineCallback(ImSdkKickedOfflineCallback cb, const void *userData) {
    ImCallLog::Instance().Record("TIMSetKickedOfflineCallback", Args{P(cb), P(userData)});
    ImServer::Instance().SetKickedOfflineCallback(cb, userData);
}

void TIMSetUserSigExpiredCallback(ImSdkUserSigExpiredCallback cb, const void *userData) {
    ImCallLog::Instance().Record("TIMSetUserSigExpiredCallback", Args{P(cb), P(userData)});
    ImServer::Instance().SetUserSigExpiredCallback(cb, userData);
}

} // extern "C"
